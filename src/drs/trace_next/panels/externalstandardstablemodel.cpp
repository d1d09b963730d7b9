#include "externalstandardstablemodel.h"

#include "traceschemecommon.h"

#include "datamanager/datamanager.h"
#include "records/timeseriesdata.h"

ExternalStandardsTableModel::ExternalStandardsTableModel(DataManager* dataManager, QObject* parent)
    : QAbstractTableModel(parent), m_data(dataManager)
{
}

ExternalStandardsTableModel::~ExternalStandardsTableModel() = default;

int ExternalStandardsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_data->channelList(TimeSeriesData::tsInput, QString()).size();
}

int ExternalStandardsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant ExternalStandardsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole) return QVariant();
    const QList<QSharedPointer<TimeSeriesData>> channels = m_data->timeSeriesList(TimeSeriesData::tsInput);
    // A row past the list (channels removed since the views last read the model) has no value.
    if (index.row() < 0 || index.row() >= channels.size()) return QVariant();
    const QSharedPointer<TimeSeriesData>& channel = channels.at(index.row());
    if (index.column() == 0) return channel->name();
    if (index.column() == 1) return channel->property("External standard");
    return QVariant();
}

bool ExternalStandardsTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid()) return false;
    const QList<QSharedPointer<TimeSeriesData>> channels = m_data->timeSeriesList(TimeSeriesData::tsInput);
    if (index.row() < 0 || index.row() >= channels.size()) return false;
    if (index.column() != 1) return false;
    const QSharedPointer<TimeSeriesData>& channel = channels.at(index.row());
    // The material a run gave from the settings, chosen here, becomes the channel's own.
    if (value == data(index, role) && !TraceSchemeCommon::standardFromSettings(channel)) return false;
    TraceSchemeCommon::chooseStandard(channel, value);
    emit dataChanged(index, index, {role});
    return true;
}

QVariant ExternalStandardsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    if (section == 0) return tr("Channel");
    if (section == 1) return tr("Reference Material");
    return QVariant();
}

Qt::ItemFlags ExternalStandardsTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags base = QAbstractTableModel::flags(index) | Qt::ItemNeverHasChildren;
    return index.column() == 1 ? base | Qt::ItemIsEditable : base;
}

void ExternalStandardsTableModel::refresh()
{
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
}

void ExternalStandardsTableModel::reset()
{
    beginResetModel();
    endResetModel();
}
