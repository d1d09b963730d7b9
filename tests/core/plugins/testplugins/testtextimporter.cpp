// An importer of small text files: declares three extensions and hands one channel over.
#include "importer/abstractimporter.h"
#include "plugins/plugininterface.h"

#include <QFileInfo>

// The same source serves as a stand-in for the host of scripted importers.
#ifndef TEST_IMPORTER_NAME
#define TEST_IMPORTER_NAME "TestTextImporter"
#endif

// Announces a run and passes one fixed two-point channel on by signal, without opening the file.
// The file name matters only to the format check, which looks at its suffix. The channel is
// emitted before finished, so a directly connected receiver has it by the time the run ends.
class TestTextImporter : public AbstractImporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    TestTextImporter()
        : AbstractImporter(QStringLiteral("Test instrument")),
          PluginInterface(
              OstrelPlugin::PluginMetaData(OstrelPlugin::Importer, QStringLiteral(TEST_IMPORTER_NAME),
                                           QStringLiteral("Reads test text files"), QStringLiteral("1.0"),
                                           QStringLiteral("Test Author"), QStringLiteral("test@example.org"),
                                           QStringLiteral("None"), QString(), QString(), true, false, true))
    {
        // importData() reads this property back for its task signal; with a key spelt differently
        // there, the title would be an empty string.
        setProperty("task_title", QStringLiteral("Test text importer"));
    }

    QObject* create() override { return OstrelPlugin::newInstance<TestTextImporter>(); }
    // Narrower than the extensions declared below: data.csv passes, run.xl and run.REP do not. The
    // comparison is case-sensitive, so data.CSV fails too.
    bool correctFormat() override { return QFileInfo(fileName()).suffix() == QLatin1String("csv"); }
    QString acceptedFileExtensions() override { return QStringLiteral(".xl;.REP;.csv"); }

public slots:
    void importData() override
    {
        emit task(property("task_title").toString());
        emit progress(50.0);
        emit timeSeriesData(QStringLiteral("input"), QStringLiteral("Ca43"), {}, arma::vec{1.0, 2.0},
                            arma::vec{0.0, 1.0});
        emit progress(100.0);
        emit finished();
    }
};

#include "testtextimporter.moc"
