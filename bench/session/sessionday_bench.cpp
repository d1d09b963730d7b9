// Opening and saving the session file of a lab day through the session-file plug-ins, beside h5py
// reading and writing the same objects. The file is the one OSTREL_SESSION_FILE names, or else the
// session of the 200-file Agilent day (the day of bench_endtoend: 1,640 selections, 200 file and
// sample records, the scheme's channels), made once with the program and kept in the temporary
// folder. BM_DayAgainstH5py runs the open, the save and h5py's read and write of the same objects
// one after another five times and compares the medians of the five rounds' ratios with the aims: the
// open within 1.5 times h5py's read, the save within 2 times h5py's write. Wall-clock seconds.
#include "../support/agilentday.h"

#include "datamanager/datamanager.h"
#include "exporter/abstractexporter.h"
#include "importer/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kDayFiles = 200;
constexpr int kPairs = 5;
constexpr double kOpenAim = 1.5;
constexpr double kSaveAim = 2.0;

QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ostrel-sessionday-bench-XXXXXX"));
    return dir;
}

// The session of the generated day, made by the program's template run; kept while it is newer than
// the program.
QString madeDay(QString* why)
{
    const QString kept = QDir::tempPath() + QStringLiteral("/ostrel-sessionday-bench/day-%1.ov4").arg(kDayFiles);
    const QFileInfo keptInfo(kept);
    if (keptInfo.isFile() && keptInfo.lastModified() > QFileInfo(QStringLiteral(OSTREL4_PROGRAM)).lastModified())
        return kept;
    const QString exports = agilentday::generatedDay(kDayFiles);
    if (exports.isEmpty()) {
        *why = QStringLiteral("the day's exports could not be generated from %1").arg(agilentday::kReal);
        return QString();
    }
    QTemporaryDir out;
    const QString tpl = agilentday::templateFor(exports, kDayFiles, out.path());
    const agilentday::ChildRun run =
        agilentday::runChild({QStringLiteral(OSTREL4_PROGRAM), QStringLiteral("--template"), tpl, QStringLiteral("--settings"),
                              agilentday::daySettings()},
                             out.filePath(QStringLiteral("run.log")));
    const QString made = out.filePath(QStringLiteral("session.ov4"));
    if (!run.ok || !QFileInfo(made).isFile()) {
        *why = QStringLiteral("the template run that makes the day's session failed (see %1)").arg(out.filePath(QStringLiteral("run.log")));
        out.setAutoRemove(false);
        return QString();
    }
    QDir().mkpath(QFileInfo(kept).absolutePath());
    QFile::remove(kept);
    if (!QFile::rename(made, kept) && !QFile::copy(made, kept)) {
        *why = QStringLiteral("the day's session could not be kept as %1").arg(kept);
        return QString();
    }
    std::fprintf(stderr, "The %d-file day's session was made in %.1f s and kept as %s\n", kDayFiles, run.seconds,
                 qPrintable(kept));
    return kept;
}

// The session file the benchmarks open, made on first use; empty, with the reason, when there is none.
QString session(QString* why)
{
    static QString reason;
    static const QString path = [] {
        const QString given = qEnvironmentVariable("OSTREL_SESSION_FILE");
        if (given.isEmpty())
            return madeDay(&reason);
        if (!QFileInfo(given).isFile())
            reason = QStringLiteral("OSTREL_SESSION_FILE names no file: %1").arg(given);
        return QFileInfo(given).isFile() ? given : QString();
    }();
    *why = reason;
    return path;
}

bool haveSession(benchmark::State& state)
{
    QString why;
    if (!session(&why).isEmpty())
        return true;
    state.SkipWithError(why.toStdString().c_str());
    return false;
}

template <typename Plugin> void runToTheEnd(Plugin* plugin)
{
    bool done = false;
    QObject::connect(plugin, &Plugin::finished, [&done] { done = true; });
    if constexpr (std::is_base_of_v<AbstractExporter, Plugin>)
        plugin->exportDataAsync();
    else
        plugin->importDataAsync();
    while (!done || plugin->isRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// When each progress value arrived, from the start (percent@ms), for a look at the steps.
template <typename Plugin> QString* watchProgress(Plugin* plugin, const QElapsedTimer& timer)
{
    auto* reports = new QString;
    QObject::connect(plugin, &Plugin::progress, plugin, [reports, &timer](double p) {
        *reports += QStringLiteral("%1@%2 ").arg(p, 0, 'f', 0).arg(double(timer.nsecsElapsed()) / 1e6, 0, 'f', 0);
    });
    QObject::connect(plugin, &QObject::destroyed, [reports] { delete reports; });
    return reports;
}

struct Run
{
    bool ok = false;
    double seconds = 0;
    double updateSeconds = 0;
    QString steps;
};

// The open of the session into a new session, with the results update it ends with.
Run openDay()
{
    Run run;
    QString why;
    Session().newSession();
    QCoreApplication::processEvents();
    QElapsedTimer update;
    QObject watcher;
    QObject::connect(Session().results(), &ResultsManager::updateStart, &watcher, [&] { update.start(); });
    QObject::connect(Session().results(), &ResultsManager::updateFinished, &watcher,
                     [&] { run.updateSeconds = update.nsecsElapsed() * 1e-9; });
    std::unique_ptr<AbstractImporter> importer(Plugins().sessionImporter());
    importer->setFileName(session(&why));
    QElapsedTimer timer;
    const QString* steps = watchProgress(importer.get(), timer);
    timer.start();
    runToTheEnd(importer.get());
    run.seconds = timer.nsecsElapsed() * 1e-9;
    run.ok = !importer->failed();
    run.steps = *steps;
    return run;
}

// The save of the open session (OSTREL_SESSION_SAVED_AS keeps the file there, to compare two builds').
Run saveDay()
{
    Run run;
    const QString kept = qEnvironmentVariable("OSTREL_SESSION_SAVED_AS");
    const QString target = kept.isEmpty() ? folder().filePath(QStringLiteral("saved.ov4")) : kept;
    std::unique_ptr<AbstractExporter> exporter(Plugins().sessionExporter());
    exporter->setFileName(target);
    QElapsedTimer timer;
    const QString* steps = watchProgress(exporter.get(), timer);
    timer.start();
    runToTheEnd(exporter.get());
    run.seconds = timer.nsecsElapsed() * 1e-9;
    run.ok = !exporter->failed();
    run.steps = *steps;
    if (kept.isEmpty())
        QFile::remove(target);
    return run;
}

// h5py reading every object of the file and writing the same objects (with the sync): read and
// write seconds, or nothing when the script failed.
bool h5py(double* readSeconds, double* writeSeconds)
{
    QString why;
    const QString scratch = folder().filePath(QStringLiteral("h5py.h5"));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(OSTREL_SOURCE_DIR "/bench/session/h5py_session_floor.py"), session(&why), scratch});
    python.waitForFinished(-1);
    const QList<QByteArray> f = python.readAllStandardOutput().simplified().split(' ');
    QFile::remove(scratch);
    if (python.exitCode() != 0 || f.size() != 6)
        return false;
    *readSeconds = f[1].toDouble();
    *writeSeconds = f[3].toDouble();
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

// The whole open, and within it the results update the importer ends with.
static void BM_DayLoad(benchmark::State& state)
{
    if (!haveSession(state))
        return;
    Plugins().findPlugins();
    for (auto _ : state) {
        const Run run = openDay();
        state.counters["seconds"] = run.seconds;
        state.counters["update_s"] = run.updateSeconds;
        std::fprintf(stderr, "open: progress (percent@ms): %s\n", qPrintable(run.steps));
        if (!run.ok)
            state.SkipWithError("the load failed");
    }
    state.counters["selections"] = [] {
        int n = 0;
        for (const auto& g : Session().data()->selectionGroups())
            n += g->count();
        return n;
    }();
}
BENCHMARK(BM_DayLoad)->Iterations(1)->Unit(benchmark::kSecond);

// A second results update over the loaded session, every entry cached already.
static void BM_DayResultsUpdate(benchmark::State& state)
{
    if (!haveSession(state))
        return;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Session().results()->update(QList<QSharedPointer<SelectionGroup>>(), QList<QSharedPointer<TimeSeriesData>>());
        state.counters["seconds"] = timer.nsecsElapsed() * 1e-9;
    }
}
BENCHMARK(BM_DayResultsUpdate)->Iterations(1)->Unit(benchmark::kSecond);

static void BM_DaySave(benchmark::State& state)
{
    if (!haveSession(state))
        return;
    for (auto _ : state) {
        const Run run = saveDay();
        state.counters["seconds"] = run.seconds;
        std::fprintf(stderr, "save: progress (percent@ms): %s\n", qPrintable(run.steps));
        if (!run.ok)
            state.SkipWithError("the save failed");
    }
    QString why;
    state.counters["file_MB"] = double(QFileInfo(session(&why)).size()) / 1e6;
}
BENCHMARK(BM_DaySave)->Iterations(1)->Unit(benchmark::kSecond);

// The open and the save against h5py's read and write of the same objects, in pairs: medians of
// five rounds, and the aims.
static void BM_DayAgainstH5py(benchmark::State& state)
{
    if (!haveSession(state))
        return;
    Plugins().findPlugins();
    for (auto _ : state) {
        std::vector<double> opens, saves, reads, writes, openRatios, saveRatios;
        for (int round = 0; round < kPairs; ++round) {
            double read = 0;
            double write = 0;
            if (!h5py(&read, &write)) {
                state.SkipWithError("the h5py script failed");
                return;
            }
            const Run open = openDay();
            const Run save = saveDay();
            if (!open.ok || !save.ok) {
                state.SkipWithError("the open or the save failed");
                return;
            }
            reads.push_back(read);
            writes.push_back(write);
            opens.push_back(open.seconds);
            saves.push_back(save.seconds);
            openRatios.push_back(open.seconds / read);
            saveRatios.push_back(save.seconds / write);
        }
        state.counters["open_s"] = median(opens);
        state.counters["h5py_read_s"] = median(reads);
        state.counters["save_s"] = median(saves);
        state.counters["h5py_write_s"] = median(writes);
        // Each aim on the median of the rounds' ratios (a round's open and h5py's read run in the same
        // minute), with the number of pairs scripts/bench.sh asks for.
        state.counters["open_per_h5py_read"] = median(openRatios);
        state.counters["open_per_h5py_read_aim"] = kOpenAim;
        state.counters["open_per_h5py_read_pairs"] = kPairs;
        state.counters["save_per_h5py_write"] = median(saveRatios);
        state.counters["save_per_h5py_write_aim"] = kSaveAim;
        state.counters["save_per_h5py_write_pairs"] = kPairs;
    }
}
BENCHMARK(BM_DayAgainstH5py)->Iterations(1)->Unit(benchmark::kSecond);
