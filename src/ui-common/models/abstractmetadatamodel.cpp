/*
 * Maps rows to records through the derived class's sampleAt and keeps the ticks as a list of those
 * records, not of row numbers, so a reset leaves them in place. A click on a check box enters
 * through setData, while derived classes can use tick and untick. These routes change
 * m_selectedSamples first and emit dataChanged afterwards, so views that react read the new state.
 */
#include "models/abstractmetadatamodel.h"

#include "datamanager/datamanager.h"
#include "records/samplemetadata.h"

AbstractMetadataModel::AbstractMetadataModel(DataManager* dataManager, QObject* parent)
    : QAbstractTableModel(parent), m_dataManager(dataManager)
{
    qRegisterMetaType<QSharedPointer<SampleMetaData>>("QSharedPointer<SampleMetaData>");
    if (dataManager) {
        connect(dataManager, &DataManager::dataChanged, this, &AbstractMetadataModel::resetModel);
        // A session reset deletes the data manager: the table empties.
        connect(dataManager, &QObject::destroyed, this, &AbstractMetadataModel::resetModel);
    }
}

void AbstractMetadataModel::resetModel()
{
    beginResetModel();
    endResetModel();
}

void AbstractMetadataModel::refreshData()
{
    // The empty role list stands for all roles; unlike a reset, this keeps the selection and
    // scroll position of views.
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
}

Qt::ItemFlags AbstractMetadataModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_checkable && index.isValid()) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant AbstractMetadataModel::checkState(const QModelIndex& index) const
{
    if (!m_checkable || index.column() != 0) return {};
    const auto sample = sampleAt(index.row());
    if (!sample) return {};
    return m_selectedSamples.contains(sample) ? Qt::Checked : Qt::Unchecked;
}

bool AbstractMetadataModel::setData(const QModelIndex& index, const QVariant&, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.model() != this) return false;
    const auto sample = sampleAt(index.row());
    if (!sample) return false;
    // The passed value is ignored: an accepted call flips the tick.
    if (m_selectedSamples.contains(sample))
        m_selectedSamples.removeAll(sample);
    else
        m_selectedSamples.append(sample);
    emit dataChanged(index, index);
    return true;
}

void AbstractMetadataModel::tick(int row)
{
    const auto sample = sampleAt(row);
    if (!sample) return;
    // Removing first keeps a sample in the list once and moves it to the end: with A, B ticked,
    // ticking A again gives B, A.
    m_selectedSamples.removeAll(sample);
    m_selectedSamples.append(sample);
    emit dataChanged(index(row, 0), index(row, 0));
}

void AbstractMetadataModel::untick(int row)
{
    const auto sample = sampleAt(row);
    if (!sample) return;
    m_selectedSamples.removeAll(sample);
    emit dataChanged(index(row, 0), index(row, 0));
}
