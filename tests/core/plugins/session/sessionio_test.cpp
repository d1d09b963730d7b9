/*
 * Runs loads and saves through the global Session() and checks what is announced, logged and left
 * on disk. Each test attaches a Recorder to the session and its data manager, starts loadSession()
 * or saveSession(), and where an end is expected runs the event loop until the finished signal is
 * recorded. Properties on qApp tell the plug-ins to fail, and two settings choose between the
 * calling thread and the pool. Session, settings and properties are shared by the tests, so
 * SetUp() puts them back to a known state and TearDown() waits until no task is left.
 */
#include "datamanager/datamanager.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The session's announcements of one load or save, in the order they came.
struct Recorder : QObject
{
    // Create it before the load or save starts, because the first announcements arrive before the
    // call returns. Passing this as the context object makes Qt drop the connections when the
    // Recorder is destroyed, so the longer-lived session cannot call a lambda whose Recorder is
    // gone. Only the DataManager given here is listened to.
    explicit Recorder(DataManager* data)
    {
        SessionManager* s = &Session();
        connect(s, &SessionManager::beginSessionImport, this, [this] { events << "beginSessionImport"; });
        connect(s, &SessionManager::finishedSessionImport, this,
                [this] { events << "finishedSessionImport"; });
        connect(s, &SessionManager::finishedSessionExport, this,
                [this] { events << "finishedSessionExport"; });
        connect(s, &SessionManager::sessionFileNameChanged, this,
                [this](const QString& name) { events << "sessionFileNameChanged:" + name; });
        connect(s, &SessionManager::timeSeriesStateRestored, this,
                [this] { events << "timeSeriesStateRestored"; });
        connect(s, &SessionManager::qaqcStateRestored, this, [this] { events << "qaqcStateRestored"; });
        connect(s, &SessionManager::beginSessionReset, this, [this] { events << "beginSessionReset"; });
        connect(s, &SessionManager::taskRegistered, this,
                [this](QObject* o) { titles << o->property("task_title").toString(); });
        connect(s, &SessionManager::taskChanged, this, [this](QObject* o) {
            // The lookup can return null for an object the session no longer knows as a task, so
            // such a change leaves no progress value.
            if (Task* t = Session().task(o)) progress << t->progress;
        });
        connect(data, &DataManager::selectionGroupsChanged, this,
                [this] { events << "selectionGroupsChanged"; });
        connect(data, &DataManager::selectionsChanged, this, [this] { events << "selectionsChanged"; });
        connect(data, &DataManager::dataChanged, this, [this] { events << "dataChanged"; });
    }
    int count(const QString& event) const { return events.count(event); }
    // The session's own announcements, without the data manager's.
    std::string sessionEvents() const
    {
        // Works on a copy, so events stays complete. For example beginSessionImport, dataChanged,
        // finishedSessionImport becomes "beginSessionImport finishedSessionImport".
        QStringList own = events;
        for (const char* d : {"selectionGroupsChanged", "selectionsChanged", "dataChanged"})
            own.removeAll(QString::fromLatin1(d));
        return own.join(' ').toStdString();
    }
    // What came after the end of the import.
    std::string afterImport() const
    {
        // An empty result means either that no import has ended or that nothing followed it, so
        // wait for finishedSessionImport before relying on it.
        const int end = events.indexOf("finishedSessionImport");
        return end < 0 ? std::string() : events.mid(end + 1).join(' ').toStdString();
    }

    QStringList events;
    QStringList titles;
    QList<double> progress;
};

// The type must match exactly, while the text may be any part of the message, in the same letter
// case.
bool hasEntry(LogEntry::LogEntryType type, const QString& text)
{
    for (const QSharedPointer<LogEntry>& e : OvLog().entries())
        if (e->type() == type && e->message().contains(text)) return true;
    return false;
}

// An unreadable file gives an empty array, so comparing with non-empty content also proves that
// the file exists.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and a failure here leaves only this helper, not the
// calling test. The QFile destructor closes the file, so the content is written out on return.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class SessionIOTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        OvLog().setConsoleLogging(LogEntry::LogEntryTypes());
        // googletest calls this once for every suite built on the fixture, so the search for
        // plug-ins can run several times in one program.
        Plugins().findPlugins();
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Setting an invalid QVariant removes a dynamic property, so no instruction or result of
        // an earlier test remains.
        for (const char* p : {"stubImportFails", "stubImportThrows", "stubExportFails", "stubExportThrows",
                              "stubDestroyedWhileRunning"})
            qApp->setProperty(p, QVariant());
        setThreading(false);
        ASSERT_TRUE(Session().newSession());
        // Lets events left by newSession() run before a test attaches its Recorder, which would
        // otherwise list them as its own.
        ostreltest::processEvents();
    }

    void TearDown() override
    {
        // The plug-ins are deleted through the event loop; their tasks leave with them.
        EXPECT_TRUE(ostreltest::waitFor([] { return Session().tasksMap().isEmpty(); }));
        // Read after the wait, because the deletions it reports on happen there. An unset property
        // converts to false.
        EXPECT_FALSE(qApp->property("stubDestroyedWhileRunning").toBool());
        EXPECT_FALSE(Session().ioInProgress());
        setThreading(false);
    }

    // Importers and exporters are switched together. QSettings outlives a test, which is why both
    // SetUp() and TearDown() go back to the calling thread.
    static void setThreading(bool pool)
    {
        QSettings().setValue(QStringLiteral("Multithreading/Importers"), pool);
        QSettings().setValue(QStringLiteral("Multithreading/Exporters"), pool);
    }

    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    QTemporaryDir m_dir;
};

class SessionIOThreadingTest : public SessionIOTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        // The base SetUp() selects the calling thread, so the parameter has to be applied after
        // it.
        SessionIOTest::SetUp();
        setThreading(GetParam());
    }
};

// Becomes the suffix of the test name, where googletest accepts only letters, digits and
// underscores: false gives CallingThread, true gives Pool.
std::string threadingName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "Pool" : "CallingThread";
}

} // namespace

TEST_P(SessionIOThreadingTest, SaveWritesTheFileAndClearsTheModifiedFlagWhenItEnds)
{
    Recorder recorder(Session().data());
    // Set beforehand so that the clearing at the end of the save can be observed.
    Session().setSessionModified(true);
    const QString file = path("a.ov4");
    Session().saveSession(file);

    // The name is announced at once; the end arrives through the event loop.
    EXPECT_EQ(recorder.sessionEvents(), "sessionFileNameChanged:a.ov4");
    // Holds for both parameters: even on the calling thread the save counts as running, and the
    // session as modified, until the event loop has delivered the end.
    EXPECT_TRUE(Session().ioInProgress());
    EXPECT_TRUE(Session().sessionModified());
    EXPECT_EQ(Session().sessionFileName(), file);

    ASSERT_TRUE(ostreltest::waitFor([&] { return recorder.count("finishedSessionExport") == 1; }));
    EXPECT_FALSE(Session().sessionModified());
    EXPECT_FALSE(Session().ioInProgress());
    EXPECT_EQ(contentOf(file), QByteArray("stub session\n"));
    EXPECT_EQ(recorder.titles.value(0), QStringLiteral("Session Exporter"));
    EXPECT_TRUE(recorder.progress.contains(50.0));
}

TEST_P(SessionIOThreadingTest, LoadAnnouncesItsStepsAndTakesTheNameWhenItSucceeded)
{
    Recorder recorder(Session().data());
    DataManager* data = Session().data();
    const QString file = path("b.ov4");
    Session().loadSession(file);
    EXPECT_TRUE(Session().ioInProgress());
    EXPECT_FALSE(Session().sessionModified());
    EXPECT_FALSE(Session().calibrationModified());

    ASSERT_TRUE(ostreltest::waitFor([&] { return recorder.count("finishedSessionImport") == 1; }));
    // No stored view or QA/QC state: no restore signals.
    EXPECT_EQ(recorder.sessionEvents(),
              "beginSessionImport sessionFileNameChanged:b.ov4 finishedSessionImport");
    // These two follow the end of the import, and the exact comparison also rules out a
    // dataChanged after it.
    EXPECT_EQ(recorder.afterImport(), "selectionGroupsChanged selectionsChanged");
    EXPECT_EQ(Session().sessionFileName(), file);
    EXPECT_FALSE(Session().sessionModified());
    EXPECT_FALSE(Session().ioInProgress());
    // A load fills the existing DataManager instead of replacing it, so pointers and connections
    // to it stay valid.
    EXPECT_EQ(Session().data(), data);
    EXPECT_TRUE(data->isSelectionGroup("StubGroup"));
    EXPECT_EQ(recorder.titles, QStringList{"Session Importer"});
    EXPECT_TRUE(recorder.progress.contains(100.0));
}

INSTANTIATE_TEST_SUITE_P(Threading, SessionIOThreadingTest, ::testing::Bool(), threadingName);

TEST_F(SessionIOTest, SaveWithoutAnyNameSavesNothingAndSaysSoInTheLog)
{
    Recorder recorder(Session().data());
    const unsigned long before = OvLog().messageCount();
    Session().saveSession();
    ostreltest::processEvents();
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_FALSE(Session().ioInProgress());
    // The old count is also the index of the next entry: with 5 messages before, the new one is
    // entryAt(5) and the count becomes 6.
    ASSERT_EQ(OvLog().messageCount(), before + 1);
    const QSharedPointer<LogEntry> entry = OvLog().entryAt(before);
    EXPECT_EQ(entry->type(), LogEntry::Debug);
    EXPECT_EQ(entry->message(), QStringLiteral("Session save requested without a filename... aborted"));
    EXPECT_EQ(entry->origin(), QStringLiteral("SessionManager"));
}

TEST_F(SessionIOTest, ASecondSaveWithoutANameGoesToTheSameFile)
{
    Recorder recorder(Session().data());
    const QString file = path("c.ov4");
    Session().saveSession(file);
    ASSERT_TRUE(ostreltest::waitFor([&] { return recorder.count("finishedSessionExport") == 1; }));
    // Without the removal, the content check below would pass on the bytes of the first save.
    ASSERT_TRUE(QFile::remove(file));
    Session().saveSession();
    ASSERT_TRUE(ostreltest::waitFor([&] { return recorder.count("finishedSessionExport") == 2; }));
    EXPECT_EQ(contentOf(file), QByteArray("stub session\n"));
    // The name is announced with each save, even when it has not changed.
    EXPECT_EQ(recorder.count("sessionFileNameChanged:c.ov4"), 2);
}

namespace {

struct FailureCase
{
    const char* property; // what the stand-in plug-in is told to do
    bool pool;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. Otherwise a failing case would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.property << (c.pool ? " on the pool" : " on the calling thread");
}

// For example {"stubExportFails", true} becomes stubExportFailsOnPool. The pool part keeps the two
// cases of one property apart, as test names must be unique.
std::string failureName(const ::testing::TestParamInfo<FailureCase>& info)
{
    return std::string(info.param.property) + (info.param.pool ? "OnPool" : "OnCallingThread");
}

// Save and load failures have separate fixtures because INSTANTIATE_TEST_SUITE_P binds its values
// to a whole suite, and each direction needs its own properties.
class SessionSaveFailureTest : public SessionIOTest, public ::testing::WithParamInterface<FailureCase>
{
};

class SessionLoadFailureTest : public SessionIOTest, public ::testing::WithParamInterface<FailureCase>
{
};

} // namespace

TEST_P(SessionSaveFailureTest, AFailedSaveLeavesTheSessionModifiedAndLogsAnError)
{
    // Both lines must come after SetUp(), which resets them, and before the save starts.
    setThreading(GetParam().pool);
    qApp->setProperty(GetParam().property, true);
    Recorder recorder(Session().data());
    Session().setSessionModified(true);
    const QString file = path("d.ov4");
    Session().saveSession(file);
    ASSERT_TRUE(ostreltest::waitFor([&] { return recorder.count("finishedSessionExport") == 1; }));
    // Gives a second finished signal the chance to arrive, so that the count of 1 below means
    // exactly once.
    ostreltest::processEvents();
    EXPECT_EQ(recorder.count("finishedSessionExport"), 1);
    EXPECT_TRUE(Session().sessionModified());
    EXPECT_FALSE(Session().ioInProgress());
    EXPECT_TRUE(hasEntry(LogEntry::Error, "The session could not be saved to " + file + "."));
    EXPECT_FALSE(QFile::exists(file));
}

INSTANTIATE_TEST_SUITE_P(Failures, SessionSaveFailureTest,
                         ::testing::Values(FailureCase{"stubExportFails", false},
                                           FailureCase{"stubExportFails", true},
                                           FailureCase{"stubExportThrows", false},
                                           FailureCase{"stubExportThrows", true}),
                         failureName);

TEST_P(SessionLoadFailureTest, AFailedLoadLeavesACleanUnnamedSessionThatASaveCannotWriteOverTheFile)
{
    setThreading(GetParam().pool);
    qApp->setProperty(GetParam().property, true);
    const QString file = path("e.ov4");
    // Recognisable content, so that the last check can tell whether anything wrote over the file.
    writeFile(file, "the user's session\n");
    Recorder recorder(Session().data());
    Session().loadSession(file);
    ASSERT_TRUE(ostreltest::waitFor([&] { return recorder.count("finishedSessionImport") == 1; }));

    // The partly loaded session was replaced by an empty one, without a name.
    EXPECT_TRUE(recorder.events.contains("beginSessionReset"));
    // StubGroup is what a successful load leaves behind. The data manager is fetched anew here, so
    // no pointer from before the reset is used.
    EXPECT_FALSE(Session().data()->isSelectionGroup("StubGroup"));
    EXPECT_EQ(Session().sessionFileName(), QString());
    // The load may have announced other names earlier; only the last one counts.
    EXPECT_EQ(recorder.events.filter("sessionFileNameChanged").last(),
              QStringLiteral("sessionFileNameChanged:Unsaved"));
    EXPECT_FALSE(Session().sessionModified());
    EXPECT_FALSE(Session().ioInProgress());
    EXPECT_TRUE(hasEntry(LogEntry::Error, "The session " + file + " could not be loaded."));
    // Converting to QByteArray compares the characters; two const char pointers would be compared
    // by address.
    if (QByteArray(GetParam().property) == "stubImportThrows") {
        EXPECT_TRUE(hasEntry(LogEntry::Error, "stub import exploded")); // kept across the reset
    }

    ostreltest::waitFor([] { return Session().tasksMap().isEmpty(); });
    // With no name left, this save must do nothing. Had the failed load kept the name, the user's
    // file would be overwritten here.
    Session().saveSession();
    ostreltest::processEvents();
    EXPECT_EQ(contentOf(file), QByteArray("the user's session\n"));
}

INSTANTIATE_TEST_SUITE_P(Failures, SessionLoadFailureTest,
                         ::testing::Values(FailureCase{"stubImportFails", false},
                                           FailureCase{"stubImportFails", true},
                                           FailureCase{"stubImportThrows", false},
                                           FailureCase{"stubImportThrows", true}),
                         failureName);

TEST_F(SessionIOTest, APreviousGenerationSessionGetsTheNameWithTheNewExtensionInItsFolder)
{
    // The folder is called pxp as well, which shows that only the extension changes: pxp/a.pxp
    // becomes pxp/a.ov4.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("pxp"));
    const QString file = path("pxp/a.pxp");
    Recorder recorder(Session().data());
    Session().loadSession(file);
    ASSERT_TRUE(ostreltest::waitFor([&] { return recorder.count("finishedSessionImport") == 1; }));
    EXPECT_EQ(Session().sessionFileName(), path("pxp/a.ov4"));
    EXPECT_EQ(recorder.sessionEvents(),
              "beginSessionImport sessionFileNameChanged:a.ov4 finishedSessionImport");
    // Unlike a load of an .ov4 session, this one ends with a dataChanged.
    EXPECT_EQ(recorder.afterImport(), "selectionGroupsChanged selectionsChanged dataChanged");
    // The session does not follow the previous generation's importer as a task.
    EXPECT_TRUE(recorder.titles.isEmpty());
    EXPECT_FALSE(Session().ioInProgress());
}

TEST_F(SessionIOTest, APreviousGenerationSessionDoesNotTakeTheNameOfAnExistingFile)
{
    const QString existing = path("f.ov4");
    writeFile(existing, "another session\n");
    Recorder recorder(Session().data());
    Session().loadSession(path("f.pxp"));
    // The new name would be f.ov4, which is taken, so the import completes but the session stays
    // unnamed and the warning gives the full path of the existing file.
    ASSERT_TRUE(ostreltest::waitFor([&] { return recorder.count("finishedSessionImport") == 1; }));
    EXPECT_EQ(Session().sessionFileName(), QString());
    EXPECT_TRUE(recorder.events.contains("sessionFileNameChanged:Unsaved"));
    EXPECT_TRUE(hasEntry(LogEntry::Warning, existing));
    Session().saveSession();
    ostreltest::processEvents();
    EXPECT_EQ(contentOf(existing), QByteArray("another session\n"));
}

// The upper-case name takes the ordinary session route: a Session Importer task is registered and
// g.PXP is kept as the name. A lower-case .pxp registers no task and has its name changed to .ov4.
TEST_F(SessionIOTest, AnUpperCaseExtensionIsASessionFile)
{
    Recorder recorder(Session().data());
    const QString file = path("g.PXP");
    Session().loadSession(file);
    ASSERT_TRUE(ostreltest::waitFor([&] { return recorder.count("finishedSessionImport") == 1; }));
    EXPECT_EQ(recorder.titles, QStringList{"Session Importer"});
    EXPECT_EQ(Session().sessionFileName(), file);
}
