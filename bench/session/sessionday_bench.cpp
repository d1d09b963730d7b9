// Opening and saving a session file of a lab day through the session-file plug-ins, beside h5py
// reading and writing the same objects in the same run. The file is the one OSTREL_SESSION_FILE
// names, for instance the session of the 1,000-file Agilent day that bench_endtoend keeps with
// OSTREL_BENCH_KEEP=1 (3,060 objects: 8,200 selections, 1,000 file and sample records, 40 channels
// with their own times). Each benchmark runs once; the figures are wall-clock seconds.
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

#include <memory>

namespace {

QString givenSession()
{
    return qEnvironmentVariable("OSTREL_SESSION_FILE");
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ostrel-sessionday-bench-XXXXXX"));
    return dir;
}

bool haveSession(benchmark::State& state)
{
    if (QFileInfo(givenSession()).isFile())
        return true;
    state.SkipWithError("OSTREL_SESSION_FILE names no session file");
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

} // namespace

// The whole open, and within it the results update the importer ends with.
static void BM_DayLoad(benchmark::State& state)
{
    if (!haveSession(state))
        return;
    Plugins().findPlugins();
    double updateSeconds = 0;
    QElapsedTimer update;
    for (auto _ : state) {
        Session().newSession();
        QCoreApplication::processEvents();
        // The results update the importer ends with (the connections end with this run).
        QObject watcher;
        QObject::connect(Session().results(), &ResultsManager::updateStart, &watcher, [&] { update.start(); });
        QObject::connect(Session().results(), &ResultsManager::updateFinished, &watcher,
                         [&] { updateSeconds = update.nsecsElapsed() * 1e-9; });
        std::unique_ptr<AbstractImporter> importer(Plugins().sessionImporter());
        importer->setFileName(givenSession());
        QElapsedTimer timer;
        timer.start();
        runToTheEnd(importer.get());
        state.counters["seconds"] = timer.nsecsElapsed() * 1e-9;
        state.counters["update_s"] = updateSeconds;
        if (importer->failed())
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
    // OSTREL_SESSION_SAVED_AS keeps the saved file there (to compare two builds' files).
    const QString kept = qEnvironmentVariable("OSTREL_SESSION_SAVED_AS");
    const QString target = kept.isEmpty() ? folder().filePath(QStringLiteral("saved.ov4")) : kept;
    for (auto _ : state) {
        std::unique_ptr<AbstractExporter> exporter(Plugins().sessionExporter());
        exporter->setFileName(target);
        QElapsedTimer timer;
        timer.start();
        runToTheEnd(exporter.get());
        state.counters["seconds"] = timer.nsecsElapsed() * 1e-9;
        if (exporter->failed())
            state.SkipWithError("the save failed");
    }
    state.counters["file_MB"] = double(QFileInfo(target).size()) / 1e6;
    if (kept.isEmpty())
        QFile::remove(target);
}
BENCHMARK(BM_DaySave)->Iterations(1)->Unit(benchmark::kSecond);

// h5py reading every object of the given file and writing the same objects (with the sync).
static void BM_DayH5py(benchmark::State& state)
{
    if (!haveSession(state))
        return;
    const QString scratch = folder().filePath(QStringLiteral("h5py.h5"));
    for (auto _ : state) {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(OSTREL_SOURCE_DIR "/bench/session/h5py_session_floor.py"), givenSession(), scratch});
        python.waitForFinished(-1);
        const QList<QByteArray> f = python.readAllStandardOutput().simplified().split(' ');
        if (python.exitCode() != 0 || f.size() != 6) {
            state.SkipWithError("the h5py script failed");
            return;
        }
        state.counters["h5py_read_s"] = f[1].toDouble();
        state.counters["h5py_write_s"] = f[3].toDouble();
    }
    QFile::remove(scratch);
}
BENCHMARK(BM_DayH5py)->Iterations(1)->Unit(benchmark::kSecond);
