#pragma once

#include "ostrelcore_global.h"

#include <stdexcept>

// A look-up by a name the caller gave (a channel, a selection group, a reference material, a plug-in)
// that found nothing. Still a std::runtime_error with the look-up's own text; the Python bridge raises
// it as ostrel.NameNotFound, which scripts can catch as KeyError as well as RuntimeError.
class OSTREL_CORE_EXPORT NameNotFound : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
