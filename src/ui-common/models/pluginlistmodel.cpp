/*
 * Keeps a filtered copy of the plug-in manager's records and refills it inside a model reset when
 * the manager's list or the set of visible types changes.
 */
#include "models/pluginlistmodel.h"

#include "plugins/pluginmanager.h"

// Type 1 is not in the starting set, so its plug-ins stay out until setTypeVisible(1, true).
PluginListModel::PluginListModel(QObject* parent) : QAbstractListModel(parent), m_visible{0, 2, 3, 4}
{
    connect(&Plugins(), &PluginManager::pluginsChanged, this, [this] {
        beginResetModel();
        rebuild();
        endResetModel();
    });
    // The first fill needs no reset, as no view can be attached during construction.
    rebuild();
}

// Rows keep the manager's order. Once views are attached, call it only between beginResetModel()
// and endResetModel().
void PluginListModel::rebuild()
{
    m_rows.clear();
    for (const OstrelPlugin::PluginMetaData& md : Plugins().allMetaData())
        if (m_visible.contains(int(md.type))) m_rows.append(md);
}

int PluginListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PluginListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return QVariant();
    const OstrelPlugin::PluginMetaData& md = m_rows.at(index.row());
    if (role == Qt::DisplayRole) return md.name;
    if (role == Qt::UserRole) return QVariant::fromValue(md);
    return QVariant();
}

QVariant PluginListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && section == 0) return tr("Plugins");
    return QAbstractListModel::headerData(section, orientation, role);
}

void PluginListModel::setTypeVisible(int type, bool visible)
{
    beginResetModel();
    if (visible) m_visible.insert(type);
    else m_visible.remove(type);
    rebuild();
    endResetModel();
}
