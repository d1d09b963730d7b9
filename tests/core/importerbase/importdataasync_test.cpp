#include "importer/abstractimporter.h"
#include "log/log.h"
#include "plugins/plugininterface.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QPointer>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace {

// An importer that notes where and how it ran; it can throw, or keep working after finished().
class RecordingImporter : public AbstractImporter
{
public:
    explicit RecordingImporter(std::atomic<bool>* destroyedWhileRunning = nullptr)
        : m_destroyedWhileRunning(destroyedWhileRunning)
    {
    }
    ~RecordingImporter() override
    {
        if (m_destroyedWhileRunning && m_running) *m_destroyedWhileRunning = true;
    }

    bool correctFormat() override { return true; }
    void importData() override
    {
        m_running = true;
        thread = QThread::currentThread();
        if (throws) {
            m_running = false;
            throw std::runtime_error("the file exploded");
        }
        emit progress(50.0);
        emit progress(100.0);
        emit finished();
        if (lingerMs > 0) QThread::msleep(lingerMs);
        returned = true;
        m_running = false;
    }

    std::atomic<QThread*> thread{nullptr};
    std::atomic<bool> returned{false};
    bool throws = false;
    int lingerMs = 0;

private:
    std::atomic<bool>* m_destroyedWhileRunning;
    std::atomic<bool> m_running{false};
};

// Receives an importer's signals on the main thread.
struct Receiver : QObject
{
    void follow(AbstractImporter* importer)
    {
        connect(importer, &AbstractImporter::progress, this, [this](double p) { progress.append(p); });
        connect(importer, &AbstractImporter::finished, this, [this]() { ++finished; });
    }
    QList<double> progress;
    int finished = 0;
};

class ImportDataAsyncTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { QSettings().setValue(QStringLiteral("Multithreading/Importers"), GetParam()); }
    void TearDown() override { QSettings().remove(QStringLiteral("Multithreading/Importers")); }
};

} // namespace

TEST(AbstractImporterTest, BaseAcceptsNoExtension)
{
    RecordingImporter importer;
    EXPECT_EQ(importer.acceptedFileExtensions(), QString());
    EXPECT_EQ(importer.machineName(), QString());
    importer.setFileName("/data/a.csv");
    EXPECT_EQ(importer.property("fileName").toString(), QStringLiteral("/data/a.csv"));
}

TEST_P(ImportDataAsyncTest, EndsWithProgress100AndFinished)
{
    RecordingImporter importer;
    Receiver receiver;
    receiver.follow(&importer);
    importer.importDataAsync();
    ASSERT_TRUE(ostreltest::waitFor([&] { return receiver.finished == 1; }));
    EXPECT_EQ(receiver.progress, (QList<double>{50.0, 100.0}));
    EXPECT_FALSE(importer.failed());
    ASSERT_TRUE(ostreltest::waitFor([&] { return !importer.isRunning(); }));
}

TEST_P(ImportDataAsyncTest, RunsOnThePoolOnlyWhenSwitchedOn)
{
    RecordingImporter importer;
    importer.importDataAsync();
    if (!GetParam()) {
        // On the calling thread the call returns after the import.
        EXPECT_TRUE(importer.returned);
        EXPECT_EQ(importer.thread.load(), QThread::currentThread());
        return;
    }
    ASSERT_TRUE(ostreltest::waitFor([&] { return importer.returned.load(); }));
    EXPECT_NE(importer.thread.load(), QThread::currentThread());
}

INSTANTIATE_TEST_SUITE_P(Threading, ImportDataAsyncTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Pool") : std::string("CallingThread");
                         });

TEST(ImportDataAsyncPoolTest, AnExceptionOnThePoolEndsTheImportAsALoggedFailure)
{
    QSettings().setValue(QStringLiteral("Multithreading/Importers"), true);
    RecordingImporter importer;
    importer.throws = true;
    importer.setFileName("/data/a.csv");
    Receiver receiver;
    receiver.follow(&importer);
    Session(); // the run registers with the session, which logs when it is made
    const unsigned long before = OvLog().messageCount();
    importer.importDataAsync();
    ASSERT_TRUE(ostreltest::waitFor([&] { return receiver.finished == 1; }));
    EXPECT_TRUE(importer.failed());
    ASSERT_EQ(OvLog().messageCount(), before + 1);
    const QSharedPointer<LogEntry> entry = OvLog().entryAt(before);
    EXPECT_EQ(entry->type(), LogEntry::Error);
    EXPECT_TRUE(entry->message().contains("/data/a.csv"));
    EXPECT_TRUE(entry->message().contains("the file exploded"));
    EXPECT_FALSE(entry->origin().isEmpty());
    QSettings().remove(QStringLiteral("Multithreading/Importers"));
}

TEST(ImportDataAsyncPoolTest, DeletionOnFinishedWaitsForThePoolRunToReturn)
{
    QSettings().setValue(QStringLiteral("Multithreading/Importers"), true);
    std::atomic<bool> destroyedWhileRunning{false};
    QPointer<RecordingImporter> importer(new RecordingImporter(&destroyedWhileRunning));
    importer->lingerMs = 100;
    // What owners do: delete the importer when it announces its end.
    QObject::connect(importer, &AbstractImporter::finished, importer, &AbstractImporter::deleteLaterWhenDone,
                     Qt::QueuedConnection);
    importer->importDataAsync();
    ASSERT_TRUE(ostreltest::waitFor([&] { return importer.isNull(); }, 3000));
    EXPECT_FALSE(destroyedWhileRunning);
    QSettings().remove(QStringLiteral("Multithreading/Importers"));
}

namespace {

// An importer that waits at its start, before it reports anything, until it is let go.
class WaitingImporter : public AbstractImporter
{
public:
    bool correctFormat() override { return true; }
    void importData() override
    {
        started = true;
        while (!release)
            QThread::msleep(2);
        emit task(QStringLiteral("Waiting importer"));
        emit finished();
    }
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
};

} // namespace

// The run's task is registered on the calling thread before the pool run starts: the task() signal
// that the run emits arrives queued (or is connected to nothing), and until then a new session was
// accepted while the pool thread read the old one's data.
TEST(ImportDataAsyncPoolTest, ARunStartedButNotYetReportingHoldsOffANewSession)
{
    QSettings().setValue(QStringLiteral("Multithreading/Importers"), true);
    ostreltest::processEvents();
    ASSERT_TRUE(Session().tasksList().isEmpty());
    WaitingImporter importer;
    importer.importDataAsync();
    EXPECT_EQ(Session().tasksList().size(), 1);
    EXPECT_FALSE(Session().newSession());
    importer.release = true;
    ASSERT_TRUE(ostreltest::waitFor([&] { return !importer.isRunning(); }));
    // The end of the run ends its task.
    ASSERT_TRUE(ostreltest::waitFor([] { return Session().tasksList().isEmpty(); }));
    EXPECT_TRUE(Session().newSession());
    ostreltest::processEvents();
    QSettings().remove(QStringLiteral("Multithreading/Importers"));
}

// Deleted directly 20 ms into a pool run that reads its members after 200 ms: an importer made as the
// plug-in factory makes it waits for the run while it is still whole (the base class could only wait
// once the importer's own part was gone: a use after free).
TEST(ImportDataAsyncPoolTest, ADirectDeleteDuringAPoolRunWaitsWhileTheImporterIsWhole)
{
    QSettings().setValue(QStringLiteral("Multithreading/Importers"), true);
    std::atomic<bool> destroyedWhileRunning{false};
    RecordingImporter* importer = OstrelPlugin::newInstance<RecordingImporter>(&destroyedWhileRunning);
    importer->lingerMs = 200;
    importer->importDataAsync();
    ASSERT_TRUE(ostreltest::waitFor([&] { return importer->thread.load() != nullptr; }));
    QThread::msleep(20);
    delete importer;
    EXPECT_FALSE(destroyedWhileRunning);
    ostreltest::processEvents();
    QSettings().remove(QStringLiteral("Multithreading/Importers"));
}
