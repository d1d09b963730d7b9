#pragma once

#include "ostrelui_global.h"
#include "records/channelconfig.h"

#include <QSortFilterProxyModel>

// Filters the time-series view's channel list by name (plain text, case-sensitive) and, when asked,
// to the channels the view plots. The configuration map belongs to the view.
class OSTREL_UI_COMMON_EXPORT ChannelListProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    ChannelListProxyModel(ConfigPtr configs, QObject* parent = nullptr);

    void setOnlyVisible(bool onlyVisible);
    bool onlyVisible() const { return m_onlyVisible; }
    // The view detaches the map before it frees it, so nothing reads it afterwards.
    void setConfigs(ConfigPtr configs) { m_configs = configs; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    ConfigPtr m_configs = nullptr;
    bool m_onlyVisible = false;
};
