#include "importer/abstractimporter.h"
#include "plugins/plugininterface.h"

class BenchImporter : public AbstractImporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    BenchImporter()
        : PluginInterface(OstrelPlugin::PluginMetaData(
              OstrelPlugin::Importer, QStringLiteral(BENCH_PLUGIN_NAME), QStringLiteral("Benchmark importer"),
              QStringLiteral("1.0"), QStringLiteral("Bench"), QString(), QStringLiteral("None"), QString(),
              QString(), true, false, true))
    {
    }
    QObject* create() override { return new BenchImporter; }
    bool correctFormat() override { return false; }
    QString acceptedFileExtensions() override { return QStringLiteral(".csv"); }

public slots:
    void importData() override { emit finished(); }
};

#include "benchimporter.moc"
