#include "importer/abstractimporter.h"
#include "log/log.h"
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
