// The reduction engine on a session of the size of a long day of analyses: baseline subtraction of
// 50 channels of 200,000 points against 200 baseline selections, the cached spline look-up, and the
// error propagation over 200 reference-material selections.

#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "resultsmanager/errorpropagation.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr double kT0 = 1.7e9;
constexpr arma::uword kPoints = 200000; // 0.1 s apart: 20,000 s
constexpr int kChannels = 50;
constexpr int kSelections = 200;         // one every 100 s, 20 s long

class BenchScheme : public DataReductionScheme
{
public:
    BenchScheme() : DataReductionScheme(QStringLiteral("Bench")) {}
    QWidget* settingsWidget() override { return nullptr; }
    QWidget* PTsettingsWidget() override { return nullptr; }
    void runDRS() override {}
};

// The session once per program: channels on one shared time axis, a drifting baseline with noise
// and ablations between the baseline selections; a baseline group and a reference-material group.
struct BenchSession
{
    QList<QSharedPointer<TimeSeriesData>> inputs;
    QSharedPointer<SelectionGroup> baselines;
    QSharedPointer<SelectionGroup> material;
    QSharedPointer<TimeSeriesData> ratio;
    QSharedPointer<TimeSeriesData> corrected;

    BenchSession()
    {
        Session().newSession();
        QCoreApplication::processEvents();
        DataManager* data = Session().data();
        arma::arma_rng::set_seed(7);
        const auto time = QSharedPointer<OstrelArray>::create(kT0 + 0.1 * arma::regspace<OstrelArray>(0, kPoints - 1));
        const OstrelArray offset = *time - kT0;
        const OstrelArray phase = offset - 100.0 * arma::floor(offset / 100.0);
        const OstrelArray ablating = arma::conv_to<OstrelArray>::from(phase >= 50.0);
        for (int k = 0; k < kChannels; ++k) {
            const OstrelArray baseline = 100.0 + k + 20.0 * arma::sin(offset / 3000.0 + k);
            auto values = QSharedPointer<OstrelArray>::create(baseline + 5.0 * arma::randn<OstrelArray>(kPoints) +
                                                              1.0e4 * ablating);
            auto channel = QSharedPointer<TimeSeriesData>::create(QStringLiteral("M%1").arg(k + 7),
                                                                  TimeSeriesData::tsInput, time, values);
            data->registerTimeSeries(TimeSeriesData::tsInput, channel, true);
            inputs.append(channel);
        }
        data->setIndexTime(time);

        baselines = data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
        material = data->createSelectionGroup(QStringLiteral("G_RM"), SelectionGroup::sgReferenceMaterial);
        material->setSplineType(Interpolator::Spline_AutoSmooth);
        for (int i = 0; i < kSelections; ++i) {
            const double start = kT0 + 100.0 * i + 10.0;
            baselines->addSelection(QSharedPointer<Selection>::create(baselines, start, start + 20.0), true);
            material->addSelection(QSharedPointer<Selection>::create(material, start + 50.0, start + 70.0), true);
        }

        // A ratio that drifts and scatters more than its selections' own spread explains.
        auto ratioValues = QSharedPointer<OstrelArray>::create(0.1 + 0.001 * arma::sin(offset / 2000.0) +
                                                               0.0005 * arma::randn<OstrelArray>(kPoints));
        for (int i = 0; i < kSelections; ++i) {
            const arma::uword first = arma::uword(1000 * i + 600);
            ratioValues->subvec(first, first + 200) += 0.0004 * arma::randn();
        }
        ratio = QSharedPointer<TimeSeriesData>::create(QStringLiteral("Ratio"), TimeSeriesData::tsIntermediate, time,
                                                       ratioValues);
        corrected = QSharedPointer<TimeSeriesData>::create(QStringLiteral("FinalRatio"), TimeSeriesData::tsOutput, time,
                                                           QSharedPointer<OstrelArray>::create(*ratioValues * 1.02));
        data->registerTimeSeries(TimeSeriesData::tsIntermediate, ratio, true);
        data->registerTimeSeries(TimeSeriesData::tsOutput, corrected, true);
    }
};

BenchSession& benchSession()
{
    static BenchSession session;
    return session;
}

// Arguments: the baseline group's spline type, the number of pool threads. Each round is a run's
// baseline step from an empty results cache.
void BaselineSubtraction(benchmark::State& state)
{
    BenchSession& s = benchSession();
    s.baselines->setSplineType(Interpolator::InterpolatorType(state.range(0)));
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(int(state.range(1)));
    BenchScheme scheme;
    for (auto _ : state) {
        if (state.range(2)) Session().results()->clear();
        scheme.baselineSubtract(s.baselines, s.inputs, QSharedPointer<OstrelArray>(), 0, 100);
    }
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    state.SetItemsProcessed(state.iterations() * kChannels * int64_t(kPoints));
}
BENCHMARK(BaselineSubtraction)
    ->ArgNames({"type", "threads", "fresh"})
    ->Args({Interpolator::Spline_AutoSmooth, 1, 1})
    ->Args({Interpolator::Spline_AutoSmooth, 8, 1})
    ->Args({Interpolator::MeanMean, 1, 1})
    ->Args({Interpolator::MeanMean, 8, 1})
    ->Args({Interpolator::MeanMean, 1, 0})
    ->Args({Interpolator::MeanMean, 8, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A spline that is up to date: one look-up, two hashes.
void CachedSpline(benchmark::State& state)
{
    BenchSession& s = benchSession();
    s.baselines->setSplineType(Interpolator::Spline_AutoSmooth);
    SplineManager* splines = Session().splines();
    const QSharedPointer<TimeSeriesData> channel = s.inputs.at(3);
    splines->spline(s.baselines, channel);
    for (auto _ : state)
        benchmark::DoNotOptimize(splines->spline(s.baselines, channel).data());
}
BENCHMARK(CachedSpline)->Iterations(100000)->Unit(benchmark::kMicrosecond);

// 200 leave-one-out smoothing-spline fits and the propagated uncertainty of every selection.
void ErrorPropagation200(benchmark::State& state)
{
    BenchSession& s = benchSession();
    for (auto _ : state)
        ErrorPropagation::propagateErrors(*Session().results(), {s.material}, {s.corrected}, s.ratio, "G_RM");
    state.counters["excess error"] = s.ratio->property("Excess error %1s").toDouble();
}
BENCHMARK(ErrorPropagation200)->Unit(benchmark::kMillisecond);

} // namespace
