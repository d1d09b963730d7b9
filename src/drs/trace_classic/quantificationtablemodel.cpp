/*
 * Lists the selections of the non-baseline groups as table rows and derives the value of one
 * element for a selection. Row count, row lookup and the reference-material rows all go through
 * rows(), which keeps its list until the groups' shape changes or reset() marks it stale. The
 * cache members are mutable so that these const calls can rebuild them.
 */
#include "quantificationtablemodel.h"

#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"

QuantificationTableModel::QuantificationTableModel(DataManager* dataManager, QObject* parent)
    : QuantificationModelBase(dataManager, parent)
{
}

QuantificationTableModel::~QuantificationTableModel() = default;

const QList<QSharedPointer<Selection>>& QuantificationTableModel::rows() const
{
    QList<QPair<const SelectionGroup*, int>> shape;
    const QList<QSharedPointer<SelectionGroup>> groups = m_data->selectionGroups();
    shape.reserve(groups.size());
    for (const QSharedPointer<SelectionGroup>& group : groups)
        if (group && group->type() != SelectionGroup::sgBaseline) shape.append({group.data(), group->count()});
    if (m_taken && shape == m_shape) return m_rows;
    m_rows.clear();
    m_referenceMaterialRows.clear();
    for (const QSharedPointer<SelectionGroup>& group : groups) {
        if (!group || group->type() == SelectionGroup::sgBaseline) continue;
        const QList<QSharedPointer<Selection>> selections = group->selections();
        // Runs before the group's selections are appended, so m_rows.size() is the group's first
        // row: after a sample group of 3, a material with 2 selections gives rows 3 and 4.
        if (group->type() == SelectionGroup::sgReferenceMaterial)
            for (int i = 0; i < selections.size(); ++i) m_referenceMaterialRows.append(m_rows.size() + i);
        m_rows.append(selections);
    }
    m_shape = shape;
    m_taken = true;
    return m_rows;
}

void QuantificationTableModel::reset()
{
    beginResetModel();
    m_taken = false;
    endResetModel();
}

int QuantificationTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows().size();
}

QVector<int> QuantificationTableModel::referenceMaterialRows() const
{
    // Called for its side effect of bringing m_referenceMaterialRows up to date.
    rows();
    return m_referenceMaterialRows;
}

QSharedPointer<Selection> QuantificationTableModel::selectionAt(int row) const
{
    const QList<QSharedPointer<Selection>>& list = rows();
    return row >= 0 && row < list.size() ? list.at(row) : QSharedPointer<Selection>();
}

void QuantificationTableModel::refresh()
{
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
}

bool QuantificationTableModel::deriveValue(const QSharedPointer<Selection>& selection, const QString& elements,
                                           Result::Units units, double* value) const
{
    const QString element = elementOfItem(elements);
    // A text that names no element counts as a derived 0, not as a failure.
    if (element.isEmpty()) {
        *value = 0.0;
        return true;
    }
    const QSharedPointer<SelectionGroup> group = selection->group();
    // The group's name serves as the material's name. Only this path can return false.
    if (group && group->type() == SelectionGroup::sgReferenceMaterial)
        return sumReferenceMaterialValues(group->name(), {element}, units, value);
    *value = sumSelectionElementValues(selection, {element}, units);
    return true;
}
