#pragma once

#include "ostrelui_global.h"
#include "delegates/itemdelegates.h"

// Edits a criterion's comparator with a combo box of the six comparator keys.
class OSTREL_UI_COMMON_EXPORT ComparatorDelegate : public EnumDelegate
{
    Q_OBJECT
public:
    explicit ComparatorDelegate(QObject* parent = nullptr);
};
