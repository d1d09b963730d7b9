/*
 * Specialises the enum combo box so that the user reads words while the model receives keys. Each
 * entry carries its key as item data, which loading searches and saving writes back. Column width
 * and editor placement come from the base class.
 */
#include "delegates/comparatordelegate.h"

#include "records/autoselectcriterion.h"

#include <QComboBox>
#include <QMetaEnum>

ComparatorDelegate::ComparatorDelegate(QObject* parent)
    : EnumDelegate(QMetaEnum::fromType<AutoselectCriterion::Comparator>(), parent)
{
}

QWidget* ComparatorDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* combo = new QComboBox(parent);
    for (const QString& key : keys())
        combo->addItem(AutoselectCriterion::comparatorText(AutoselectCriterion::comparatorFromKey(key)), key);
    // textActivated comes from a user's choice and not from setCurrentIndex, so filling the editor
    // does not write to the model.
    connect(combo, &QComboBox::textActivated, this,
            [this, combo](const QString&) { emit const_cast<ComparatorDelegate*>(this)->commitData(combo); });
    return combo;
}

void ComparatorDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo) return;
    // The cell's key, or the words a model without keys shows.
    const QString shown = index.data(Qt::EditRole).toString();
    // With no match by key or by words, the combo box keeps its current entry.
    int at = combo->findData(shown);
    if (at < 0) at = combo->findText(shown);
    if (at >= 0) combo->setCurrentIndex(at);
}

void ComparatorDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) model->setData(index, combo->currentData(), Qt::EditRole);
}
