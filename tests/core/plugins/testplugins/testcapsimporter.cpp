// An importer whose library name starts with the kind in capitals.
#include "importer/abstractimporter.h"
#include "plugins/plugininterface.h"

// Registers an importer through the plug-in interface but reads nothing: its metadata and its
// answers about formats are constants, and a run goes straight to the finished signal without
// task, progress or data.
class TestCapsImporter : public AbstractImporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    TestCapsImporter()
        : PluginInterface(OstrelPlugin::PluginMetaData(
              OstrelPlugin::Importer, QStringLiteral("TestCapsImporter"),
              QStringLiteral("Reads capital files"), QStringLiteral("2.1"), QStringLiteral("Test Author"),
              QString(), QStringLiteral("None"), QString(), QString(), true, false, true))
    {
    }

    QObject* create() override { return OstrelPlugin::newInstance<TestCapsImporter>(); }
    // False even for a .csv file, so a match with the extension declared below does not mean the
    // format is accepted.
    bool correctFormat() override { return false; }
    QString acceptedFileExtensions() override { return QStringLiteral(".csv"); }

public slots:
    void importData() override { emit finished(); }
};

#include "testcapsimporter.moc"
