// Steps of several kinds on sessions the tests build: a QA/QC module of chosen status, the LIBS
// tool's recorder, the files the steps read and write (hostile names, unwritable places, files that
// are not what they claim), and template files that are not what a template should be.
#include "actions/ptactions.h"
#include "processingtemplate.h"
#include "pteditor.h"
#include "ptrunner.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "records/samplemetadata.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "qaqc/qaqcmodule.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "hangguard.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sys/stat.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One data file as an importer hands it over: Ca43 = 100 and Sr88 = the seconds, one point per
// second for n seconds from `start`, with its file record and sample.
void importFile(const QString& path, double start, int n)
{
    DataManager* dm = Session().data();
    const OstrelArray time = start + arma::regspace<OstrelArray>(0, double(n) - 1);
    OstrelArray ca(n);
    ca.fill(100.0);
    OstrelArray sr = time - start;
    const QHash<QString, OstrelArray*> data{{"Ca43", &ca}, {"Sr88", &sr}};
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(qint64(start * 1000.0));
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(qint64(time.back() * 1000.0));
    ASSERT_TRUE(dm->addRawDataToInputData(path, {"Ca43", "Sr88"}, data, &time, from, to, n, "M"));
    auto record = QSharedPointer<ImportedMassSpecFile>::create(from, to, QDir(path), QDateTime::currentDateTime(), n,
                                                               QStringList{"Ca43", "Sr88"});
    record->setMachineName("M");
    dm->appendFileToFileList(record);
    dm->appendSampleToSampleList(QSharedPointer<OstrelSampleMetaData>::create(path, from, to, QDir(path)));
    dm->calculateTotalBeam();
}

QSharedPointer<SelectionGroup> group(const QString& name, SelectionGroup::SelectionGroupType type,
                                     const QList<QPair<double, double>>& spans)
{
    auto g = Session().data()->createSelectionGroup(name, type);
    QList<QSharedPointer<Selection>> list;
    for (const auto& span : spans) list << QSharedPointer<Selection>::create(g, span.first, span.second);
    g->addSelections(list, false);
    return g;
}

// A step of a kind read from its file object, as a template file gives it.
QSharedPointer<PTAction> fromJson(const QJsonObject& object)
{
    auto a = ProcessingTemplate::createAction(PTAction::stringAsType(object.value("Type").toString()));
    a->read(object);
    return a;
}

QSharedPointer<PTAction> statusCheck(const QVariantMap& settings, const QJsonObject& moduleSettings)
{
    return fromJson(QJsonObject{{"Name", "check"},
                                {"Type", "QAQC"},
                                {"Settings", QJsonObject::fromVariantMap(settings)},
                                {"Module settings", moduleSettings}});
}

// Runs steps as one template and gives their statuses in order.
QList<PTAction::Status> runAll(const QList<QSharedPointer<PTAction>>& steps)
{
    ProcessingTemplate t(Session().data());
    for (const auto& s : steps) t.appendAction(s);
    ostreltest::HangGuard guard(30000, "steps run");
    t.run();
    QList<PTAction::Status> out;
    for (const auto& s : steps) out << s->status();
    return out;
}

// A step that ends Done when it runs (a Python statement), to see whether a run went on.
QSharedPointer<PTAction> marker()
{
    auto a = ProcessingTemplate::createAction(PTAction::Python, "marker");
    a->setSettings({{"Code Source", "Code"}, {"Code", "x = 1"}});
    return a;
}

QStringList logTexts(int from)
{
    QStringList out;
    const auto entries = OvLog().entries();
    for (int i = from; i < entries.size(); ++i) out << entries.at(i)->message();
    return out;
}

// What a Python script prints when it runs on a file: /usr/bin/python3 -c script file, its output and
// error output; finished is false when it did not end within 30 s.
struct PythonRun {
    bool finished = false;
    QByteArray out;
    QByteArray err;
};
PythonRun runPython(const QString& script, const QString& file)
{
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, file});
    PythonRun run;
    run.finished = p.waitForFinished(30000);
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

} // namespace

class TemplateSteps : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Plugins().findPlugins(); }
    void SetUp() override
    {
        QSettings().setValue("PythonEnabled", true);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { ostreltest::processEvents(); }
    QTemporaryDir dir;
};

TEST_F(TemplateSteps, TheModulesStatusDecidesTheStepsAndWhetherTheTemplateGoesOn)
{
    ASSERT_TRUE(Plugins().qaqcMetaData().contains("Status Check"));
    struct Case
    {
        QAQCModule::Status module;
        bool warningIsError;
        PTAction::Status step;
    };
    // A module that did not run checked nothing: never a plain pass.
    const QList<Case> cases{
        {QAQCModule::NotRun, false, PTAction::DoneWithWarnings},
        {QAQCModule::Success, false, PTAction::Done},
        {QAQCModule::Success, true, PTAction::Done},
        {QAQCModule::SuccessWithWarnings, false, PTAction::DoneWithWarnings},
        {QAQCModule::SuccessWithWarnings, true, PTAction::Failed},
        {QAQCModule::SuccessWithAlerts, false, PTAction::DoneWithWarnings},
        {QAQCModule::SuccessWithAlerts, true, PTAction::Failed},
        {QAQCModule::Error, false, PTAction::Failed},
        {QAQCModule::Error, true, PTAction::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("module status %1, warnings as errors %2").arg(c.module).arg(c.warningIsError).toStdString());
        auto check = statusCheck({{"ModuleString", "Status Check"}, {"TreatWarningAsError", c.warningIsError}},
                                 QJsonObject{{"Status", int(c.module)}});
        const auto statuses = runAll({check, marker()});
        EXPECT_EQ(statuses.at(0), c.step);
        EXPECT_EQ(statuses.at(1), c.step == PTAction::Failed ? PTAction::Ready : PTAction::Done);
    }
}

TEST_F(TemplateSteps, AQAQCStepThatEndsWithFindingsGivesThemAsItsReason)
{
    // The findings that decided the step's status are its reason, where a run reports the status; notes
    // of the information level are not findings.
    const QString alert = "Mg24_ppm had a percentage difference from the accepted value (12.5%) greater than the alert "
                          "threshold amount of 10%.";
    struct Case
    {
        const char* what;
        QAQCModule::Status module;
        QStringList messages;
        QVariantList levels;
        PTAction::Status step;
        QString reason;
    };
    const Case cases[] = {
        {"an alert beside a note", QAQCModule::SuccessWithAlerts, {"Checked 12 channels.", alert, alert},
         {QAQCModule::InformationMessage, QAQCModule::AlertMessage, QAQCModule::AlertMessage}, PTAction::DoneWithWarnings,
         alert},
        {"many warnings", QAQCModule::SuccessWithWarnings, {"w1.", "w2.", "w3.", "w4.", "w5.", "w6.", "w7."},
         {1, 1, 1, 1, 1, 1, 1}, PTAction::DoneWithWarnings, "w1. w2. w3. w4. w5. (and 2 more findings in the report)"},
        {"a check that could not run", QAQCModule::Error, {"No output channels were available."},
         {QAQCModule::ErrorMessage}, PTAction::Failed, "No output channels were available."},
        {"a module that did not run", QAQCModule::NotRun, {}, {}, PTAction::DoneWithWarnings,
         "The QA/QC module did not run."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto check = statusCheck({{"ModuleString", "Status Check"}},
                                 QJsonObject{{"Status", int(c.module)},
                                             {"Messages", QJsonArray::fromStringList(c.messages)},
                                             {"Levels", QJsonArray::fromVariantList(c.levels)}});
        ProcessingTemplate t(Session().data());
        t.appendAction(check);
        ptrunner::RunWatch watch(t);
        t.run();
        EXPECT_EQ(check->status(), c.step);
        EXPECT_EQ(check->statusMessage(), c.reason);
        if (c.step == PTAction::DoneWithWarnings)
            EXPECT_EQ(watch.warnings(), QStringList{"The step \"check\" ended with warnings: " + c.reason});
        else
            EXPECT_EQ(watch.failure(), "The step \"check\" failed: " + c.reason);
    }
}

TEST_F(TemplateSteps, TheSavedReportWritesRgbCellsBlackAndAFailedSaveKeepsTheModuleOffTheList)
{
    const QString path = dir.filePath("report.html");
    auto check = statusCheck({{"ModuleString", "Status Check"}, {"SaveToFile", true}, {"ExportPath", path}},
                             QJsonObject{{"Status", int(QAQCModule::Success)}, {"Messages", QJsonArray{"first", "second"}}});
    const int before = OvLog().entries().size();
    EXPECT_EQ(runAll({check}).value(0), PTAction::Done);
    const QString saved = QString::fromUtf8(readFile(path));
    EXPECT_TRUE(saved.contains("<td style=\"color:black\">plain</td>")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("<td style=\"color:orange\">named</td>"));
    EXPECT_TRUE(saved.contains("data:image/png;base64,"));
    // The editor's report keeps its colours.
    auto* editor = qobject_cast<PTHeadlessEditor*>(check->editor());
    ASSERT_NE(editor, nullptr);
    ostreltest::processEvents();
    EXPECT_TRUE(editor->reportText().contains("color:rgb(12,34,56)"));
    // The messages in one entry, in order.
    const QStringList texts = logTexts(before);
    EXPECT_EQ(texts.filter("reported the following QAQC messages: first\r second\r ").size(), 1) << texts.join('\n').toStdString();
    EXPECT_EQ(texts.filter("Saved QAQC results to " + path).size(), 1);

    // Twice: the module is listed once.
    auto* module = static_cast<PTQAQCAction*>(check.data())->module();
    runAll({check});
    EXPECT_EQ(Session().qaqcModules().count(module), 1);

    struct Case
    {
        const char* what;
        QString exportPath;
    };
    // A missing folder is made; a file where the folder should be cannot be replaced.
    writeFile(dir.filePath("blocker"), "a file, not a folder");
    for (const Case& c : {Case{"empty path", QString()}, Case{"a folder", dir.path()},
                          Case{"a file in the way of its folder", dir.filePath("blocker/report.html")}}) {
        SCOPED_TRACE(c.what);
        Session().clearQAQCModules();
        auto failing = statusCheck({{"ModuleString", "Status Check"}, {"SaveToFile", true}, {"ExportPath", c.exportPath}},
                                   QJsonObject{{"Status", int(QAQCModule::Success)}});
        EXPECT_EQ(runAll({failing, marker()}), (QList<PTAction::Status>{PTAction::Failed, PTAction::Ready}));
        EXPECT_TRUE(Session().qaqcModules().isEmpty());
    }
    {
        Session().clearQAQCModules();
        const QString fresh = dir.filePath("new/folder/report.html");
        auto check = statusCheck({{"ModuleString", "Status Check"}, {"SaveToFile", true}, {"ExportPath", fresh}},
                                 QJsonObject{{"Status", int(QAQCModule::Success)}});
        EXPECT_EQ(runAll({check}).value(0), PTAction::Done) << check->statusMessage().toStdString();
        EXPECT_TRUE(QFileInfo(fresh).isFile());
    }

    // A module without messages logs no messages entry; a failed module saves nothing.
    const int quiet = OvLog().entries().size();
    const QString notSaved = dir.filePath("error.html");
    runAll({statusCheck({{"ModuleString", "Status Check"}, {"SaveToFile", true}, {"ExportPath", notSaved}},
                        QJsonObject{{"Status", int(QAQCModule::Error)}})});
    EXPECT_TRUE(logTexts(quiet).filter("reported the following QAQC messages").isEmpty());
    EXPECT_EQ(logTexts(quiet).filter("did not save results to file because it had a status of Error").size(), 1);
    EXPECT_FALSE(QFileInfo::exists(notSaved));
}

TEST_F(TemplateSteps, AStepWithoutAModuleEndsWithWarningsAndAnUninstalledOneFails)
{
    // It checked nothing: the template goes on, and the step does not pass.
    EXPECT_EQ(runAll({statusCheck({}, {}), marker()}), (QList<PTAction::Status>{PTAction::DoneWithWarnings, PTAction::Done}));
    const int before = OvLog().entries().size();
    auto missing = statusCheck({{"ModuleString", "No Such Check"}}, QJsonObject{{"x", 1}});
    EXPECT_EQ(logTexts(before).filter("No Such Check").size(), 1);
    // Its settings go back to the file as they came.
    QJsonObject written;
    missing->write(written);
    EXPECT_EQ(written.value("Module settings").toObject(), (QJsonObject{{"x", 1}}));
    EXPECT_EQ(runAll({missing, marker()}), (QList<PTAction::Status>{PTAction::Failed, PTAction::Ready}));
    EXPECT_TRUE(missing->statusMessage().contains("No Such Check"));
}

TEST_F(TemplateSteps, TheModuleRunsOnTheApplicationsThreadWhenTheTemplateRunsOnThePool)
{
    QSettings().setValue("Multithreading/ProcessingTemplate", true);
    auto check = statusCheck({{"ModuleString", "Status Check"}}, QJsonObject{{"Status", int(QAQCModule::Success)}});
    {
        ProcessingTemplate t(Session().data());
        t.appendAction(check);
        t.appendAction(marker());
        ostreltest::HangGuard guard(30000, "pooled QA/QC run");
        t.runAsync();
        EXPECT_TRUE(t.waitForAsync(20000));
        EXPECT_EQ(t.action(1)->status(), PTAction::Done);
    }
    QSettings().remove("Multithreading/ProcessingTemplate");
    EXPECT_EQ(check->status(), PTAction::Done);
    auto* module = static_cast<PTQAQCAction*>(check.data())->module();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(Session().qaqcModules().count(module), 1);
}

TEST_F(TemplateSteps, LibsFilesGoToTheToolInOneCallWithEveryFile)
{
    UIPlugin* tool = Plugins().uiPluginInstances().value("LIBS Importer");
    ASSERT_NE(tool, nullptr);
    tool->setProperty("calls", QVariant());
    const QString a = dir.filePath("a.h5");
    const QString b = dir.filePath("b; c.h5");
    writeFile(a, "x");
    writeFile(b, "x");
    auto step = ProcessingTemplate::createAction(PTAction::ImportMS, "libs");
    step->setSettings({{"Import Type", "File"}, {"Path", a + ";" + b}, {"LIBS", true}, {"LIBSPreset", "steel"},
                       {"AlreadyLoaded", "Ignore"}});
    // "b; c.h5" holds the separator: the path splits into "…/b" and " c.h5", which do not exist.
    EXPECT_EQ(runAll({step}).value(0), PTAction::Failed);
    EXPECT_FALSE(tool->property("calls").isValid());

    const QString c = dir.filePath("c.h5");
    writeFile(c, "x");
    step->setSettings({{"Import Type", "File"}, {"Path", a + ";" + c}, {"LIBS", true}, {"LIBSPreset", "steel"},
                       {"AlreadyLoaded", "Ignore"}});
    EXPECT_EQ(runAll({step}).value(0), PTAction::Done);
    const QVariantList calls = tool->property("calls").toList();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.at(0).toStringList(), (QStringList{"steel", a, c}));
}

TEST_F(TemplateSteps, AFolderWithNothingToImportWarnsAndTheMachineNameComesBack)
{
    // No importer is installed here: nothing in the folder (nor behind its link) is imported.
    const QString folder = dir.filePath("day");
    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(outside));
    writeFile(folder + "/notes.csv", "nothing an importer reads\n");
    writeFile(outside + "/other.csv", "nothing either\n");
    ASSERT_TRUE(QFile::link(outside, folder + "/link"));
    QSettings().setValue("importMachineName", "before");
    auto step = ProcessingTemplate::createAction(PTAction::ImportMS, "folder");
    step->setSettings({{"Import Type", "Folder"}, {"Path", folder}, {"Machine", "Other machine"}});
    const int before = OvLog().entries().size();
    EXPECT_EQ(runAll({step}).value(0), PTAction::DoneWithWarnings);
    const QStringList texts = logTexts(before);
    EXPECT_EQ(texts.filter("holds no file that an importer reads").size(), 1) << texts.join('\n').toStdString();
    EXPECT_TRUE(Session().data()->importedMassSpecFiles().isEmpty());
    EXPECT_EQ(QSettings().value("importMachineName").toString(), "before");
}

TEST_F(TemplateSteps, HostileTemplateFilesGiveOneErrorOrTheDefaultsAndNeverHalfAList)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
        bool throws;
        int steps;
    };
    const QByteArray pause = R"({"Name":"p","Type":"Pause","Settings":{}})";
    QByteArray big = R"({"Actions":[)";
    // 10 MB: many steps with a long message each.
    const QByteArray longText(10000, 'x');
    for (int i = 0; i < 1000; ++i)
        big += (i ? "," : "") + QByteArray(R"({"Name":"p","Type":"Pause","Settings":{"Message":")") + longText + "\"}}";
    big += "]}";
    const QList<Case> cases{
        {"not JSON", "{ this is not json", true, 1},
        {"empty file", "", true, 1},
        {"an array", "[" + pause + "]", true, 1},
        // Read as no steps, it would run nothing and look like a success.
        {"Actions not an array", R"({"Actions":{"a":1}})", true, 1},
        // Steps that are no step objects refuse the file.
        {"non-object elements", "{\"Actions\":[1, \"x\", null, [], " + pause + "]}", true, 1},
        // A kind this program does not know (or that is no text) is kept as a stand-in that fails a run.
        {"wrong types", R"({"Actions":[{"Name":5,"Type":["Pause"],"Settings":"x"}]})", false, 1},
        {"unknown kind", "{\"Actions\":[" + pause + R"(,{"Name":"Mystery","Type":"NoSuchKind"}]})", false, 2},
        {"kind as a number", R"({"Actions":[{"Name":"Mystery","Type":99999}]})", false, 1},
        // Criteria the step cannot take open, and the step fails when it runs (naming them).
        {"unknown comparator", R"({"Actions":[{"Name":"Mystery","Type":"CreateSelections","Settings":{"Criteria":)"
                               R"({"Criteria 1":{"channel":"TotalBeam","comparator":"NoSuchKind"}}}}]})",
         false, 1},
        {"bad criteria", R"({"Actions":[{"Name":"c","Type":"CreateSelections","Settings":{"Criteria":"x"}},)"
                         R"({"Name":"d","Type":"AdjustSelections","Settings":{"Criteria":{"a":5,"b":{"channel":[]}}}}]})",
         false, 2},
        {"bad scheme settings", R"({"Actions":[{"Name":"r","Type":"RunDRS","Settings":{"DRSString":7,"DRS settings":[1]}}]})",
         false, 1},
        {"bad module settings", R"({"Actions":[{"Name":"q","Type":"QAQC","Settings":{"ModuleString":"Status Check"},)"
                                R"("Module settings":[1,2]}]})",
         false, 1},
        {"bad calculator config", R"({"Actions":[{"Name":"k","Type":"Calculator","Settings":{"Config":"x"}}]})", false, 1},
        {"ten megabytes", big, false, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath("t.tpl");
        writeFile(path, c.bytes);
        ProcessingTemplate t(Session().data());
        t.appendAction(ProcessingTemplate::createAction(PTAction::Pause, "kept"));
        ostreltest::HangGuard guard(30000, c.what);
        if (c.throws) {
            try {
                t.read(path);
                ADD_FAILURE() << "no error";
            } catch (const std::exception& e) {
                // The message names the file and, for a step, the step and its kind.
                const QString message = QString::fromUtf8(e.what());
                EXPECT_TRUE(message.startsWith("[ProcessingTemplate::read] ")) << message.toStdString();
                EXPECT_TRUE(message.contains(path)) << message.toStdString();
                if (QByteArray(c.bytes).contains("Mystery")) {
                    EXPECT_TRUE(message.contains("\"Mystery\"")) << message.toStdString();
                    EXPECT_TRUE(message.contains("NoSuchKind") || message.contains("99999")) << message.toStdString();
                }
            }
            ASSERT_EQ(t.n_actions(), 1);
            EXPECT_EQ(t.action(0)->name(), "kept");
            continue;
        }
        EXPECT_NO_THROW(t.read(path));
        EXPECT_EQ(t.n_actions(), c.steps);
        // Whatever was read writes and reads again, and runs to an end without crashing.
        const QString again = dir.filePath("again.tpl");
        EXPECT_NO_THROW(t.write(again));
        ProcessingTemplate u(Session().data());
        EXPECT_NO_THROW(u.read(again));
        EXPECT_EQ(u.n_actions(), c.steps);
        if (c.steps < 10) {
            EXPECT_NO_THROW(t.run());
        }
    }
}

TEST_F(TemplateSteps, SaveLogWritesHostileTextsQuotedAndFailsOnPlacesItCannotWrite)
{
    OvLog().warningWithOrigin("a \"quoted\", comma\nand a line break", "void f(int, double)");
    struct Case
    {
        const char* what;
        QString base;
        PTAction::Status status;
    };
    const QList<Case> cases{
        {"plain", dir.filePath("log"), PTAction::Done},
        {"name with quotes and commas", dir.filePath("a \"b\", c"), PTAction::Done},
        {"missing folder (made)", dir.filePath("no/such/log"), PTAction::Done},
        {"a folder in the way", dir.filePath("taken"), PTAction::Failed},
        {"a file in the way of its folder", dir.filePath("blocked/log"), PTAction::Failed},
    };
    ASSERT_TRUE(QDir().mkpath(dir.filePath("taken.csv")));
    writeFile(dir.filePath("blocked"), "a file, not a folder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto step = ProcessingTemplate::createAction(PTAction::SaveLog, "log");
        step->setSettings({{"SaveFilePath", c.base}, {"saveCSVFile", true}});
        EXPECT_EQ(runAll({step}).value(0), c.status);
        if (c.status != PTAction::Done) continue;
        // Python's csv module reads four fields in every row, the hostile one whole.
        const PythonRun python = runPython(
            "import csv,sys,json; r=list(csv.reader(open(sys.argv[1],newline=''))); r=[x for x in r if x];"
            "print(json.dumps([sorted({len(x) for x in r[1:]}), [x[3] for x in r[2:]]]))",
            c.base + ".csv");
        ASSERT_TRUE(python.finished);
        const QJsonArray out = QJsonDocument::fromJson(python.out).array();
        EXPECT_EQ(out.at(0).toArray(), (QJsonArray{4}));
        EXPECT_TRUE(out.at(1).toArray().contains("a \"quoted\", comma\nand a line break"));
    }
}

TEST_F(TemplateSteps, SessionFileNamesFollowTheModeAndNeverReplaceAnImportedFile)
{
    const QString data = dir.filePath("run.1.csv");
    writeFile(data, "x");
    importFile(data, 1000, 50);
    struct Case
    {
        const char* what;
        QString mode;
        QString path;
        QString expected; // empty: no name, the step fails
    };
    const QList<Case> cases{
        {"specific without suffix", "Specific", dir.filePath("out"), dir.filePath("out.ov4")},
        {"specific with suffix", "Specific", dir.filePath("out.ov4"), dir.filePath("out.ov4")},
        {"specific empty", "Specific", QString(), QString()},
        {"from the imported file, its folder", "From imported files", QString(), dir.filePath("run.ov4")},
        {"from the imported file, another folder", "From imported files", dir.filePath("elsewhere"),
         dir.filePath("elsewhere/run.ov4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto step = ProcessingTemplate::createAction(PTAction::SaveSession, "session");
        step->setSettings({{"Mode", c.mode}, {"Path", c.path}});
        QString error;
        EXPECT_EQ(static_cast<PTSaveSessionAction*>(step.data())->sessionPath(&error), c.expected);
    }
    // No logs to name the session after: the step fails with the reason.
    auto fromLogs = ProcessingTemplate::createAction(PTAction::SaveSession, "session");
    fromLogs->setSettings({{"Mode", "From imported logs"}});
    EXPECT_EQ(runAll({fromLogs}).value(0), PTAction::Failed);
    EXPECT_EQ(fromLogs->statusMessage(), "No imported logs to derive session name from.");
    // The imported file itself is refused, whatever the suffix rule gives.
    auto over = ProcessingTemplate::createAction(PTAction::SaveSession, "session");
    const QString imported = dir.filePath("taken.ov4");
    writeFile(imported, "data");
    importFile(imported, 2000, 10);
    over->setSettings({{"Mode", "Specific"}, {"Path", imported}});
    EXPECT_EQ(runAll({over}).value(0), PTAction::Failed);
    EXPECT_EQ(readFile(imported), "data");
}

TEST_F(TemplateSteps, TheDatabaseStepRefusesFilesThatAreNoDatabaseAndBindsHostileNames)
{
    importFile(dir.filePath("run.csv"), 1000, 50);
    group("O'Brien\"; DROP TABLE results; --", SelectionGroup::sgSample, {{1005, 1010}, {1020, 1030}});
    group("NIST612", SelectionGroup::sgReferenceMaterial, {{1035, 1040}});
    struct Case
    {
        const char* what;
        QString path;
        QByteArray existing; // written first when not null
        PTAction::Status status;
        QString message;
    };
    const QList<Case> cases{
        {"new database", dir.filePath("new.sqlite"), QByteArray(), PTAction::Done, ""},
        {"the same database again", dir.filePath("new.sqlite"), QByteArray(), PTAction::Done, ""},
        {"a text file", dir.filePath("text.sqlite"), "this is not a database, not at all, no", PTAction::Failed,
         "Could not open the specified database file"},
        {"missing folder (made)", dir.filePath("no/such/db.sqlite"), QByteArray(), PTAction::Done, ""},
        {"a file in the way of its folder", dir.filePath("dbblocker/db.sqlite"), QByteArray(), PTAction::Failed,
         "Cannot write the database"},
        {"empty path", QString(), QByteArray(), PTAction::Failed, "No database file was named."},
        {"a folder in the new file's place", dir.filePath("dbfolder"), QByteArray(), PTAction::Failed,
         "Could not write the database " + dir.filePath("dbfolder") + ": it is a folder"},
        // SQLite writes its file in place: a pipe is refused, and stays a pipe.
        {"a named pipe", dir.filePath("dbpipe"), QByteArray(), PTAction::Failed,
         "Could not write the database: " + dir.filePath("dbpipe") + " is not a regular file"},
    };
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("dbpipe")).constData(), 0600), 0);
    writeFile(dir.filePath("dbblocker"), "a file, not a folder");
    QDir(dir.path()).mkdir("dbfolder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.existing.isNull()) writeFile(c.path, c.existing);
        auto step = ProcessingTemplate::createAction(PTAction::Database, "db");
        step->setSettings({{"dbpath", c.path}});
        QStringList errors;
        const auto logged = QObject::connect(&OvLog(), &Log::newEntryAdded, [&errors](const LogEntry& entry) {
            if (entry.type() == LogEntry::Error)
                errors << entry.message();
        });
        EXPECT_EQ(runAll({step}).value(0), c.status) << step->statusMessage().toStdString();
        QObject::disconnect(logged);
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(step->statusMessage().startsWith(c.message)) << step->statusMessage().toStdString();
        }
        // Every refusal names the file and the reason, in the step's message or in an error logged.
        if (c.status == PTAction::Failed && !c.path.isEmpty()) {
            const QString all = step->statusMessage() + QLatin1Char('\n') + errors.join(QLatin1Char('\n'));
            EXPECT_TRUE(all.contains(c.path)) << all.toStdString();
        }
        if (!c.existing.isNull()) {
            EXPECT_TRUE(errors.join(QLatin1Char('\n'))
                            .contains(QStringLiteral("The database file %1 could not be opened: file is not a database")
                                          .arg(c.path)))
                << errors.join(QLatin1Char('\n')).toStdString();
        }
        if (!c.existing.isNull()) {
            EXPECT_EQ(readFile(c.path), c.existing);
        }
        if (QString::fromLatin1(c.what) == QLatin1String("a named pipe")) {
            struct stat st;
            EXPECT_TRUE(::lstat(QFile::encodeName(c.path).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        }
        // The step leaves no connection behind.
        EXPECT_FALSE(QSqlDatabase::contains("OstrelPTDatabase")) << QSqlDatabase::connectionNames().join(",").toStdString();
    }
    // Python's sqlite3: the hostile group name stored as it is, the session's three selections with
    // their group types (the second run of the same session took the place of the first's rows), the
    // session's count, and per channel the value and internal 2SE rows (an input channel has no
    // propagated uncertainty).
    const PythonRun python = runPython(
        "import sqlite3,sys,json; d=sqlite3.connect(sys.argv[1]); q=lambda s: [list(r) for r in d.execute(s)];"
        "print(json.dumps({'groups': q('select distinct group_name, group_type from selections order by 2'),"
        "'selections': q('select count(*) from selections')[0][0],"
        "'counts': q('select results_count from sessions'),"
        "'keys': q(\"select distinct key from results where channel = 'Ca43' order by key\"),"
        "'spot width': q('select distinct spot_width from selections')}))",
        dir.filePath("new.sqlite"));
    ASSERT_TRUE(python.finished);
    const QJsonObject found = QJsonDocument::fromJson(python.out).object();
    EXPECT_EQ(found.value("groups").toArray(),
              (QJsonArray{QJsonArray{"NIST612", "ReferenceMaterial"}, QJsonArray{"O'Brien\"; DROP TABLE results; --", "Sample"}}))
        << QJsonDocument(found).toJson().toStdString();
    EXPECT_EQ(found.value("selections").toInt(), 3);
    EXPECT_EQ(found.value("counts").toArray(), (QJsonArray{QJsonArray{3}}));
    EXPECT_EQ(found.value("keys").toArray(), (QJsonArray{QJsonArray{"Int2SE"}, QJsonArray{"value"}}));
    EXPECT_EQ(found.value("spot width").toArray(), (QJsonArray{QJsonArray{0}}));
}

// Another run that holds the shared database's write lock past every wait fails the step with a
// message that names the file and the reason, and leaves nothing of it in the file.
TEST_F(TemplateSteps, TheDatabaseStepNamesTheFileWhenAnotherRunKeepsItLocked)
{
    importFile(dir.filePath("run.csv"), 1000, 50);
    group("Spots", SelectionGroup::sgSample, {{1005, 1010}, {1020, 1030}});
    const QString file = dir.filePath("shared.sqlite");
    auto step = ProcessingTemplate::createAction(PTAction::Database, "db");
    step->setSettings({{"dbpath", file}});
    ASSERT_EQ(runAll({step}).value(0), PTAction::Done) << step->statusMessage().toStdString();

    QSettings().setValue("Database/BusyTimeout", 0.05);
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "OtherRun");
        other.setDatabaseName(file);
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        ASSERT_TRUE(lock.exec("BEGIN IMMEDIATE"));
        EXPECT_EQ(runAll({step}).value(0), PTAction::Failed);
        EXPECT_TRUE(step->statusMessage().startsWith("The database plugin could not write the data to " + file + ": database is locked"))
            << step->statusMessage().toStdString();
        ASSERT_TRUE(lock.exec("COMMIT"));
        lock.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase("OtherRun");
    QSettings().remove("Database/BusyTimeout");
    const auto selections = [&file] {
        const PythonRun python = runPython("import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('select count(*) from selections').fetchone()[0])", file);
        EXPECT_TRUE(python.finished);
        return python.out.trimmed();
    };
    // The refused run left no rows behind: the first run's two selections.
    EXPECT_EQ(selections(), "2");
    // Freed, the next run writes, in the place of the first run's rows of the same day.
    EXPECT_EQ(runAll({step}).value(0), PTAction::Done) << step->statusMessage().toStdString();
    EXPECT_EQ(selections(), "2");
}

// A database a person touched with a tool of their own: a column added to sessions or selections
// (with a default or without) takes its default and the step stores the day, in the place of the
// rows it stored before; a renamed column fails the step with SQLite's own reason and the file's
// name; a file marked read-only is refused before SQLite is asked. Read back by Python's sqlite3.
TEST_F(TemplateSteps, TheDatabaseStepStoresIntoADatabaseAPersonTouchedOrNamesSQLitesReason)
{
    importFile(dir.filePath("run.csv"), 1000, 50);
    group("Spots", SelectionGroup::sgSample, {{1005, 1010}, {1020, 1030}});
    const struct
    {
        const char* what;
        const char* touch;   // SQL run by Python's sqlite3; null: the file is marked read-only
        const char* widened; // the table with the added column
        const char* added;   // what that column holds in the rows stored ("None": nothing)
        QString failure;     // the start of the step's message when it fails, %1 the file
    } cases[] = {
        {"a column added to sessions", "alter table sessions add column note text", "sessions", "None", QString()},
        {"a column with a default added to selections", "alter table selections add column note text default 'unchecked'",
         "selections", "unchecked", QString()},
        {"a column of sessions renamed", "alter table sessions rename column file_name to name", nullptr, nullptr,
         "The database plugin could not write the data to %1: table sessions has no column named file_name"},
        {"a column of selections renamed", "alter table selections rename column comment to note", nullptr, nullptr,
         "The database plugin could not write the data to %1: table selections has no column named comment"},
        {"a read-only file", nullptr, nullptr, nullptr, "Could not write the database %1: the file may not be written: "},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.filePath(QStringLiteral("touched%1.sqlite").arg(n++));
        auto step = ProcessingTemplate::createAction(PTAction::Database, "db");
        step->setSettings({{"dbpath", file}});
        ASSERT_EQ(runAll({step}).value(0), PTAction::Done) << step->statusMessage().toStdString();
        if (c.touch) {
            const PythonRun touched = runPython(
                QStringLiteral("import sqlite3,sys; d=sqlite3.connect(sys.argv[1]); d.executescript(%1); d.close()")
                    .arg(QString::fromUtf8(QJsonDocument(QJsonArray{QLatin1String(c.touch)}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)),
                file);
            ASSERT_TRUE(touched.finished && touched.err.isEmpty()) << touched.err.toStdString();
        } else {
            ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        const QByteArray before = readFile(file);
        const PTAction::Status status = runAll({step}).value(0);
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!c.failure.isEmpty()) {
            EXPECT_EQ(status, PTAction::Failed);
            EXPECT_TRUE(step->statusMessage().startsWith(c.failure.arg(file))) << step->statusMessage().toStdString();
            EXPECT_EQ(readFile(file), before);
            continue;
        }
        EXPECT_EQ(status, PTAction::Done) << step->statusMessage().toStdString();
        const PythonRun python = runPython(
            QStringLiteral("import sqlite3,sys; d=sqlite3.connect(sys.argv[1]);"
                           "print(d.execute('select count(*) from sessions').fetchone()[0],"
                           " d.execute('select count(*) from selections').fetchone()[0],"
                           " sorted({str(r[0]) for r in d.execute('select note from %1')}))")
                .arg(QLatin1String(c.widened)),
            file);
        ASSERT_TRUE(python.finished) << python.err.toStdString();
        // One session of two selections, the rows of the first store replaced.
        EXPECT_EQ(python.out.trimmed(), QStringLiteral("1 2 ['%1']").arg(QLatin1String(c.added)).toUtf8());
    }
}

// A day is stored once however often the step stores it: run again in the same session (the
// desktop's Run once more), or in a new session of the same data files (a retry), it takes the place
// of the rows stored before and says so; a session of other files is another day.
TEST_F(TemplateSteps, TheDatabaseStepStoresADayOnceHoweverOftenItRuns)
{
    const QString file = dir.filePath("week.sqlite");
    auto step = ProcessingTemplate::createAction(PTAction::Database, "db");
    step->setSettings({{"dbpath", file}});
    const auto day = [&](const QString& data) {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        importFile(data, 1000, 50);
        group("Spots", SelectionGroup::sgSample, {{1005, 1010}, {1020, 1030}});
    };
    // Per session, its selections, and the data file of each (Python's sqlite3).
    const auto stored = [&file] {
        const PythonRun python = runPython(
            "import sqlite3,sys,json; d=sqlite3.connect(sys.argv[1]);"
            "print(json.dumps(sorted([[p, d.execute('select count(*) from selections where session_id = ?', (s,)).fetchone()[0]]"
            " for s, p in d.execute('select session_id, path from session_files')])))",
            file);
        EXPECT_TRUE(python.finished) << python.err.toStdString();
        return QJsonDocument::fromJson(python.out).array();
    };
    const QString monday = dir.filePath("mon/run.csv");
    const QString tuesday = dir.filePath("tue/run.csv");
    const struct
    {
        const char* what;
        QString data; // empty: the same session again
        QJsonArray expected;
        bool replaced;
    } runs[] = {
        {"the first run", monday, {QJsonArray{monday, 2}}, false},
        {"the same session again", QString(), {QJsonArray{monday, 2}}, false},
        {"a new session of the same file", monday, {QJsonArray{monday, 2}}, true},
        {"another day", tuesday, {QJsonArray{monday, 2}, QJsonArray{tuesday, 2}}, false},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        if (!r.data.isEmpty()) day(r.data);
        QStringList information;
        const QMetaObject::Connection c = QObject::connect(&OvLog(), &Log::newEntryAdded, [&](const LogEntry& e) {
            if (e.type() == LogEntry::Info) information << e.message();
        });
        EXPECT_EQ(runAll({step}).value(0), PTAction::Done) << step->statusMessage().toStdString();
        QObject::disconnect(c);
        EXPECT_EQ(stored(), r.expected);
        EXPECT_EQ(information.join('\n').contains("in place of the rows it held of the same data files"), r.replaced)
            << information.join('\n').toStdString();
    }
}

// A session without results (the step placed before any import, or after an import but before any
// selection is made) has nothing to store: the step ends with a warning that names the file and the
// reason, and stores nothing, however often it runs: no file or folder is made, a database that holds
// a day keeps it byte for byte, and the steps after it run.
TEST_F(TemplateSteps, TheDatabaseStepWithNothingToStoreStoresNothingAndSaysSo)
{
    // A database that holds one day, made by the step.
    const QString held = dir.filePath("held.sqlite");
    {
        importFile(dir.filePath("mon/run.csv"), 1000, 50);
        group("Spots", SelectionGroup::sgSample, {{1005, 1010}});
        auto first = ProcessingTemplate::createAction(PTAction::Database, "db");
        first->setSettings({{"dbpath", held}});
        ASSERT_EQ(runAll({first}).value(0), PTAction::Done) << first->statusMessage().toStdString();
    }
    const QByteArray heldBytes = readFile(held);
    const QString noData = QStringLiteral("the session holds no data (no channels and no selections); the step stores a session "
                                          "once data is imported.");
    const QString noSelections = QStringLiteral("the session has no selections, so it has no results to store (its channels "
                                                "alone are not stored); the step stores a session once it has selections.");
    const QString noChannels = QStringLiteral("the session's selections have no channels, so they have no results to store; "
                                              "the step stores a session once data is imported.");
    const struct
    {
        const char* what;
        std::function<void()> session;
        QString path;
        QString why;
    } cases[] = {
        {"an empty session, no database yet", [] {}, dir.filePath("new/week.sqlite"), noData},
        {"an empty session, a database of a day", [] {}, held, noData},
        {"a group without selections", [] { group("Spots", SelectionGroup::sgSample, {}); }, held, noData},
        {"data without selections, no database yet", [this] { importFile(dir.filePath("tue/run.csv"), 5000, 20); },
         dir.filePath("data/week.sqlite"), noSelections},
        {"data and an empty group, a database of a day",
         [this] {
             importFile(dir.filePath("tue/run.csv"), 5000, 20);
             group("Spots", SelectionGroup::sgSample, {});
         },
         held, noSelections},
        {"selections without data", [] { group("Spots", SelectionGroup::sgSample, {{5005, 5010}}); }, held, noChannels},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        c.session();
        // Run, then run again as a retry does.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "the run" : "the retry");
            auto step = ProcessingTemplate::createAction(PTAction::Database, "db");
            step->setSettings({{"dbpath", c.path}});
            QStringList warnings;
            const auto logged = QObject::connect(&OvLog(), &Log::newEntryAdded, [&warnings](const LogEntry& entry) {
                if (entry.type() == LogEntry::Warning) warnings << entry.message();
            });
            const auto statuses = runAll({step, marker()});
            QObject::disconnect(logged);
            EXPECT_EQ(statuses, (QList<PTAction::Status>{PTAction::DoneWithWarnings, PTAction::Done})) << step->statusMessage().toStdString();
            EXPECT_EQ(step->statusMessage(), QStringLiteral("Nothing was stored in the database %1: %2").arg(c.path, c.why));
            EXPECT_EQ(warnings, QStringList{QStringLiteral("The database step \"db\": ") + step->statusMessage()});
            if (c.path == held)
                EXPECT_EQ(readFile(held), heldBytes);
            else
                EXPECT_FALSE(QFileInfo::exists(QFileInfo(c.path).absolutePath()));
        }
    }
}

TEST_F(TemplateSteps, TheDatabaseStepWritesEveryResultOnceWithAChannelsOwnNameWinningOverASuffix)
{
    // Ca43 is 100 throughout; an output channel named like Ca43's 2SE entry is 7 throughout.
    importFile(dir.filePath("run.csv"), 1000, 50);
    DataManager* dm = Session().data();
    const OstrelArray time = 1000 + arma::regspace<OstrelArray>(0, 49);
    auto clash = QSharedPointer<TimeSeriesData>::create("Ca43 Int2SE", TimeSeriesData::tsOutput,
                                                        QSharedPointer<OstrelArray>::create(time),
                                                        QSharedPointer<OstrelArray>::create(OstrelArray(50, arma::fill::value(7.0))));
    dm->registerTimeSeries(TimeSeriesData::tsOutput, clash, true);
    group("Spots", SelectionGroup::sgSample, {{1005, 1010}, {1020, 1030}});
    auto step = ProcessingTemplate::createAction(PTAction::Database, "db");
    step->setSettings({{"dbpath", dir.filePath("all.sqlite")}});
    ASSERT_EQ(runAll({step}).value(0), PTAction::Done) << step->statusMessage().toStdString();

    // Per selection, in the order of the map's keys: Ca43's 2SE entry is the other channel's value
    // (a constant: mean 7, 2SE 0) and Ca43's own 2SE is not written; input channels have no
    // propagated 2SE and no detection limits. Sr88 is 5 … 10 and 20 … 30 over the selections (numpy:
    // mean, and 2·std(ddof=1)/√n: 1.5275252316519468 and 2.0); the total beam is Ca43 + Sr88.
    const PythonRun python = runPython(
        "import sqlite3,sys,json; d=sqlite3.connect(sys.argv[1]);"
        "s=[r[0] for r in d.execute('select selection_id from selections order by start_time')];"
        "print(json.dumps([[list(r) for r in d.execute('select channel, key, typeof(value), value from results"
        " where selection_id = ? order by rowid', (i,))] for i in s]))",
        dir.filePath("all.sqlite"));
    ASSERT_TRUE(python.finished);
    auto rows = [](double sr, double sr2se) {
        return QJsonArray{QJsonArray{"Ca43", "value", "real", 100.0},     QJsonArray{"Ca43 Int2SE", "value", "real", 7.0},
                          QJsonArray{"Ca43 Int2SE", "Int2SE", "real", 0.0}, QJsonArray{"Sr88", "value", "real", sr},
                          QJsonArray{"Sr88", "Int2SE", "real", sr2se},    QJsonArray{"TotalBeam", "value", "real", 100 + sr},
                          QJsonArray{"TotalBeam", "Int2SE", "real", sr2se}};
    };
    const QByteArray out = python.out;
    EXPECT_EQ(QJsonDocument::fromJson(out).array(), (QJsonArray{rows(7.5, 1.5275252316519468), rows(25.0, 2.0)}))
        << out.toStdString();
}

TEST_F(TemplateSteps, TheDatabaseStepWritesEverySelectionOfALongDayInIdentifierOrder)
{
    // 300 selections of three seconds each, every other one a baseline, their results not yet
    // computed: the step forms them (side by side on the pool's threads for a list this long).
    // Selection k covers Sr88 = 3k … 3k+2: mean 3k+1 and 2SE 2·std(ddof=1)/√3 = 1.1547005383792517
    // (numpy); Ca43 is 100 with 2SE 0, the total beam 100 more than Sr88.
    importFile(dir.filePath("long.csv"), 1000, 900);
    QList<QPair<double, double>> spots, baselines;
    for (int k = 0; k < 300; ++k) (k % 2 ? baselines : spots) << qMakePair(1000.0 + 3 * k, 1000.0 + 3 * k + 2);
    group("Spots", SelectionGroup::sgSample, spots);
    group("Baseline", SelectionGroup::sgBaseline, baselines);
    auto step = ProcessingTemplate::createAction(PTAction::Database, "db");
    step->setSettings({{"dbpath", dir.filePath("long.sqlite")}});
    ASSERT_EQ(runAll({step}).value(0), PTAction::Done) << step->statusMessage().toStdString();

    // Python's sqlite3: whether the selections' rows are in identifier order with each selection's
    // results in the same order, then per selection (by start time) its group and results.
    const PythonRun python = runPython(
        "import sqlite3,sys,json; d=sqlite3.connect(sys.argv[1]);"
        "ids=[r[0] for r in d.execute('select selection_id from selections order by rowid')];"
        "res=[r[0] for r in d.execute('select selection_id from results order by rowid')];"
        "runs=[x for i,x in enumerate(res) if i==0 or res[i-1]!=x];"
        "s=d.execute('select selection_id, group_name, group_type from selections order by start_time').fetchall();"
        "print(json.dumps([ids==sorted(ids) and runs==ids, d.execute('select results_count from sessions').fetchone()[0],"
        " [[g, t, [list(r) for r in d.execute('select channel, key, typeof(value), value from results"
        " where selection_id = ? order by rowid', (i,))]] for i, g, t in s]]))",
        dir.filePath("long.sqlite"));
    ASSERT_TRUE(python.finished);
    const QByteArray out = python.out;
    const QJsonArray found = QJsonDocument::fromJson(out).array();
    ASSERT_EQ(found.size(), 3) << out.toStdString() << python.err.toStdString();
    EXPECT_TRUE(found.at(0).toBool());
    EXPECT_EQ(found.at(1).toInt(), 300);
    const double twoSE = 1.1547005383792517;
    QJsonArray expected;
    for (int k = 0; k < 300; ++k) {
        const double sr = 3 * k + 1;
        expected.append(QJsonArray{k % 2 ? "Baseline" : "Spots", k % 2 ? "Baseline" : "Sample",
                                   QJsonArray{QJsonArray{"Ca43", "value", "real", 100.0}, QJsonArray{"Ca43", "Int2SE", "real", 0.0},
                                              QJsonArray{"Sr88", "value", "real", sr}, QJsonArray{"Sr88", "Int2SE", "real", twoSE},
                                              QJsonArray{"TotalBeam", "value", "real", 100 + sr},
                                              QJsonArray{"TotalBeam", "Int2SE", "real", twoSE}}});
    }
    EXPECT_EQ(found.at(2).toArray(), expected) << out.left(2000).toStdString();
}

// The step's check that the file is a database must not hold it: a new file takes the tool's large
// pages, while a file that has pages keeps its own (read back by Python's sqlite3).
// The step reads results the cache holds and computes those it lacks: whether none, all or every
// other selection's results were computed before it, a long day's rows hold the same figures. Selection
// k covers Sr88 = 3k … 3k+2 (mean 3k+1, 2SE 2·std(ddof=1)/√3 = 1.1547005383792517 by numpy), Ca43
// is 100 with 2SE 0.
TEST_F(TemplateSteps, TheDatabaseStepWritesTheSameFiguresWhateverTheCacheHeld)
{
    struct Case
    {
        const char* what;
        int computedEvery; // 0: none computed before the step
    };
    const Case cases[] = {{"none computed", 0}, {"all computed", 1}, {"every other computed", 2}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        importFile(dir.filePath(QStringLiteral("cache%1.csv").arg(n)), 1000, 700);
        QList<QPair<double, double>> spots;
        for (int k = 0; k < 200; ++k) spots << qMakePair(1000.0 + 3 * k, 1000.0 + 3 * k + 2);
        const auto spotGroup = group("Spots", SelectionGroup::sgSample, spots);
        const auto channels = Session().data()->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes);
        if (c.computedEvery > 0)
            for (int k = 0; k < spotGroup->count(); k += c.computedEvery)
                for (const auto& channel : channels) Session().results()->result(spotGroup->selections().at(k), channel);
        const QString file = dir.filePath(QStringLiteral("cache%1.sqlite").arg(n++));
        auto step = ProcessingTemplate::createAction(PTAction::Database, "db");
        step->setSettings({{"dbpath", file}});
        ASSERT_EQ(runAll({step}).value(0), PTAction::Done) << step->statusMessage().toStdString();
        const PythonRun python = runPython(
            "import sqlite3,sys,json; d=sqlite3.connect(sys.argv[1]);"
            "s=[r[0] for r in d.execute('select selection_id from selections order by start_time')];"
            "print(json.dumps([[list(r) for r in d.execute(\"select channel, key, value from results where selection_id = ?"
            " and channel in ('Ca43', 'Sr88') order by rowid\", (i,))] for i in s]))",
            file);
        ASSERT_TRUE(python.finished);
        const QByteArray out = python.out;
        const QJsonArray found = QJsonDocument::fromJson(out).array();
        ASSERT_EQ(found.size(), 200) << out.left(500).toStdString() << python.err.toStdString();
        for (int k = 0; k < 200; ++k) {
            const QJsonArray expected{QJsonArray{"Ca43", "value", 100.0}, QJsonArray{"Ca43", "Int2SE", 0.0},
                                      QJsonArray{"Sr88", "value", 3.0 * k + 1}, QJsonArray{"Sr88", "Int2SE", 1.1547005383792517}};
            ASSERT_EQ(found.at(k).toArray(), expected) << "selection " << k;
        }
    }
}

TEST_F(TemplateSteps, TheDatabaseStepGivesANewFileLargePagesAndAFileWithPagesItsOwn)
{
    importFile(dir.filePath("run.csv"), 1000, 50);
    group("Spots", SelectionGroup::sgSample, {{1005, 1010}, {1020, 1030}});
    struct Case
    {
        const char* what;
        const char* made; // a script run on the file first; null for no file
        int pageSize;
    };
    const Case cases[] = {
        {"a new file", nullptr, 32768},
        {"a file with a table of its own", "PRAGMA page_size = 4096; CREATE TABLE other (x)", 4096},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.filePath(QStringLiteral("pages%1.sqlite").arg(n++));
        const auto python = [&](const QString& script, const QStringList& args) {
            QProcess p;
            p.start("/usr/bin/python3", QStringList{"-c", script, file} + args);
            EXPECT_TRUE(p.waitForFinished(30000));
            EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
            return p.readAllStandardOutput().trimmed();
        };
        if (c.made) python("import sqlite3,sys; d=sqlite3.connect(sys.argv[1]); d.executescript(sys.argv[2]); d.close()", {c.made});
        auto step = ProcessingTemplate::createAction(PTAction::Database, "db");
        step->setSettings({{"dbpath", file}});
        ASSERT_EQ(runAll({step}).value(0), PTAction::Done) << step->statusMessage().toStdString();
        EXPECT_EQ(python("import sqlite3,sys; d=sqlite3.connect(sys.argv[1]);"
                         "print(d.execute('pragma page_size').fetchone()[0], d.execute('select count(*) from selections').fetchone()[0])",
                         {}),
                  QByteArray::number(c.pageSize) + " 2");
    }
}

TEST_F(TemplateSteps, MovedCopiesAreSelectionsOfTheirOwnAndIsNotNaNTakesTheNumbers)
{
    importFile(dir.filePath("run.csv"), 1000, 100);
    auto from = group("From", SelectionGroup::sgSample, {{1005, 1010}, {1020, 1030}, {1040, 1045}});
    from->selections().at(0)->setProperty("Depth", 1.5);
    from->selections().at(1)->setProperty("Depth", std::numeric_limits<double>::quiet_NaN());
    from->selections().at(2)->setProperty("Depth", 3.0);
    auto step = ProcessingTemplate::createAction(PTAction::MoveSelections, "move");
    step->setSettings({{"Method", "Property Value"}, {"FromGroup", "From"}, {"ToGroup", "To"}, {"Property", "Depth"},
                       {"PropertyLogic", "is not NaN"}, {"Preserve", true}});
    EXPECT_EQ(runAll({step}).value(0), PTAction::Done);
    const auto to = Session().data()->selectionGroup("To");
    ASSERT_EQ(to->count(), 2);
    EXPECT_EQ(from->count(), 3);
    QSet<QString> uuids;
    for (const auto& s : from->selections() + to->selections()) uuids.insert(s->property("UUID").toString());
    EXPECT_EQ(uuids.size(), 5);

    // An empty destination name makes nothing.
    step->setSettings({{"Method", "Duration"}, {"FromGroup", "From"}, {"ToGroup", ""}, {"PropertyLogic", "is greater than"},
                       {"MoveValue", "0"}});
    EXPECT_EQ(runAll({step}).value(0), PTAction::Failed);
    EXPECT_EQ(from->count(), 3);
    EXPECT_FALSE(Session().data()->isSelectionGroup(""));
}

// Selections a step makes where the group holds ones over the same times (those an earlier run of the
// template made there) take their places: a move, selections appended from criteria, automatic
// selections kept beside the old ones. Run again, each step leaves what it left the first time.
TEST_F(TemplateSteps, SelectionsMadeAgainTakeThePlaceOfTheirCopies)
{
    importFile(dir.filePath("run.csv"), 1000, 100);
    const auto spans = [](const QString& name) {
        QList<QPair<double, double>> out;
        for (const auto& s : Session().data()->selectionGroup(name)->selections())
            out << qMakePair(s->startTimestamp(), s->endTimestamp());
        std::sort(out.begin(), out.end());
        return out;
    };
    // A move: the copy already in "Glass" gives way to the selection moved there, properties and all.
    auto spots = group("Spots", SelectionGroup::sgSample, {{1005, 1010}, {1020, 1030}});
    spots->selections().at(0)->setProperty("Material", "glass");
    auto glass = group("Glass", SelectionGroup::sgSample, {{1005, 1010}});
    glass->selections().at(0)->setProperty("Internal value", 7.0);
    auto move = ProcessingTemplate::createAction(PTAction::MoveSelections, "move");
    move->setSettings({{"Method", "Property Value"}, {"FromGroup", "Spots"}, {"ToGroup", "Glass"}, {"Property", "Material"},
                       {"PropertyLogic", "contains"}, {"PropertyValue", "glass"}});
    const unsigned long before = OvLog().messageCount();
    EXPECT_EQ(runAll({move}).value(0), PTAction::Done);
    ASSERT_EQ(glass->count(), 1);
    EXPECT_EQ(glass->selections().at(0)->property("Material").toString(), QStringLiteral("glass"));
    EXPECT_FALSE(glass->selections().at(0)->property("Internal value").isValid());
    EXPECT_EQ(spots->count(), 1);
    QStringList notes;
    for (unsigned long i = before; i < OvLog().messageCount(); ++i) notes << OvLog().entryAt(i)->message();
    EXPECT_TRUE(notes.join('\n').contains(QStringLiteral("1 selections of the group \"Glass\" over the same times as new ones "
                                                          "gave way to them")))
        << notes.join('\n').toStdString();

    // Selections appended from criteria, twice: the second run's take the places of the first's.
    const QJsonObject criterion{{"channel", "TotalBeam"}, {"comparator", "GreaterThan"}, {"first value", -1},
                                {"second value", 0}, {"enabled", true}};
    auto create = ProcessingTemplate::createAction(PTAction::CreateSelections, "create");
    create->read(QJsonObject{{"Name", "create"},
                             {"Type", "CreateSelections"},
                             {"Settings", QJsonObject{{"Method", "From Channel Data"}, {"Group", "Whole"}, {"Existing", "Append"},
                                                      {"Min duration", 1}, {"Max duration", 1000}, {"NoMatches", "Error"},
                                                      {"Criteria", QJsonObject{{"Criteria 1", criterion}}}}}});
    EXPECT_EQ(runAll({create}).value(0), PTAction::Done);
    const auto once = spans("Whole");
    ASSERT_FALSE(once.isEmpty());
    EXPECT_EQ(runAll({create}).value(0), PTAction::Done);
    EXPECT_EQ(spans("Whole"), once);
}

TEST_F(TemplateSteps, InternalStandardsLeaveReferenceMaterialsAloneUnlessAsked)
{
    importFile(dir.filePath("run.csv"), 1000, 100);
    auto spots = group("Spots", SelectionGroup::sgSample, {{1005, 1010}});
    auto glass = group("NIST612", SelectionGroup::sgReferenceMaterial, {{1020, 1030}});
    glass->selections().first()->setProperty("Internal value", 7.0);
    struct Case
    {
        const char* what;
        QVariantMap settings;
        PTAction::Status status;
    };
    const QList<Case> cases{
        {"group, RMs off", {{"Method", "Single value, selection group"}, {"Group", "Spots"}, {"Channel", "Ca43"},
                            {"Value", "40.04"}, {"Units", "wt %"}, {"RMs", false}},
         PTAction::Done},
        {"missing group", {{"Method", "Single value, selection group"}, {"Group", "Nope"}, {"Channel", "Ca43"},
                           {"Value", "1"}, {"RMs", false}},
         PTAction::Failed},
        {"unknown method", {{"Method", "By guessing"}, {"Channel", "Ca43"}, {"Value", "1"}, {"RMs", false}}, PTAction::Failed},
        {"missing file", {{"Method", "From file"}, {"File", dir.filePath("none.csv")}, {"Channel", "Ca43"}, {"RMs", false}},
         PTAction::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto step = ProcessingTemplate::createAction(PTAction::LoadISValues, "is");
        step->setSettings(c.settings);
        EXPECT_EQ(runAll({step}).value(0), c.status);
        EXPECT_DOUBLE_EQ(glass->selections().first()->property("Internal value").toDouble(), 7.0);
    }
    EXPECT_DOUBLE_EQ(spots->selections().first()->property("Internal value").toDouble(), 40.04);
    EXPECT_EQ(spots->selections().first()->property("Internal units").toString(), "wtpc");
}

TEST_F(TemplateSteps, OneValueForTheWholeSessionGivesReferenceMaterialsTheirAcceptedValuesAndSaysSo)
{
    // The whole session gets the one value, its reference materials their accepted ones whatever
    // "RMs" says; the log says what was done. NIST612's accepted Ca is 11.9 in wtpc_oxide
    // (src/resources/ReferenceMaterials/NIST612.json); a material without one is named as such.
    QSettings().setValue("Paths/ReferenceMaterialPath", ostreltest::sourceDir() + "/src/resources/ReferenceMaterials");
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    importFile(dir.filePath("run.csv"), 1000, 100);
    auto spots = group("Spots", SelectionGroup::sgSample, {{1005, 1010}, {1011, 1015}});
    auto glass = group("NIST612", SelectionGroup::sgReferenceMaterial, {{1020, 1030}, {1031, 1040}});
    auto unknown = group("No such glass", SelectionGroup::sgReferenceMaterial, {{1050, 1060}});
    auto baseline = group("Baseline", SelectionGroup::sgBaseline, {{1070, 1080}});
    // Off first: nothing has set the materials' values before.
    for (const bool rms : {false, true}) {
        SCOPED_TRACE(rms ? "RMs on" : "RMs off");
        const int from = int(OvLog().messageCount());
        auto step = ProcessingTemplate::createAction(PTAction::LoadISValues, "is");
        step->setSettings({{"Method", "Single value, entire session"}, {"Channel", "Ca43"}, {"Value", "40.04"},
                           {"Units", "wt %"}, {"RMs", rms}});
        EXPECT_EQ(runAll({step}).value(0), PTAction::Done);
        for (const auto& s : spots->selections()) {
            EXPECT_EQ(s->property("Internal value").toString(), "40.04");
            EXPECT_EQ(s->property("Internal units").toString(), "wtpc");
        }
        for (const auto& s : glass->selections()) {
            EXPECT_EQ(s->property("Internal element").toString(), "Ca43");
            EXPECT_DOUBLE_EQ(s->property("Internal value").toDouble(), 11.9);
            EXPECT_EQ(s->property("Internal units").toString(), "wtpc_oxide");
        }
        EXPECT_FALSE(unknown->selections().first()->property("Internal value").isValid());
        EXPECT_FALSE(baseline->selections().first()->property("Internal value").isValid());
        const QStringList said = logTexts(from);
        EXPECT_TRUE(said.contains("PT action \"is\" set IS values for all groups to 40.04 wt %. Reference materials' IS "
                                  "values were set using the accepted values for 2 of their 3 selections; the others' "
                                  "reference materials have no accepted value of Ca."))
            << said.join('\n').toStdString();
        // The material without a value is named once for its one selection.
        EXPECT_EQ(said.filter("for group \"No such glass\"").size(), 1) << said.join('\n').toStdString();
    }
    // Without a material lacking its value, the entry says only that they were set.
    Session().data()->removeSelectionGroup(unknown);
    const int from = int(OvLog().messageCount());
    auto step = ProcessingTemplate::createAction(PTAction::LoadISValues, "is");
    step->setSettings({{"Method", "Single value, entire session"}, {"Channel", "Ca43"}, {"Value", "40.04"},
                       {"Units", "wt %"}, {"RMs", false}});
    EXPECT_EQ(runAll({step}).value(0), PTAction::Done);
    EXPECT_TRUE(logTexts(from).contains("PT action \"is\" set IS values for all groups to 40.04 wt %. Reference "
                                        "materials' IS values were set using the accepted values."))
        << logTexts(from).join('\n').toStdString();
    QSettings().remove("Paths/ReferenceMaterialPath");
}

TEST_F(TemplateSteps, TheLaserLogBesideTheDataIsMatchedByItsWholeLiteralName)
{
    struct Case
    {
        const char* what;
        QString data;
        QStringList logs;
        QString expected;
        bool several;
    };
    const QList<Case> cases{
        {"S1 beside S10", "S1.csv", {"S10_log.csv", "S1_log.csv"}, "S1_log.csv", false},
        {"regex characters in the name", "a+(b).csv", {"aab_log.csv", "a+(b)_log.csv"}, "a+(b)_log.csv", false},
        {"several logs: the first", "R.csv", {"R_log_2.csv", "R_log_1.csv"}, "R_log_1.csv", true},
        {"none", "Z.csv", {"other_log.csv"}, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        QTemporaryDir folder;
        writeFile(folder.filePath(c.data), "x");
        for (const QString& log : c.logs) writeFile(folder.filePath(log), "x");
        importFile(folder.filePath(c.data), 1000, 20);
        auto step = ProcessingTemplate::createAction(PTAction::ImportLaserLog, "log");
        bool several = false;
        const QString found = static_cast<PTImportLogAction*>(step.data())->logPathFromImportFolder(&several);
        EXPECT_EQ(QFileInfo(found).fileName(), c.expected) << found.toStdString();
        EXPECT_EQ(several, c.several);
    }
}

TEST_F(TemplateSteps, EmptyGroupNamesMakeNothing)
{
    importFile(dir.filePath("run.csv"), 1000, 100);
    const QList<QPair<int, QVariantMap>> cases{
        {PTAction::CreateSelections, {{"Method", "From Mass Spectrometer Sample"}, {"Group", ""}}},
        {PTAction::CreateSelections, {{"Method", "From Channel Data"}, {"Group", "  "}}},
        {PTAction::AutoSelections, {{"Source", "Mass Spectrometer Samples"}, {"AutoBaseline", true}, {"BaselineName", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PTAction::typeAsString(c.first).toStdString());
        const int groups = Session().data()->selectionGroups().size();
        auto step = ProcessingTemplate::createAction(c.first, "empty");
        step->setSettings(c.second);
        EXPECT_EQ(runAll({step}).value(0), PTAction::Failed);
        EXPECT_EQ(Session().data()->selectionGroups().size(), groups);
    }
}

TEST_F(TemplateSteps, AnOffsetThatIsNoNumberReadsNoLog)
{
    const QString log = ostreltest::sourceDir() + "/tests/data/datamanager/laserlog/images/run1_log.csv";
    struct Case
    {
        QString offset;
        PTAction::Status status;
        int logs;
    };
    for (const Case& c : {Case{"nan", PTAction::Failed, 0}, Case{"inf", PTAction::Failed, 0}, Case{"1.5", PTAction::Done, 1}}) {
        SCOPED_TRACE(c.offset.toStdString());
        ASSERT_TRUE(Session().newSession());
        importFile(dir.filePath("run.csv"), 1588327200, 20);
        auto a = ProcessingTemplate::createAction(PTAction::ImportLaserLog, "log");
        // Past the editor (which would clamp it), as a script can set it.
        a->setSettings({{"PathMethod", "Use specified file"}, {"Path", log}, {"SyncMethod", "Specified offset"}});
        a->setSetting("Offset", c.offset);
        EXPECT_EQ(runAll({a}).value(0), c.status);
        EXPECT_EQ(Session().data()->importedLaserLogFiles().size(), c.logs);
    }
}

// A comment whose quote does not close on its row takes the rows up to the next quote into its text: the
// log is read so, and the step ends with the warning naming the line where the quote opened.
TEST_F(TemplateSteps, ALogWhoseQuotedCommentRunsOverRowsEndsTheStepWithWarnings)
{
    QByteArray bytes = readFile(ostreltest::sourceDir() + "/tests/data/datamanager/laserlog/images/run1_log.csv");
    ASSERT_TRUE(bytes.contains(",A2,") && bytes.contains(",A3,"));
    bytes.replace(",A2,", ",\"A2 unclosed,").replace(",A3,", ",\"A3\",");
    const QString log = dir.filePath("quoted_log.csv");
    writeFile(log, bytes);
    importFile(dir.filePath("run.csv"), 1588327200, 20);
    auto step = ProcessingTemplate::createAction(PTAction::ImportLaserLog, "log");
    step->setSettings({{"PathMethod", "Use specified file"}, {"Path", log}, {"SyncMethod", "Specified offset"}, {"Offset", 0}});
    EXPECT_EQ(runAll({step}).value(0), PTAction::DoneWithWarnings);
    EXPECT_EQ(Session().data()->importedLaserLogFiles().size(), 1);
    // The A2 row is line 7 of the file; the A3 row, where the quote closes, line 12.
    EXPECT_TRUE(step->statusMessage().contains("opens on line 7 runs on to line 12")) << step->statusMessage().toStdString();
}

TEST_F(TemplateSteps, BrokenInternalStandardFilesAndLaserLogsChangeNothingTheyDoNotName)
{
    importFile(dir.filePath("run.csv"), 1588327200, 60);
    auto spots = group("Spots", SelectionGroup::sgSample, {{1588327205, 1588327210}, {1588327220, 1588327230}});
    spots->selections().at(0)->setName("Spot_1");
    spots->selections().at(1)->setName("Spot.*");
    spots->selections().at(1)->setProperty("Internal value", 7.0);
    struct Case
    {
        const char* what;
        QByteArray bytes;
        double first;  // "Internal value" of Spot_1 afterwards (NaN: none)
        double second; // of "Spot.*"
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    // A file that gives no selection a value ends the step with warnings.
    const QList<Case> cases{
        {"a good file", "Sample,Ca\nSpot_1,40.04\n", 40.04, 7.0},
        {"empty", "", none, 7.0},
        {"header only", "Sample,Ca\n", none, 7.0},
        {"binary", QByteArray("\x00\x01\xff\xfe,\x00\n\x02", 8), none, 7.0},
        {"quotes, line breaks and a pattern as a name", "Sample,Ca\n\"Spot_1\nx\",12\nSpot.,13\n", none, 7.0},
        {"a value that is no number", "Sample,Ca\nSpot_1,lots\n", none, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& s : spots->selections()) s->setProperty("Ca", QVariant());
        spots->selections().at(0)->setProperty("Internal value", QVariant());
        const QString file = dir.filePath("is.csv");
        writeFile(file, c.bytes);
        auto step = ProcessingTemplate::createAction(PTAction::LoadISValues, "is");
        step->setSettings({{"Method", "From file"}, {"File", file}, {"Group", "Spots"}, {"Channel", "Ca43"}, {"RMs", false}});
        ostreltest::HangGuard guard(10000, c.what);
        EXPECT_EQ(runAll({step}).value(0), std::isnan(c.first) ? PTAction::DoneWithWarnings : PTAction::Done);
        if (std::isnan(c.first)) {
            EXPECT_TRUE(step->statusMessage().contains("gives Ca to none of the 2 selections"))
                << step->statusMessage().toStdString();
        }
        const QVariant first = spots->selections().at(0)->property("Internal value");
        if (std::isnan(c.first)) {
            EXPECT_FALSE(first.isValid()) << first.toString().toStdString();
        } else {
            EXPECT_DOUBLE_EQ(first.toDouble(), c.first);
        }
        EXPECT_DOUBLE_EQ(spots->selections().at(1)->property("Internal value").toDouble(), c.second);
    }

    // Laser logs that are not one: nothing is read and the step fails.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("just, some, text\n1,2\n"), QByteArray(4096, '\xff')}) {
        SCOPED_TRACE(bytes.left(20).toStdString());
        const QString log = dir.filePath("broken_log.csv");
        writeFile(log, bytes);
        auto step = ProcessingTemplate::createAction(PTAction::ImportLaserLog, "log");
        step->setSettings({{"PathMethod", "Use specified file"}, {"Path", log}, {"SyncMethod", "Specified offset"}, {"Offset", 0}});
        ostreltest::HangGuard guard(10000, "broken laser log");
        EXPECT_EQ(runAll({step}).value(0), PTAction::Failed);
        EXPECT_TRUE(Session().data()->importedLaserLogFiles().isEmpty());
    }
}

TEST_F(TemplateSteps, WithoutTheDatabaseToolTheStepFailsAndOpensNothing)
{
    Plugins().setEnabled("Ostrel Database", false);
    Plugins().findPlugins();
    ostreltest::processEvents();
    auto step = ProcessingTemplate::createAction(PTAction::Database, "db");
    step->setSettings({{"dbpath", dir.filePath("none.sqlite")}});
    EXPECT_EQ(runAll({step}).value(0), PTAction::Failed);
    EXPECT_EQ(step->statusMessage(), "Database plugin not available");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("none.sqlite")));
    EXPECT_FALSE(QSqlDatabase::contains("OstrelPTDatabase"));
    Plugins().setEnabled("Ostrel Database", true);
    Plugins().findPlugins();
    ostreltest::processEvents();
    EXPECT_NE(Plugins().uiPluginInstances().value("Ostrel Database"), nullptr);
}

TEST_F(TemplateSteps, PropertiesTakeHostileNamesAndPatternsAsTheyAre)
{
    importFile(dir.filePath("run.csv"), 1000, 60);
    auto dotted = group("a.b", SelectionGroup::sgSample, {{1005, 1010}});
    auto other = group("axb", SelectionGroup::sgSample, {{1020, 1025}});
    dotted->selections().first()->setName("spot \"1\"\nrim");
    const QString value = QStringLiteral("O'Brien, \"quoted\"\nnext line");
    struct Case
    {
        const char* what;
        QVariantMap settings;
        PTAction::Status status;
        bool dottedSet;
        bool otherSet;
    };
    const QList<Case> cases{
        {"plain group name with a dot", {{"Method", "Set property for entire group"}, {"GroupName", "a.b"}}, PTAction::Done, true, false},
        {"the dot as a pattern", {{"Method", "Set property for entire group"}, {"GroupName", "^a.b$"}, {"GroupRegex", true}},
         PTAction::Done, true, true},
        {"a broken pattern", {{"Method", "Set property for entire group"}, {"GroupName", "(["}, {"GroupRegex", true}},
         PTAction::Failed, false, false},
        {"a selection name with quotes and a line break",
         {{"Method", "Set property for selections"}, {"SelMatchText", "spot \"1\"\nrim"}}, PTAction::Done, true, false},
        {"a broken selection pattern", {{"Method", "Set property for selections"}, {"SelMatchText", "(["}, {"SelRegex", true}},
         PTAction::Failed, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& g : {dotted, other}) g->selections().first()->setProperty("Note", QVariant());
        QVariantMap settings = c.settings;
        settings.insert("PropertyName", "Note");
        settings.insert("PropertyValue", value);
        auto step = ProcessingTemplate::createAction(PTAction::AddSelectionProperties, "props");
        step->setSettings(settings);
        EXPECT_EQ(runAll({step}).value(0), c.status);
        EXPECT_EQ(dotted->selections().first()->property("Note").toString(), c.dottedSet ? value : QString());
        EXPECT_EQ(other->selections().first()->property("Note").toString(), c.otherSet ? value : QString());
    }
}
