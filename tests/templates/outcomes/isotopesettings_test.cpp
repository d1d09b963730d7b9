// The settings of the U-Pb, common-Pb and hafnium schemes, each declared once and read one way on
// every road: every value a setting's declaration refuses is refused naming the key and the value in a
// template file's "DRS settings", by a command-line override, by a script through ostrel.pt and by the
// scheme's own setSettings from Python; every value it takes is taken alike; a misspelt key is named
// with the key meant; a key a file leaves out runs as its default written out. The cases are made from
// the schemes' own declarations (settingcases.h), so a setting is tried as soon as it is declared.

#include "roads.h"

#include "hffixture.h"
#include "settingcases.h"

#include "helpers/settingreader.h"
#include "processingtemplate.h"
#include "ptaction.h"
#include "python/pyinterfaces/drspyinterface.h"

#include <memory>
#include <stdexcept>

namespace {

const QStringList kSchemes{QStringLiteral("U-Pb Geochronology"), QStringLiteral("Kronvia UComPbine"),
                           QStringLiteral("Hf Isotopes")};

// A value a case gives that is one value, not a list or a set (a message quotes it as given).
bool isScalar(const QVariant& value)
{
    return value.userType() != QMetaType::QVariantList && value.userType() != QMetaType::QVariantMap &&
           value.userType() != QMetaType::QStringList;
}

// The text a command-line override gives for a case, or none when no text gives that value (null, a
// list, a set; true and numbers for a text, which their words would be).
bool overrideText(const SettingDeclaration& d, const QVariant& value, QString* text)
{
    if (!isScalar(value) || !value.isValid() || value.isNull()) return false;
    if (value.userType() == QMetaType::QString) {
        *text = value.toString();
        return true;
    }
    const bool numeric = value.userType() != QMetaType::Bool;
    if (numeric && (d.kind() == SettingDeclaration::Number || d.kind() == SettingDeclaration::WholeNumber ||
                    d.kind() == SettingDeclaration::Choice)) {
        *text = SettingReader::shown(value);
        return true;
    }
    return false;
}

class IsotopeSchemeSettings : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QSettings().setValue("PythonEnabled", true);
        Plugins().findPlugins();
    }

    static SettingDeclarations declared(const QString& scheme)
    {
        std::unique_ptr<DataReductionScheme> s(Plugins().createDRS(scheme));
        EXPECT_TRUE(s) << scheme.toStdString();
        return s ? s->settingDeclarations() : SettingDeclarations();
    }

    // The scheme step as a template file holds it, read as a run reads it.
    QSharedPointer<PTAction> fromFile(const QString& scheme, const QVariantMap& settings)
    {
        m_template = std::make_unique<ProcessingTemplate>(Session().data());
        m_template->read(
            roads::writeTemplate(m_dir.filePath("isotopes.tpl"), roads::schemeStep(scheme, settings)));
        return m_template->action(0);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ProcessingTemplate> m_template;
};

} // namespace

TEST_F(IsotopeSchemeSettings, EveryValueADeclarationRefusesIsRefusedOnEveryRoadNamingTheKeyAndTheValue)
{
    int tried = 0;
    int overridden = 0;
    for (const QString& scheme : kSchemes) {
        const SettingDeclarations declarations = declared(scheme);
        EXPECT_GE(declarations.size(), 15) << scheme.toStdString();
        // The steps of ostrel.pt and of the overrides, and the scheme of the script, are set anew for
        // each case.
        ProcessingTemplate roads(Session().data());
        roads.read(roads::writeTemplate(m_dir.filePath("roads.tpl"), roads::schemeStep(scheme, {})));
        const QSharedPointer<PTAction> scripted = roads.action(0);
        ProcessingTemplate overrides(Session().data());
        overrides.read(roads::writeTemplate(m_dir.filePath("overrides.tpl"), roads::schemeStep(scheme, {})));
        const QSharedPointer<PTAction> over = overrides.action(0);
        DRSPyInterface drs(Plugins().createDRS(scheme));
        for (const SettingDeclaration& d : declarations.all()) {
            for (const settingcases::Case& c : settingcases::refused(d)) {
                SCOPED_TRACE(QStringLiteral("%1 \"%2\": %3").arg(scheme, d.key(), c.what).toStdString());
                ++tried;
                // A scalar refused is quoted as given; one inside a list or set is named by its place.
                const QString named = QStringLiteral("the setting \"DRS settings/%1").arg(d.key());
                const QString quoted = isScalar(c.value) ? QStringLiteral("\"DRS settings/%1\" is \"%2\"")
                                                               .arg(d.key(), SettingReader::shown(c.value))
                                                         : named;
                // The file: the step refuses it before any step runs.
                const QSharedPointer<PTAction> step = fromFile(scheme, {{d.key(), c.value}});
                const QString refused = step->refusedValue("DRS settings");
                EXPECT_TRUE(refused.contains(named, Qt::CaseInsensitive) &&
                            refused.contains(quoted, Qt::CaseInsensitive))
                    << refused.toStdString();
                EXPECT_EQ(step->unknownSettingsMessage(), QString());
                // ostrel.pt: the step's "DRS settings" set from a script.
                scripted->setSetting("DRS settings", QVariantMap{{d.key(), c.value}});
                EXPECT_EQ(scripted->refusedValue("DRS settings"), refused);
                // A command-line override "Reduce/DRS settings/<key>=<text>", as the batch mode applies it.
                QString text;
                if (overrideText(d, c.value, &text)) {
                    ++overridden;
                    over->setSetting("DRS settings", QVariantMap());
                    QString refusal;
                    const QVariant value = over->valueFromText("DRS settings/" + d.key(), text, &refusal);
                    if (refusal.isEmpty()) {
                        over->setSetting("DRS settings", value);
                        refusal = over->refusedValue("DRS settings");
                    }
                    EXPECT_TRUE(
                        refusal.contains(QStringLiteral("\"DRS settings/%1\" is \"%2\"").arg(d.key(), text),
                                         Qt::CaseInsensitive))
                        << refusal.toStdString();
                }
                // The scheme's own setSettings from Python: ValueError naming the key and the value.
                try {
                    drs.setSettings({{d.key(), c.value}});
                    ADD_FAILURE() << "taken";
                } catch (const std::invalid_argument& e) {
                    const QString said = QString::fromUtf8(e.what());
                    const QString own = isScalar(c.value) ? QStringLiteral("the setting \"%1\" is \"%2\"")
                                                                .arg(d.key(), SettingReader::shown(c.value))
                                                          : QStringLiteral("the setting \"%1").arg(d.key());
                    EXPECT_TRUE(said.contains(own, Qt::CaseInsensitive)) << e.what();
                }
            }
        }
    }
    EXPECT_GT(tried, 600);
    EXPECT_GT(overridden, 200);
}

TEST_F(IsotopeSchemeSettings, EveryValueADeclarationTakesIsTakenAsItReadsOnEveryRoad)
{
    for (const QString& scheme : kSchemes) {
        const SettingDeclarations declarations = declared(scheme);
        for (const SettingDeclaration& d : declarations.all()) {
            for (const settingcases::Case& c : settingcases::taken(d)) {
                SCOPED_TRACE(QStringLiteral("%1 \"%2\": %3").arg(scheme, d.key(), c.what).toStdString());
                SettingReading expected = declarations.read({{d.key(), c.value}});
                ASSERT_TRUE(expected.refusals.isEmpty()) << expected.refusals.join("; ").toStdString();
                const QSharedPointer<PTAction> step = fromFile(scheme, {{d.key(), c.value}});
                EXPECT_EQ(step->refusedValue("DRS settings"), QString());
                EXPECT_EQ(step->unknownSettingsMessage(), QString());
                DRSPyInterface drs(Plugins().createDRS(scheme));
                drs.setSettings({{d.key(), c.value}});
                EXPECT_EQ(drs.settings().value(d.key()), expected.values.value(d.key()));
            }
        }
    }
}

TEST_F(IsotopeSchemeSettings, AMisspeltKeyIsNamedWithTheKeyMeant)
{
    for (const QString& scheme : kSchemes) {
        const SettingDeclarations declarations = declared(scheme);
        for (const QString& key : declarations.keys()) {
            const QString slip = settingcases::misspelt(key);
            SCOPED_TRACE(QStringLiteral("%1 \"%2\" as \"%3\"").arg(scheme, key, slip).toStdString());
            const QSharedPointer<PTAction> step =
                fromFile(scheme, {{slip, declarations.find(key)->defaultValue()}});
            const QString message = step->unknownSettingsMessage();
            EXPECT_TRUE(message.contains(QStringLiteral("\"DRS settings/%1\"").arg(slip)))
                << message.toStdString();
            // A slip in a key long enough to tell it by is named with the key meant.
            if (slip.size() >= 5) {
                EXPECT_TRUE(message.contains(QStringLiteral("(did you mean \"DRS settings/%1\"?)").arg(key)))
                    << message.toStdString();
            }
        }
    }
}

// A key a template leaves out runs as its declared default written out, and as a script giving it.
TEST_F(IsotopeSchemeSettings, AKeyTheHfSchemeIsGivenNoneOfRunsAsItsDefault)
{
    roads::expectKeysLeftOutRunAsTheirDefaults(
        [] {
            QSettings().remove("Multithreading/DRS");
            ASSERT_TRUE(Session().newSession());
            ostreltest::processEvents();
            hftest::Options o;
            o.blocks = hftest::standardBlocks(1);
            hftest::buildSession(o);
            hftest::addMaterials();
        },
        QStringLiteral("Hf Isotopes"), {{"PropErrors", false}}, m_dir.path());
}
