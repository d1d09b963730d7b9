// The whole program at lab scale: generated Agilent days of 5, 200, 1,000 and 5,000 exports in the
// layout of the five real exports (the same rows, the acquisition times shifted by 25 minutes a
// cycle of five files), run by `ostrel4 --template` as a child process with the Agilent-day template
// (folder import, automatic spot and baseline selections, reference materials by name, internal
// standard, the trace-element scheme, the secondary check, the workbook and CSV exports, the log, the
// session file and the database). Each size reports the run's time and peak memory, the exponent of
// time and memory against the size before, and, in the same run, cat reading the files and numpy,
// pandas and h5py reading, reducing and writing them (floor.py).
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// The real exports: beside the sources, or where OSTREL_OUTSIDE_DATA names the outside-data folder.
const QString kReal = qEnvironmentVariable("OSTREL_OUTSIDE_DATA", QStringLiteral(OSTREL_SOURCE_DIR "/../shared/testdata/outside")) +
                      QStringLiteral("/agilent/csv-2015");

// The real exports in the order of their acquisition times.
const char* const kOrder[] = {"STD-1.csv", "Sample-1.csv", "Sample-2.csv", "Sample-3.csv", "STD-2.csv"};

// The folder of n generated exports (n a multiple of five), made once and kept between runs.
QString generatedDay(int n)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/ostrel-endtoend-bench/%1").arg(n);
    if (QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files).size() == n)
        return folder;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QLocale c = QLocale::c();
    for (int k = 0; k < n; ++k) {
        QFile in(kReal + QLatin1Char('/') + QLatin1String(kOrder[k % 5]));
        if (!in.open(QIODevice::ReadOnly))
            return QString();
        QList<QByteArray> lines = in.readAll().split('\n');
        // "Acquired      : Oct 29 2015  03:06:01 pm using AcqMethod OB102915.m"
        const QByteArray acquired = lines.value(2);
        const int colon = acquired.indexOf(':');
        const int using_ = acquired.indexOf(" using");
        const QDateTime start = c.toDateTime(QString::fromLatin1(acquired.mid(colon + 2, using_ - colon - 2)).simplified(),
                                             QStringLiteral("MMM d yyyy hh:mm:ss ap"));
        if (!start.isValid())
            return QString();
        const QDateTime shifted = start.addSecs(qint64(k / 5) * 25 * 60);
        lines[2] = acquired.left(colon + 2) + c.toString(shifted, QStringLiteral("MMM dd yyyy  hh:mm:ss ap")).toLatin1() +
                   acquired.mid(using_);
        QFile out(QStringLiteral("%1/%2-%3").arg(folder).arg(k, 5, 10, QLatin1Char('0')).arg(QLatin1String(kOrder[k % 5])));
        if (!out.open(QIODevice::WriteOnly))
            return QString();
        out.write(lines.join('\n'));
    }
    return folder;
}

// "^Spots_(a|b|...)$" for the spots at the given places (1-based) of every cycle of 18 spots.
QString spotsAt(int cycles, std::initializer_list<int> places)
{
    QStringList numbers;
    for (int cycle = 0; cycle < cycles; ++cycle)
        for (int p : places)
            numbers << QString::number(cycle * 18 + p);
    return QStringLiteral("^Spots_(%1)$").arg(numbers.join(QLatin1Char('|')));
}

// The Agilent-day template for the folder, its outputs in `out`.
QString templateFor(const QString& folder, int n, const QString& out)
{
    QFile f(QStringLiteral(OSTREL_SOURCE_DIR "/tests/templates/data/agilent-csv2015.tpl"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    QJsonArray actions = root.value(QStringLiteral("Actions")).toArray();
    const int cycles = n / 5;
    const std::map<QString, std::pair<QString, QString>> settings{
        {QStringLiteral("Import"), {QStringLiteral("Path"), folder}},
        {QStringLiteral("Label NIST610"), {QStringLiteral("SelMatchText"), spotsAt(cycles, {1, 16})}},
        {QStringLiteral("Label NIST612"), {QStringLiteral("SelMatchText"), spotsAt(cycles, {2, 17})}},
        {QStringLiteral("Label NIST614"), {QStringLiteral("SelMatchText"), spotsAt(cycles, {3, 18})}},
        {QStringLiteral("Secondary Check"), {QStringLiteral("ExportPath"), out + QStringLiteral("/qaqc.html")}},
        {QStringLiteral("Export"), {QStringLiteral("exportpath"), out + QStringLiteral("/results.xlsx")}},
        {QStringLiteral("Export csv"), {QStringLiteral("exportpath"), out + QStringLiteral("/results.csv")}},
        {QStringLiteral("Log"), {QStringLiteral("SaveFilePath"), out + QStringLiteral("/log")}},
        {QStringLiteral("Session"), {QStringLiteral("Path"), out + QStringLiteral("/session.ov4")}},
        {QStringLiteral("Database"), {QStringLiteral("dbpath"), out + QStringLiteral("/results.sqlite")}}};
    for (int i = 0; i < actions.size(); ++i) {
        QJsonObject action = actions[i].toObject();
        const auto it = settings.find(action.value(QStringLiteral("Name")).toString());
        if (it == settings.end())
            continue;
        QJsonObject s = action.value(QStringLiteral("Settings")).toObject();
        s.insert(it->second.first, it->second.second);
        action.insert(QStringLiteral("Settings"), s);
        actions[i] = action;
    }
    root.insert(QStringLiteral("Actions"), actions);
    const QString path = out + QStringLiteral("/day.tpl");
    QFile t(path);
    if (!t.open(QIODevice::WriteOnly))
        return QString();
    t.write(QJsonDocument(root).toJson());
    return path;
}

struct ChildRun
{
    bool ok = false;
    double seconds = 0;
    double peakMB = 0;
};

// Runs the program (argv[0] a path) with its output to `log`; the wall time and the child's peak
// resident memory from wait4.
ChildRun runChild(const QStringList& arguments, const QString& log)
{
    std::vector<QByteArray> bytes;
    for (const QString& a : arguments)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const QByteArray logPath = log.toLocal8Bit();
    posix_spawn_file_actions_addopen(&files, 1, logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    ChildRun run;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&files);
        return run;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.peakMB = double(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&files);
    return run;
}

double catSeconds(const QString& folder)
{
    QElapsedTimer timer;
    timer.start();
    QProcess cat;
    cat.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cat \"%1\"/*.csv > /dev/null").arg(folder)});
    cat.waitForFinished(-1);
    return double(timer.nsecsElapsed()) / 1e9;
}

struct Previous
{
    int n = 0;
    double seconds = 0;
    double peakMB = 0;
};

void BM_AgilentDay(benchmark::State& state)
{
    static Previous previous;
    const int n = int(state.range(0));
    if (!QDir(kReal).exists()) {
        state.SkipWithError("no outside test data");
        return;
    }
    const QString folder = generatedDay(n);
    if (folder.isEmpty()) {
        state.SkipWithError("the exports could not be generated");
        return;
    }
    QTemporaryDir out;
    // OSTREL_BENCH_KEEP keeps the template, the outputs and the logs for a look (or a profile).
    if (qEnvironmentVariableIsSet("OSTREL_BENCH_KEEP")) {
        out.setAutoRemove(false);
        std::fprintf(stderr, "%d files: outputs kept in %s\n", n, qPrintable(out.path()));
    }
    const QString tpl = templateFor(folder, n, out.path());
    const QString settings = QStringLiteral("agilentDateFormat:MMM dd yyyy hh mm ss;;firstAgilentLoad:true;;"
                                            "Paths/ReferenceMaterialPath:" OSTREL_SOURCE_DIR "/src/resources/ReferenceMaterials");
    ChildRun run;
    for (auto _ : state) {
        run = runChild({QStringLiteral(OSTREL4_PROGRAM), QStringLiteral("--template"), tpl, QStringLiteral("--settings"), settings},
                       out.filePath(QStringLiteral("run.log")));
        state.SetIterationTime(run.seconds);
        if (!run.ok) {
            QFile log(out.filePath(QStringLiteral("run.log")));
            log.open(QIODevice::ReadOnly);
            std::fprintf(stderr, "%s\n", log.readAll().right(2000).constData());
            state.SkipWithError("the template run failed");
            return;
        }
    }
    state.counters["files"] = n;
    state.counters["run_s"] = run.seconds;
    state.counters["peak_MB"] = run.peakMB;
    state.counters["session_MB"] = double(QFileInfo(out.filePath(QStringLiteral("session.ov4"))).size()) / 1e6;
    state.counters["input_MB"] = [&] {
        qint64 bytes = 0;
        for (const QFileInfo& i : QDir(folder).entryInfoList({QStringLiteral("*.csv")}, QDir::Files))
            bytes += i.size();
        return double(bytes) / 1e6;
    }();
    state.counters["cat_s"] = catSeconds(folder);

    // numpy, pandas and h5py on the same files, in a child of its own for its peak memory.
    const ChildRun floor = runChild({QStringLiteral(OSTREL_PYTHON), QStringLiteral(OSTREL_SOURCE_DIR "/bench/endtoend/floor.py"), folder,
                                     out.filePath(QStringLiteral("floor.h5"))},
                                    out.filePath(QStringLiteral("floor.log")));
    QFile floorLog(out.filePath(QStringLiteral("floor.log")));
    floorLog.open(QIODevice::ReadOnly);
    const QList<QByteArray> f = floorLog.readAll().simplified().split(' ');
    if (floor.ok && f.size() == 8) {
        state.counters["numpy_read_s"] = f[1].toDouble();
        state.counters["numpy_reduce_s"] = f[3].toDouble();
        state.counters["h5py_write_s"] = f[5].toDouble();
        state.counters["numpy_total_s"] = floor.seconds;
        state.counters["numpy_peak_MB"] = floor.peakMB;
        state.counters["run_per_numpy"] = run.seconds / floor.seconds;
    }
    if (previous.n > 0 && previous.n < n) {
        const double size = std::log(double(n) / previous.n);
        state.counters["time_exponent"] = std::log(run.seconds / previous.seconds) / size;
        state.counters["memory_exponent"] = std::log(run.peakMB / previous.peakMB) / size;
        state.counters["time_ratio"] = run.seconds / previous.seconds;
    }
    previous = {n, run.seconds, run.peakMB};
}

} // namespace

BENCHMARK(BM_AgilentDay)->Arg(5)->Arg(200)->Arg(1000)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
