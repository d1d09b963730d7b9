// The template engine on steps that need no data: run ranges, pauses, failures, the file round trip
// read back by Python's json, and the undo commands.
#include "actions/ptactions.h"
#include "processingtemplate.h"
#include "pteditor.h"
#include "ptrunner.h"
#include "ptundo.h"
#include "python/ostrelpython.h"

#include "sessionmanager.h"
#include "testenv.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUndoStack>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Builds a step whose code comes from its own text: the value "Code" under "Code Source" picks the
// "Code" entry, where a step with "File" there takes its code from "File Path" instead.
QSharedPointer<PTAction> python(const QString& name, const QString& code)
{
    auto a = ProcessingTemplate::createAction(PTAction::Python, name);
    a->setSettings({{"Code Source", "Code"}, {"Code", code}});
    return a;
}

// The application writes "PythonEnabled" true at every start; the test store starts without it.
void enablePython(bool on = true)
{
    // QSettings keeps the value beyond the calling test, so a test that switches Python off has to
    // switch it on again for the ones after it.
    QSettings().setValue("PythonEnabled", on);
}
} // namespace

// Two calls of run() on one template: the first covers indexes 0 and 1 and stops at the pause, the
// second goes on from index 2, fails on 1/0 there and leaves index 3 untouched.
TEST(ProcessingTemplateRun, PauseResumesAfterItAndAFailureStopsTheRun)
{
    enablePython();
    ProcessingTemplate t(Session().data());
    t.appendAction(python("a", "x = 1"));
    t.appendAction(ProcessingTemplate::createAction(PTAction::Pause, "p"));
    t.appendAction(python("b", "1/0"));
    t.appendAction(python("c", "x = 2"));
    // The spies have to be connected before the first run, since a QSignalSpy counts just what is
    // emitted after it was made.
    QSignalSpy paused(&t, &ProcessingTemplate::paused);
    QSignalSpy finished(&t, &ProcessingTemplate::finished);
    t.run();
    // The counts are read with no event loop in between, so run() must have emitted its signals by
    // the time it returns.
    EXPECT_EQ(paused.count(), 1);
    EXPECT_EQ(finished.count(), 0);
    // The pause sits at index 1, so the next run starts at 1 + 1 = 2 and "a" isn't run twice.
    EXPECT_EQ(t.startIndex(), 2);
    EXPECT_EQ(t.action(0)->status(), PTAction::Done);
    t.run();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(t.action(2)->status(), PTAction::Failed);
    EXPECT_TRUE(t.action(2)->statusMessage().contains("ZeroDivisionError")) << t.action(2)->statusMessage().toStdString();
    EXPECT_EQ(t.action(3)->status(), PTAction::Ready);
    EXPECT_FALSE(t.isRunning());
    // After a failure the start goes back to 0: another run would begin with "a" again, not at the
    // failed step.
    EXPECT_EQ(t.startIndex(), 0);
}

// Each case runs a template of one Python step and reads its status right after run() returns.
// With the threaded bridge this holds just when run() waits for the outcome.
TEST(PTPythonAction, OutcomeIsKnownWhenTheStepEndsWhateverTheBridgesThreadingSwitch)
{
    QTemporaryDir dir;
    const QString script = dir.filePath("step.py");
    {
        // The inner block closes the file at its end, which flushes the text to disk before a step
        // opens it.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The module of the step defines "data" and "OvLog"; a missing one raises NameError.
        f.write("data\nOvLog\nraise ValueError('from the file')\n");
    }
    // An empty messagePart means that the case makes no demand on the message.
    struct Case
    {
        const char* what;
        bool enabled;
        bool threaded;
        QVariantMap settings;
        PTAction::Status status;
        QString messagePart;
    };
    // The last two cases fix the order of two checks: with Python off, "x = 1" fails on the
    // switch, but a step without code ends with the warning about its empty code, so emptiness is
    // decided before the switch is looked at.
    const QList<Case> cases{
        {"division by zero", true, false, {{"Code Source", "Code"}, {"Code", "1/0"}}, PTAction::Failed, "ZeroDivisionError"},
        {"division by zero, threaded bridge", true, true, {{"Code Source", "Code"}, {"Code", "1/0"}}, PTAction::Failed,
         "ZeroDivisionError"},
        {"good code, threaded bridge", true, true, {{"Code Source", "Code"}, {"Code", "y = data"}}, PTAction::Done, ""},
        {"file with its names, raising", true, true, {{"Code Source", "File"}, {"File Path", script}}, PTAction::Failed,
         "from the file"},
        // No code: nothing ran, and the step says so.
        {"untouched editor: nothing to run", true, false, {}, PTAction::DoneWithWarnings, "\"Code\" is empty"},
        {"Python switched off", false, false, {{"Code Source", "Code"}, {"Code", "x = 1"}}, PTAction::Failed,
         "PythonEnabled"},
        {"Python switched off, nothing to run", false, false, {}, PTAction::DoneWithWarnings, "\"Code\" is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both switches are set anew in each case, so no case depends on what the one before it
        // left.
        enablePython(c.enabled);
        OvPy().setThreaded(c.threaded);
        auto step = ProcessingTemplate::createAction(PTAction::Python, "py");
        step->setSettings(c.settings);
        ProcessingTemplate t(Session().data());
        t.appendAction(step);
        t.run();
        // The bridge is shared with the other tests, so it goes back to unthreaded before anything
        // is checked.
        OvPy().setThreaded(false);
        EXPECT_EQ(step->status(), c.status) << step->statusMessage().toStdString();
        if (!c.messagePart.isEmpty()) {
            EXPECT_TRUE(step->statusMessage().contains(c.messagePart)) << step->statusMessage().toStdString();
        }
    }
    // The last case leaves Python switched off in the stored settings.
    enablePython();
}

// The same four steps are set twice in different order. A connection kept from the first call
// would relay the signal a second time.
TEST(ProcessingTemplateRun, ProgressOfAStepIsRelayedOnceAfterTheListWasSetTwice)
{
    ProcessingTemplate t(Session().data());
    QList<QSharedPointer<PTAction>> list;
    for (int i = 0; i < 4; ++i) list << ProcessingTemplate::createAction(PTAction::Pause, QString::number(i));
    t.setActions(list);
    // The order is now "3", "2", "1", "0", so index 2 holds the step named "1". Had its old index
    // 1 been kept, the progress would come out as (0.5 + 1) / 4 = 37.5 %.
    std::reverse(list.begin(), list.end());
    t.setActions(list);
    QSignalSpy progress(&t, &ProcessingTemplate::templateProgress);
    emit list.at(2)->progress(50); // index 2 of 4 after the reverse: (0.5 + 2) / 4 = 62.5 %
    // An assertion that ends the test, because the next line takes the first entry of the spy.
    ASSERT_EQ(progress.count(), 1);
    EXPECT_DOUBLE_EQ(progress.at(0).at(0).toDouble(), 62.5);
}

TEST(ProcessingTemplateFile, EveryKindWrittenReadAndWrittenAgainGivesEqualJson)
{
    QTemporaryDir dir;
    ProcessingTemplate t(Session().data());
    const auto kinds = PTAction::typeDescriptions();
    // One step is made for each entry of the map, with the description as its name, so a new kind
    // is covered by itself; the counts of 18 below then have to grow with it.
    for (auto it = kinds.constBegin(); it != kinds.constEnd(); ++it)
        t.appendAction(ProcessingTemplate::createAction(it.key(), it.value()));
    ASSERT_EQ(t.n_actions(), 18);
    const QString first = dir.filePath("first.tpl");
    const QString second = dir.filePath("second.tpl");
    t.write(first);
    ProcessingTemplate back(Session().data());
    back.read(first);
    ASSERT_EQ(back.n_actions(), 18);
    // Comparing the second writing with the first shows any setting that read() loses or alters on
    // the way.
    back.write(second);
    // Python's json compares the two documents.
    QProcess py;
    // Python compares objects without regard to the order of their members. The printed count
    // keeps two equally short lists from passing as a good round trip.
    py.start("/usr/bin/python3", {"-c", "import json,sys; a=json.load(open(sys.argv[1])); b=json.load(open(sys.argv[2])); "
                                        "print(len(a['Actions'])); sys.exit(0 if a==b else 1)",
                                  first, second});
    // The result is also false when the program can't be started, so a machine without this Python
    // fails here.
    ASSERT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    EXPECT_EQ(py.readAllStandardOutput().trimmed(), "18");
}

// One template with the step "kept" goes through all the refusals, so a read that cleared or
// filled the list before it failed would show in the count or the name.
TEST(ProcessingTemplateFile, BadFilesAreRefusedNamingTheFileAndTheReasonAndTheStepsStay)
{
    QTemporaryDir dir;
    ProcessingTemplate t(Session().data());
    t.appendAction(ProcessingTemplate::createAction(PTAction::Pause, "kept"));
    const QByteArray longName(5000, 'n');
    struct Case
    {
        const char* what;
        QByteArray text;
        const char* reason;
    };
    // Steps are counted from 1 in the messages: in the case with the bare 3, the bad entry has
    // index 1 and is called step 2. Its first entry is a good Pause, which must not get into the
    // template either.
    const Case cases[] = {
        {"no JSON", "{ not json", "couldn't parse"},
        {"an array", "[1, 2]", "not a JSON object"},
        // Read as no steps, it would run nothing and end as a success.
        {"\"Actions\" a text", R"({"Actions": "nope"})", "its \"Actions\" is not a list of steps"},
        {"\"Actions\" an object", R"({"Actions": {"Name": "a", "Type": "Pause"}})", "its \"Actions\" is not a list"},
        {"no \"Actions\"", R"({"Steps": []})", "holds no \"Actions\" list"},
        {"a step that is no object", R"({"Actions": [{"Type": "Pause"}, 3]})", "its step 2 is not a step object"},
        {"a name of 5000 characters", R"({"Actions": [{"Type": "Pause", "Name": ")" + longName + R"("}]})",
         "the \"Name\" of its step 1 is 5000 characters long, more than the 4096"},
        {"a kind of 5000 characters", R"({"Actions": [{"Type": ")" + longName + R"("}]})",
         "the \"Type\" of its step 1 is 5000 characters long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one file name, so opening it truncates what a longer case wrote before.
        const QString path = dir.filePath("bad.tpl");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        // Closing flushes the bytes; read() opens the path on its own and would otherwise miss
        // them.
        f.close();
        try {
            t.read(path);
            // Reached just when read() returned without throwing.
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains(path)) << message.toStdString();
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << message.toStdString();
        }
        ASSERT_EQ(t.n_actions(), 1);
        EXPECT_EQ(t.action(0)->name(), "kept");
    }
    EXPECT_THROW(t.read(dir.filePath("missing.tpl")), std::runtime_error);

    // The damaged file users met: {"Actions": "nope"}.
    const QString hostile = ostreltest::sourceDir() + "/../shared/testdata/hostile/template-actions-not-a-list.tpl";
    // The shared test data may be absent, and then this block is skipped without a failure.
    if (QFileInfo::exists(hostile)) {
        try {
            t.read(hostile);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains("\"Actions\" is not a list")) << e.what();
        }
        EXPECT_EQ(t.n_actions(), 1);
        // The command-line road reports it as a failure, never as a run of nothing.
        QString error;
        EXPECT_FALSE(ptrunner::runTemplateFile(hostile, {}, &error));
        EXPECT_TRUE(error.contains(hostile)) << error.toStdString();
    }

    // An empty object is an empty template.
    const QString empty = dir.filePath("empty.tpl");
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.write("{}");
    e.close();
    t.read(empty);
    // A read that succeeds replaces the list, so "kept" is gone. Members other than "Actions" make
    // the difference to the refused {"Steps": []} above.
    EXPECT_EQ(t.n_actions(), 0);
}

TEST(ProcessingTemplateFile, AFileAboveTheLimitIsRefusedNamingItBeforeItIsRead)
{
    QTemporaryDir dir;
    ProcessingTemplate t(Session().data());
    t.appendAction(ProcessingTemplate::createAction(PTAction::Pause, "kept"));
    // A sparse file of 64 MiB and one byte: refused from its size, nothing read.
    const QString big = dir.filePath("big.tpl");
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The limit is 64 * 1024 * 1024 = 67108864 bytes, so 67108865 is the smallest size that is too
    // large.
    ASSERT_TRUE(f.resize(ProcessingTemplate::kMaximumTemplateBytes + 1));
    f.close();
    // A device without end is read no further than the limit.
    for (const QString& path : {big, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        try {
            // The device reports a size of 0, so a check of the size alone would let it through;
            // the bytes have to be counted while reading as well.
            t.read(path);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.contains(path)) << message.toStdString();
            EXPECT_TRUE(message.contains("more than the 67108864 bytes (64 MB) a template may have"))
                << message.toStdString();
        }
        EXPECT_EQ(t.n_actions(), 1);
    }
}

TEST(ProcessingTemplateFile, StepsOfUnknownKindsOpenAreSavedBackUnchangedAndARunFailsAtThemNamingTheKind)
{
    QTemporaryDir dir;
    // An older program's JavaScript step, a step of a plug-in that is not installed (with a member of
    // its own beside the usual three), one whose kind is a number, and one without a kind.
    const QString path = dir.filePath("old.tpl");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"Actions": [
            {"Name": "first", "Type": "Pause"},
            {"Name": "js", "Type": "JavaScript", "Settings": {"Code": "x = 1;", "Nested": {"list": [1, 2.5, "t"]}}},
            {"Name": "cleaner", "Type": "SpikeCleaner", "Settings": {"Window": 5}, "Plugin settings": {"deep": true}},
            {"Name": "numbered", "Type": 7},
            {"Settings": {"a": null}}
        ]})");
    }
    ProcessingTemplate t(Session().data());
    t.read(path);
    ASSERT_EQ(t.n_actions(), 5);
    struct Expected
    {
        int index;
        int type;
        const char* name;
        const char* kind;
    };
    const Expected expected[] = {
        {1, PTAction::JavaScript, "js", "unknown step kind \"JavaScript\""},
        {2, -1, "cleaner", "unknown step kind \"SpikeCleaner\""},
        {3, -1, "numbered", "unknown step kind 7"},
        {4, -1, "Unnamed", "unknown step kind (none)"},
    };
    for (const Expected& x : expected) {
        SCOPED_TRACE(x.name);
        const auto a = t.action(x.index);
        auto* standIn = qobject_cast<PTUnknownAction*>(a.data());
        // qobject_cast gives null for another class, and the pointer is used just below.
        ASSERT_NE(standIn, nullptr);
        EXPECT_EQ(int(a->type()), x.type);
        EXPECT_EQ(a->name(), x.name);
        EXPECT_EQ(standIn->unknownKindMessage(), x.kind);
        // Without the page's widget editors the step has the headless one; it carries the same text.
        auto* editor = qobject_cast<PTHeadlessEditor*>(a->editor());
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->reportText().startsWith(QString::fromUtf8(x.kind))) << editor->reportText().toStdString();
    }
    EXPECT_EQ(t.action(1)->settings().value("Nested").toMap().value("list").toList().at(1).toDouble(), 2.5);

    // Saved back, each step is the object the file held; a renamed one changes only its name.
    t.action(2)->setName("cleaner, renamed");
    const QString saved = dir.filePath("saved.tpl");
    t.write(saved);
    QProcess py;
    // The script makes the same renaming in the old list and compares from index 1 on, leaving out
    // the Pause. The last step came with "Settings" alone, so the shown name "Unnamed" must not be
    // written into it.
    py.start("/usr/bin/python3",
             {"-c",
              "import json,sys\n"
              "a=json.load(open(sys.argv[1]))['Actions']; b=json.load(open(sys.argv[2]))['Actions']\n"
              "a[2]['Name']='cleaner, renamed'\n"
              "sys.exit(0 if a[1:]==b[1:] else 1)\n",
              path, saved});
    ASSERT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();

    // A run stops at the first of them, naming its kind; nothing after it runs.
    t.run();
    EXPECT_EQ(t.action(0)->status(), PTAction::Ready); // a Pause sets no status of its own
    // The first run stopped at the Pause of index 0; this one starts at index 1 and meets the "js"
    // step at once.
    t.run();
    EXPECT_EQ(t.action(1)->status(), PTAction::Failed);
    EXPECT_TRUE(t.action(1)->statusMessage().startsWith("unknown step kind \"JavaScript\""))
        << t.action(1)->statusMessage().toStdString();
    EXPECT_EQ(t.action(2)->status(), PTAction::Ready);

    // The command-line road fails the same way, and says which step and kind.
    QString error;
    // One call is enough here: this road goes on past the Pause by itself and reaches "js".
    EXPECT_FALSE(ptrunner::runTemplateFile(saved, {}, &error));
    EXPECT_TRUE(error.startsWith("The step \"js\" failed: unknown step kind \"JavaScript\"")) << error.toStdString();
}

// The steps enter the template through the commands alone, as QUndoStack::push() runs redo() of
// what it is given.
TEST(ProcessingTemplateUndo, AddRemoveUndoRedo)
{
    ProcessingTemplate t(Session().data());
    auto a = ProcessingTemplate::createAction(PTAction::Pause, "a");
    auto b = ProcessingTemplate::createAction(PTAction::Pause, "b");
    auto c = ProcessingTemplate::createAction(PTAction::Pause, "c");
    // The stack owns the pushed commands. Declared after the template, it is destroyed first,
    // while the pointer they were given is still good.
    QUndoStack stack;
    stack.push(new PTAddActionCommand(&t, a));
    stack.push(new PTAddActionCommand(&t, b));
    stack.push(new PTAddActionCommand(&t, c));
    stack.push(new PTRemoveActionCommand(&t, b));
    EXPECT_EQ(t.actions(), (QList<QSharedPointer<PTAction>>{a, c}));
    stack.undo();
    // "b" comes back at index 1, between the others and not at the end, so the removal has to
    // remember the place. The lists compare shared pointers, so it must be the same object too.
    EXPECT_EQ(t.actions(), (QList<QSharedPointer<PTAction>>{a, b, c}));
    stack.undo();
    // The second undo takes back the adding of "c"; the removal of "b" stays undone.
    EXPECT_EQ(t.actions(), (QList<QSharedPointer<PTAction>>{a, b}));
    stack.redo();
    EXPECT_EQ(t.actions(), (QList<QSharedPointer<PTAction>>{a, b, c}));
}

TEST(PTActionEditors, ANewStepHoldsWhatItsEditorShowsAndReadClampsNumbers)
{
    auto link = ProcessingTemplate::createAction(PTAction::LinkSelections, "l");
    // No settings were given, so the 10 must be there from the creation of the step.
    EXPECT_EQ(link->settings().value("MaxGap").toDouble(), 10.0);
    auto log = ProcessingTemplate::createAction(PTAction::ImportLaserLog, "log");
    QJsonObject o{{"Name", "log"}, {"Type", "ImportLaserLog"},
                  {"Settings", QJsonObject{{"SyncMethod", "Specified offset"}, {"Offset", 20000000.1234}}}};
    // The offset lies above the upper bound of 10000000 and is cut down to it, without the read
    // being refused.
    log->read(o);
    EXPECT_DOUBLE_EQ(log->settings().value("Offset").toDouble(), 10000000.0);
    // Just the settings are exchanged, and the same step reads them over the clamped ones.
    o["Settings"] = QJsonObject{{"SyncMethod", "Auto sync"}, {"Offset", 3.5}};
    log->read(o);
    // 3.5 is within the range, yet with "Auto sync" the step holds 0: the offset of the file
    // counts for "Specified offset" and not for this method.
    EXPECT_DOUBLE_EQ(log->settings().value("Offset").toDouble(), 0.0);
}
