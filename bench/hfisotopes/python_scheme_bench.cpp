// A scheme written in Python (baseline subtraction of every channel and one ratio) against the
// built-in baseline-only scheme, on 60 channels of 1,000,000 points: what the script host and the
// numpy hand-over add to the shared baseline subtraction.
//
// Run by hand: bench_python_scheme (the plug-ins are found in bin/plugins).

#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "plugins/pluginmanager.h"
#include "python/ostrelpython.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr double kT0 = 1.7e9;
constexpr int kChannels = 60;

const char* const kScript = R"PY(#/ Type: DRS
#/ Name: Bench Ratio
#/ Description: baseline subtraction and one ratio
def runDRS():
    drs.setIndexChannel(data.timeSeries("TotalBeam"))
    inputs = [data.timeSeries(n) for n in data.timeSeriesNames(data.Input)]
    drs.baselineSubtract(data.selectionGroup("Baseline"), inputs, None, 0, 100)
    a = data.timeSeries("C01_CPS").data()
    b = data.timeSeries("C00_CPS").data()
    data.createTimeSeries("C01/C00", data.Output, None, a / b)
)PY";

void buildSession(arma::uword points)
{
    Session().newSession();
    DataManager* data = Session().data();
    auto time = QSharedPointer<OstrelArray>::create(kT0 + 0.01 * arma::regspace<OstrelArray>(0, points - 1));
    for (int c = 0; c < kChannels; ++c) {
        auto values = QSharedPointer<OstrelArray>::create(points);
        values->fill(10.0 + c);
        for (arma::uword i = 0; i < points; ++i)
            if ((i / 5000) % 2 == 1) (*values)[i] += 1000.0 * (c + 1);
        auto channel = QSharedPointer<TimeSeriesData>::create(QStringLiteral("C%1").arg(c, 2, 10, QLatin1Char('0')),
                                                              TimeSeriesData::tsInput, time, values);
        channel->setProperty("Mass", 7.0 + c);
        data->registerTimeSeries(TimeSeriesData::tsInput, channel, true);
    }
    data->calculateTotalBeam();
    auto baselines = data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    for (arma::uword start = 0; start + 5000 <= points; start += 10000)
        baselines->addSelection(QSharedPointer<Selection>::create(baselines, (*time)[start + 100], (*time)[start + 4900]));
    QCoreApplication::processEvents();
}

void runOnce(benchmark::State& state, const QString& name)
{
    const arma::uword points = arma::uword(state.range(0));
    buildSession(points);
    for (auto _ : state) {
        std::unique_ptr<DataReductionScheme> s(Plugins().createDRS(name));
        if (!s) {
            state.SkipWithError("no scheme");
            return;
        }
        s->setSetting(QStringLiteral("MaskResults"), false);
        s->runDRSAsync();
        if (!s->finishedSuccessfully()) {
            state.SkipWithError("the run failed");
            return;
        }
    }
    state.counters["points"] = double(points);
    state.counters["channels"] = kChannels;
}

void setUpPlugins(QTemporaryDir& folder)
{
    QFile f(folder.filePath(QStringLiteral("bench_ratio.py")));
    f.open(QIODevice::WriteOnly);
    f.write(kScript);
    f.close();
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    QSettings().setValue(QStringLiteral("Paths/DataReductionSchemesPath"), folder.path());
    OvPy().setThreaded(false);
    Plugins().findPlugins();
}

void BM_BuiltInBaselineOnly(benchmark::State& state)
{
    runOnce(state, QStringLiteral("Baseline Subtract"));
}

void BM_PythonScheme(benchmark::State& state)
{
    runOnce(state, QStringLiteral("Bench Ratio"));
}

struct Registration
{
    Registration()
    {
        static QTemporaryDir folder;
        setUpPlugins(folder);
    }
};

void BM_Setup(benchmark::State& state)
{
    static Registration once;
    for (auto _ : state) {
    }
}
BENCHMARK(BM_Setup)->Iterations(1);
BENCHMARK(BM_BuiltInBaselineOnly)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PythonScheme)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
