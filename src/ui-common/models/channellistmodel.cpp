/*
 * Reads channels straight from the data manager at each request and stores no copy of the list, so
 * a reset is enough to follow a change. Rows are positions in the manager's list over all types,
 * and data turns such a row into a channel and then into the value of a role. Display settings are
 * not held here either; they come from a dynamic property on the model. Only the expanded channels
 * are the model's own state, and they survive a reset.
 */
#include "models/channellistmodel.h"

#include "datamanager/datamanager.h"
#include "records/channelconfig.h"
#include "records/timeseriesdata.h"

#include <QMetaType>

#include <exception>

namespace {
// The display role holds the channel itself (the channel-list proxy filters on it); views and
// delegates that ask for its text get the channel's name.
void registerChannelTextConversion()
{
    // The static makes the registration run once however many models are made; Qt refuses a second
    // converter for the same pair of types.
    static const bool registered = QMetaType::registerConverter<QSharedPointer<TimeSeriesData>, QString>(
        [](const QSharedPointer<TimeSeriesData>& channel) { return channel ? channel->name() : QString(); });
    Q_UNUSED(registered);
}
} // namespace

ChannelListModel::ChannelListModel(DataManager* dataManager, QObject* parent)
    : QAbstractListModel(parent), m_dataManager(dataManager)
{
    registerChannelTextConversion();
    if (dataManager) {
        connect(dataManager, SIGNAL(dataChanged()), this, SLOT(resetModel()));
        // The QPointer is already null when destroyed is emitted, so the reset makes views read a
        // row count of 0.
        connect(dataManager, &QObject::destroyed, this, &ChannelListModel::resetModel);
    }
}

int ChannelListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_dataManager) return 0;
    return m_dataManager->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes);
}

QVariant ChannelListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_dataManager || index.row() < 0 || index.row() >= rowCount()) return {};
    // Unknown roles leave before the lookup, which spares a fetch for each font, colour or size a
    // view asks about.
    if (role != Qt::DisplayRole && role != NameRole && role != TypeRole && role != ChannelRole && role != ConfigRole)
        return {};
    QSharedPointer<TimeSeriesData> channel;
    try {
        channel = m_dataManager->timeSeriesAt(index.row(), TimeSeriesData::AllTimeSeriesTypes);
    } catch (const std::exception&) {
        // A channel removed on another thread since the count was taken.
        return {};
    }
    if (!channel) return {};
    switch (role) {
    case NameRole: return channel->name();
    case TypeRole: return int(channel->type());
    case ConfigRole: {
        // The view's display settings, through the map it handed over as a dynamic property.
        const QVariant property = this->property("TimeSeriesWidgetConfig");
        if (!property.isValid() || !property.canConvert<ConfigPtr>()) return {};
        const ConfigPtr configs = property.value<ConfigPtr>();
        if (!configs) return {};
        // The map is keyed by the channel pointer, so a channel without an entry gives an invalid
        // value rather than default settings.
        const auto it = configs->constFind(channel);
        if (it == configs->constEnd()) return {};
        return QVariant::fromValue(it.value());
    }
    default: return QVariant::fromValue(channel);
    }
}

Qt::ItemFlags ChannelListModel::flags(const QModelIndex& index) const
{
    return QAbstractListModel::flags(index);
}

QHash<int, QByteArray> ChannelListModel::roleNames() const
{
    return {{NameRole, "name"}, {TypeRole, "type"}, {ChannelRole, "channel"}};
}

QVariantMap ChannelListModel::get(int row) const
{
    QVariantMap map;
    const QHash<int, QByteArray> names = roleNames();
    // Covers just the roles in roleNames, so the display settings are not included. A row outside
    // the list still gives all the keys, with invalid values.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(QString::fromUtf8(it.value()), data(index(row, 0), it.key()));
    return map;
}

void ChannelListModel::expand(QSharedPointer<TimeSeriesData> channel)
{
    // The list shares ownership: an expanded channel stays alive until it is collapsed or the
    // model goes. Expanding twice stores it twice, which is why collapse uses removeAll.
    m_expanded.append(channel);
}

void ChannelListModel::collapse(QSharedPointer<TimeSeriesData> channel)
{
    m_expanded.removeAll(channel);
}

bool ChannelListModel::isExpanded(QSharedPointer<TimeSeriesData> channel) const
{
    return m_expanded.contains(channel);
}

void ChannelListModel::resetModel()
{
    beginResetModel();
    endResetModel();
}

void ChannelListModel::refreshData()
{
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {});
}
