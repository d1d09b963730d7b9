// The folders a run writes besides its outputs, full or missing: the temporary folder, which the
// element table once needed for a copy of its database (every concentration was NaN and the run
// exited 0 without it), and the home, where the run's log file is appended (a line the disk refused
// was lost without a word).
#include "guitest.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kAgilentSettings = guitest::agilentSettings();

QString dayFolder()
{
    return guitest::outsideData() + QStringLiteral("/agilent/csv-2015");
}

// Runs what follows it ("$@") with a small file system mounted at `$1` in a mount namespace of its
// own, the folders `$2` (":"-separated, relative to it) made in it, then filled to the last block.
const char* kOnAFullFileSystem = R"SH(
folder="$1"; folders="$2"; shift 2
mount -t tmpfs -o size=256k tmpfs "$folder" 2>/dev/null || exit 97
IFS=:; for f in $folders; do mkdir -p "$folder/$f"; done; unset IFS
cat /dev/zero > "$folder/.filler" 2>/dev/null
exec "$@"
)SH";
constexpr int kNoMount = 97;

struct ChildRun
{
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
};

// ostrel4 with the arguments in `environment`, directly or with `fullFolder` on a full file system.
ChildRun runProgram(const QStringList& arguments, const QProcessEnvironment& environment, const QString& fullFolder = QString(),
               const QString& madeInIt = QString())
{
    // Without a mount namespace of its own nothing can be mounted for the child alone: as when the
    // mount itself is refused.
    if (!fullFolder.isEmpty() && !guitest::canUnshareMounts()) return ChildRun{kNoMount, true, {}, {}};
    QProcess process;
    process.setProcessEnvironment(environment);
    if (fullFolder.isEmpty())
        process.start(QStringLiteral(OSTREL4_PROGRAM), arguments);
    else
        process.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-m"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                                             QString::fromLatin1(kOnAFullFileSystem), QStringLiteral("sh"),
                                                             fullFolder, madeInIt, QStringLiteral(OSTREL4_PROGRAM)} +
                                                     arguments);
    ChildRun run;
    run.finished = process.waitForFinished(240000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The mean concentrations of every selection row of a text export, read by Python's csv module: one
// list of texts per row, as the file has them.
QJsonArray concentrations(const QString& exported)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import csv, json, sys\n"
                                                       "rows = list(csv.reader(open(sys.argv[1], newline='')))\n"
                                                       "head = rows[0]\n"
                                                       "cols = [i for i, c in enumerate(head) if c.endswith('_ppm_mean')]\n"
                                                       "print(json.dumps([[r[i] for i in cols] for r in rows[1:]\n"
                                                       "                  if len(r) >= len(head) and r[0]]))\n"),
                  exported});
    if (!python.waitForFinished(60000)) return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

int finiteCount(const QJsonArray& rows)
{
    int finite = 0;
    for (const QJsonValue& row : rows)
        for (const QJsonValue& cell : row.toArray()) {
            bool ok = false;
            const double v = cell.toString().toDouble(&ok);
            if (ok && v == v) ++finite;
        }
    return finite;
}

} // namespace

// The day's template on the five real exports gives its 162 concentrations (9 elements of 18 spots)
// whatever the temporary folder is: free, missing, or on a file system without a free block. There the
// workbook, which its library builds in the temporary folder, fails naming the folder and the reason;
// without the workbook the day runs as it does with a free folder.
TEST(TemporaryFolder, TheDayGivesTheSameConcentrationsWhateverTheTemporaryFolder)
{
    if (!QFileInfo::exists(dayFolder())) GTEST_SKIP() << "no instrument exports at " << dayFolder().toStdString();
    QFile day(ostreltest::sourceDir() + QStringLiteral("/tests/templates/data/agilent-csv2015.tpl"));
    ASSERT_TRUE(day.open(QIODevice::ReadOnly));
    const QJsonObject dayTemplate = QJsonDocument::fromJson(day.readAll()).object();
    struct Case
    {
        const char* what;
        bool exists;
        bool full; // on a file system without a free block
        bool workbook; // the day's workbook step is run
        int exitCode;
    };
    const Case cases[] = {
        {"a free temporary folder", true, false, true, 0},
        {"a temporary folder that does not exist", false, false, true, 0},
        {"a temporary folder on a full file system", true, true, true, 255},
        {"a temporary folder on a full file system, no workbook", true, true, false, 0},
    };
    QJsonArray expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir work;
        const QString w = work.path();
        const QString tmp = w + QStringLiteral("/tmp");
        if (c.exists) {
            ASSERT_TRUE(QDir().mkpath(tmp));
        }
        QProcessEnvironment env = guitest::privateEnvironment(w + QStringLiteral("/home"));
        env.insert(QStringLiteral("TMPDIR"), tmp);
        const QString out = w + QStringLiteral("/out");
        QJsonObject root = dayTemplate;
        QJsonArray steps;
        for (const QJsonValue& step : dayTemplate.value(QStringLiteral("Actions")).toArray())
            if (c.workbook || step.toObject().value(QStringLiteral("Name")).toString() != QLatin1String("Export"))
                steps.append(step);
        root.insert(QStringLiteral("Actions"), steps);
        const QString tpl = w + QStringLiteral("/day.tpl");
        QFile file(tpl);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(root).toJson());
        file.close();
        QString overrides = QStringLiteral("Import/Path=%1;Export csv/exportpath=%2/results.csv;Secondary Check/ExportPath=%2/qaqc.html;"
                                           "Log/SaveFilePath=%2/log;Session/Path=%2/session.ov4;Database/dbpath=%2/results.sqlite")
                                .arg(dayFolder(), out);
        if (c.workbook) overrides += QStringLiteral(";Export/exportpath=%1/results.xlsx").arg(out);
        const QStringList arguments{tpl, QStringLiteral("--template"), overrides, QStringLiteral("--settings"), kAgilentSettings};
        const ChildRun run = runProgram(arguments, env, c.full ? tmp : QString());
        if (c.full && run.exitCode == kNoMount) {
            GTEST_SKIP() << "no file system may be mounted here";
        }
        ASSERT_TRUE(run.finished) << run.err.toStdString();
        ASSERT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        if (c.exitCode != 0) {
            EXPECT_TRUE(run.err.contains(("the temporary folder " + tmp + ": No space left on device").toUtf8())) << run.err.toStdString();
            continue;
        }
        const QJsonArray found = concentrations(out + QStringLiteral("/results.csv"));
        EXPECT_EQ(found.size(), 18);
        EXPECT_EQ(finiteCount(found), 162) << QJsonDocument(found).toJson().toStdString();
        if (expected.isEmpty())
            expected = found;
        else
            EXPECT_EQ(QJsonDocument(found).toJson().toStdString(), QJsonDocument(expected).toJson().toStdString());
    }
}

// A script reads the same table whatever the temporary folder: the 118 elements and the factor of
// SiO2, (28.085 + 2 * 15.999) / 28.085 = 2.13933 from the shipped atomic weights.
TEST(TemporaryFolder, AScriptReadsTheElementTableWhateverTheTemporaryFolder)
{
    struct Case
    {
        const char* what;
        bool exists;
        bool full;
    };
    const Case cases[] = {
        {"a free temporary folder", true, false},
        {"a temporary folder that does not exist", false, false},
        {"a temporary folder on a full file system", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir work;
        const QString tmp = work.filePath(QStringLiteral("tmp"));
        if (c.exists) {
            ASSERT_TRUE(QDir().mkpath(tmp));
        }
        QProcessEnvironment env = guitest::privateEnvironment(work.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("TMPDIR"), tmp);
        const ChildRun run = runProgram({QStringLiteral("--python"),
                                         QStringLiteral("print(len(data.elements), '%.5f' % data.oxideToElementFactor('SiO2'))")},
                                        env, c.full ? tmp : QString());
        if (c.full && run.exitCode == kNoMount) {
            GTEST_SKIP() << "no file system may be mounted here";
        }
        ASSERT_TRUE(run.finished) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, QByteArray("118 2.13933\n")) << run.err.toStdString();
    }
}

// A home whose disk is full: the run's log file takes no line, and the run says so once on standard
// error, naming the file and the system's reason; the log is a copy of what the run shows, so the
// code still runs and the run keeps its own status.
TEST(FullHome, ARefusedLogLineIsSaidOnceAndTheRunGoesOn)
{
    QTemporaryDir work;
    const QString home = work.filePath(QStringLiteral("home"));
    QProcessEnvironment env = guitest::privateEnvironment(home);
    // The run folder (the batch run's settings copy) lies outside the full home.
    const QString runtime = work.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    const QString logFolder = QStringLiteral(".local/share/ostrel-software/ostrel4");
    const ChildRun run = runProgram({QStringLiteral("--python"), QStringLiteral("print('ran', 6 * 7)")}, env, home,
                               logFolder + QStringLiteral(":.config"));
    if (run.exitCode == kNoMount) {
        GTEST_SKIP() << "no file system may be mounted here";
    }
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QByteArray("ran 42\n")) << run.err.toStdString();
    const QString said = QString::fromUtf8(run.err);
    const QString notice = QStringLiteral("The log file %1/%2/ostrel_log_").arg(home, logFolder);
    EXPECT_TRUE(said.contains(notice)) << run.err.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("could not be written (No space left on device); messages are kept in memory only")))
        << run.err.toStdString();
    EXPECT_EQ(said.count(notice), 1) << run.err.toStdString();
}
