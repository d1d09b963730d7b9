#include "models/filestablemodel.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"

#include <QFileInfo>

namespace {
const QString kDateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QString joined(const QStringList& list)
{
    return list.join(QStringLiteral(", "));
}

// A rich-text tool tip of names from users and data files: the names are escaped so that a name
// holding markup shows as written.
QString richList(const QStringList& list)
{
    return QStringLiteral("<font>") + joined(list).toHtmlEscaped() + QStringLiteral("</font>");
}
} // namespace

FilesTableModel::FilesTableModel(DataManager* manager, QObject* parent) : QAbstractTableModel(parent), m_dataManager(manager)
{
    qRegisterMetaType<QSharedPointer<ImportedMassSpecFile>>();
    qRegisterMetaType<QSharedPointer<ImportedLaserLogFile>>();
    if (manager) connect(manager, &QObject::destroyed, this, &FilesTableModel::resetModel);
    m_rows = liveRowCount();
}

int FilesTableModel::liveRowCount() const
{
    if (!m_dataManager) return 0;
    return m_fileType == OstrelImportedFile::MassSpec ? m_dataManager->importedMassSpecFiles().size()
                                                      : m_dataManager->importedLaserLogFiles().size();
}

int FilesTableModel::rowCount(const QModelIndex& parent) const
{
    // The count the views know, so that a file added on another thread before its queued
    // announcement never shows as a row nobody announced.
    return parent.isValid() ? 0 : m_rows;
}

int FilesTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    switch (m_fileType) {
    case OstrelImportedFile::MassSpec: return 9;
    case OstrelImportedFile::LaserLog: return 12;
    }
    return 0;
}

QVariant FilesTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (m_fileType == OstrelImportedFile::MassSpec) {
        const QStringList titles{tr("File"), tr("Start Time"), tr("End Time"), tr("Time Loaded"), tr("Points"),
                                 tr("# of Channels"), tr("Channels"), tr("Samples"), tr("File Path")};
        return section >= 0 && section < titles.size() ? QVariant(titles.at(section)) : QVariant();
    }
    if (m_fileType != OstrelImportedFile::LaserLog) return {};
    const QStringList titles{QStringLiteral("File"), QStringLiteral("Start Time"), QStringLiteral("End Time"),
                             QStringLiteral("Time Loaded"), QStringLiteral("Offset (s)"),
                             QString::fromUtf8("Widths (µm)"), QString::fromUtf8("Heights (µm)"),
                             QStringLiteral("Spot Type"), QString::fromUtf8("Speed (µm/s)"),
                             QStringLiteral("Rep. Rate (Hz)"), QStringLiteral("Samples"), QStringLiteral("File Path")};
    return section >= 0 && section < titles.size() ? QVariant(titles.at(section)) : QVariant();
}

QVariant FilesTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || !m_dataManager || index.row() < 0) return {};
    const int column = index.column();
    if (m_fileType == OstrelImportedFile::MassSpec) {
        const auto files = m_dataManager->importedMassSpecFiles();
        if (index.row() >= files.size() || !files.at(index.row())) return {};
        const auto& f = files.at(index.row());
        if (role == Qt::UserRole) return QVariant::fromValue(f);
        if (role == Qt::ToolTipRole) {
            if (column == 0) return f->fileName();
            if (column == 6) return richList(f->listOfIsotopes());
            if (column == 7) return richList(f->listOfSamples());
            return {};
        }
        if (role != Qt::DisplayRole) return {};
        switch (column) {
        case 0: return QFileInfo(f->fileName()).fileName();
        case 1: return f->startDateTime().toString(kDateFormat);
        case 2: return f->endDateTime().toString(kDateFormat);
        case 3: return f->timeLoaded().toLocalTime().toString(kDateFormat);
        case 4: return int(f->numberOfDataPoints());
        case 5: return f->numberOfChannels();
        case 6: return joined(f->listOfIsotopes());
        case 7: return joined(f->listOfSamples());
        case 8: return f->filePath().path();
        default: return {};
        }
    }
    const auto logs = m_dataManager->importedLaserLogFiles();
    if (index.row() >= logs.size() || !logs.at(index.row())) return {};
    const auto& f = logs.at(index.row());
    if (role == Qt::UserRole) return QVariant::fromValue(f);
    if (m_fileType != OstrelImportedFile::LaserLog) return {};
    if (role == Qt::ToolTipRole) {
        if (column == 0) return f->fileName();
        if (column == 10) return richList(f->sampleNames());
        return {};
    }
    if (role != Qt::DisplayRole) return {};
    switch (column) {
    case 0: return QFileInfo(f->fileName()).fileName();
    case 1: return f->startDateTime().toString(kDateFormat);
    case 2: return f->endDateTime().toString(kDateFormat);
    case 3: return f->timeLoaded().toLocalTime().toString(kDateFormat);
    case 4: return f->timeOffset();
    case 5: return joined(f->spotWidths());
    case 6: return joined(f->spotHeights());
    case 7: return joined(f->spotTypes());
    case 8: return joined(f->speeds());
    case 9: return joined(f->repRates());
    case 10: return joined(f->sampleNames());
    case 11: return f->filePath().path();
    default: return {};
    }
}

Qt::ItemFlags FilesTableModel::flags(const QModelIndex& index) const
{
    return QAbstractTableModel::flags(index);
}

void FilesTableModel::refreshData()
{
    if (m_rows > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1), {});
}

void FilesTableModel::resetModel()
{
    beginResetModel();
    m_rows = liveRowCount();
    endResetModel();
}

void FilesTableModel::addFile(QSharedPointer<OstrelImportedFile>, int index)
{
    // An announcement that does not fit the rows the views know is answered with a reset.
    if (index < 0 || index > m_rows) {
        resetModel();
        return;
    }
    beginInsertRows(QModelIndex(), index, index);
    ++m_rows;
    endInsertRows();
}

void FilesTableModel::removeFile(QSharedPointer<OstrelImportedFile>, int index)
{
    if (index < 0 || index >= m_rows) {
        resetModel();
        return;
    }
    beginRemoveRows(QModelIndex(), index, index);
    --m_rows;
    endRemoveRows();
}
