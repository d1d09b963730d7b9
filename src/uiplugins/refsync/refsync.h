#pragma once

#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"

// The converter of reference-material files of the previous generation: the action
// "Import ostrel 3 RM File" in the menu "Tools" asks for the text files and converts them into the
// reference-material folder.
class Refsync : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    Refsync();
    Q_INVOKABLE QObject* create() override;
    UIElements createUIElements() override;

public slots:
    void run();
};
