#pragma once

#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"

// The k-means tool: the action "K-Means Clustering" in the menu "Selections" (and the slot
// createClusterpick) opens a new clustering window each time.
class Clusterpick : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    Clusterpick();
    Q_INVOKABLE QObject* create() override;
    UIElements createUIElements() override;

public slots:
    // A new window without parent, shown, deleted when closed; it closes at the start of a session
    // reset, since its lists name the channels and groups of the session it was opened on.
    void createClusterpick();
};
