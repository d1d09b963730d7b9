// Every default of every shipped scheme and QA/QC module that names a reference material names one
// the program ships (the "Name" of each file of src/resources/ReferenceMaterials, read here as JSON),
// or says that it names none; every default that names a channel names one the program makes:
// "TotalBeam", or an isotope as the importers name it (an element's symbol and a mass number of one
// of its isotopes). The defaults are taken as each road makes them: the plug-in manager's instance
// (the scheme and QA/QC pages), a template's step whose plug-in was chosen on the templates page (as
// it writes its file, and as that file is read again), and a script's data.dataReductionScheme and
// data.qaqc. (The Hf scheme's material used to be
// "Z_Plesovice", which names no shipped material: its page showed another one.)

#include "roads.h"

#include "elements/periodictabledb.h"
#include "actions/ptactions.h"
#include "processingtemplate.h"
#include "ptaction.h"
#include "qaqc/qaqcmodule.h"

#include <QDir>
#include <QRegularExpression>

namespace {

enum class Plugin { Scheme, Module };

// The materials the program ships, by the names their files give them.
QStringList shippedMaterials()
{
    QStringList names;
    const QDir folder(ostreltest::sourceDir() + QStringLiteral("/src/resources/ReferenceMaterials"));
    for (const QString& file : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile f(folder.filePath(file));
        if (!f.open(QIODevice::ReadOnly)) continue;
        names << QJsonDocument::fromJson(f.readAll()).object().value("Properties").toObject().value("Name").toString();
    }
    return names;
}

// Whether a channel of that name is one the program makes.
bool madeChannel(const QString& name)
{
    if (name == QLatin1String("TotalBeam")) return true;
    static const QRegularExpression isotope(QStringLiteral("^([A-Z][a-z]?)(\\d{1,3})$"));
    const QRegularExpressionMatch m = isotope.match(name);
    return m.hasMatch() && PeriodicTable().elementsForMassNumber(m.captured(2).toUInt()).contains(m.captured(1));
}

// The values that name no material on purpose: nothing chosen yet, or (the common-Pb scheme's Pb-Pb
// reference) no material, the primary's own, or a factor instead.
const QStringList kNoMaterial{QString(), QStringLiteral("---"), QStringLiteral("None"), QStringLiteral("Same"),
                              QStringLiteral("Factor")};

struct Defaults
{
    Plugin kind;
    QString name;
    QString road;
    QVariantMap settings;
};

class PluginDefaults : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QSettings().setValue("PythonEnabled", true);
        Plugins().findPlugins();
    }

    // What a template's step of the plug-in writes of its settings: the step made on the templates page,
    // its scheme or module chosen there, and the same step written and read again from its file.
    QList<QVariantMap> fromTemplate(Plugin kind, const QString& name)
    {
        QSharedPointer<PTAction> step;
        if (kind == Plugin::Scheme) {
            step = ProcessingTemplate::createAction(PTAction::RunDRS, QStringLiteral("Reduce"));
            step->setSetting("DRSString", name);
            qSharedPointerCast<PTDRSAction>(step)->setDRS();
        } else {
            step = ProcessingTemplate::createAction(PTAction::QAQC, QStringLiteral("Check"));
            qSharedPointerCast<PTQAQCAction>(step)->setNewModule(name);
        }
        QJsonObject json;
        step->write(json);
        ProcessingTemplate pt(Session().data());
        pt.read(roads::writeTemplate(m_dir.filePath("defaults.tpl"), json));
        QJsonObject again;
        pt.action(0)->write(again);
        const auto settingsOf = [kind](const QJsonObject& written) {
            return kind == Plugin::Scheme
                       ? written.value("Settings").toObject().value("DRS settings").toObject().toVariantMap()
                       : written.value("Module settings").toObject().toVariantMap();
        };
        return {settingsOf(json), settingsOf(again)};
    }

    // The plug-in's settings as a script reads them.
    static QVariantMap fromScript(Plugin kind, const QString& name)
    {
        const QString made =
            kind == Plugin::Scheme ? QStringLiteral("data.dataReductionScheme") : QStringLiteral("data.qaqc");
        const QString error = roads::python(QStringLiteral("import json\n"
                                                           "defaults_made = %1(%2)\n"
                                                           "defaults_text = json.dumps(defaults_made.settings())\n"
                                                           "del defaults_made\n")
                                                .arg(made, roads::jsonText({{"n", name}}) + QStringLiteral("['n']")));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return QJsonDocument::fromJson(roads::pythonText("defaults_text").toUtf8()).object().toVariantMap();
    }

    QList<Defaults> everyRoad()
    {
        QList<Defaults> list;
        for (const QString& name : Plugins().drsMetaData().keys()) {
            std::unique_ptr<DataReductionScheme> s(Plugins().createDRS(name));
            if (!s) continue;
            list.append({Plugin::Scheme, name, "page", s->settings()});
            for (const QVariantMap& written : fromTemplate(Plugin::Scheme, name))
                list.append({Plugin::Scheme, name, "template", written});
            list.append({Plugin::Scheme, name, "script", fromScript(Plugin::Scheme, name)});
        }
        for (const QString& name : Plugins().qaqcMetaData().keys()) {
            std::unique_ptr<QAQCModule> m(Plugins().createQAQCModule(name));
            if (!m) continue;
            list.append({Plugin::Module, name, "page", m->settings()});
            for (const QVariantMap& written : fromTemplate(Plugin::Module, name))
                list.append({Plugin::Module, name, "template", written});
            list.append({Plugin::Module, name, "script", fromScript(Plugin::Module, name)});
        }
        return list;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(PluginDefaults, EveryDefaultNameOfEverySchemeAndModuleNamesAShippedMaterialOrAChannelTheProgramMakes)
{
    ASSERT_TRUE(Session().newSession());
    const QStringList materials = shippedMaterials();
    ASSERT_GE(materials.size(), 20) << materials.join(", ").toStdString();
    ASSERT_TRUE(materials.contains(QStringLiteral("Plešovice")));
    static const QRegularExpression materialKey(QStringLiteral("ReferenceMaterial|RefMat|^RM|RM$"));
    static const QRegularExpression channelKey(QStringLiteral("Channel$"));
    QStringList checked;
    for (const Defaults& d : everyRoad()) {
        for (auto it = d.settings.constBegin(); it != d.settings.constEnd(); ++it) {
            if (it->userType() != QMetaType::QString) continue;
            const QString value = it->toString();
            const QString where = d.name + QLatin1Char('/') + it.key();
            SCOPED_TRACE((where + QStringLiteral(" (") + d.road + QStringLiteral(") = \"") + value + QLatin1Char('"'))
                             .toStdString());
            if (materialKey.match(it.key()).hasMatch()) {
                EXPECT_TRUE(materials.contains(value) || kNoMaterial.contains(value))
                    << materials.join(", ").toStdString();
                checked << where;
            } else if (channelKey.match(it.key()).hasMatch()) {
                EXPECT_TRUE(madeChannel(value));
                checked << where;
            }
        }
    }
    // Those that name a material or a channel of their own: each seen on every road (the template's
    // twice: as the page writes it and as its file is read again).
    for (const char* known : {"Hf Isotopes/ReferenceMaterial", "U-Pb Geochronology/ReferenceMaterial",
                              "Kronvia UComPbine/ReferenceMaterial", "Kronvia UComPbine/PbPbReferenceMaterial",
                              "Secondary Check/RefMat", "Hf Isotopes/IndexChannel", "U-Pb Geochronology/MaskChannel",
                              "Trace Elements Next/IndexChannel"})
        EXPECT_EQ(checked.count(QString::fromUtf8(known)), 4) << known << "\n" << checked.join('\n').toStdString();
}
