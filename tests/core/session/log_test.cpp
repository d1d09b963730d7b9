#include "log/log.h"
#include "log/logorigin.h"
#include "system/unattended.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

QStringList logFileLines(const QString& path = OvLog().logFilePath())
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// What the code under `run` writes to the stream (standard output or standard error).
std::string capture(FILE* stream, const std::function<void()>& run)
{
    std::fflush(stream);
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + QStringLiteral("/out.txt")).toLocal8Bit();
    FILE* capture = std::fopen(path.constData(), "w");
    const int saved = dup(fileno(stream));
    dup2(fileno(capture), fileno(stream));
    run();
    std::fflush(stream);
    dup2(saved, fileno(stream));
    close(saved);
    std::fclose(capture);
    QFile f(QString::fromLocal8Bit(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll().toStdString();
}

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OvLog().clear();
        OvLog().setConsoleLogging(kProblems);
    }
    void TearDown() override { OvLog().setConsoleLogging(kProblems); }
    const LogEntry::LogEntryTypes kProblems = LogEntry::Warning | LogEntry::Error | LogEntry::CriticalError;
};

const QDateTime kTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123));

} // namespace

TEST_F(LogTest, EveryLevelIsRecordedWithItsOrigin)
{
    struct Case
    {
        std::function<void(const QString&)> log;
        LogEntry::LogEntryType type;
        QString origin;
    };
    Log& log = OvLog();
    const Case cases[] = {
        {[&](const QString& m) { log.information(m, kTime); }, LogEntry::Info, ""},
        {[&](const QString& m) { log.informationWithOrigin(m, "here", kTime); }, LogEntry::Info, "here"},
        {[&](const QString& m) { log.debug(m, kTime); }, LogEntry::Debug, ""},
        {[&](const QString& m) { log.debugWithOrigin(m, "f.cpp:3 g()", kTime); }, LogEntry::Debug, "g"},
        {[&](const QString& m) { log.warning(m, kTime); }, LogEntry::Warning, ""},
        {[&](const QString& m) { log.warningWithOrigin(m, "w", kTime); }, LogEntry::Warning, "w"},
        {[&](const QString& m) { log.error(m, kTime); }, LogEntry::Error, ""},
        {[&](const QString& m) { log.errorWithOrigin(m, "e", kTime); }, LogEntry::Error, "e"},
        {[&](const QString& m) { log.newEntry(m, LogEntry::CriticalError, kTime); }, LogEntry::CriticalError, ""},
        {[&](const QString& m) { log.newEntryWithOrigin(m, "o", LogEntry::Other, kTime); }, LogEntry::Other, "o"},
    };
    QList<int> rows;
    const auto connection = QObject::connect(&log, &Log::beginAddEntry, [&](int row) { rows.append(row); });
    int i = 0;
    for (const Case& c : cases)
        c.log(QStringLiteral("message %1").arg(i++));
    QObject::disconnect(connection);

    ASSERT_EQ(log.messageCount(), std::size(cases));
    EXPECT_EQ(rows, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    for (unsigned long k = 0; k < std::size(cases); ++k) {
        const auto entry = log.entryAt(k);
        EXPECT_EQ(entry->message(), QStringLiteral("message %1").arg(k));
        EXPECT_EQ(entry->type(), cases[k].type) << k;
        EXPECT_EQ(entry->origin(), cases[k].origin) << k;
        EXPECT_EQ(entry->time(), kTime);
    }
    EXPECT_THROW(log.entryAt(std::size(cases)), std::out_of_range);
}

TEST_F(LogTest, EachEntryIsAppendedAsOneLineToTheLogFile)
{
    OvLog().information(QStringLiteral("plain"), kTime);
    OvLog().warningWithOrigin(QStringLiteral("with origin"), QStringLiteral("a.cpp:7 f()"), kTime);
    const QStringList lines = logFileLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.at(lines.size() - 2), QStringLiteral("[2024-03-05 14:07:09.123][] plain"));
    // The place in the source follows the readable origin.
    EXPECT_EQ(lines.last(), QStringLiteral("[2024-03-05 14:07:09.123][f a.cpp:7] with origin"));
    // A file of this run: its start and its process id in the name.
    const QString name = QFileInfo(OvLog().logFilePath()).fileName();
    EXPECT_TRUE(name.startsWith(QStringLiteral("ostrel_log_"))) << name.toStdString();
    EXPECT_TRUE(name.contains(QStringLiteral("_%1").arg(qint64(getpid())))) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral(".txt"))) << name.toStdString();
    EXPECT_TRUE(OvLog().logFilePath().startsWith(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
}

TEST_F(LogTest, ClearEmptiesTheListButNotTheFile)
{
    OvLog().information(QStringLiteral("kept in the file"), kTime);
    const int lines = logFileLines().size();
    int created = 0;
    const auto c = QObject::connect(&OvLog(), &Log::newLogCreated, [&] { ++created; });
    OvLog().clear();
    QObject::disconnect(c);
    EXPECT_EQ(OvLog().messageCount(), 0u);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(logFileLines().size(), lines);
}

TEST_F(LogTest, ANewLogCreatesTheMissingFolderAndWritesAFileOfItsOwn)
{
    // Another log, as another run of the program on a fresh account.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString ours = OvLog().logFilePath();
    QDir(folder).removeRecursively();
    ASSERT_FALSE(QDir(folder).exists());
    QString first;
    {
        Log log;
        EXPECT_TRUE(QDir(folder).exists());
        first = log.logFilePath();
        EXPECT_NE(first, ours);
        log.information(QStringLiteral("first"), kTime);
        log.information(QStringLiteral("second"), kTime);
    }
    OvLog().information(QStringLiteral("the other run"), kTime);
    Log restarted;
    restarted.information(QStringLiteral("third"), kTime);
    // Neither run empties or mixes the other's file.
    EXPECT_EQ(logFileLines(first), (QStringList{"[2024-03-05 14:07:09.123][] first", "[2024-03-05 14:07:09.123][] second"}));
    EXPECT_EQ(logFileLines(restarted.logFilePath()), (QStringList{"[2024-03-05 14:07:09.123][] third"}));
    EXPECT_EQ(logFileLines(ours), (QStringList{"[2024-03-05 14:07:09.123][] the other run"}));
}

TEST_F(LogTest, OldLogFilesArePrunedAndRecentOnesKept)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    for (const QString& name : QDir(folder).entryList({QStringLiteral("ostrel_log_*.txt")}, QDir::Files))
        QFile::remove(folder + QLatin1Char('/') + name);
    // 25 files of old runs, a month old, and 3 of yesterday; a file of another name is never touched.
    const QDateTime monthAgo = QDateTime::currentDateTime().addDays(-30);
    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    auto make = [&](const QString& name, const QDateTime& time) {
        QFile f(folder + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        f.write("x\n");
        f.flush();
        f.setFileTime(time, QFileDevice::FileModificationTime);
    };
    for (int i = 0; i < 25; ++i)
        make(QStringLiteral("ostrel_log_20240101-0000%1_%2.txt").arg(i, 2, 10, QLatin1Char('0')).arg(1000 + i), monthAgo.addSecs(i));
    for (int i = 0; i < 3; ++i)
        make(QStringLiteral("ostrel_log_recent_%1.txt").arg(i), yesterday);
    make(QStringLiteral("notes.txt"), monthAgo);
    Log log;
    log.information(QStringLiteral("started"), kTime);
    const QStringList left = QDir(folder).entryList({QStringLiteral("ostrel_log_*.txt")}, QDir::Files);
    // The new file, the 3 recent ones and the newest 17 old ones (20 kept beside the new file).
    EXPECT_EQ(left.size(), 1 + 3 + 17) << left.join(' ').toStdString();
    EXPECT_TRUE(left.contains(QFileInfo(log.logFilePath()).fileName()));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(left.contains(QStringLiteral("ostrel_log_recent_%1.txt").arg(i)));
    EXPECT_FALSE(left.contains(QStringLiteral("ostrel_log_20240101-000000_1000.txt")));
    EXPECT_TRUE(left.contains(QStringLiteral("ostrel_log_20240101-000024_1024.txt")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/notes.txt")));
}

TEST_F(LogTest, AFailingFileWriteIsReportedOnceAndTheEntriesAreKept)
{
    // A file where the application-data folder should be: no log file can be made in it.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
        if (type == QtWarningMsg)
            warnings.append(m);
    });
    {
        Log log;
        log.information(QStringLiteral("one"), kTime);
        log.information(QStringLiteral("two"), kTime);
        // The first entry, one warning entry that names the file, the second entry.
        ASSERT_EQ(log.messageCount(), 3u);
        EXPECT_EQ(log.entryAt(0)->message(), QStringLiteral("one"));
        EXPECT_EQ(log.entryAt(2)->message(), QStringLiteral("two"));
        const auto notice = log.entryAt(1);
        EXPECT_EQ(notice->type(), LogEntry::Warning);
        EXPECT_TRUE(notice->message().contains(log.logFilePath()));
    }
    qInstallMessageHandler(previous);
    QFile::remove(folder);
    QDir().mkpath(folder);
    EXPECT_EQ(warnings.filter(QStringLiteral("Could not write to the log file")).size(), 1);
}

TEST_F(LogTest, TheConsoleEchoesOnlyTheLevelsOfItsMaskOnStandardError)
{
    Log& log = OvLog();
    std::string out;
    // By default only problems reach the console, on standard error; standard output stays empty.
    const std::string byDefault = capture(stderr, [&] {
        out = capture(stdout, [&] {
            log.information(QStringLiteral("info"), kTime);
            log.debugWithOrigin(QStringLiteral("dbg"), QStringLiteral("o"), kTime);
            log.warningWithOrigin(QStringLiteral("warn"), QStringLiteral("o"), kTime);
        });
    });
    EXPECT_EQ(byDefault, "[2024-03-05 14:07:09.123][warning][o] warn\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(Log().consoleLogging(), kProblems);

    log.setConsoleLogging(LogEntry::Info | LogEntry::Error);
    const std::string chosen = capture(stderr, [&] {
        log.information(QStringLiteral("info"), kTime);
        log.warning(QStringLiteral("warn"), kTime);
        log.error(QStringLiteral("err"), kTime);
        log.debug(QStringLiteral("dbg"), kTime);
    });
    EXPECT_EQ(chosen, "[2024-03-05 14:07:09.123][info][] info\n[2024-03-05 14:07:09.123][error][] err\n");
}

TEST_F(LogTest, JsonWriteThenReadKeepsEveryFieldToTheMillisecond)
{
    Log& log = OvLog();
    log.newEntryWithOrigin(QStringLiteral("a"), QStringLiteral("o1"), LogEntry::Warning, kTime);
    log.newEntryWithOrigin(QStringLiteral("b \"quoted\""), QString(), LogEntry::Default, kTime.addMSecs(1));
    QJsonObject json;
    log.write(json);
    const QJsonArray array = json.value(QStringLiteral("Log Entries")).toArray();
    ASSERT_EQ(array.size(), 2);
    EXPECT_EQ(array.at(0).toObject().value(QStringLiteral("Time")).toString(),
              QStringLiteral("2024-03-05 14:07:09.123"));
    EXPECT_EQ(array.at(0).toObject().value(QStringLiteral("Type")).toInt(), 4);

    log.clear();
    int created = 0;
    const auto c = QObject::connect(&log, &Log::newLogCreated, [&] { ++created; });
    log.read(array);
    QObject::disconnect(c);
    EXPECT_EQ(created, 1);
    ASSERT_EQ(log.messageCount(), 2u);
    EXPECT_EQ(log.entryAt(0)->message(), QStringLiteral("a"));
    EXPECT_EQ(log.entryAt(0)->origin(), QStringLiteral("o1"));
    EXPECT_EQ(log.entryAt(0)->type(), LogEntry::Warning);
    EXPECT_EQ(log.entryAt(0)->time(), kTime);
    EXPECT_EQ(log.entryAt(1)->message(), QStringLiteral("b \"quoted\""));
    EXPECT_EQ(log.entryAt(1)->type(), LogEntry::Default);
    EXPECT_EQ(log.entryAt(1)->time(), kTime.addMSecs(1));

    // An element without the expected keys: empty texts, type 0, invalid time.
    log.read(QJsonArray{QJsonObject{}});
    EXPECT_EQ(log.entryAt(2)->message(), QString());
    EXPECT_EQ(int(log.entryAt(2)->type()), 0);
    EXPECT_FALSE(log.entryAt(2)->time().isValid());
}

TEST_F(LogTest, SaveLogToFileWritesTheJsonAndRefusesAnUnwritablePath)
{
    Log& log = OvLog();
    log.information(QStringLiteral("saved"), kTime);
    QTemporaryDir dir;
    const QString good = dir.path() + QStringLiteral("/log.json");
    log.saveLogToFile(good);
    QFile saved(good);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_TRUE(text.contains("\"Log Entries\""));
    EXPECT_TRUE(text.contains("\"Message\": \"saved\""));

    const unsigned long before = log.messageCount();
    try {
        log.saveLogToFile(dir.path() + QStringLiteral("/missing/folder/log.json"));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[Log::write] couldn't open the specified file for writing.");
    }
    EXPECT_EQ(log.messageCount(), before);
}

TEST_F(LogTest, EntriesFromManyThreadsKeepTheirOrderAndCount)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 1250;
    Log& log = OvLog();
    const int linesBefore = logFileLines().size();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kPerThread; ++i)
                log.information(QStringLiteral("%1 %2").arg(t).arg(i));
        });
    for (auto& thread : threads)
        thread.join();

    ASSERT_EQ(log.messageCount(), static_cast<unsigned long>(kThreads * kPerThread));
    int next[kThreads] = {};
    QStringList messages;
    for (const auto& entry : log.entries()) {
        const QStringList parts = entry->message().split(QLatin1Char(' '));
        const int t = parts.at(0).toInt();
        EXPECT_EQ(parts.at(1).toInt(), next[t]++) << "thread " << t;
        messages.append(entry->message());
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kPerThread);

    // The file holds the same entries in the same order.
    const QStringList lines = logFileLines().mid(linesBefore);
    ASSERT_EQ(lines.size(), messages.size());
    for (int i = 0; i < lines.size(); ++i)
        ASSERT_TRUE(lines.at(i).endsWith(QStringLiteral("][] ") + messages.at(i))) << i;
}

// Origins as the compiler and callers write them: what the Messages page, the session file and the
// console show is the reporting class (or the caller's own text); the file, from the source tree's
// top, and the line stay beside it. Expected names read off each signature by hand.
TEST_F(LogTest, OriginsAreTheClassAndThePlaceInTheSourceIsKeptApart)
{
    const QString tree = ostreltest::sourceDir() + QStringLiteral("/");
    const struct
    {
        QString origin;
        QString name;
        QString file;
        int line;
    } cases[] = {
        {QStringLiteral("/home/lab/ostrel/src/exporters/xlsx/excelexporter.cpp:55 void ExcelExporter::run(QString&)"),
         "ExcelExporter", "src/exporters/xlsx/excelexporter.cpp", 55},
        {tree + QStringLiteral("src/core/log/log.cpp:12 int Log::count() const"), "Log", "src/core/log/log.cpp", 12},
        {QStringLiteral("../src/drs/upb/upbstage1.cpp:32 virtual void UPbGeochronology::runDRS()"), "UPbGeochronology",
         "src/drs/upb/upbstage1.cpp", 32},
        {QStringLiteral("C:/builds/ostrel/src/gui/startup.cpp:10 int ostrelMain(int, char**)"), "ostrelMain",
         "src/gui/startup.cpp", 10},
        {QStringLiteral("/tmp/x/tests/core/a_test.cpp:3 void A_B_Test::TestBody()"), "A_B_Test", "tests/core/a_test.cpp", 3},
        // A caller's note after the parameters stays; the compiler's template note does not.
        {QStringLiteral("src/exporters/xlsx/excelexporter.cpp:48 void ExcelExporter::exportData() [Data]"),
         "ExcelExporter [Data]", "src/exporters/xlsx/excelexporter.cpp", 48},
        {QStringLiteral("T ostrelpy::convert(const QVariant&) [with T = double]"), "ostrelpy", "", 0},
        {QStringLiteral("QList<QPair<int, int> > io::Reader::rows(const QString&) const"), "Reader", "", 0},
        {QStringLiteral("ExcelExporter::run(QString&)::<lambda(int)>"), "ExcelExporter", "", 0},
        {QStringLiteral("PTAction* PTPyInterface::action(int) const"), "PTPyInterface", "", 0},
        {QStringLiteral("{anonymous}::helper(int)"), "helper", "", 0},
        {QStringLiteral("UPbGeochronology::runDRS"), "UPbGeochronology", "", 0},
        {QStringLiteral("script.py:12"), "script", "script.py", 12},
        // Free text is the caller's own, parentheses and colons included.
        {QStringLiteral("Secondary Check (QA/QC)"), "Secondary Check (QA/QC)", "", 0},
        {QStringLiteral("Note: 3 files"), "Note: 3 files", "", 0},
        {QStringLiteral("here"), "here", "", 0},
        {QString(), "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin.toStdString());
        const LogOrigin split = splitLogOrigin(c.origin);
        EXPECT_EQ(split.name, c.name);
        EXPECT_EQ(split.file, c.file);
        EXPECT_EQ(split.line, c.line);

        OvLog().clear();
        OvLog().warningWithOrigin(QStringLiteral("m"), c.origin, kTime);
        const auto entry = OvLog().entryAt(0);
        EXPECT_EQ(entry->origin(), c.name);
        EXPECT_EQ(entry->file(), c.file);
        EXPECT_EQ(entry->lineno(), c.line);
        QJsonObject json;
        OvLog().write(json);
        EXPECT_EQ(json.value("Log Entries").toArray().at(0).toObject().value("Origin").toString(), c.name);
    }
}

TEST_F(LogTest, ThePlaceInTheSourceReachesTheConsoleOnlyWhenVerboseAndNeverTheSavedLog)
{
    const QString origin = ostreltest::sourceDir() + QStringLiteral("/src/exporters/xlsx/excelexporter.cpp:55 void ExcelExporter::run(QString&)");
    const std::string plain = capture(stderr, [&] { OvLog().warningWithOrigin(QStringLiteral("w"), origin, kTime); });
    unattended::setVerbose(true);
    const std::string verbose = capture(stderr, [&] { OvLog().warningWithOrigin(QStringLiteral("w"), origin, kTime); });
    unattended::setVerbose(false);
    EXPECT_EQ(plain, "[2024-03-05 14:07:09.123][warning][ExcelExporter] w\n");
    EXPECT_EQ(verbose, "[2024-03-05 14:07:09.123][warning][ExcelExporter src/exporters/xlsx/excelexporter.cpp:55] w\n");
    // The run's log file, which crash reports carry, keeps the place.
    EXPECT_EQ(logFileLines().last(), QStringLiteral("[2024-03-05 14:07:09.123][ExcelExporter src/exporters/xlsx/excelexporter.cpp:55] w"));

    // A log saved by an earlier version with the build machine's paths loses them when read back.
    OvLog().clear();
    OvLog().read(QJsonArray{QJsonObject{{"Time", "2024-03-05 14:07:09.123"}, {"Type", 4}, {"Origin", origin}, {"Message", "old"}}});
    EXPECT_EQ(OvLog().entryAt(0)->origin(), QStringLiteral("ExcelExporter"));
    QJsonObject json;
    OvLog().write(json);
    const QByteArray saved = QJsonDocument(json).toJson();
    EXPECT_FALSE(saved.contains(ostreltest::sourceDir().toUtf8())) << saved.toStdString();
    EXPECT_FALSE(saved.contains("excelexporter.cpp")) << saved.toStdString();
}
