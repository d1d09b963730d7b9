#pragma once

#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"

// The laser-log combiner: the action "Laser Log Combiner" in the menu "Tools" asks for two or more
// laser-log files and an output file, and writes their rows in time order into it.
class Logmerge : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    Logmerge();
    Q_INVOKABLE QObject* create() override;
    UIElements createUIElements() override;

public slots:
    void run();
};
