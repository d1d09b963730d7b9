/*
 * Shows the plug-in host's map of reduction schemes as a list. A row number is a position in the
 * key order of that map, so it is meaningful only until the host's schemes change. The host's
 * change signal leads to a reset, after which views ask for the rows again.
 */
#include "models/drslistmodel.h"

#include "plugins/pluginmanager.h"

DRSListModel::DRSListModel(QObject* parent) : QAbstractListModel(parent)
{
    // Queued: the host may announce a change from another thread, and the views re-read later.
    connect(&Plugins(), &PluginManager::pluginsChanged, this, &DRSListModel::resetFromHost, Qt::QueuedConnection);
}

void DRSListModel::resetFromHost()
{
    // Nothing happens between the two calls because the model stores no rows; the pair only makes
    // views drop their indexes and read again.
    beginResetModel();
    endResetModel();
    emit dataChanged(QModelIndex(), QModelIndex(), {});
}

int DRSListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Plugins().drsMetaData().size();
}

QVariant DRSListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::UserRole)) return QVariant();
    // The range check and the iterator below work on this one local map, so they agree even if the
    // host's list changes in between.
    const QMap<QString, OstrelPlugin::PluginMetaData> schemes = Plugins().drsMetaData();
    // The list may have shrunk since the index was made, and stepping past the end would be
    // undefined.
    if (index.row() < 0 || index.row() >= schemes.size()) return QVariant();
    const OstrelPlugin::PluginMetaData md = std::next(schemes.constBegin(), index.row()).value();
    if (role == Qt::DisplayRole) return md.name;
    return QVariant::fromValue(md);
}

QVariant DRSListModel::headerData(int, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return tr("Available schemes");
    return QVariant();
}

QModelIndexList DRSListModel::match(const QModelIndex&, int, const QVariant& value, int, Qt::MatchFlags) const
{
    QModelIndexList found;
    const QString name = value.toString();
    int row = 0;
    const QMap<QString, OstrelPlugin::PluginMetaData> schemes = Plugins().drsMetaData();
    // The row advances for every entry, matching or not, so it stays equal to the position that
    // data() uses. The name comparison is exact and case-sensitive.
    for (auto it = schemes.constBegin(); it != schemes.constEnd(); ++it, ++row)
        if (it.value().name == name) found << index(row, 0);
    return found;
}
