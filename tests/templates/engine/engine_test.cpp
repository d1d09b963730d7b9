// The template engine on steps that need no data: run ranges, pauses, failures, the file round trip
// read back by Python's json, and the undo commands.
#include "actions/ptactions.h"
#include "processingtemplate.h"
#include "ptundo.h"
#include "python/ostrelpython.h"

#include "sessionmanager.h"
#include "testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUndoStack>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
QSharedPointer<PTAction> python(const QString& name, const QString& code)
{
    auto a = ProcessingTemplate::createAction(PTAction::Python, name);
    a->setSettings({{"Code Source", "Code"}, {"Code", code}});
    return a;
}

// The application writes "PythonEnabled" true at every start; the test store starts without it.
void enablePython(bool on = true)
{
    QSettings().setValue("PythonEnabled", on);
}
} // namespace

TEST(ProcessingTemplateRun, PauseResumesAfterItAndAFailureStopsTheRun)
{
    enablePython();
    ProcessingTemplate t(Session().data());
    t.appendAction(python("a", "x = 1"));
    t.appendAction(ProcessingTemplate::createAction(PTAction::Pause, "p"));
    t.appendAction(python("b", "1/0"));
    t.appendAction(python("c", "x = 2"));
    QSignalSpy paused(&t, &ProcessingTemplate::paused);
    QSignalSpy finished(&t, &ProcessingTemplate::finished);
    t.run();
    EXPECT_EQ(paused.count(), 1);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(t.startIndex(), 2);
    EXPECT_EQ(t.action(0)->status(), PTAction::Done);
    t.run();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(t.action(2)->status(), PTAction::Failed);
    EXPECT_TRUE(t.action(2)->statusMessage().contains("ZeroDivisionError")) << t.action(2)->statusMessage().toStdString();
    EXPECT_EQ(t.action(3)->status(), PTAction::Ready);
    EXPECT_FALSE(t.isRunning());
    EXPECT_EQ(t.startIndex(), 0);
}

TEST(PTPythonAction, OutcomeIsKnownWhenTheStepEndsWhateverTheBridgesThreadingSwitch)
{
    QTemporaryDir dir;
    const QString script = dir.filePath("step.py");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The module of the step defines "data" and "OvLog"; a missing one raises NameError.
        f.write("data\nOvLog\nraise ValueError('from the file')\n");
    }
    struct Case
    {
        const char* what;
        bool enabled;
        bool threaded;
        QVariantMap settings;
        PTAction::Status status;
        QString messagePart;
    };
    const QList<Case> cases{
        {"division by zero", true, false, {{"Code Source", "Code"}, {"Code", "1/0"}}, PTAction::Failed, "ZeroDivisionError"},
        {"division by zero, threaded bridge", true, true, {{"Code Source", "Code"}, {"Code", "1/0"}}, PTAction::Failed,
         "ZeroDivisionError"},
        {"good code, threaded bridge", true, true, {{"Code Source", "Code"}, {"Code", "y = data"}}, PTAction::Done, ""},
        {"file with its names, raising", true, true, {{"Code Source", "File"}, {"File Path", script}}, PTAction::Failed,
         "from the file"},
        {"untouched editor: nothing to run", true, false, {}, PTAction::Done, ""},
        {"Python switched off", false, false, {{"Code Source", "Code"}, {"Code", "x = 1"}}, PTAction::Failed,
         "PythonEnabled"},
        {"Python switched off, nothing to run", false, false, {}, PTAction::Done, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enablePython(c.enabled);
        OvPy().setThreaded(c.threaded);
        auto step = ProcessingTemplate::createAction(PTAction::Python, "py");
        step->setSettings(c.settings);
        ProcessingTemplate t(Session().data());
        t.appendAction(step);
        t.run();
        OvPy().setThreaded(false);
        EXPECT_EQ(step->status(), c.status) << step->statusMessage().toStdString();
        if (!c.messagePart.isEmpty()) {
            EXPECT_TRUE(step->statusMessage().contains(c.messagePart)) << step->statusMessage().toStdString();
        }
    }
    enablePython();
}

TEST(ProcessingTemplateRun, ProgressOfAStepIsRelayedOnceAfterTheListWasSetTwice)
{
    ProcessingTemplate t(Session().data());
    QList<QSharedPointer<PTAction>> list;
    for (int i = 0; i < 4; ++i) list << ProcessingTemplate::createAction(PTAction::Pause, QString::number(i));
    t.setActions(list);
    std::reverse(list.begin(), list.end());
    t.setActions(list);
    QSignalSpy progress(&t, &ProcessingTemplate::templateProgress);
    emit list.at(2)->progress(50); // index 2 of 4 after the reverse: (0.5 + 2) / 4 = 62.5 %
    ASSERT_EQ(progress.count(), 1);
    EXPECT_DOUBLE_EQ(progress.at(0).at(0).toDouble(), 62.5);
}

TEST(ProcessingTemplateFile, EveryKindWrittenReadAndWrittenAgainGivesEqualJson)
{
    QTemporaryDir dir;
    ProcessingTemplate t(Session().data());
    const auto kinds = PTAction::typeDescriptions();
    for (auto it = kinds.constBegin(); it != kinds.constEnd(); ++it)
        t.appendAction(ProcessingTemplate::createAction(it.key(), it.value()));
    ASSERT_EQ(t.n_actions(), 18);
    const QString first = dir.filePath("first.tpl");
    const QString second = dir.filePath("second.tpl");
    t.write(first);
    ProcessingTemplate back(Session().data());
    back.read(first);
    ASSERT_EQ(back.n_actions(), 18);
    back.write(second);
    // Python's json compares the two documents.
    QProcess py;
    py.start("/usr/bin/python3", {"-c", "import json,sys; a=json.load(open(sys.argv[1])); b=json.load(open(sys.argv[2])); "
                                        "print(len(a['Actions'])); sys.exit(0 if a==b else 1)",
                                  first, second});
    ASSERT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    EXPECT_EQ(py.readAllStandardOutput().trimmed(), "18");
}

TEST(ProcessingTemplateFile, BadFilesAndUnknownKindsAreRefusedNamingTheStep)
{
    QTemporaryDir dir;
    ProcessingTemplate t(Session().data());
    t.appendAction(ProcessingTemplate::createAction(PTAction::Pause, "kept"));
    const QString bad = dir.filePath("bad.tpl");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    f.close();
    EXPECT_THROW(t.read(bad), std::runtime_error);
    EXPECT_EQ(t.n_actions(), 1);
    EXPECT_THROW(t.read(dir.filePath("missing.tpl")), std::runtime_error);

    // A kind this program cannot run: the whole file is refused, the step named, the list kept.
    const QString unknown = dir.filePath("unknown.tpl");
    QFile u(unknown);
    ASSERT_TRUE(u.open(QIODevice::WriteOnly));
    u.write(R"({"Actions": [{"Name": "kept too", "Type": "Pause"}, {"Name": "js", "Type": "JavaScript", "Settings": {"Code": "x"}}]})");
    u.close();
    try {
        t.read(unknown);
        ADD_FAILURE() << "an unknown kind was read";
    } catch (const std::runtime_error& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains("step 2 (\"js\")")) << message.toStdString();
        EXPECT_TRUE(message.contains("\"JavaScript\"")) << message.toStdString();
        EXPECT_TRUE(message.contains(unknown)) << message.toStdString();
    }
    ASSERT_EQ(t.n_actions(), 1);
    EXPECT_EQ(t.action(0)->name(), "kept");
}

TEST(ProcessingTemplateUndo, AddRemoveUndoRedo)
{
    ProcessingTemplate t(Session().data());
    auto a = ProcessingTemplate::createAction(PTAction::Pause, "a");
    auto b = ProcessingTemplate::createAction(PTAction::Pause, "b");
    auto c = ProcessingTemplate::createAction(PTAction::Pause, "c");
    QUndoStack stack;
    stack.push(new PTAddActionCommand(&t, a));
    stack.push(new PTAddActionCommand(&t, b));
    stack.push(new PTAddActionCommand(&t, c));
    stack.push(new PTRemoveActionCommand(&t, b));
    EXPECT_EQ(t.actions(), (QList<QSharedPointer<PTAction>>{a, c}));
    stack.undo();
    EXPECT_EQ(t.actions(), (QList<QSharedPointer<PTAction>>{a, b, c}));
    stack.undo();
    EXPECT_EQ(t.actions(), (QList<QSharedPointer<PTAction>>{a, b}));
    stack.redo();
    EXPECT_EQ(t.actions(), (QList<QSharedPointer<PTAction>>{a, b, c}));
}

TEST(PTActionEditors, ANewStepHoldsWhatItsEditorShowsAndReadClampsNumbers)
{
    auto link = ProcessingTemplate::createAction(PTAction::LinkSelections, "l");
    EXPECT_EQ(link->settings().value("MaxGap").toDouble(), 10.0);
    auto log = ProcessingTemplate::createAction(PTAction::ImportLaserLog, "log");
    QJsonObject o{{"Name", "log"}, {"Type", "ImportLaserLog"},
                  {"Settings", QJsonObject{{"SyncMethod", "Specified offset"}, {"Offset", 20000000.1234}}}};
    log->read(o);
    EXPECT_DOUBLE_EQ(log->settings().value("Offset").toDouble(), 10000000.0);
    o["Settings"] = QJsonObject{{"SyncMethod", "Auto sync"}, {"Offset", 3.5}};
    log->read(o);
    EXPECT_DOUBLE_EQ(log->settings().value("Offset").toDouble(), 0.0);
}
