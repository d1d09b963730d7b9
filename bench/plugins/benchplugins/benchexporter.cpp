#include "exporter/abstractexporter.h"
#include "plugins/plugininterface.h"

class BenchExporter : public AbstractExporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    BenchExporter()
        : PluginInterface(OstrelPlugin::PluginMetaData(
              OstrelPlugin::Exporter, QStringLiteral(BENCH_PLUGIN_NAME), QStringLiteral("Benchmark exporter"),
              QStringLiteral("1.0"), QStringLiteral("Bench"), QString(), QStringLiteral("None"), QString(),
              QString(), true, false, true))
    {
    }
    QObject* create() override { return new BenchExporter; }

public slots:
    void exportData() override { emit finished(); }
};

#include "benchexporter.moc"
