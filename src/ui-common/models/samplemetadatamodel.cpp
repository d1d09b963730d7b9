/*
 * Presents the data manager's imported sample records as a table of five columns. The model keeps
 * no records of its own: data() fetches the record of a row through sampleAt, which reads the list
 * under the import lock. Ticks and the reset come from the base class.
 */
#include "models/samplemetadatamodel.h"

#include "datamanager/datamanager.h"
#include "records/samplemetadata.h"

#include <QFileInfo>

SampleMetadataModel::SampleMetadataModel(DataManager* dataManager, QObject* parent)
    : AbstractMetadataModel(dataManager, parent)
{
}

int SampleMetadataModel::rowCount(const QModelIndex& parent) const
{
    if (!m_dataManager || parent.isValid()) return 0;
    // The list is appended to by import threads: read it under the same lock as sampleAt.
    m_dataManager->lockImportedSamplesList();
    const int rows = m_dataManager->samplesMetaDataList().size();
    m_dataManager->unlockImportedSamplesList();
    return rows;
}

int SampleMetadataModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 5;
}

QSharedPointer<SampleMetaData> SampleMetadataModel::sampleAt(int row) const
{
    if (!m_dataManager || row < 0) return {};
    m_dataManager->lockImportedSamplesList();
    // auto makes this a list of its own, not a reference, so it can be indexed after the unlock
    // while imports go on appending.
    const auto list = m_dataManager->samplesMetaDataList();
    m_dataManager->unlockImportedSamplesList();
    // The row is checked against this list, not an earlier rowCount, as the two calls take the
    // lock separately.
    return row < list.size() ? list.at(row) : QSharedPointer<OstrelSampleMetaData>();
}

QVariant SampleMetadataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    switch (section) {
    case 0: return tr("Sample Name ");
    case 1: return tr("Start Time");
    case 2: return tr("End Time");
    case 3: return tr("Duration (sec)");
    case 4: return tr("Source File");
    default: return {};
    }
}

QVariant SampleMetadataModel::data(const QModelIndex& index, int role) const
{
    // Refuses indexes of other models, such as a proxy, whose rows may be numbered differently.
    if (!index.isValid() || index.model() != this) return {};
    const QSharedPointer<SampleMetaData> base = sampleAt(index.row());
    const auto sample = base.objectCast<OstrelSampleMetaData>();
    // A null record or one of another type leaves the cell blank.
    if (!sample) return {};
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0: return sample->sampleName();
        case 1: return sample->startDateTime().toString(format);
        case 2: return sample->endDateTime().toString(format);
        case 3: return sample->duration();
        case 4: return m_fullPath ? sample->sourceFileName() : QFileInfo(sample->sourceFileName()).fileName();
        default: return {};
        }
    case Qt::ToolTipRole:
        // Gives the full path even while the cell shows just the file name.
        return index.column() == 4 ? QVariant(sample->sourceFileName()) : QVariant();
    case Qt::CheckStateRole: return checkState(index);
    case Qt::UserRole: return QVariant::fromValue(base);
    default: return {};
    }
}

void SampleMetadataModel::showFullPath(bool fullPath)
{
    // Changes the text of a whole column, so the table is reset.
    m_fullPath = fullPath;
    resetModel();
}
