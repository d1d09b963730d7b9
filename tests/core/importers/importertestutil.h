/*
 * Supplies the importer tests with input files and with a fixture that runs one importer against
 * the shared session and records what it showed. A test can build a file from a header and rows,
 * change a setting with set, and call import, which creates the plug-in, listens to its signals,
 * starts it and waits for its end. The channel helpers then read the result from the session.
 * Session, settings, log and plug-ins belong to the whole process, so SetUp renews the session and
 * clears the settings before each test, while the log is read from a remembered position.
 */
#pragma once

#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// The hand-written fixture files of the importers.
inline QString fixture(const QString& relativePath)
{
    return ostreltest::sourceDir() + QStringLiteral("/tests/data/importers/") + relativePath;
}

// Real exports of other people's instruments, kept outside the repository: beside the project's root, or
// where OSTREL_OUTSIDE_DATA says (a worktree that does not stand beside them).
inline QString outsideData()
{
    const QByteArray given = qgetenv("OSTREL_OUTSIDE_DATA");
    // A variable that is set but empty counts as not set, and the folder beside the project is
    // used.
    if (!given.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(given));
    return QDir::cleanPath(ostreltest::sourceDir() + QStringLiteral("/../shared/testdata/outside"));
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty array as an empty file, so a comparison is
    // telling when the expected bytes are not empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    // Missing parent folders are made first, since opening a file for writing does not create
    // them. If that fails, the open below fails too and the result is false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// Files of the three formats built around their header and data lines.
inline QByteArray nuFile(const QByteArray& header, const QByteArray& rows)
{
    // Six fixed lines come first, so the header is the seventh line. The rows are added as they
    // are, and the caller supplies their line ends.
    return "Nu Plasma II Export\r\nAnalysis Information\r\n====================\r\nDate,5/3/2019\r\n"
           "Start Time,9:30:07\r\nDescription,Zircon\r\n"
        + header + "\r\n" + rows;
}

inline QByteArray thermoFile(const QByteArray& header, const QByteArray& rows)
{
    return "Thermo Fisher Raw Data\r\nFriday, November 13, 2020 14:05:09\r\nNEPTUNE\r\n" + header + "\r\n" + rows;
}

inline QByteArray agilentFile(const QByteArray& header, const QByteArray& rows, bool footer = true)
{
    // The footer brings its own two line ends: rows without a final line end are followed by one
    // empty line and then the "Printed" line.
    return "D:\\Data\\Batch.b\\001SMPL.d\r\nIntensity Vs Time,CPS\r\nAcquired      : 12/03/2019 10:12:15 PM "
           "using Batch Batch.b\r\n"
        + header + "\r\n" + rows + (footer ? "\r\n\r\n          Printed:12/03/2019 10:20:00 PM\r\n" : "");
}

#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "importer/abstractimporter.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "records/samplemetadata.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// What one run of an importer showed: its signals, its log entries and whether it says it failed.
struct ImportRun {
    // A count rather than a flag, so that a test can tell one finished signal from two.
    int finished = 0;
    QStringList tasks;
    QList<double> progress;
    QStringList messages;
    QVector<QSharedPointer<LogEntry>> log;
    bool failed = false;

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
};

// Each test starts from a new session with the importer settings at their defaults; the plug-ins
// are found once.
class ImporterTest : public ::testing::Test
{
protected:
    // The test framework calls this once for each test suite, so a suite built on a derived
    // fixture searches again.
    static void SetUpTestSuite() { Plugins().findPlugins(); }

    void SetUp() override
    {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        QSettings settings;
        // Settings outlast a test, and a removed key falls back to the default of the code that
        // reads it. A test that sets a key not listed here leaves it to the tests after it.
        for (const char* key : {"importMachineName", "agilentTimeLineOption", "agilentDateFormat",
                                "agilentXMLLabelField", "ImportLocale", "Multithreading/Importers"})
            settings.remove(QLatin1String(key));
    }

    // The temporary object is enough: other QSettings objects of the process see the new value at
    // once.
    static void set(const char* key, const QVariant& value) { QSettings().setValue(QLatin1String(key), value); }

    // The caller owns the importer, and gets null when none was created for the name.
    static std::unique_ptr<AbstractImporter> importer(const QString& plugin, const QString& file = QString())
    {
        std::unique_ptr<AbstractImporter> imp(Plugins().createImporter(plugin));
        if (imp)
            imp->setFileName(file);
        return imp;
    }

    static ImportRun import(const QString& plugin, const QString& file)
    {
        // Declared before the importer, so it is destroyed after it, and the connected lambdas do
        // not outlive what they write to.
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
        // The log goes on from earlier tests; entries from this index onwards belong to this run.
        const unsigned long before = OvLog().messageCount();
        imp->importDataAsync();
        // The import may run on another thread, so its end is awaited, for ten seconds at most.
        EXPECT_TRUE(ostreltest::waitFor([&run] { return run.finished > 0; }, 10000));
        ostreltest::processEvents();
        for (unsigned long i = before; i < OvLog().messageCount(); ++i)
            run.log << OvLog().entryAt(i);
        run.failed = imp->failed();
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
    // Seconds since the epoch of a local date and time.
    static double localSeconds(int y, int mo, int d, int h, int mi, int s, int ms = 0)
    {
        // QDateTime takes the parts as local time, so the expected value follows the time zone of
        // the machine. Dividing by 1000.0 keeps the milliseconds: ms = 250 adds 0.25.
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)).toMSecsSinceEpoch() / 1000.0;
    }
};
