#include "plugins/plugininterface.h"

#include <QObject>

class BenchScheme : public QObject, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    BenchScheme()
        : PluginInterface(OstrelPlugin::PluginMetaData(
              OstrelPlugin::DRS, QStringLiteral(BENCH_PLUGIN_NAME), QStringLiteral("Benchmark scheme"),
              QStringLiteral("1.0"), QStringLiteral("Bench"), QString(), QStringLiteral("None"), QString(),
              QString(), true, false, true))
    {
    }
    QObject* create() override { return new BenchScheme; }
};

#include "benchdrs.moc"
