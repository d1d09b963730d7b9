#pragma once

#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"

class AgebridgeTool;

// The Agebridge tool: the menu "Agebridge" ("Send data", "Settings") in the "Visualization" menu
// hands the final U-Pb ratios of a selection group to the outside age-plotting service through the
// system browser.
class Agebridge : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    Agebridge();

public slots:
    UIElements createUIElements() override;
    QObject* create() override;
    void sendData();
    void showSettings();

private:
    AgebridgeTool* m_tool;
};
