// The declared settings on the command line's road and at the program's exit status. Every value a
// declaration refuses that a text can give, as `--template file.tpl "<step>/DRS settings/<key>=<text>"`
// gives a scheme's and "<step>/<key>=<text>" a step's own setting, is refused by the template mode
// before any step runs, each override named with the step, the key and the value (the mode run in this
// process, as the program runs it, with every case of every scheme and step kind in one run); every
// misspelt key of every scheme and QA/QC module run on its session ends the run with the exit status 2,
// naming the key meant. A few whole runs of the program show the same: a template that gives every
// setting of a module a refused value, the step kinds' overrides, a script through ostrel.pt and a
// misspelt key of a step. The tables come from the declarations and the editors' layouts
// (tests/templates/declared/declaredtables.h).

#include "declaredtables.h"

#include "batchmodes.h"
#include "guitest.h"

#include "exporter/exportoptions.h"
#include "helpers/settingreader.h"
#include "log/loggedproblems.h"
#include "plugins/pluginmanager.h"
#include "ptaction.h"
#include "ptpython.h"
#include "sessionmanager.h"
#include "system/unattended.h"
#include "settingcases.h"
#include "testenv.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace declared;

namespace {

// The sentence the template mode gives for one override it cannot apply, out of all it logged; empty
// when there is none.
QString sentenceFor(const QString& logged, const QString& item)
{
    const QString start = QStringLiteral("The override \"%1\" ").arg(item);
    const int at = logged.indexOf(start);
    if (at < 0) return QString();
    const int next = logged.indexOf(QStringLiteral("The override \""), at + start.size());
    return logged.mid(at, next < 0 ? -1 : next - at);
}

struct Item
{
    QString text;  // "<step>/<key>=<value>"
    QString step;
    QString path;  // the key, with where it lies
};

// The items as the command line gives them: one text, the overrides apart by ';'.
QString overridesOf(const QList<Item>& items)
{
    QStringList texts;
    for (const Item& item : items) texts << item.text;
    return texts.join(';');
}

// A step of the kind named by its kind; an export step exports to a file, whose options are its own.
QJsonObject stepOfType(int type)
{
    QVariantMap settings;
    if (type == PTAction::Export) settings.insert("method", "File");
    return QJsonObject{{"Name", PTAction::typeAsString(type)}, {"Type", PTAction::typeAsString(type)},
                       {"Settings", QJsonObject::fromVariantMap(settings)}};
}

class DeclaredOverrides : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // As the batch modes run: nobody is there to answer a dialog.
        unattended::setUnattended(true);
        writePythonPlugins();
        freshSession();
        Plugins().findPlugins();
        registerProcessingTemplatesWithPython();
        registerSessions();
    }

    static void TearDownTestSuite() { unattended::setUnattended(false); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        freshSession();
    }

    QString path(const QString& file) const { return m_dir.filePath(file); }

    // The template mode as `ostrel4 --template file overrides` runs it, in this process: its exit
    // status and what it logged.
    int runMode(const QString& file, const QString& overrides, QString* logged)
    {
        const LoggedProblems problems;
        const int code = runTemplateMode(file, overrides);
        *logged = problems.messages().join('\n');
        return code;
    }

    // A run of the program itself in a home of its own, the tests' Python plug-ins found.
    guitest::ProgramRun program(const QStringList& arguments)
    {
        const QString settings = QStringLiteral("PythonEnabled:true;;Paths/DataReductionSchemesPath:%1/schemes;;"
                                                "Paths/QAQCModulesPath:%1/checks")
                                     .arg(scriptFolder());
        return guitest::runProgram(QStringList{"--settings", settings} + arguments,
                                   guitest::privateEnvironment(m_home.path()), 120000);
    }

    void expectRefused(const QList<Item>& items, const QString& logged)
    {
        for (const Item& item : items) {
            SCOPED_TRACE(item.text.toStdString());
            const QString said = sentenceFor(logged, item.text);
            EXPECT_TRUE(said.contains(QStringLiteral("gives the step \"%1\" a value it cannot take").arg(item.step)))
                << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("\"%1").arg(item.path))) << said.toStdString();
        }
    }

    // The template with all the items given as overrides, in this process: the mode stops before any
    // step (the marker step writes no log), naming each item.
    void expectRefusedBeforeAnyStep(const QString& file, const QList<Item>& items)
    {
        QString logged;
        EXPECT_EQ(runMode(file, overridesOf(items), &logged), kFailureExitCode);
        expectRefused(items, logged);
        EXPECT_FALSE(QFileInfo::exists(path("log.csv"))) << "a step ran";
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_home;
};

} // namespace

TEST_F(DeclaredOverrides, EveryValueAnOverrideCanGiveASchemeSettingThatItsDeclarationRefusesStopsTheRunBeforeAnyStep)
{
    for (const Plugin& p : plugins()) {
        if (p.kind != Kind::Scheme) continue;
        SCOPED_TRACE(p.name.toStdString());
        QList<Item> items;
        for (const SettingDeclaration& d : p.declared.all())
            for (const settingcases::Case& c : settingcases::refused(d))
                if (textCanGive(d, c.value))
                    items << Item{QStringLiteral("Reduce/DRS settings/%1=%2").arg(d.key(), settingcases::shown(c.value)),
                                  QStringLiteral("Reduce"), QStringLiteral("DRS settings/") + d.key()};
        if (items.isEmpty()) continue;
        expectRefusedBeforeAnyStep(writeSteps(path("scheme.tpl"), {markerStep(path("log")), stepOf(p, QVariantMap(), path("r.html"))}),
                                   items);
    }
}

TEST_F(DeclaredOverrides, EveryValueAnOverrideCanGiveAStepsOwnSettingThatItRefusesStopsTheRunBeforeAnyStep)
{
    QList<Item> items;
    QJsonArray steps{markerStep(path("log"))};
    QSet<int> kinds;
    for (const StepSetting& s : stepSettings())
        for (const settingcases::Case& c : settingcases::refused(s.declared)) {
            if (stepTakes(s, c) || !textCanGive(s.declared, c.value)) continue;
            const QString step = PTAction::typeAsString(s.type);
            items << Item{QStringLiteral("%1/%2=%3").arg(step, s.declared.key(), settingcases::shown(c.value)), step, s.declared.key()};
            if (!kinds.contains(s.type)) steps << stepOfType(s.type);
            kinds.insert(s.type);
        }
    // The export options an export to a file hands to its exporter, given to an export step of their
    // own (the first one's "method" is given other values above).
    QJsonObject toFile = stepOfType(PTAction::Export);
    toFile.insert("Name", "Export file");
    steps << toFile;
    for (const SettingDeclaration& d : ExportOptions::declarations().all())
        for (const settingcases::Case& c : settingcases::refused(d))
            if (textCanGive(d, c.value))
                items << Item{QStringLiteral("Export file/%1=%2").arg(d.key(), settingcases::shown(c.value)), "Export file", d.key()};
    EXPECT_GT(items.size(), 300);
    expectRefusedBeforeAnyStep(writeSteps(path("steps.tpl"), steps), items);
}

// Every declared key of every scheme and module misspelt, on a session the plug-in runs on: the run goes
// to its end with warnings (the exit status 2) that name each with the key meant.
TEST_F(DeclaredOverrides, EveryMisspeltKeyOfAPluginEndsTheRunWithWarningsNamingTheKeyMeant)
{
    for (const Plugin& p : plugins()) {
        if (p.declared.isEmpty()) continue;
        SCOPED_TRACE(p.name.toStdString());
        Runnable r;
        if (!runnableOrFail(p.kind, p.name, &r)) continue;
        QVariantMap given = r.settings;
        QStringList expected;
        for (const SettingDeclaration& d : p.declared.all()) {
            const QString slip = settingcases::misspelt(d.key());
            if (p.declared.contains(slip)) continue;
            given.insert(slip, d.defaultValue());
            // A slip as near to another key ("Yb13" of "Yb31" is one letter from "Yb63") is named
            // without a key meant.
            if (SettingReader::keyMeant(slip, p.declared.keys()).isEmpty())
                expected << QStringLiteral("\"%1/%2\"").arg(where(p.kind), slip);
            else
                expected << QStringLiteral("\"%1/%2\" (did you mean \"%1/%3\"?)").arg(where(p.kind), slip, d.key());
        }
        r.build();
        const QString file = writeSteps(path("misspelt.tpl"), {stepOf(p, given, path("report.html"))});
        QString logged;
        EXPECT_EQ(runMode(file, QString(), &logged), kTemplateWarningsExitCode) << logged.toStdString();
        for (const QString& e : expected) EXPECT_TRUE(logged.contains(e)) << e.toStdString() << " in " << logged.toStdString();
    }
}

// The program itself: a template that gives every setting of a scheme or module one value its
// declaration refuses stops before any step runs, 255, naming the step, each key and each value.
TEST_F(DeclaredOverrides, TheProgramRefusesEverySettingOfAPluginBeforeAnyStepRuns)
{
    for (const Plugin& p : plugins()) {
        if (p.declared.isEmpty()) continue;
        SCOPED_TRACE(p.name.toStdString());
        QVariantMap given;
        for (const SettingDeclaration& d : p.declared.all()) given.insert(d.key(), settingcases::refused(d).value(0).value);
        const QString file = writeSteps(path("refused.tpl"), {markerStep(path("log")), stepOf(p, given, path("r.html"))});
        const guitest::ProgramRun run = program({"--template", file});
        const QString err = QString::fromUtf8(run.err);
        EXPECT_EQ(run.exitCode, 255) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("The step \"%1\" failed").arg(stepName(p.kind)))) << err.toStdString();
        for (auto it = given.constBegin(); it != given.constEnd(); ++it)
            EXPECT_TRUE(names(err, where(p.kind) + QLatin1Char('/') + it.key(), it.value()))
                << it.key().toStdString() << " in " << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("log.csv"))) << "a step ran";
    }
}

// The program itself on the command line's and a script's roads to the steps' own settings, and a
// misspelt key of a step that runs: 255 before any step for the refused values, 2 for the slip.
TEST_F(DeclaredOverrides, TheProgramRefusesAStepsValuesFromTheCommandLineAndOstrelPtAndNamesASlip)
{
    // One refused value of each setting of each kind that a text can give.
    QList<Item> items;
    QJsonArray steps{markerStep(path("log"))};
    QSet<QString> keys;
    for (const StepSetting& s : stepSettings()) {
        const QString step = PTAction::typeAsString(s.type);
        for (const settingcases::Case& c : settingcases::refused(s.declared)) {
            if (stepTakes(s, c) || !textCanGive(s.declared, c.value) || keys.contains(step + s.declared.key())) continue;
            keys.insert(step + s.declared.key());
            items << Item{QStringLiteral("%1/%2=%3").arg(step, s.declared.key(), settingcases::shown(c.value)), step, s.declared.key()};
        }
    }
    for (int type = 0; type < PTAction::Undefined; ++type)
        if (!PTEditors::layout(type).fields.isEmpty()) steps << stepOfType(type);
    const QString file = writeSteps(path("steps.tpl"), steps);
    const guitest::ProgramRun overridden = program({file, "--template", overridesOf(items)});
    EXPECT_EQ(overridden.exitCode, 255);
    expectRefused(items, QString::fromUtf8(overridden.err));
    EXPECT_FALSE(QFileInfo::exists(path("log.csv"))) << "a step ran";

    // ostrel.pt: a script gives the log step a word that is no yes/no value; run() raises naming the
    // step, the key and the value.
    const QString script = QStringLiteral("from ostrel.pt import PTPyInterface\n"
                                          "t = PTPyInterface(%1)\n"
                                          "t.action(0).setSetting('saveCSVFile', 'maybe')\n"
                                          "t.run()\n")
                               .arg(QString::fromUtf8(QJsonDocument(QJsonArray{file}).toJson(QJsonDocument::Compact)) + "[0]");
    const guitest::ProgramRun pt = program({"--python", script});
    const QString ptErr = QString::fromUtf8(pt.err);
    EXPECT_EQ(pt.exitCode, 255) << ptErr.toStdString();
    EXPECT_TRUE(ptErr.contains("StepFailed")) << ptErr.toStdString();
    EXPECT_TRUE(ptErr.contains("The step \"Log\" failed")) << ptErr.toStdString();
    EXPECT_TRUE(names(ptErr, "saveCSVFile", "maybe")) << ptErr.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("log.csv"))) << "a step ran";

    // A slip in the log step's keys: the log is saved, the run ends with warnings naming the key meant.
    QJsonObject log = markerStep(path("log"));
    QJsonObject settings = log.value("Settings").toObject();
    settings.insert(settingcases::misspelt("saveJSONFile"), true);
    log.insert("Settings", settings);
    const guitest::ProgramRun slip = program({"--template", writeSteps(path("slip.tpl"), {log})});
    const QString slipErr = QString::fromUtf8(slip.err);
    EXPECT_EQ(slip.exitCode, 2) << slipErr.toStdString();
    EXPECT_TRUE(slipErr.contains(QStringLiteral("\"%1\" (did you mean \"saveJSONFile\"?)").arg(settingcases::misspelt("saveJSONFile"))))
        << slipErr.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path("log.csv")));
}
