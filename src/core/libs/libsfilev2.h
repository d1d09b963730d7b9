#pragma once

#include "ostrelcore_global.h"

namespace LIBS {

// Reader of the second layout of the laser-induced breakdown spectroscopy data files.
class OSTREL_CORE_EXPORT LIBSFileV2
{
public:
    // The layout version this reader handles.
    int version() const;
};

} // namespace LIBS
