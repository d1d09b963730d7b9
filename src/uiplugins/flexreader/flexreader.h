#pragma once

#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"

// The general import wizard's plug-in: the action "General Importer" in the menu "Tools" opens a new
// wizard window each time it is triggered.
class Flexreader : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    Flexreader();
    Q_INVOKABLE QObject* create() override;
    UIElements createUIElements() override;
};
