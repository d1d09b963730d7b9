#pragma once

#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"

// The rare-earth-element diagram tool: the action "Reelens" in the menu "Visualization" opens a new
// diagram window each time it is triggered.
class Reelens : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    Reelens();
    Q_INVOKABLE QObject* create() override;
    UIElements createUIElements() override;
};
