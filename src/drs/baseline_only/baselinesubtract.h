#pragma once

#include "datareductionscheme/datareductionscheme.h"
#include "plugins/plugininterface.h"

// The smallest scheme: the index time, the optional mask and one baseline-subtracted "_CPS" channel
// per input channel, nothing more.
class BaselineSubtract : public DataReductionScheme, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    BaselineSubtract();

    QObject* create() override;
    // The settings panel, new and parentless, owned by the caller; the template editor's one lets a
    // channel name that does not exist yet be typed as index channel.
    QWidget* settingsWidget() override;
    QWidget* PTsettingsWidget() override;

public slots:
    void runDRS() override;

private:
    QWidget* buildSettingsWidget();
};
