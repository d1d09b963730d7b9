/*
 * Keeps a flat list of the selections in the reference-material and sample groups, one per table
 * row, and derives element values for them. The list is filled at construction and again by
 * reset(), so groups changed in between leave the rows as they were. A value is summed by group
 * name for reference materials and from the selection itself otherwise.
 */
#include "quantificationtablemodel.h"

#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"

QuantificationTableModel::QuantificationTableModel(DataManager* dataManager, QObject* parent)
    : QuantificationModelBase(dataManager, parent)
{
    buildRows();
}

QuantificationTableModel::~QuantificationTableModel() = default;

void QuantificationTableModel::buildRows()
{
    m_rows.clear();
    m_referenceMaterialRows.clear();
    for (const QSharedPointer<SelectionGroup>& group :
         m_data->selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample)) {
        const QList<QSharedPointer<Selection>> selections = group->selections();
        // Must precede the append, while m_rows.size() is still this group's first row: with 5
        // rows held, a group of 3 records 5, 6 and 7.
        if (group->type() == SelectionGroup::sgReferenceMaterial)
            for (int i = 0; i < selections.size(); ++i) m_referenceMaterialRows.append(m_rows.size() + i);
        m_rows.append(selections);
    }
}

void QuantificationTableModel::reset()
{
    beginResetModel();
    buildRows();
    endResetModel();
}

int QuantificationTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

// Gives a null pointer for a row out of range; test it before deriveValue(), which dereferences
// its selection.
QSharedPointer<Selection> QuantificationTableModel::selectionAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : QSharedPointer<Selection>();
}

bool QuantificationTableModel::deriveValue(const QSharedPointer<Selection>& selection, const QString& elements,
                                           Result::Units units, double* value) const
{
    // Spaces are kept: "Si, Al" yields "Si" and " Al".
    const QStringList items = elements.split(QLatin1Char(','));
    const QSharedPointer<SelectionGroup> group = selection->group();
    // A selection without a group takes the path below, which always returns true.
    if (group && group->type() == SelectionGroup::sgReferenceMaterial)
        return sumReferenceMaterialValues(group->name(), items, units, value);
    *value = sumSelectionElementValues(selection, items, units);
    return true;
}
