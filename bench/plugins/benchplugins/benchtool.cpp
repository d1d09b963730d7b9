/*
 * Builds a plug-in library around a UI plug-in that adds nothing to the interface: create() hands
 * out fresh instances with the same fixed metadata, and createUIElements() returns an empty value,
 * leaving little but loading and construction.
 */
#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"

class BenchTool : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    BenchTool()
        : PluginInterface(OstrelPlugin::PluginMetaData(
              OstrelPlugin::UI, QStringLiteral(BENCH_PLUGIN_NAME), QStringLiteral("Benchmark tool"),
              QStringLiteral("1.0"), QStringLiteral("Bench"), QString(), QStringLiteral("None"), QString(),
              QString(), true, false, true))
    {
    }
    QObject* create() override { return new BenchTool; }
    UIElements createUIElements() override { return {}; }
};

#include "benchtool.moc"
