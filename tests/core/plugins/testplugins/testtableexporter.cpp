// An exporter that writes one line; its name comes from the build, so that the same source serves
// three libraries (one of them a stand-in for the host of scripted exporters).
#include "exporter/abstractexporter.h"
#include "plugins/plugininterface.h"

#include <QFile>

#ifndef TEST_EXPORTER_NAME
#define TEST_EXPORTER_NAME "TestTableExporter"
#endif

class TestTableExporter : public AbstractExporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    TestTableExporter()
        : PluginInterface(OstrelPlugin::PluginMetaData(
              OstrelPlugin::Exporter, QStringLiteral(TEST_EXPORTER_NAME), QStringLiteral("Writes a table"),
              QStringLiteral("1.0"), QStringLiteral("Test Author"), QString(), QStringLiteral("None"),
              QString(), QString(), true, false, true))
    {
    }

    QObject* create() override { return OstrelPlugin::newInstance<TestTableExporter>(); }

public slots:
    void exportData() override
    {
        QFile file(fileName());
        if (file.open(QIODevice::WriteOnly)) file.write("table\n");
        emit progress(100);
        emit finished();
    }
};

#include "testtableexporter.moc"
