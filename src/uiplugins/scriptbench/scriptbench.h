#pragma once

#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"

// The Python workspace: a side-bar page (entry "Python\nWorkspace") with Python scratch pages, each
// with a module of its own.
class Scriptbench : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    Scriptbench();
    Q_INVOKABLE QObject* create() override;
    UIElements createUIElements() override;
};
