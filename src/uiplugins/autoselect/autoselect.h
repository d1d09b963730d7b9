#pragma once

#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"

// The automatic selection tool: the action "Selections from criteria" in the menu "Selections" (and
// the slot createAutoselect) opens a new "Automatic Selections" window each time.
class Autoselect : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    Autoselect();
    Q_INVOKABLE QObject* create() override;
    UIElements createUIElements() override;

public slots:
    // A new window without parent, shown, on the session's managers; a session without channels gets a
    // message instead. The window closes at the start of a session reset.
    void createAutoselect();
};
