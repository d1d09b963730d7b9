#pragma once

#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"

// The heat-map selector: the action "Heatmap Selector" in the menu "Selections" (and the slot
// createMappick) opens a new window each time.
class Mappick : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    Mappick();
    Q_INVOKABLE QObject* create() override;
    UIElements createUIElements() override;

public slots:
    // A new window without parent, shown, deleted when closed and closed at a session reset.
    void createMappick();
};
