#include "filesizelimit.h"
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

// A named function that logs without an origin; the line of its call of the log.
int reportFromAFunction()
{
    const int line = __LINE__ + 1;
    OvLog().warning(QStringLiteral("from a function"), kTime);
    return line;
}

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
        // An entry given no origin names its place: here the lambdas of this file, which say nothing
        // of themselves, so the file.
        {[&](const QString& m) { log.information(m, kTime); }, LogEntry::Info, "log_test"},
        {[&](const QString& m) { log.informationWithOrigin(m, "here", kTime); }, LogEntry::Info, "here"},
        {[&](const QString& m) { log.debug(m, kTime); }, LogEntry::Debug, "log_test"},
        {[&](const QString& m) { log.debugWithOrigin(m, "f.cpp:3 g()", kTime); }, LogEntry::Debug, "g"},
        {[&](const QString& m) { log.warning(m, kTime); }, LogEntry::Warning, "log_test"},
        {[&](const QString& m) { log.warningWithOrigin(m, "w", kTime); }, LogEntry::Warning, "w"},
        {[&](const QString& m) { log.error(m, kTime); }, LogEntry::Error, "log_test"},
        {[&](const QString& m) { log.errorWithOrigin(m, "e", kTime); }, LogEntry::Error, "e"},
        {[&](const QString& m) { log.newEntry(m, LogEntry::CriticalError, kTime); }, LogEntry::CriticalError, "log_test"},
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
    const int line = __LINE__ + 1;
    OvLog().information(QStringLiteral("plain"), kTime);
    OvLog().warningWithOrigin(QStringLiteral("with origin"), QStringLiteral("a.cpp:7 f()"), kTime);
    const QStringList lines = logFileLines();
    ASSERT_GE(lines.size(), 2);
    // Without an origin, the function and the place of the call (gtest names a test's body TestBody).
    EXPECT_EQ(lines.at(lines.size() - 2),
              QStringLiteral("[2024-03-05 14:07:09.123][TestBody tests/core/session/log_test.cpp:%1] plain").arg(line));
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
        log.informationWithOrigin(QStringLiteral("first"), QStringLiteral("o"), kTime);
        log.informationWithOrigin(QStringLiteral("second"), QStringLiteral("o"), kTime);
    }
    OvLog().informationWithOrigin(QStringLiteral("the other run"), QStringLiteral("o"), kTime);
    Log restarted;
    restarted.informationWithOrigin(QStringLiteral("third"), QStringLiteral("o"), kTime);
    // Neither run empties or mixes the other's file.
    EXPECT_EQ(logFileLines(first), (QStringList{"[2024-03-05 14:07:09.123][o] first", "[2024-03-05 14:07:09.123][o] second"}));
    EXPECT_EQ(logFileLines(restarted.logFilePath()), (QStringList{"[2024-03-05 14:07:09.123][o] third"}));
    EXPECT_EQ(logFileLines(ours), (QStringList{"[2024-03-05 14:07:09.123][o] the other run"}));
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

// A disk that refuses a line (a full disk; here a file-size limit) is told once, with the system's
// reason, as a file that cannot be opened is: whether it refuses the whole line or takes only its start
// (the system then says why at the next write), and the file keeps whole lines only.
TEST_F(LogTest, ALineTheDiskRefusesAtTheFlushIsReportedOnceWithTheReason)
{
    // Limits below the first line's length (some 40 bytes): no byte of it, and its first 10 bytes.
    for (const rlim_t limit : {rlim_t(0), rlim_t(10)}) {
        SCOPED_TRACE(limit);
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
            if (type == QtWarningMsg)
                warnings.append(m);
        });
        {
            Log log;
            QFile::remove(log.logFilePath());
            {
                const ostreltest::FileSizeLimit full(limit);
                log.information(QStringLiteral("one"), kTime);
                log.information(QStringLiteral("two"), kTime);
            }
            ASSERT_EQ(log.messageCount(), 3u);
            EXPECT_EQ(log.entryAt(0)->message(), QStringLiteral("one"));
            EXPECT_EQ(log.entryAt(2)->message(), QStringLiteral("two"));
            const auto notice = log.entryAt(1);
            EXPECT_EQ(notice->type(), LogEntry::Warning);
            EXPECT_TRUE(notice->message().contains(log.logFilePath())) << notice->message().toStdString();
            EXPECT_TRUE(notice->message().contains(QLatin1String(ostreltest::kFileTooLarge))) << notice->message().toStdString();
            EXPECT_TRUE(logFileLines(log.logFilePath()).isEmpty());
            // With room again the lines are appended.
            log.information(QStringLiteral("three"), kTime);
            const QStringList lines = logFileLines(log.logFilePath());
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines.first().startsWith(QLatin1Char('[')) && lines.first().endsWith(QStringLiteral("three")))
                << lines.first().toStdString();
            QFile::remove(log.logFilePath());
        }
        qInstallMessageHandler(previous);
        EXPECT_EQ(warnings.filter(QStringLiteral("Could not write to the log file")).size(), 1);
    }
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
    // The console shows the readable origin only (the place goes to the file and to --verbose).
    EXPECT_EQ(chosen, "[2024-03-05 14:07:09.123][info][log_test] info\n[2024-03-05 14:07:09.123][error][log_test] err\n");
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
        // The file and the reason are named.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("[Log::write] couldn't open the specified file %1/missing/folder/log.json for writing: the "
                                 "folder %1/missing/folder does not exist.")
                      .arg(dir.path()));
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
        ASSERT_TRUE(lines.at(i).endsWith(QStringLiteral("] ") + messages.at(i))) << i;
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

        // An entry given no origin names the place of its call instead (tested on its own below).
        if (c.origin.isEmpty()) continue;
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

TEST_F(LogTest, AnEntryWithoutAnOriginNamesTheRunUnderWayOnItsThreadElseThePlaceOfTheCall)
{
    Log& log = OvLog();
    const auto last = [&log] { return log.entryAt(log.messageCount() - 1); };
    const QString file = QStringLiteral("tests/core/session/log_test.cpp");

    const int line = reportFromAFunction();
    EXPECT_EQ(last()->origin(), "reportFromAFunction");
    EXPECT_EQ(last()->file(), file);
    EXPECT_EQ(last()->lineno(), line);
    {
        const LogOriginScope step(QStringLiteral("Template step \"Spots\""));
        reportFromAFunction();
        EXPECT_EQ(last()->origin(), "Template step \"Spots\"");
        EXPECT_EQ(last()->file(), file) << "the place of the call is still kept";
        {
            const LogOriginScope inner(QStringLiteral("AgilentImporter"));
            reportFromAFunction();
            EXPECT_EQ(last()->origin(), "AgilentImporter") << "the innermost scope";
        }
        reportFromAFunction();
        EXPECT_EQ(last()->origin(), "Template step \"Spots\"");
        // An origin of the caller's own comes first; an empty one is none.
        log.warningWithOrigin(QStringLiteral("given"), QStringLiteral("ExcelExporter"), kTime);
        EXPECT_EQ(last()->origin(), "ExcelExporter");
        log.warningWithOrigin(QStringLiteral("empty"), QString(), kTime);
        EXPECT_EQ(last()->origin(), "Template step \"Spots\"");
        // Another thread is not in this thread's run.
        std::thread([] { reportFromAFunction(); }).join();
        EXPECT_EQ(last()->origin(), "reportFromAFunction");
    }
    reportFromAFunction();
    EXPECT_EQ(last()->origin(), "reportFromAFunction");
    // No entry of this test went without an origin, on the console or in the file.
    for (const QString& l : logFileLines())
        EXPECT_FALSE(l.contains(QStringLiteral("][] "))) << l.toStdString();
}

TEST_F(LogTest, ASilencedLevelSkipsTheConsoleUntilEchoedButIsKept)
{
    Log& log = OvLog();
    std::string silenced;
    const unsigned long before = log.messageCount();
    silenced = capture(stderr, [&] {
        const LogConsoleSilence quiet(LogEntry::Error);
        log.errorWithOrigin(QStringLiteral("held"), QStringLiteral("o"), kTime);
        log.warningWithOrigin(QStringLiteral("shown"), QStringLiteral("o"), kTime);
        // On another thread nothing is silenced.
        std::thread([&log] { log.errorWithOrigin(QStringLiteral("elsewhere"), QStringLiteral("o"), kTime); }).join();
    });
    EXPECT_EQ(silenced, "[2024-03-05 14:07:09.123][warning][o] shown\n[2024-03-05 14:07:09.123][error][o] elsewhere\n");
    ASSERT_EQ(log.messageCount(), before + 3) << "every entry is kept";
    EXPECT_EQ(log.entryAt(before)->message(), "held");
    EXPECT_TRUE(logFileLines().last().endsWith("] elsewhere"));
    // Shown later, as it would have been.
    const std::string echoed = capture(stderr, [&] { log.echo(*log.entryAt(before)); });
    EXPECT_EQ(echoed, "[2024-03-05 14:07:09.123][error][o] held\n");
    // After the silence, errors reach the console again.
    const std::string after = capture(stderr, [&] { log.errorWithOrigin(QStringLiteral("again"), QStringLiteral("o"), kTime); });
    EXPECT_EQ(after, "[2024-03-05 14:07:09.123][error][o] again\n");
}
