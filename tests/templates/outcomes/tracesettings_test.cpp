// Every setting the trace-element schemes, the baseline subtraction and a Python-hosted scheme declare,
// tried on every road by tables made from the declarations (settingcases.h): every value a setting
// cannot take is refused naming the key and the value in a template file, in a command-line change,
// from ostrel.pt and from the scheme's own setSettings; every value it takes is taken; a key left out
// reads as its default written out; a misspelt key is named with the key meant. A few whole runs of
// the program show the same at its exit status. The schemes run on the hand-made session of the
// trace-element tests (tracefixture.h).

#include "roads.h"

#include "pythonschemes.h"
#include "settingcases.h"
#include "tracefixture.h"

#include "helpers/settingreader.h"
#include "processingtemplate.h"
#include "ptaction.h"
#include "python/pyinterfaces/drspyinterface.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

using namespace tracetest;

namespace {

// A Python-hosted scheme that declares its settings at module level: the baseline-subtracted Sr88
// count rate times "Factor", twice that with "Double", under the name "Label".
const char* const kSetScheme = R"PY(
drs.setDefaultSetting("Double", False)
drs.setDefaultSetting("Factor", 1.0)
drs.setDefaultSetting("Label", "Scaled")

def runDRS():
    drs.setIndexChannel(data.timeSeries("Ca43"))
    inputs = [data.timeSeries(n) for n in data.timeSeriesNames(data.Input)]
    drs.baselineSubtract(data.selectionGroup("Baseline"), inputs, None, 0, 80)
    sr = data.timeSeries("Sr88_CPS").data()
    factor = drs.setting("Factor") * (2 if drs.setting("Double") else 1)
    data.createTimeSeries(drs.setting("Label"), data.Output, None, sr * factor)
    drs.finished()
)PY";

const QString kPythonScheme = QStringLiteral("SetDRS");
const QStringList kSchemes{"Trace Elements Next", "Trace Elements", "Baseline Subtract", kPythonScheme};
const QString kAt = QStringLiteral("DRS settings/");

bool isScalar(const QVariant& value)
{
    const int type = value.userType();
    return type != QMetaType::QVariantList && type != QMetaType::QVariantMap && type != QMetaType::Nullptr;
}

// Whether a command line's text can give the refused value: a text, or a number or truth value where
// the setting reads no name (as a name, the text "5" is a name like any other).
bool textCanGive(const SettingDeclaration& d, const QVariant& value)
{
    if (!isScalar(value)) return false;
    if (value.userType() == QMetaType::QString) return true;
    switch (d.kind()) {
    case SettingDeclaration::YesNo:
    case SettingDeclaration::Number:
    case SettingDeclaration::WholeNumber:
    case SettingDeclaration::Choice: return true;
    default: return false;
    }
}

// What a refusal of the value of key says, wherever it was given.
QString refusalOf(const QString& key, const QVariant& value)
{
    return isScalar(value) ? QStringLiteral("\"%1\" is \"%2\"").arg(kAt + key, settingcases::shown(value))
                           : QStringLiteral("\"%1").arg(kAt + key);
}

class SchemeSettingTables : public PythonSchemeTest
{
protected:
    void SetUp() override
    {
        fresh();
        addPythonScheme(kPythonScheme, QString::fromLatin1(kSetScheme));
    }

    // A new hand-made session; the Python scheme written once stays found.
    void fresh()
    {
        PythonSchemeTest::SetUp();
        buildHandSession();
    }

    // The scheme's step as a template file holds it, read as a run reads it.
    QSharedPointer<PTAction> fromFile(const QString& scheme, const QVariantMap& settings)
    {
        m_template = std::make_unique<ProcessingTemplate>(Session().data());
        m_template->read(roads::writeTemplate(m_dir.filePath("settings.tpl"), roads::schemeStep(scheme, settings)));
        return m_template->action(0);
    }

    static SettingDeclarations declarationsOf(const QString& scheme)
    {
        std::unique_ptr<DataReductionScheme> s(Plugins().createDRS(scheme));
        EXPECT_TRUE(s) << scheme.toStdString();
        return s ? s->settingDeclarations() : SettingDeclarations();
    }

    std::unique_ptr<ProcessingTemplate> m_template;
};

} // namespace

TEST_F(SchemeSettingTables, EveryValueASettingCannotTakeIsRefusedOnEveryRoadNamingTheKeyAndTheValue)
{
    int tried = 0;
    for (const QString& scheme : kSchemes) {
        const SettingDeclarations declared = declarationsOf(scheme);
        EXPECT_FALSE(declared.isEmpty()) << scheme.toStdString();
        for (const SettingDeclaration& d : declared.all())
            for (const settingcases::Case& c : settingcases::refused(d)) {
                SCOPED_TRACE(QStringLiteral("%1 \"%2\": %3 (%4)").arg(scheme, d.key(), c.what, settingcases::shown(c.value)).toStdString());
                ++tried;
                const QString named = refusalOf(d.key(), c.value);
                // The file.
                const QSharedPointer<PTAction> step = fromFile(scheme, {{d.key(), c.value}});
                const QString refusal = step->refusedValue("DRS settings");
                EXPECT_TRUE(refusal.contains(named)) << refusal.toStdString();
                // ostrel.pt: the step's "DRS settings" set from a script.
                const QSharedPointer<PTAction> scripted = fromFile(scheme, {});
                EXPECT_EQ(scripted->refusedValue("DRS settings"), QString());
                scripted->setSetting("DRS settings", QVariantMap{{d.key(), c.value}});
                EXPECT_EQ(scripted->refusedValue("DRS settings"), refusal);
                // The command line's "Reduce/DRS settings/<key>=<text>", as the batch mode applies it.
                if (textCanGive(d, c.value)) {
                    const QSharedPointer<PTAction> overridden = fromFile(scheme, {});
                    QString why;
                    const QVariant set = overridden->valueFromText(kAt + d.key(), settingcases::shown(c.value), &why);
                    EXPECT_EQ(why, QString());
                    overridden->setSetting("DRS settings", set);
                    EXPECT_TRUE(overridden->refusedValue("DRS settings").contains(refusalOf(d.key(), settingcases::shown(c.value))))
                        << overridden->refusedValue("DRS settings").toStdString();
                }
                // The scheme's own setSettings from a script: nothing of the dict is set.
                DRSPyInterface drs(Plugins().createDRS(scheme));
                const QVariantMap before = drs.settings();
                try {
                    drs.setSettings({{d.key(), c.value}});
                    ADD_FAILURE() << "taken";
                } catch (const std::invalid_argument& e) {
                    const QString said = QString::fromUtf8(e.what());
                    EXPECT_TRUE(said.contains(QStringLiteral("the setting \"%1").arg(d.key()), Qt::CaseInsensitive)) << e.what();
                }
                EXPECT_EQ(drs.settings(), before);
            }
    }
    EXPECT_GT(tried, 200);
}

TEST_F(SchemeSettingTables, EveryValueASettingTakesIsTakenAsItsKindOnEveryRoad)
{
    for (const QString& scheme : kSchemes)
        for (const SettingDeclaration& d : declarationsOf(scheme).all())
            for (const settingcases::Case& c : settingcases::taken(d)) {
                SCOPED_TRACE(QStringLiteral("%1 \"%2\": %3").arg(scheme, d.key(), c.what).toStdString());
                const QSharedPointer<PTAction> step = fromFile(scheme, {{d.key(), c.value}});
                EXPECT_EQ(step->refusedValue("DRS settings"), QString());
                // A setting read by nothing (here a yes/no one) is named when it is given another value
                // than its default.
                if (d.isHeldOnly() && SettingReader::yesNo(c.value) != d.defaultValue().toBool()) {
                    EXPECT_TRUE(step->unknownSettingsMessage().contains(QStringLiteral("\"%1%2\"").arg(kAt, d.key())))
                        << step->unknownSettingsMessage().toStdString();
                } else {
                    EXPECT_EQ(step->unknownSettingsMessage(), QString());
                }
                DRSPyInterface drs(Plugins().createDRS(scheme));
                EXPECT_NO_THROW(drs.setSettings({{d.key(), c.value}}));
                const QVariant held = drs.settings().value(d.key());
                if (d.kind() == SettingDeclaration::YesNo) {
                    EXPECT_EQ(held.userType(), int(QMetaType::Bool));
                    EXPECT_EQ(held.toBool(), SettingReader::yesNo(c.value));
                }
                if (d.kind() == SettingDeclaration::Number) {
                    EXPECT_EQ(held.userType(), int(QMetaType::Double));
                    EXPECT_EQ(held.toDouble(), SettingReader::number(c.value));
                }
                if (d.kind() == SettingDeclaration::Choice) {
                    EXPECT_EQ(held, c.value);
                }
            }
}

TEST_F(SchemeSettingTables, AKeyLeftOutGivesWhatItsDefaultWrittenOutGives)
{
    for (const QString& scheme : kSchemes)
        for (const SettingDeclaration& d : declarationsOf(scheme).all()) {
            SCOPED_TRACE(QStringLiteral("%1 \"%2\"").arg(scheme, d.key()).toStdString());
            // Left out of the scheme's settings altogether (as a session stored before the setting
            // was one): run from a script.
            fresh();
            roads::RunState leftOut;
            {
                DRSPyInterface left(Plugins().createDRS(scheme));
                QVariantMap without = left._d()->settings();
                without.remove(d.key());
                left._d()->restoreSettings(without);
                QString said;
                try {
                    said = left.run().isEmpty() ? QStringLiteral("done") : QStringLiteral("warned");
                } catch (const std::runtime_error&) {
                    said = QStringLiteral("failed");
                }
                leftOut = roads::runState(said);
            }
            // Its default written out in a template.
            fresh();
            const roads::Outcome written = roads::byTemplate(
                roads::writeTemplate(m_dir.filePath("default.tpl"), roads::schemeStep(scheme, {{d.key(), d.defaultValue()}})));
            const roads::RunState writtenOut = roads::runState(written.kind == roads::Outcome::Done     ? "done"
                                                               : written.kind == roads::Outcome::Warned ? "warned"
                                                                                                          : "failed");
            EXPECT_FALSE(writtenOut.channels.isEmpty()) << written;
            roads::expectSameState(leftOut, writtenOut);
        }
}

TEST_F(SchemeSettingTables, AMisspeltKeyIsNamedWithTheKeyMeant)
{
    for (const QString& scheme : kSchemes) {
        SCOPED_TRACE(scheme.toStdString());
        const SettingDeclarations declared = declarationsOf(scheme);
        QVariantMap given;
        for (const SettingDeclaration& d : declared.all()) given.insert(settingcases::misspelt(d.key()), d.defaultValue());
        const QString message = fromFile(scheme, given)->unknownSettingsMessage();
        for (const SettingDeclaration& d : declared.all())
            EXPECT_TRUE(message.contains(QStringLiteral("\"%1%2\" (did you mean \"%1%3\"?)")
                                             .arg(kAt, settingcases::misspelt(d.key()), d.key())))
                << d.key().toStdString() << " in " << message.toStdString();
        // Every key written as declared is none of them.
        EXPECT_EQ(fromFile(scheme, declared.defaults())->unknownSettingsMessage(), QString());
    }
}

TEST_F(SchemeSettingTables, APythonSchemesDeclarationsAreKnownBeforeItsFirstRun)
{
    // Before any run, from a script: the defaults the script declares.
    ASSERT_EQ(roads::python("declared = data.dataReductionScheme('SetDRS').settings()\n"), QString());
    EXPECT_EQ(roads::pythonText("repr(sorted(declared.items()))"),
              QStringLiteral("[('Double', False), ('Factor', 1.0), ('Label', 'Scaled')]"));

    // A template's "no" for the yes/no setting arrives as False: the count rate once (by hand,
    // tracefixture.h: the sample's Sr88 is 2 000 counts per second baseline subtracted), not twice.
    struct Row {
        const char* what;
        QVariantMap settings;
        double sample;
    };
    const Row rows[] = {
        {"nothing given", {}, 2000.0},
        {"\"no\"", {{"Double", "no"}}, 2000.0},
        {"false", {{"Double", false}}, 2000.0},
        {"\"yes\"", {{"Double", "yes"}}, 4000.0},
        {"\"no\" and a factor as text", {{"Double", "no"}, {"Factor", "2.5"}}, 5000.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const auto& road : {roads::byTemplate, roads::byPt}) {
            fresh();
            const QSharedPointer<PTAction> step = fromFile(kPythonScheme, row.settings);
            EXPECT_EQ(step->unknownSettingsMessage(), QString());
            const roads::Outcome o = road(roads::writeTemplate(m_dir.filePath("python.tpl"), roads::schemeStep(kPythonScheme, row.settings)));
            EXPECT_EQ(o.kind, roads::Outcome::Done) << o;
            EXPECT_DOUBLE_EQ((*channel("Scaled")->data())[kSample.first], row.sample);
        }
    }

    // From a script: the declared keys are never called unknown; a misspelt one is named with the
    // key meant.
    const struct {
        QVariantMap given;
        QString named;
    } scripts[] = {{{{"Double", false}, {"Factor", 2}}, QString()},
                   {{{"Factr", 2}}, QStringLiteral("\"Factr\" (did you mean \"Factor\"?)")}};
    for (const auto& script : scripts) {
        fresh();
        const LoggedProblems logged;
        DRSPyInterface drs(Plugins().createDRS(kPythonScheme));
        drs.setSettings(script.given);
        const QStringList warnings = logged.messages().filter("reads no setting");
        if (script.named.isEmpty()) {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        } else {
            ASSERT_EQ(warnings.size(), 1);
            EXPECT_TRUE(warnings.first().contains(script.named)) << warnings.first().toStdString();
        }
    }
}

// The same at the program's exit status: each scheme given a value each of its settings cannot take,
// in the template file, on the command line and from ostrel.pt, stops before any step runs (the log
// step before the scheme writes nothing), 255, naming the step, every key and every value.
TEST_F(SchemeSettingTables, TheProgramRefusesEverySettingBeforeAnyStepRuns)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/ostrel4");
    if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "no ostrel4 beside the test";
    const QString settings = QStringLiteral("PythonEnabled:true;;Paths/DataReductionSchemesPath:") + schemeFolder();
    enum class Road { File, Override, Pt };
    const auto runWith = [&](const QString& scheme, Road road) {
        SCOPED_TRACE(QStringLiteral("%1, %2").arg(scheme).arg(int(road)).toStdString());
        const SettingDeclarations declared = declarationsOf(scheme);
        QVariantMap given;
        QStringList overrides;
        QStringList named;
        for (const SettingDeclaration& d : declared.all())
            for (const settingcases::Case& c : settingcases::refused(d)) {
                if (road == Road::Override && !textCanGive(d, c.value)) continue;
                const QString text = settingcases::shown(c.value);
                given.insert(d.key(), c.value);
                overrides << QStringLiteral("Reduce/DRS settings/%1=%2").arg(d.key(), text);
                named << refusalOf(d.key(), road == Road::Override ? QVariant(text) : c.value);
                break;
            }
        QTemporaryDir work;
        const QJsonObject log{{"Name", "Log"},
                              {"Type", "SaveLog"},
                              {"Settings", QJsonObject{{"SaveFilePath", work.filePath("log")}, {"saveCSVFile", true},
                                                       {"saveExcelFile", false}, {"saveJSONFile", false}}}};
        QJsonObject reduce = roads::schemeStep(scheme, road == Road::File ? given : QVariantMap());
        const QString path = work.filePath("refused.tpl");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(QJsonObject{{"Actions", QJsonArray{log, reduce}}}).toJson());
        }
        QStringList arguments{"--settings", settings};
        if (road == Road::File) arguments << "--template" << path;
        if (road == Road::Override) arguments << path << "--template" << overrides.join(';');
        if (road == Road::Pt)
            arguments << "--python"
                      << QStringLiteral("import json\nfrom ostrel.pt import PTPyInterface\nt = PTPyInterface(%1)\n"
                                        "t.action(1).setSetting('DRS settings', json.loads(%2))\nt.run()\n")
                             .arg(roads::jsonText({{"p", path}}) + "['p']",
                                  roads::jsonText({{"j", roads::jsonText(given)}}) + "['j']");
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(program, arguments);
        ASSERT_TRUE(run.waitForFinished(120000));
        const QString err = QString::fromUtf8(run.readAllStandardError());
        EXPECT_EQ(run.exitCode(), 255) << err.toStdString();
        EXPECT_TRUE(err.contains("\"Reduce\"")) << err.toStdString();
        for (const QString& n : named) EXPECT_TRUE(err.contains(n)) << n.toStdString() << " not in\n" << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(work.filePath("log.csv"))) << "a step ran";
    };
    for (const QString& scheme : kSchemes) {
        runWith(scheme, Road::File);
        runWith(scheme, Road::Override);
    }
    runWith(QStringLiteral("Trace Elements Next"), Road::Pt);
    runWith(kPythonScheme, Road::Pt);
}
