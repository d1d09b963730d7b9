#pragma once

#include "ostrelui_global.h"
#include "plugins/pluginmetadata.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>

// The plug-ins known to the plug-in host, one row per plug-in of a visible kind (importers, schemes,
// QA/QC modules and UI plug-ins at first): the name as display text, the description record under
// the user role. Rebuilds itself when the host's list changes.
class OSTREL_UI_COMMON_EXPORT PluginListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit PluginListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setTypeVisible(int type, bool visible);
    // Tells the views to repaint every row (the records may have changed their state).
    void announceChange() { emit dataChanged(QModelIndex(), QModelIndex()); }

private:
    void rebuild();

    QSet<int> m_visible;
    QList<OstrelPlugin::PluginMetaData> m_rows;
};
