/*
 * Builds a plug-in library around a QA/QC module that does no work: create() hands out fresh
 * instances carrying the same fixed metadata, updateReport() leaves the report alone, and run()
 * only signals success.
 */
#include "plugins/plugininterface.h"
#include "qaqc/qaqcmodule.h"

class BenchModule : public QAQCModule, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    BenchModule()
        : PluginInterface(OstrelPlugin::PluginMetaData(
              OstrelPlugin::QAQC, QStringLiteral(BENCH_PLUGIN_NAME), QStringLiteral("Benchmark module"),
              QStringLiteral("1.0"), QStringLiteral("Bench"), QString(), QStringLiteral("None"), QString(),
              QString(), true, false, true))
    {
    }
    QObject* create() override { return new BenchModule; }
    QWidget* settingsWidget() override { return nullptr; }
    QString name() override { return metaData().name; }

public slots:
    void updateReport() override {}
    // The signal is emitted inside the call, so directly connected receivers have run before run()
    // returns.
    void run() override { emit finished(Success); }
};

#include "benchqaqc.moc"
