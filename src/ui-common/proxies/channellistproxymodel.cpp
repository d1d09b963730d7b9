/*
 * Decides per source row whether a channel is listed: first by its visible flag in the shared
 * configuration map, if that is asked for, then by its name.
 */
#include "proxies/channellistproxymodel.h"

#include "records/timeseriesdata.h"

ChannelListProxyModel::ChannelListProxyModel(ConfigPtr configs, QObject* parent)
    : QSortFilterProxyModel(parent), m_configs(configs)
{
}

void ChannelListProxyModel::setOnlyVisible(bool onlyVisible)
{
    m_onlyVisible = onlyVisible;
    // Rows already filtered are judged again only after this.
    invalidate();
}

bool ChannelListProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (!sourceModel()) return false;
    const QModelIndex index = sourceModel()->index(sourceRow, filterKeyColumn() < 0 ? 0 : filterKeyColumn(), sourceParent);
    const auto channel = index.data(Qt::DisplayRole).value<QSharedPointer<TimeSeriesData>>();
    if (m_onlyVisible) {
        // Without a map no channel can be shown to be visible, so the list becomes empty.
        if (!m_configs || !channel) return false;
        const auto it = m_configs->constFind(channel);
        if (it == m_configs->constEnd() || !it->visible) return false;
    }
    // setFilterFixedString keeps the typed text as the pattern of a fixed-string expression.
    const QString pattern = filterRegExp().pattern();
    // With no text typed, even a row without a channel passes here.
    if (pattern.isEmpty()) return true;
    return channel && channel->name().contains(pattern, Qt::CaseSensitive);
}
