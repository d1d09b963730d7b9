#pragma once

#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"

// The hover statistics tool: the action "Hover Stats" in the menu "Visualization" (and the slot
// createPeekstats) opens a new statistics window each time.
class Peekstats : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    Peekstats();
    Q_INVOKABLE QObject* create() override;
    UIElements createUIElements() override;

public slots:
    // A new window without parent, shown; it closes at the start of a session reset.
    void createPeekstats();
};
