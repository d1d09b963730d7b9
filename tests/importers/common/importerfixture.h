#pragma once

// What the tests of the importer plug-ins share: the fixture files, a fresh session per test, and one
// import run through the plug-in manager with everything it showed.

#include "testenv.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "importer/abstractimporter.h"
#include "io/importerframe.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "records/samplemetadata.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The hand-written fixture files of the importers.
inline QString fixture(const QString& relativePath)
{
    return ostreltest::sourceDir() + QStringLiteral("/tests/data/importers/") + relativePath;
}

// Real exports of other people's instruments, kept outside the repository: beside the project's root,
// or beside the folder of work trees that holds it.
inline QString outsideData()
{
    const QString near = QDir::cleanPath(ostreltest::sourceDir() + QStringLiteral("/../shared/testdata/outside"));
    const QString far = QDir::cleanPath(ostreltest::sourceDir() + QStringLiteral("/../../shared/testdata/outside"));
    return QDir(near).exists() || !QDir(far).exists() ? near : far;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// A fixture with one text replaced; the test fails when the fixture lacks the text.
inline QByteArray replaced(const QString& relativePath, const QByteArray& before, const QByteArray& after)
{
    QByteArray bytes = fileBytes(fixture(relativePath));
    EXPECT_TRUE(bytes.contains(before)) << relativePath.toStdString() << ": " << before.toStdString();
    return bytes.replace(before, after);
}

// A fixture up to and including the end text.
inline QByteArray upTo(const QString& relativePath, const QByteArray& end)
{
    const QByteArray bytes = fileBytes(fixture(relativePath));
    EXPECT_TRUE(bytes.contains(end)) << relativePath.toStdString() << ": " << end.toStdString();
    return bytes.left(bytes.indexOf(end) + end.size());
}

// What one run of an importer showed: its signals, its log entries and whether it says it failed.
struct ImportRun {
    int finished = 0;
    QStringList tasks;
    QList<double> progress;
    QStringList messages;
    QVector<QSharedPointer<LogEntry>> log;
    bool failed = false;
    // The files of a container that the session held already (importerframe::heldEntries).
    QStringList held;

    QStringList logOf(LogEntry::LogEntryTypes types) const
    {
        QStringList texts;
        for (const auto& e : log) {
            if (types.testFlag(e->type()))
                texts << e->message();
        }
        return texts;
    }
    QStringList problems() const { return logOf(LogEntry::Warning | LogEntry::Error | LogEntry::CriticalError); }
    QStringList information() const { return logOf(LogEntry::Info); }
};

// Each test starts from a new session with the importer settings at their defaults; the plug-ins are
// found once.
class ImporterFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Plugins().findPlugins(); }

    void SetUp() override
    {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        QSettings settings;
        for (const char* key : {"importMachineName", "ImportLocale", "iCAPDateFormat", "xSeriesDateFormat",
                                "Multithreading/Importers"})
            settings.remove(QLatin1String(key));
    }

    static void set(const char* key, const QVariant& value) { QSettings().setValue(QLatin1String(key), value); }

    static std::unique_ptr<AbstractImporter> importer(const QString& plugin, const QString& file = QString())
    {
        std::unique_ptr<AbstractImporter> imp(Plugins().createImporter(plugin));
        if (imp)
            imp->setFileName(file);
        return imp;
    }

    // One import as the import driver makes it: the format test first (its result is not required:
    // some cases import a file the test refuses), then the import on the same instance.
    static ImportRun import(const QString& plugin, const QString& file, bool testFirst = true)
    {
        ImportRun run;
        std::unique_ptr<AbstractImporter> imp = importer(plugin, file);
        if (!imp) {
            ADD_FAILURE() << "no importer " << plugin.toStdString();
            return run;
        }
        QObject::connect(imp.get(), &AbstractImporter::finished, [&run] { ++run.finished; });
        QObject::connect(imp.get(), &AbstractImporter::task, [&run](const QString& t) { run.tasks << t; });
        QObject::connect(imp.get(), &AbstractImporter::progress, [&run](double p) { run.progress << p; });
        QObject::connect(imp.get(), &AbstractImporter::message, [&run](const QString& m) { run.messages << m; });
        if (testFirst)
            imp->correctFormat();
        const unsigned long before = OvLog().messageCount();
        imp->importDataAsync();
        EXPECT_TRUE(ostreltest::waitFor([&run] { return run.finished > 0; }, 10000));
        ostreltest::processEvents();
        for (unsigned long i = before; i < OvLog().messageCount(); ++i)
            run.log << OvLog().entryAt(i);
        run.failed = imp->failed();
        run.held = importerframe::heldEntries(imp.get());
        return run;
    }

    static DataManager* data() { return Session().data(); }
    static QStringList inputNames() { return data()->channelList(TimeSeriesData::tsInput); }
    static QSharedPointer<TimeSeriesData> channel(const QString& name)
    {
        return data()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    }
    static std::vector<double> times(const QString& name)
    {
        const auto t = channel(name)->time();
        return std::vector<double>(t->begin(), t->end());
    }
    static std::vector<double> values(const QString& name)
    {
        const auto v = channel(name)->data();
        return std::vector<double>(v->begin(), v->end());
    }
    // Seconds since the epoch of a local date and time, and of one in universal time.
    static double localSeconds(int y, int mo, int d, int h, int mi, int s, int ms = 0)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)).toMSecsSinceEpoch() / 1000.0;
    }
    static double utcSeconds(int y, int mo, int d, int h, int mi, int s, int ms = 0)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch() / 1000.0;
    }
    static QSharedPointer<ImportedMassSpecFile> onlyFile()
    {
        const auto files = data()->importedMassSpecFiles();
        EXPECT_EQ(files.size(), 1);
        return files.isEmpty() ? QSharedPointer<ImportedMassSpecFile>() : files.first();
    }

    // A failed import left the session as it was.
    static void expectNothingRegistered()
    {
        EXPECT_TRUE(inputNames().isEmpty()) << inputNames().join(' ').toStdString();
        EXPECT_TRUE(data()->importedMassSpecFiles().isEmpty());
        EXPECT_TRUE(data()->samplesMetaDataList().isEmpty());
    }
    // One problem in the log, starting with the expected text.
    static void expectOneProblem(const ImportRun& run, const QString& start)
    {
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.failed);
        ASSERT_FALSE(run.progress.isEmpty());
        EXPECT_EQ(run.progress.last(), 100.0);
        ASSERT_EQ(run.problems().size(), 1) << run.problems().join('\n').toStdString();
        EXPECT_TRUE(run.problems().first().startsWith(start))
            << run.problems().first().toStdString() << "\n  expected: " << start.toStdString();
    }
};
