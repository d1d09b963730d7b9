#pragma once

#include "ostrelui_global.h"
#include "delegates/itemdelegates.h"

// Edits a criterion's comparator with a combo box of the six comparators in words ("greater than",
// …); what it writes to the model is the comparator's key ("GreaterThan", …), as criteria are stored.
class OSTREL_UI_COMMON_EXPORT ComparatorDelegate : public EnumDelegate
{
    Q_OBJECT
public:
    explicit ComparatorDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};
