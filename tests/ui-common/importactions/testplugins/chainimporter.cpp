// A small importer for the tests of the import actions. It accepts files by extension without
// reading them (so sparse files of any size serve), records the order in which the chain ran it in
// the session property "testImportOrder", registers one mass-spectrometer file record per file,
// and fails for files whose name contains "fail".
#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "importer/abstractimporter.h"
#include "plugins/plugininterface.h"
#include "sessionmanager.h"

#include <QDir>
#include <QFileInfo>

#ifndef CHAIN_IMPORTER_NAME
#define CHAIN_IMPORTER_NAME "AlphaImporter"
#define CHAIN_IMPORTER_SUFFIXES {"alpha"}
#endif

class ChainImporter : public AbstractImporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    ChainImporter()
        : AbstractImporter(QStringLiteral("Test instrument")),
          PluginInterface(OstrelPlugin::PluginMetaData(OstrelPlugin::Importer, QStringLiteral(CHAIN_IMPORTER_NAME),
                                                       QStringLiteral("Test importer"), QStringLiteral("1.0"),
                                                       QStringLiteral("Tests"), QString(), QString(), QString(),
                                                       QString(), true, false, true))
    {
    }

    QObject* create() override { return OstrelPlugin::newInstance<ChainImporter>(); }
    bool correctFormat() override
    {
        const QString suffix = QFileInfo(fileName()).suffix();
        for (const char* accepted : CHAIN_IMPORTER_SUFFIXES)
            if (suffix == QLatin1String(accepted)) return true;
        return false;
    }
    QString acceptedFileExtensions() override
    {
        QStringList extensions;
        for (const char* accepted : CHAIN_IMPORTER_SUFFIXES)
            extensions << QStringLiteral(".") + QLatin1String(accepted);
        return extensions.join(QLatin1Char(';'));
    }

public slots:
    void importData() override
    {
        emit task(QStringLiteral(CHAIN_IMPORTER_NAME));
        QStringList order = Session().property("testImportOrder").toStringList();
        order << QStringLiteral(CHAIN_IMPORTER_NAME ":") + QFileInfo(fileName()).fileName();
        Session().setProperty("testImportOrder", order);
        if (fileName().contains(QLatin1String("fail"))) {
            setFailed();
        } else {
            const QDateTime start = QDateTime::currentDateTime();
            Session().data()->appendFileToFileList(QSharedPointer<ImportedMassSpecFile>::create(
                start, start.addSecs(1), QDir(fileName()), start, 2, QStringList{QStringLiteral("Ca43")}));
        }
        emit finished();
    }
};

#include "chainimporter.moc"
