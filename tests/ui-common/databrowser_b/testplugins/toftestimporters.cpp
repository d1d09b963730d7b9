// Stand-ins of the two time-of-flight importers for the tests of the channel choice. Built twice:
// as "ICPTOFImporter" (files that begin with the line "ICPTOF", one label per further line) and as
// "VitesseText" (".csv" files whose first line lists the channels; a ".vit" file stands for an
// archive with one inner file, "data.csv", holding the same text). Importing records the channel
// choice the import read in the session property "tofImportedChannels" and throws for files whose
// name contains "fail".
#include "importer/abstractimporter.h"
#include "plugins/plugininterface.h"
#include "sessionmanager.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <stdexcept>
#include <string>

#ifndef TOF_TEST_VITESSE
#define TOF_TEST_NAME "ICPTOFImporter"
#define TOF_TEST_GROUP "icpTOF"
#else
#define TOF_TEST_NAME "VitesseText"
#define TOF_TEST_GROUP "Vitesse"
#endif

class TOFTestImporter : public AbstractImporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    TOFTestImporter()
        : AbstractImporter(QStringLiteral("TOF test")),
          PluginInterface(OstrelPlugin::PluginMetaData(OstrelPlugin::Importer, QStringLiteral(TOF_TEST_NAME),
                                                       QStringLiteral("Test importer"), QStringLiteral("1.0"),
                                                       QStringLiteral("Tests"), QString(), QString(), QString(),
                                                       QString(), true, false, true))
    {
    }

    QObject* create() override { return OstrelPlugin::newInstance<TOFTestImporter>(); }

    bool correctFormat() override
    {
#ifndef TOF_TEST_VITESSE
        QFile f(fileName());
        return f.open(QIODevice::ReadOnly) && f.readLine().trimmed() == "ICPTOF";
#else
        const QString suffix = QFileInfo(fileName()).suffix();
        return suffix == QLatin1String("csv") || suffix == QLatin1String("vit");
#endif
    }

    Q_INVOKABLE void readLabels()
    {
        m_labels.clear();
        QFile f(fileName());
        if (!f.open(QIODevice::ReadOnly)) return;
        f.readLine();
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            if (!line.isEmpty()) m_labels << line;
        }
    }
    Q_INVOKABLE QStringList allLabels() const { return m_labels; }

    Q_INVOKABLE QStringList embeddedFileNames() const
    {
        return QFileInfo(fileName()).suffix() == QLatin1String("vit") ? QStringList{QStringLiteral("data.csv")}
                                                                       : QStringList();
    }
    Q_INVOKABLE std::string embeddedFileContent(QString name) const
    {
        QFile f(fileName());
        if (name != QLatin1String("data.csv") || !f.open(QIODevice::ReadOnly)) return {};
        return f.readAll().toStdString();
    }
    Q_INVOKABLE QStringList channelsForContent(std::string content) const
    {
        const QString text = QString::fromStdString(content);
        const QString header = text.section(QLatin1Char('\n'), 0, 0).trimmed();
        return header.isEmpty() ? QStringList() : header.split(QLatin1Char(','));
    }

public slots:
    void importData() override
    {
        Session().setProperty("tofImportedChannels", QSettings().value(QStringLiteral(TOF_TEST_GROUP "/Channels")));
        if (fileName().contains(QLatin1String("fail"))) throw std::runtime_error("the channels are loaded already");
        emit finished();
    }

private:
    QStringList m_labels;
};

#include "toftestimporters.moc"
