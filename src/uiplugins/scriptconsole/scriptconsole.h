#pragma once

#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"

// The Python console: a dock window "Python Console" with an interactive console in the interpreter's
// main module; its show/hide action (Ctrl+Shift+P) goes into the menu "Tools".
class Scriptconsole : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    Scriptconsole();
    Q_INVOKABLE QObject* create() override;
    UIElements createUIElements() override;
};
