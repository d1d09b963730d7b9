#pragma once

#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"

// The stacked-plot tool: the action "Stacked Plot" in the menu "Visualization" (and the slot
// createLayerplot) opens a new stacked-plot window each time.
class Layerplot : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    Layerplot();
    Q_INVOKABLE QObject* create() override;
    UIElements createUIElements() override;

public slots:
    // A new window without parent, shown; it closes at the start of a session reset.
    void createLayerplot();
};
