/*
 * Lists the plug-in manager's QA/QC modules without storing them: every read asks the manager
 * again, and its change signal only makes the views read anew.
 */
#include "models/qaqcmodulemodel.h"

#include "plugins/pluginmanager.h"
#include "plugins/pluginmetadata.h"

QAQCModuleModel::QAQCModuleModel(QObject* parent) : QAbstractListModel(parent)
{
    qRegisterMetaType<OstrelPlugin::PluginMetaData>("OstrelPlugin::PluginMetaData");
    // Queued, so the reset runs from the event loop and not inside the manager's own emit.
    connect(&Plugins(), &PluginManager::pluginsChanged, this, &QAQCModuleModel::resetModel, Qt::QueuedConnection);
}

int QAQCModuleModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Plugins().qaqcMetaData().size();
}

QVariant QAQCModuleModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    // The local variable keeps the container alive while the iterator below points into it.
    const auto modules = Plugins().qaqcMetaData();
    // The manager's list may already be shorter while the queued reset is pending, so a view can
    // still ask for a row that is gone.
    if (index.row() < 0 || index.row() >= modules.size()) return {};
    const auto it = std::next(modules.cbegin(), index.row());
    if (role == Qt::DisplayRole) return it.key();
    if (role == Qt::UserRole) return QVariant::fromValue(it.value());
    return {};
}

QVariant QAQCModuleModel::headerData(int, Qt::Orientation orientation, int role) const
{
    return orientation == Qt::Horizontal && role == Qt::DisplayRole ? QVariant(QStringLiteral("Available modules")) : QVariant();
}

Qt::ItemFlags QAQCModuleModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return QAbstractListModel::flags(index) | Qt::ItemIsUserCheckable;
}

bool QAQCModuleModel::setData(const QModelIndex&, const QVariant&, int)
{
    return false;
}

void QAQCModuleModel::resetModel()
{
    // Nothing lies between the two calls because there is no cache to refill.
    beginResetModel();
    endResetModel();
}
