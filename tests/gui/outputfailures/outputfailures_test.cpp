// Every kind of output the program writes, on the roads a user takes (the batch modes run as a child
// process, the template and preferences files written in this process), onto targets that are not a
// plain writable file: a disk that fills up (a file-size limit, filesizelimit.h), a read-only file or
// folder, a named pipe and a device. A failure ends with the file's name and the system's reason and a
// non-zero exit (or a false result), the older file byte for byte as it was, nothing left beside it;
// a stream gets every byte and the step is done.
#include "filesizelimit.h"
#include "pipereader.h"
#include "guitest.h"
#include "log/loggedproblems.h"
#include "preferencesfile.h"
#include "processingtemplate.h"
#include "ptaction.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString kAgilentSettings = guitest::agilentSettings();

using guitest::std1;

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// An export of the Agilent form, long: `spots` ablations of 20 points at some 10^6 counts, each between
// 20 points of background, nine channels of distinct values.
void writeLongExport(const QString& path, int spots)
{
    QByteArray text = "C:\\ICPMH\\1\\DATA\\15J29m00.B\\LONG.D\nIntensity Vs Time,CPS\n"
                      "Acquired      : Oct 29 2015  03:06:01 pm using AcqMethod OB102915.m\n"
                      "Time [Sec],Mg24,Mg25,Al27,Ca43,Ca44,Mn55,Sr88,Ba137,Ba138\n";
    int row = 0;
    for (int spot = 0; spot < spots; ++spot)
        for (int i = 0; i < 40; ++i, ++row) {
            text += QByteArray::number(0.367 + 0.357 * row, 'f', 3);
            const double level = i < 20 ? 100.0 : 1.0e6;
            for (int c = 1; c <= 9; ++c) text += ',' + QByteArray::number(level * c + (row * 37 + c * 11) % 1000, 'f', 2);
            text += '\n';
        }
    writeText(path, text);
}

struct Outcome
{
    bool failed = false; // a non-zero exit, an exception or a false result
    bool crashed = false;
    QString message;
};

// ostrel4 as a child, in a private home, from `folder`; with its files limited to `limit` bytes when
// that is not 0, or run by `wrapper` (a program and its first arguments) when that is given.
Outcome runProgram(const QStringList& arguments, const QString& folder, qint64 limit = 0,
                   const QStringList& wrapper = QStringList())
{
    QTemporaryDir home;
    QProcess process;
    process.setProcessEnvironment(guitest::privateEnvironment(home.path()));
    process.setWorkingDirectory(folder);
    if (limit > 0)
        process.start(QStringLiteral("/bin/sh"), ostreltest::limitedCommand(limit, QStringLiteral(OSTREL4_PROGRAM), arguments));
    else if (!wrapper.isEmpty())
        process.start(wrapper.first(), wrapper.mid(1) + QStringList{QStringLiteral(OSTREL4_PROGRAM)} + arguments);
    else
        process.start(QStringLiteral(OSTREL4_PROGRAM), arguments);
    Outcome outcome;
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished(5000);
        outcome.failed = outcome.crashed = true;
        outcome.message = QStringLiteral("the run did not end");
        return outcome;
    }
    outcome.crashed = process.exitStatus() == QProcess::CrashExit;
    outcome.failed = process.exitCode() != 0 || outcome.crashed;
    outcome.message = QString::fromUtf8(process.readAllStandardError() + process.readAllStandardOutput());
    return outcome;
}

// A template of an import of `input`, spots made from the total beam, then `step`.
QByteArray templateText(const QString& input, const QString& step)
{
    return QStringLiteral(R"({"Actions": [
        {"Name": "Import", "Type": "ImportMS", "Settings": {"Import Type": "File", "Path": "%1", "AlreadyLoaded": "Fail"}},
        {"Name": "Spots", "Type": "CreateSelections", "Settings": {"Method": "From Channel Data", "Group": "Spots",
            "BaselineGroup": false, "Start crop": 0, "Duration": 0, "End crop": 0, "Spline type": "MeanMean",
            "Existing": "Replace", "Match": "", "Use Regex": false, "Match paths": false, "Min duration": 1,
            "Max duration": 100, "Criteria": {"Criteria 1": {"channel": "TotalBeam", "comparator": "GreaterThan",
            "first value": 100000, "second value": 0, "enabled": true}}, "NoMatches": "Warn",
            "IgnoreBeforeAfterMassSpec": false}},
        %2]})")
        .arg(input, step)
        .toUtf8();
}

QString exportStep(const QString& target, bool workbook)
{
    return QStringLiteral(R"({"Name": "Export", "Type": "Export", "Settings": {"method": "File", "exportpath": "%1",
        "stats": true, "timeseries": false, "excel": %2, "csv": %3, "groups": "", "channels": "", "mean": true,
        "median": true, "points": true, "sd": true, "se": true, "basic2SE": true, "startTime": true, "endTime": true,
        "duration": true, "sorting": "by time"}})")
        .arg(target, workbook ? "true" : "false", workbook ? "false" : "true");
}

// One kind of output: the step or the run that writes `target` from `input`.
struct Road
{
    QString target;
    QString input;
    QString folder; // where the run starts and its template lies
    qint64 limit = 0;
    QStringList wrapper; // what runs the program, when not the test itself
};

struct OutputKind
{
    const char* kind;
    const char* fileName; // the target's name in the test's folder
    std::function<Outcome(const Road&)> write;
    bool grows = true; // whether more data gives a larger output
    bool child = true; // written by ostrel4 as a child process, not by this test
};

void PrintTo(const OutputKind& k, std::ostream* os)
{
    *os << k.kind;
}

Outcome runStep(const Road& road, const QString& step)
{
    const QString tpl = road.folder + QStringLiteral("/run.tpl");
    writeText(tpl, templateText(road.input, step));
    return runProgram({QStringLiteral("--template"), tpl, QStringLiteral("--settings"), kAgilentSettings}, road.folder,
                      road.limit, road.wrapper);
}

// The log step writing the one format `key` names; its files' base name is the target without its
// extension.
Outcome logStep(const Road& road, const char* key)
{
    const QString base = road.target.left(road.target.lastIndexOf(QLatin1Char('.')));
    return runStep(road, QStringLiteral(R"({"Name": "Log", "Type": "SaveLog", "Settings": {"SaveFilePath": "%1", "%2": true}})")
                             .arg(base, QLatin1String(key)));
}

Outcome inProcess(qint64 limit, const std::function<QString()>& write)
{
    Outcome outcome;
    if (limit > 0) {
        ostreltest::FileSizeLimit limited(limit);
        outcome.message = write();
    } else {
        outcome.message = write();
    }
    outcome.failed = !outcome.message.isEmpty();
    return outcome;
}

const OutputKind kKinds[] = {
    {"conversion", "old.csv",
     [](const Road& r) {
         return runProgram({QStringLiteral("--convert"), r.input, r.target, QStringLiteral("--settings"), kAgilentSettings},
                           r.folder, r.limit, r.wrapper);
     }},
    {"text export", "results.csv", [](const Road& r) { return runStep(r, exportStep(r.target, false)); }},
    {"workbook", "results.xlsx", [](const Road& r) { return runStep(r, exportStep(r.target, true)); }},
    {"session", "session.ov4",
     [](const Road& r) {
         return runStep(r, QStringLiteral(R"({"Name": "Session", "Type": "SaveSession", "Settings": {"Mode": "Specific", "Path": "%1"}})")
                               .arg(r.target));
     }},
    {"database", "results.sqlite",
     [](const Road& r) {
         return runStep(r, QStringLiteral(R"({"Name": "Database", "Type": "Database", "Settings": {"dbpath": "%1"}})").arg(r.target));
     }},
    {"log (text)", "log.csv", [](const Road& r) { return logStep(r, "saveCSVFile"); }, false},
    {"log (JSON)", "log.json", [](const Road& r) { return logStep(r, "saveJSONFile"); }, false},
    {"log (workbook)", "log.xlsx", [](const Road& r) { return logStep(r, "saveExcelFile"); }, false},
    {"QA/QC report", "qaqc.html",
     [](const Road& r) {
         // A module checks the results of a scheme: the Agilent day's template, which runs one
         // before its QA/QC step, up to that step's report.
         return runProgram({ostreltest::sourceDir() + QStringLiteral("/tests/templates/data/agilent-csv2015.tpl"),
                            QStringLiteral("--template"),
                            QStringLiteral("Import/Path=%1;Secondary Check/ExportPath=%2")
                                .arg(QFileInfo(std1()).absolutePath(), r.target),
                            QStringLiteral("--settings"), kAgilentSettings},
                           r.folder, r.limit, r.wrapper);
     },
     false},
    {"template", "saved.tpl",
     [](const Road& r) {
         // A template of a step for every kilobyte of the data.
         ProcessingTemplate t(Session().data());
         const int steps = int(QFileInfo(r.input).size() / 1000) + 1;
         for (int i = 0; i < steps; ++i) {
             auto step = ProcessingTemplate::createAction(PTAction::SaveLog, QStringLiteral("Log %1").arg(i));
             step->setSettings({{QStringLiteral("SaveFilePath"), QStringLiteral("%1/log-%2").arg(r.folder).arg(i)},
                                {QStringLiteral("saveCSVFile"), true}});
             t.appendAction(step);
         }
         return inProcess(r.limit, [&] {
             try {
                 t.write(r.target);
             } catch (const std::exception& e) {
                 return QString::fromUtf8(e.what());
             }
             return QString();
         });
     },
     true, false},
    {"preferences", "prefs.json",
     [](const Road& r) {
         QSettings settings;
         settings.remove(QStringLiteral("FullDisk"));
         const int keys = int(QFileInfo(r.input).size() / 100) + 1;
         for (int i = 0; i < keys; ++i) settings.setValue(QStringLiteral("FullDisk/key%1").arg(i), QStringLiteral("value %1").arg(i * 7919));
         settings.sync();
         return inProcess(r.limit, [&] {
             LoggedProblems problems;
             return preferencesfile::writeFile(r.target) ? QString() : problems.messages().join(QLatin1Char('\n'));
         });
     },
     true, false},
};

// The data written: one instrument export (a conversion of some 60 KB, which fits the writers'
// buffers), or a long export of many spots (outputs of many buffers). The log and the QA/QC report
// do not grow with the data: their large outputs are the core writers' (tests/core/writers).
struct Data
{
    const char* name;
    int spots; // 0: the instrument export itself
    qint64 limit;
};

const Data kData[] = {{"small", 0, 512}, {"large", 800, 128 * 1024}};

class OutputFailures : public ::testing::TestWithParam<std::tuple<OutputKind, Data>>
{
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(std1())) GTEST_SKIP() << "no instrument exports at " << std1().toStdString();
        const Data& data = std::get<1>(GetParam());
        m_input = std1();
        if (data.spots > 0) {
            m_input = m_dir.filePath("LONG.csv");
            writeLongExport(m_input, data.spots);
        }
        m_out = m_dir.filePath("out");
        QDir().mkpath(m_out);
    }
    Road road(const QString& target, qint64 limit = 0) const { return {target, m_input, m_dir.path(), limit, {}}; }
    QString target() const { return m_out + QLatin1Char('/') + QLatin1String(std::get<0>(GetParam()).fileName); }
    // The output of a run with room to spare: the last one, which a failed run must leave as it is.
    void writeLastOutput(QByteArray* last)
    {
        const OutputKind& kind = std::get<0>(GetParam());
        const Outcome first = kind.write(road(target()));
        ASSERT_FALSE(first.failed) << kind.kind << ": " << first.message.toStdString();
        *last = bytesOf(target());
    }
    // What a failed run shows: a non-zero exit or a false result naming the file and the system's
    // reason, the last output in `folder` byte for byte, nothing left beside it.
    void expectRefused(const Outcome& outcome, const char* reason, const QString& folder, const QByteArray& last) const
    {
        const OutputKind& kind = std::get<0>(GetParam());
        const std::string what = std::string(kind.kind) + " " + std::get<1>(GetParam()).name + ": ";
        EXPECT_FALSE(outcome.crashed) << what << outcome.message.toStdString();
        EXPECT_TRUE(outcome.failed) << what << "reported success: " << outcome.message.toStdString();
        EXPECT_TRUE(outcome.message.contains(target())) << what << outcome.message.toStdString();
        EXPECT_TRUE(outcome.message.contains(QLatin1String(reason))) << what << outcome.message.toStdString();
        EXPECT_EQ(bytesOf(folder + QLatin1Char('/') + QLatin1String(kind.fileName)) == last, true) << what << "the last output changed";
        EXPECT_EQ(entries(folder), QStringList{QLatin1String(kind.fileName)}) << what;
    }

    QTemporaryDir m_dir;
    QString m_input;
    QString m_out;
};

TEST_P(OutputFailures, AFullDiskFailsTheOutputByNameAndKeepsTheLastOne)
{
    const Data& data = std::get<1>(GetParam());
    QByteArray last;
    ASSERT_NO_FATAL_FAILURE(writeLastOutput(&last));
    // Larger than the limit: the limit is what makes the next run fail.
    ASSERT_GT(last.size(), data.limit) << std::get<0>(GetParam()).kind << " " << data.name;
    expectRefused(std::get<0>(GetParam()).write(road(target(), data.limit)), ostreltest::kFileTooLarge, m_out, last);
}

// A file system that is full (a small one mounted for the child alone, in a mount namespace of its
// own, then filled): the system says "No space left on device". The child's last output is copied
// in first and what the folder holds afterwards copied out.
const char* kFullFileSystem = R"SH(
folder="$1"; outside="$2"; size="$3"; shift 3
mount -t tmpfs -o size="$size" tmpfs "$folder" 2>/dev/null || exit 97
cp -a "$outside/." "$folder/" || exit 98
cat /dev/zero > "$folder/.filler" 2>/dev/null
"$@"
status=$?
rm -f "$folder/.filler"
rm -rf "$outside" && mkdir "$outside" && cp -a "$folder/." "$outside/"
exit $status
)SH";

// Only outputs that ostrel4 writes as a child: the mount is the child's alone.
class FullFileSystem : public OutputFailures
{};

TEST_P(FullFileSystem, FailsTheOutputByNameAndKeepsTheLastOne)
{
    if (!guitest::canUnshareMounts())
        GTEST_SKIP() << "no mount namespace may be made here: no file system can be mounted for the child alone";
    QByteArray last;
    ASSERT_NO_FATAL_FAILURE(writeLastOutput(&last));
    const QString outside = m_dir.filePath("outside");
    ASSERT_TRUE(QDir().rename(m_out, outside));
    ASSERT_TRUE(QDir().mkpath(m_out));
    Road full = road(target());
    full.wrapper = QStringList{QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                               QString::fromLatin1(kFullFileSystem), QStringLiteral("sh"), m_out, outside,
                               QString::number(last.size() / 1024 + 1024) + QLatin1Char('k')};
    const Outcome refused = std::get<0>(GetParam()).write(full);
    if (refused.failed && entries(outside).isEmpty()) GTEST_SKIP() << "no file system may be mounted here";
    expectRefused(refused, "No space left on device", outside, last);
}

// Every kind with the small data, those that grow with the data also with the large; for the full
// file system only those that ostrel4 writes as a child.
std::vector<std::tuple<OutputKind, Data>> cases(bool childrenOnly)
{
    std::vector<std::tuple<OutputKind, Data>> all;
    for (const OutputKind& kind : kKinds)
        for (const Data& data : kData)
            if ((data.spots == 0 || kind.grows) && (kind.child || !childrenOnly)) all.emplace_back(kind, data);
    return all;
}

std::string caseName(const ::testing::TestParamInfo<OutputFailures::ParamType>& info)
{
    QString name = QString::fromLatin1(std::get<0>(info.param).kind) + "_" + std::get<1>(info.param).name;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    return name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryOutput, OutputFailures, ::testing::ValuesIn(cases(false)), caseName);
INSTANTIATE_TEST_SUITE_P(EveryOutput, FullFileSystem, ::testing::ValuesIn(cases(true)), caseName);

// A database that did not exist before, on a full disk: no empty file (and no journal) is left.
TEST(DatabaseStep, ANewDatabaseOnAFullDiskLeavesNothingBehind)
{
    if (!QFileInfo::exists(std1())) GTEST_SKIP() << "no instrument exports at " << std1().toStdString();
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    QDir().mkpath(out);
    const QString target = out + QStringLiteral("/new.sqlite");
    const Road road{target, std1(), dir.path(), 512, {}};
    const Outcome refused = runStep(road, QStringLiteral(R"({"Name": "Database", "Type": "Database", "Settings": {"dbpath": "%1"}})").arg(target));
    EXPECT_TRUE(refused.failed) << refused.message.toStdString();
    EXPECT_TRUE(refused.message.contains(target)) << refused.message.toStdString();
    EXPECT_TRUE(refused.message.contains(QLatin1String(ostreltest::kFileTooLarge))) << refused.message.toStdString();
    EXPECT_EQ(entries(out), QStringList());
}

// Read-only marks hold for every output, also for the super-user: the output is refused by name and
// the file, its permissions and the folder stay as they were.
class ReadOnlyTargets : public ::testing::TestWithParam<OutputKind>
{};

TEST_P(ReadOnlyTargets, AreRefusedByNameAndStayAsTheyWere)
{
    if (!QFileInfo::exists(std1())) GTEST_SKIP() << "no instrument exports at " << std1().toStdString();
    const OutputKind& kind = GetParam();
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    QDir().mkpath(out);
    const QString target = out + QLatin1Char('/') + QLatin1String(kind.fileName);
    const Road road{target, std1(), dir.path(), 0, {}};
    ASSERT_FALSE(kind.write(road).failed) << kind.kind;
    const QByteArray last = bytesOf(target);
    for (const bool folder : {false, true}) {
        const QString marked = folder ? out : target;
        ASSERT_EQ(::chmod(QFile::encodeName(marked).constData(), folder ? 0555 : 0444), 0);
        const Outcome refused = kind.write(road);
        EXPECT_TRUE(refused.failed) << kind.kind << (folder ? " in a read-only folder" : " onto a read-only file");
        EXPECT_TRUE(refused.message.contains(target)) << kind.kind << ": " << refused.message.toStdString();
        EXPECT_TRUE(refused.message.contains(QLatin1String("marked read-only"))) << kind.kind << ": " << refused.message.toStdString();
        EXPECT_EQ(bytesOf(target) == last, true) << kind.kind;
        EXPECT_EQ(entries(out), QStringList{QLatin1String(kind.fileName)}) << kind.kind;
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(marked).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, folder ? 0555u : 0444u) << kind.kind;
        ::chmod(QFile::encodeName(marked).constData(), folder ? 0755 : 0644);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryOutput, ReadOnlyTargets, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<OutputKind>& info) {
                             QString name = QString::fromLatin1(info.param.kind);
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
                             return name.toStdString();
                         });

} // namespace

namespace {

bool isKind(const QString& path, mode_t kind)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}


} // namespace

// A session or an export into a named pipe with a reader, or into a device, is written into it, ends
// Done (exit 0), and the pipe or device stays what it is.
TEST(StreamTargets, SessionAndExportsWriteIntoAPipeAndADeviceAndAreDone)
{
    if (!QFileInfo::exists(std1())) GTEST_SKIP() << "no instrument exports at " << std1().toStdString();
    QTemporaryDir dir;
    struct Case
    {
        const char* kind;
        std::function<Outcome(const QString& target)> write;
        QByteArray starts; // the format's first bytes
        const char* suffix; // the exporters add their own to a name without it
    };
    const Road base{QString(), std1(), dir.path(), 0, {}};
    const auto step = [&base](const QString& target, const QString& text) {
        Road r = base;
        r.target = target;
        return runStep(r, text);
    };
    const Case cases[] = {
        {"session step",
         [&](const QString& t) {
             return step(t, QStringLiteral(R"({"Name": "Session", "Type": "SaveSession", "Settings": {"Mode": "Specific", "Path": "%1"}})")
                                .arg(t));
         },
         "\x89HDF\r\n\x1a\n", ".ov4"},
        {"session from Python",
         [&](const QString& t) {
             return runProgram({QStringLiteral("--python"), QStringLiteral("data.saveSession(%1)").arg(QStringLiteral("'%1'").arg(t))},
                               dir.path());
         },
         "\x89HDF\r\n\x1a\n", ".ov4"},
        {"text export", [&](const QString& t) { return step(t, exportStep(t, false)); }, "", ".csv"},
        {"workbook export", [&](const QString& t) { return step(t, exportStep(t, true)); }, "PK\x03\x04", ".xlsx"},
    };
    for (const Case& c : cases) {
        const QString pipe = dir.filePath(QStringLiteral("fifo") + QLatin1String(c.suffix));
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        ostreltest::PipeReader reader(pipe);
        const Outcome piped = c.write(pipe);
        const QByteArray received = reader.finish();
        EXPECT_FALSE(piped.failed) << c.kind << ": " << piped.message.toStdString();
        EXPECT_TRUE(isKind(pipe, S_IFIFO)) << c.kind << ": the pipe was replaced";
        EXPECT_GT(received.size(), 100) << c.kind;
        EXPECT_TRUE(received.startsWith(c.starts)) << c.kind << ": " << received.left(40).toHex().toStdString();
        QFile::remove(pipe);

        // The kernel's null device (1, 3), made in this test's folder.
        const QString device = dir.filePath(QStringLiteral("null") + QLatin1String(c.suffix));
        if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            std::cout << "[   NOTE   ] no character device may be made here: the device case is skipped\n";
            continue;
        }
        const Outcome nulled = c.write(device);
        EXPECT_FALSE(nulled.failed) << c.kind << ": " << nulled.message.toStdString();
        EXPECT_TRUE(isKind(device, S_IFCHR)) << c.kind << ": the device was replaced";
        QFile::remove(device);
        // Nothing is left beside them (a copy of the finished file is made in the temporary folder).
        EXPECT_EQ(entries(dir.path()), QStringList{"run.tpl"}) << c.kind;
    }
    // What the writer cannot take is refused by the path and the reason: a loop of links.
    const QString loop = dir.filePath(QStringLiteral("loop1.csv"));
    ASSERT_TRUE(QFile::link(QStringLiteral("loop2.csv"), loop));
    ASSERT_TRUE(QFile::link(QStringLiteral("loop1.csv"), dir.filePath(QStringLiteral("loop2.csv"))));
    const Outcome looped = step(loop, exportStep(loop, false));
    EXPECT_TRUE(looped.failed);
    EXPECT_TRUE(looped.message.contains(loop) && looped.message.contains(QLatin1String("symbolic links")))
        << looped.message.toStdString();
}

namespace {

// Runs Python's own readers over a converted table: the csv module, then pandas. Prints OK or what
// is wrong.
const char* kCheckTable = R"PY(
import csv, io, json, sys
import pandas
text = sys.stdin.read() if sys.argv[1] == "-" else open(sys.argv[1], newline="").read()
names = sys.argv[2].split("|")
assert text.endswith("\n") and not text.endswith("\n\n"), "the last row does not end with one line break"
first, table = text.split("\n", 1)
assert first.startswith("# {"), first
points = json.loads(first[2:])["Points"]
rows = list(csv.reader(io.StringIO(table, newline="")))
header = rows[0]
assert header == ["Time"] + names, header
assert points > 10 and len(rows) == points + 1, (points, len(rows))
for n, row in enumerate(rows[1:]):
    assert len(row) == len(header), (n, row)
    [float(v) for v in row]
table = pandas.read_csv(io.StringIO(text), skiprows=1)
assert list(table.columns) == header, list(table.columns)
assert all(str(t) == "float64" for t in table.dtypes), table.dtypes
print("OK")
)PY";

} // namespace

// A channel name holding the delimiter is quoted as RFC 4180 writes it: every reader splits the header
// into as many fields as each row has, with the names of the file; written to standard output, the
// table ends with a line break and nothing else follows it there.
TEST(Conversion, AQuotedNameHoldingACommaIsOneFieldForEveryReader)
{
    const QString input = guitest::outsideData() + QStringLiteral("/../misread/agilent-name-with-comma.csv");
    if (!QFileInfo::exists(input)) GTEST_SKIP() << "no file at " << input.toStdString();
    // The names as the file's header gives them (read by the csv module itself in the check).
    const QString names = QStringLiteral("Mg24|Mg25, high|Al27|Ca43|Ca44|Mn55|Sr88|Ba137|Ba138");
    QTemporaryDir dir;
    const QString output = dir.filePath("converted.csv");
    const Outcome converted = runProgram({QStringLiteral("--convert"), input, output, QStringLiteral("--settings"), kAgilentSettings},
                                         dir.path());
    ASSERT_FALSE(converted.failed) << converted.message.toStdString();
    EXPECT_TRUE(bytesOf(output).contains("Time,Mg24,\"Mg25, high\",Al27,")) << bytesOf(output).left(300).toStdString();
    QProcess check;
    check.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kCheckTable), output, names});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.readAllStandardOutput().trimmed(), QByteArray("OK")) << check.readAllStandardError().toStdString();

    // Through a shell's pipe from /dev/stdout, as a script would read it; the status goes to standard error.
    QTemporaryDir home;
    QProcess pipeline;
    pipeline.setProcessEnvironment(guitest::privateEnvironment(home.path()));
    pipeline.start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"), QStringLiteral("\"$1\" --convert \"$2\" /dev/stdout --settings \"$3\" | /usr/bin/python3 -c \"$4\" - \"$5\""),
                    QStringLiteral("sh"), QStringLiteral(OSTREL4_PROGRAM), input, kAgilentSettings, QString::fromLatin1(kCheckTable), names});
    ASSERT_TRUE(pipeline.waitForFinished(120000));
    const QByteArray err = pipeline.readAllStandardError();
    EXPECT_EQ(pipeline.readAllStandardOutput().trimmed(), QByteArray("OK")) << err.toStdString();
    EXPECT_TRUE(err.contains("Conversion complete.")) << err.toStdString();
}
