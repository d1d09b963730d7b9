#pragma once

#include "records/autoselectcriterion.h"

#include <functional>

class ASCriteriaModel;
class QHBoxLayout;
class QTableView;
class QToolButton;
class QWidget;

// The channel-criteria table of the create- and adjust-selections editors: the table on the
// editor's list of criteria, a comparator drop-down, and add and remove buttons beside it.
struct PTCriteriaControls
{
    QTableView* table = nullptr;
    QToolButton* addButton = nullptr;
    QToolButton* removeButton = nullptr;
    ASCriteriaModel* model = nullptr;
    QHBoxLayout* layout = nullptr; // table, then the button column

    // changed runs after every edit, addition and removal.
    static PTCriteriaControls build(QWidget* owner, AutoselectCriteria* list, const char* outerName,
                                    const char* buttonColumnName, const std::function<void()>& changed);
    // Takes the criteria out of a settings value into list (the same objects; an owner is given to
    // those without one) and shows them.
    void load(QWidget* owner, AutoselectCriteria* list, const QVariant& value) const;
};
