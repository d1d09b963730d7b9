// Saving and opening a large session through the session-file plug-ins: 60 channels of 1,000,000
// points (40 on the index time, 20 with their own time) and 1,000 selections in 5 groups. Each
// benchmark runs once (the session is big); the figures are wall-clock seconds.
//
// For a comparison with another writer on the same disk, BM_ChannelWriting prints the h5py command
// that writes the same arrays (run it by hand: /usr/bin/python3 -c "<printed code>").

#include "datamanager/datamanager.h"
#include "exporter/abstractexporter.h"
#include "hdf5/h5file.h"
#include "importer/abstractimporter.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

namespace {

// The sizes fix the figures the benchmarks work with: 1,000,000 points at a step of 0.01 s span
// 10,000 s, 5 groups of 200 selections give 1,000 selections, and those against 60 channels give
// 60,000 results. The selection spacing in buildSession is written for this span, so a smaller
// kPoints or kStep would put selections past the end of the data.
constexpr int kPoints = 1000000;
constexpr int kOnIndexTime = 40;
constexpr int kOwnTime = 20;
constexpr int kGroups = 5;
constexpr int kSelectionsPerGroup = 200;
constexpr double kStart = 1.6e9;
constexpr double kStep = 0.01;

// The folder is made at the first call and removed with its contents when the program exits, so a
// file saved by one benchmark is still there for a later one.
QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ostrel-session-bench-XXXXXX"));
    return dir;
}

QString sessionPath()
{
    return folder().filePath(QStringLiteral("large.ov4"));
}

// On Linux ru_maxrss is in kilobytes, hence the division by 1024. It is the high-water mark of the
// whole process and never falls, so each benchmark's figure includes the peaks of those run before
// it.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void buildSession()
{
    Session().newSession();
    // Delivers whatever newSession() left in the event queue while the session is still empty,
    // before any channel is added.
    QCoreApplication::processEvents();
    DataManager* data = Session().data();
    const auto indexTime = QSharedPointer<OstrelArray>::create(kStart + arma::regspace<OstrelArray>(0, kPoints - 1) * kStep);
    for (int i = 0; i < kOnIndexTime + kOwnTime; ++i) {
        const bool own = i >= kOnIndexTime;
        // Channels 0 to 39 share one time array through the same pointer, which BM_ChannelWriting
        // relies on to tell them apart. Channels 40 to 59 each get a new array, shifted by 0.040 s
        // to 0.059 s.
        auto time = own ? QSharedPointer<OstrelArray>::create(*indexTime + 0.001 * i) : indexTime;
        auto values = QSharedPointer<OstrelArray>::create(arma::randu<OstrelArray>(kPoints) * 1000.0);
        const auto type = own ? TimeSeriesData::tsOutput : TimeSeriesData::tsInput;
        data->registerTimeSeries(type, QSharedPointer<TimeSeriesData>::create(QStringLiteral("ch%1").arg(i), type, time, values),
                                 false);
    }
    data->setIndexTime(indexTime);
    for (int g = 0; g < kGroups; ++g) {
        auto group = data->createSelectionGroup(QStringLiteral("group %1").arg(g),
                                                g == 0 ? SelectionGroup::sgBaseline : SelectionGroup::sgSample);
        QList<QSharedPointer<Selection>> selections;
        for (int s = 0; s < kSelectionsPerGroup; ++s) {
            // 1,000 selections of 20 s spread over the 10,000 s of the session.
            const double from = kStart + (g * kSelectionsPerGroup + s) * 9.9;
            // The length is 20 * 0.01 * 100 = 20 s. Starts are 9.9 s apart, so neighbours overlap
            // by 10.1 s; the last one starts at 999 * 9.9 = 9890.1 s and ends at 9910.1 s, inside
            // the data.
            selections << QSharedPointer<Selection>::create(group, from, from + 20.0 * kStep * 100);
        }
        group->addSelections(selections, true);
    }
}

// Turns an asynchronous export or import into a blocking call, so that a timer around it covers
// the whole run. The lambda refers to a local variable, so the plug-in must not emit finished
// again after this returns.
template <typename Plugin> void runToTheEnd(Plugin* plugin)
{
    bool done = false;
    // Connected before the start, so that even a run that finishes at once is noticed.
    QObject::connect(plugin, &Plugin::finished, [&done] { done = true; });
    // The branch not taken is discarded at compile time, so an exporter needs no importDataAsync()
    // and an importer no exportDataAsync().
    if constexpr (std::is_base_of_v<AbstractExporter, Plugin>)
        plugin->exportDataAsync();
    else
        plugin->importDataAsync();
    // Waits for both the signal and the end of the run, because callers may destroy the plug-in
    // right after this returns. The 50 ms is an upper limit on handling pending events, not a
    // sleep: with an empty queue the loop polls continuously.
    while (!done || plugin->isRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The "seconds" counter holds only what the caller's own timer covered; the library's time column
// also includes set-up inside the loop, such as clearing results or starting a new session.
void setSeconds(benchmark::State& state, double seconds)
{
    state.counters["seconds"] = seconds;
    state.counters["peak MB"] = peakMegabytes();
}

} // namespace

// Builds the session that the following benchmarks reuse. They run in the order of registration
// and depend on it: the warm pass, the channel writing and the saves need this session, and the
// load needs the saved file. A filter that leaves out an earlier one changes what the later ones
// measure.
static void BM_ResultsCold(benchmark::State& state)
{
    buildSession();
    for (auto _ : state) {
        Session().results()->clear();
        QElapsedTimer timer;
        timer.start();
        const auto channels = Session().data()->timeSeriesList();
        for (const auto& group : Session().data()->selectionGroups())
            for (const auto& selection : group->selections())
                for (const auto& channel : channels)
                    benchmark::DoNotOptimize(Session().results()->result(selection, channel).value());
        setSeconds(state, timer.nsecsElapsed() * 1e-9);
    }
}
BENCHMARK(BM_ResultsCold)->Iterations(1)->Unit(benchmark::kSecond);

// Asks for the same 60,000 values as the cold pass, without clearing the results first.
static void BM_ResultsWarm(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto channels = Session().data()->timeSeriesList();
        for (const auto& group : Session().data()->selectionGroups())
            for (const auto& selection : group->selections())
                for (const auto& channel : channels)
                    benchmark::DoNotOptimize(Session().results()->result(selection, channel).value());
        setSeconds(state, timer.nsecsElapsed() * 1e-9);
    }
}
BENCHMARK(BM_ResultsWarm)->Iterations(1)->Unit(benchmark::kSecond);

// The arrays the save writes for the channels, through the same layer, into a file of their own.
static void BM_ChannelWriting(benchmark::State& state)
{
    const QString file = folder().filePath(QStringLiteral("channels.h5"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        {
            H5File out(file, H5File::Truncate);
            H5Group group = out.root().createGroup(QStringLiteral("Inputs"));
            for (const auto& channel : Session().data()->timeSeriesList()) {
                const auto values = channel->data();
                group.writeDataSet(channel->name(), values->memptr(), values->n_elem);
                // Compares pointers, not contents: a channel on the shared index time writes one
                // array, one with its own time writes two. That makes 40 + 2 * 20 = 80 arrays, the
                // count the h5py command uses.
                if (channel->time() != Session().data()->indexTime())
                    group.writeDataSet(channel->name() + QStringLiteral("_time"), channel->time()->memptr(),
                                       channel->time()->n_elem);
            }
            // Closed before the timer is read, so the figure includes what HDF5 still has to write
            // on closing.
            out.close();
        }
        setSeconds(state, timer.nsecsElapsed() * 1e-9);
    }
    QFile::remove(file);
    std::printf("h5py comparison: import h5py,numpy as np,time;a=np.random.rand(%d);t=time.time();"
                "f=h5py.File('%s','w');[f.create_dataset('c%%d'%%i,data=a) for i in range(%d)];f.close();"
                "print(time.time()-t)\n",
                kPoints, file.toUtf8().constData(), kOnIndexTime + 2 * kOwnTime);
}
BENCHMARK(BM_ChannelWriting)->Iterations(1)->Unit(benchmark::kSecond);

static void BM_WholeSave(benchmark::State& state)
{
    // Done once, outside the timing; the later save and load benchmarks use the plug-ins found
    // here.
    Plugins().findPlugins();
    for (auto _ : state) {
        std::unique_ptr<AbstractExporter> exporter(Plugins().sessionExporter());
        exporter->setFileName(sessionPath());
        QElapsedTimer timer;
        timer.start();
        runToTheEnd(exporter.get());
        setSeconds(state, timer.nsecsElapsed() * 1e-9);
        if (exporter->failed()) state.SkipWithError("the save failed");
    }
    state.counters["file MB"] = double(QFileInfo(sessionPath()).size()) / 1048576.0;
}
BENCHMARK(BM_WholeSave)->Iterations(1)->Unit(benchmark::kSecond);

// The same save with the results cleared just before the timer starts, so the difference from
// BM_WholeSave is the cost of having no results ready. It writes to the same path, and
// BM_WholeLoad then opens that file.
static void BM_WholeSaveColdResults(benchmark::State& state)
{
    for (auto _ : state) {
        Session().results()->clear();
        std::unique_ptr<AbstractExporter> exporter(Plugins().sessionExporter());
        exporter->setFileName(sessionPath());
        QElapsedTimer timer;
        timer.start();
        runToTheEnd(exporter.get());
        setSeconds(state, timer.nsecsElapsed() * 1e-9);
    }
}
BENCHMARK(BM_WholeSaveColdResults)->Iterations(1)->Unit(benchmark::kSecond);

// The load, and within it the total beam and the results update on their own.
static void BM_WholeLoad(benchmark::State& state)
{
    for (auto _ : state) {
        // The old session is dropped and its pending events handled before the timer starts, so
        // the figure covers the load alone.
        Session().newSession();
        QCoreApplication::processEvents();
        std::unique_ptr<AbstractImporter> importer(Plugins().sessionImporter());
        importer->setFileName(sessionPath());
        QElapsedTimer timer;
        timer.start();
        runToTheEnd(importer.get());
        setSeconds(state, timer.nsecsElapsed() * 1e-9);
        if (importer->failed()) state.SkipWithError("the load failed");
    }
}
BENCHMARK(BM_WholeLoad)->Iterations(1)->Unit(benchmark::kSecond);

// Works on the session BM_WholeLoad left open, as does BM_ResultsUpdate after it.
static void BM_TotalBeam(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Session().data()->calculateTotalBeam();
        setSeconds(state, timer.nsecsElapsed() * 1e-9);
    }
}
BENCHMARK(BM_TotalBeam)->Iterations(1)->Unit(benchmark::kSecond);

static void BM_ResultsUpdate(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Session().results()->update(QList<QSharedPointer<SelectionGroup>>(), QList<QSharedPointer<TimeSeriesData>>());
        setSeconds(state, timer.nsecsElapsed() * 1e-9);
    }
}
BENCHMARK(BM_ResultsUpdate)->Iterations(1)->Unit(benchmark::kSecond);
