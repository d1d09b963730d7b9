/*
 * Follows AbstractExporter::exportDataAsync on its two paths: on the calling thread and, with the
 * Multithreading/Exporters setting on, on a pool thread. An exporter emits messages and progress
 * while a watcher, connected to the session beforehand, notes what the task registry reports about
 * it. A normal run on the calling thread has its task cleared when the call returns; on the pool
 * the task stays until the exporter is destroyed. An exception reaches the caller on the first
 * path and becomes a log entry on the second. The last test deletes an exporter in the middle of a
 * pool run.
 */
#include "exporter/abstractexporter.h"
#include "log/log.h"
#include "plugins/plugininterface.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QMetaObject>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

// An exporter that notes where it ran and what the event loop did meanwhile.
class RecordingExporter : public AbstractExporter
{
public:
    // The task takes its title from this property, and the first title heard is compared with it.
    RecordingExporter() { setProperty("task_title", QStringLiteral("Recording export")); }

    void exportData() override
    {
        thread = QThread::currentThread();
        // Thrown before any signal, so a finished signal heard after a failed pool run does not
        // come from this method.
        if (throws) throw std::runtime_error("the disk is full");
        emit message(QStringLiteral("Writing"));
        emit progress(40);
        // Read in the middle of the run: an event queued before the export can have arrived by now
        // only if the signals above let the event loop run.
        sawQueuedEventDuringExport = queuedEventDelivered.load();
        emit progress(100);
        emit finished();
    }

    // Atomic because a pool run stores it while the test's thread may read it.
    std::atomic<QThread*> thread{nullptr};
    std::atomic<bool> queuedEventDelivered{false};
    bool sawQueuedEventDuringExport = false;
    bool throws = false;
};

// What the session's task registry heard about one exporter.
struct TaskWatch : QObject
{
    // Has to be made before the export starts, or the registration is missed. With this as the
    // context object, the connections to the session end with the watch.
    explicit TaskWatch(QObject* watched)
    {
        connect(&Session(), &SessionManager::taskRegistered, this, [this, watched](QObject* o) {
            if (o == watched) events << "registered";
        });
        connect(&Session(), &SessionManager::taskChanged, this, [this, watched](QObject* o) {
            if (o != watched) return;
            // The fields are copied at every change, so the lists keep the history in order after
            // the task itself is gone.
            if (Task* t = Session().task(o)) {
                titles << t->title;
                messages << t->message;
                progress << t->progress;
            }
        });
        // Compares the address only. On the pool path this arrives while the exporter is being
        // destroyed, so the object must not be used as an exporter here.
        connect(&Session(), &SessionManager::taskCleared, this, [this, watched](QObject* o) {
            if (o == watched) events << "cleared";
        });
    }
    QStringList events;
    QStringList titles;
    QStringList messages;
    QList<double> progress;
};

class ExportDataAsyncTest : public ::testing::Test
{
protected:
    // The setting is stored outside the fixture and outlives a test, so it is reset on both sides.
    void SetUp() override { setPool(false); }
    void TearDown() override { setPool(false); }
    static void setPool(bool pool) { QSettings().setValue(QStringLiteral("Multithreading/Exporters"), pool); }
};

} // namespace

TEST_F(ExportDataAsyncTest, OnTheCallingThreadTheExportIsATaskFromStartToEnd)
{
    RecordingExporter exporter;
    TaskWatch watch(&exporter);
    int finished = 0;
    QObject::connect(&exporter, &AbstractExporter::finished, [&finished] { ++finished; });
    exporter.exportDataAsync();
    EXPECT_EQ(exporter.thread.load(), QThread::currentThread());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(watch.events, (QStringList{"registered", "cleared"}));
    EXPECT_EQ(watch.titles.value(0), QStringLiteral("Recording export"));
    EXPECT_TRUE(watch.messages.contains("Writing"));
    EXPECT_TRUE(watch.progress.contains(40.0));
    EXPECT_TRUE(watch.progress.contains(100.0));
    EXPECT_FALSE(exporter.failed());
}

TEST_F(ExportDataAsyncTest, ProgressOnTheCallingThreadLetsTheEventLoopRun)
{
    RecordingExporter exporter;
    QObject context;
    // Queued, so it cannot run at this point. Only an event loop pass inside exportDataAsync can
    // deliver it before the exporter reads the flag.
    QMetaObject::invokeMethod(
        &context, [&exporter] { exporter.queuedEventDelivered = true; }, Qt::QueuedConnection);
    exporter.exportDataAsync();
    EXPECT_TRUE(exporter.sawQueuedEventDuringExport);
}

TEST_F(ExportDataAsyncTest, OnThePoolTheTaskLastsUntilTheExporterIsGone)
{
    setPool(true);
    auto exporter = std::make_unique<RecordingExporter>();
    TaskWatch watch(exporter.get());
    // Lives on the test's thread, so a finished signal emitted on the pool is queued to it and the
    // counter is touched on this thread alone.
    QObject receiver;
    int finished = 0;
    QObject::connect(exporter.get(), &AbstractExporter::finished, &receiver, [&finished] { ++finished; });
    exporter->exportDataAsync();
    // The signal is emitted from inside exportData, so the run may not be over when it is counted;
    // isRunning covers the rest.
    ASSERT_TRUE(ostreltest::waitFor([&] { return finished == 1 && !exporter->isRunning(); }));
    EXPECT_NE(exporter->thread.load(), QThread::currentThread());
    ostreltest::processEvents();
    EXPECT_TRUE(watch.messages.contains("Writing")); // queued to the session's thread
    EXPECT_EQ(watch.events, QStringList{"registered"});
    // Kept as a raw address because it is the key in the task map, and get() returns null after
    // the reset.
    QObject* key = exporter.get();
    exporter.reset();
    EXPECT_EQ(watch.events, (QStringList{"registered", "cleared"}));
    EXPECT_FALSE(Session().tasksMap().contains(key));
}

TEST_F(ExportDataAsyncTest, AnExceptionOnThePoolEndsTheExportAsALoggedFailure)
{
    setPool(true);
    auto exporter = std::make_unique<RecordingExporter>();
    exporter->throws = true;
    exporter->setFileName("/out/results.csv");
    QObject receiver;
    int finished = 0;
    QObject::connect(exporter.get(), &AbstractExporter::finished, &receiver, [&finished] { ++finished; });
    // Entries are counted from 0, so the count before the run is also the index of the entry the
    // run adds.
    const unsigned long before = OvLog().messageCount();
    exporter->exportDataAsync();
    ASSERT_TRUE(ostreltest::waitFor([&] { return finished == 1 && !exporter->isRunning(); }));
    EXPECT_TRUE(exporter->failed());
    ASSERT_EQ(OvLog().messageCount(), before + 1);
    const QSharedPointer<LogEntry> entry = OvLog().entryAt(before);
    EXPECT_EQ(entry->type(), LogEntry::Error);
    EXPECT_TRUE(entry->message().contains("/out/results.csv"));
    EXPECT_TRUE(entry->message().contains("the disk is full"));
    EXPECT_FALSE(entry->origin().isEmpty());
}

TEST_F(ExportDataAsyncTest, AnExceptionOnTheCallingThreadReachesTheCaller)
{
    RecordingExporter exporter;
    exporter.throws = true;
    EXPECT_THROW(exporter.exportDataAsync(), std::runtime_error);
    // A normal run on this thread clears its task before returning; after an exception the task is
    // still in the map.
    EXPECT_TRUE(Session().tasksMap().contains(&exporter));
}

TEST(ExportConfigTest, StartsUnset)
{
    const ExportConfig config;
    EXPECT_EQ(config.type, 0);
    EXPECT_TRUE(config.name.isEmpty());
    EXPECT_FALSE(config.created.isValid());
    EXPECT_TRUE(config.config.isEmpty());
}

namespace {

// An exporter that keeps writing a member 200 ms into its run and notes whether it was destroyed
// while the run went on.
class SlowExporter : public AbstractExporter
{
public:
    explicit SlowExporter(std::atomic<bool>* destroyedWhileRunning) : m_destroyedWhileRunning(destroyedWhileRunning) {}
    ~SlowExporter() override
    {
        // True only if this body is entered during a run. Once it has ended, m_written is
        // destroyed, so a wait in the base class destructor would come too late.
        if (m_running) *m_destroyedWhileRunning = true;
    }
    void exportData() override
    {
        // Set before started, so that a test that sees started can rely on the check in the
        // destructor.
        m_running = true;
        started = true;
        QThread::msleep(200);
        m_written = QStringLiteral("written after 200 ms");
        m_running = false;
        emit finished();
    }
    std::atomic<bool> started{false};

private:
    std::atomic<bool>* m_destroyedWhileRunning;
    std::atomic<bool> m_running{false};
    QString m_written;
};

} // namespace

// Deleted directly 20 ms into a pool run: an exporter made as the plug-in factory makes it waits for
// the run while it is still whole.
TEST(ExportDataAsyncPoolTest, ADirectDeleteDuringAPoolRunWaitsWhileTheExporterIsWhole)
{
    QSettings().setValue(QStringLiteral("Multithreading/Exporters"), true);
    std::atomic<bool> destroyedWhileRunning{false};
    SlowExporter* exporter = OstrelPlugin::newInstance<SlowExporter>(&destroyedWhileRunning);
    exporter->exportDataAsync();
    // Without this wait the delete could come before the pool has begun the run, and nothing would
    // be tested.
    ASSERT_TRUE(ostreltest::waitFor([&] { return exporter->started.load(); }));
    QThread::msleep(20);
    delete exporter;
    EXPECT_FALSE(destroyedWhileRunning);
    ostreltest::processEvents();
    // There is no fixture here to reset the setting, so the test removes it itself.
    QSettings().remove(QStringLiteral("Multithreading/Exporters"));
}
