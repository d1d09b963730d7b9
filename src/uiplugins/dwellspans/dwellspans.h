#pragma once

#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"

// The dwell-time editor: the action "Dwell Times" in the menu "Tools" (and the slot createDwellspans,
// which the main window may call too) opens a new editor window each time.
class Dwellspans : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    Dwellspans();
    Q_INVOKABLE QObject* create() override;
    UIElements createUIElements() override;

public slots:
    // A new window without parent, shown; with no data in the session a message instead.
    void createDwellspans();
};
