// A stand-in for the shipped exporters under their names: it writes what it was given (its name,
// the file name and the configuration) as JSON to that file, so a test sees how the export page
// called it. A configuration with "testFail" true ends as a failed export that writes nothing.
#include "exporter/abstractexporter.h"
#include "plugins/plugininterface.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#ifndef TEST_EXPORTER_NAME
#define TEST_EXPORTER_NAME "ExcelExporter"
#endif

class RecordingExporter : public AbstractExporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    RecordingExporter()
        : PluginInterface(OstrelPlugin::PluginMetaData(
              OstrelPlugin::Exporter, QStringLiteral(TEST_EXPORTER_NAME), QStringLiteral("Records its call"),
              QStringLiteral("1.0"), QStringLiteral("Test Author"), QString(), QStringLiteral("None"), QString(),
              QString(), true, false, true))
    {
    }

    QObject* create() override { return OstrelPlugin::newInstance<RecordingExporter>(); }

public slots:
    void exportData() override
    {
        if (config().config.value(QStringLiteral("testFail")).toBool()) {
            setFailed();
            emit finished();
            return;
        }
        QJsonObject record{{QStringLiteral("exporter"), QStringLiteral(TEST_EXPORTER_NAME)},
                           {QStringLiteral("path"), fileName()},
                           {QStringLiteral("name"), config().name},
                           {QStringLiteral("type"), config().type},
                           {QStringLiteral("config"), QJsonObject::fromVariantMap(config().config)}};
        QFile file(fileName());
        if (file.open(QIODevice::WriteOnly)) file.write(QJsonDocument(record).toJson());
        emit finished();
    }
};

#include "recordingexporter.moc"
