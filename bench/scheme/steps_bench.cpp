// The series conditioning of the reduction steps on a channel of a million points: filling 10 %
// of gaps, and the moving average of window 101 that smooths an index channel or trims a mask.

#include "datareductionscheme/datareductionscheme.h"

#include <benchmark/benchmark.h>

#include <limits>

namespace {

constexpr arma::uword kPoints = 1000000;

// Random values with 10 % of them NaN; at that rate a gap too long for the window is so rare that
// the fixed seed gives none.
OstrelArray withGaps()
{
    arma::arma_rng::set_seed(3);
    OstrelArray v = 1000.0 + 10.0 * arma::randn<OstrelArray>(kPoints);
    const OstrelArray pick = arma::randu<OstrelArray>(kPoints);
    for (arma::uword i = 1; i + 1 < kPoints; ++i)
        if (pick[i] < 0.1) v[i] = std::numeric_limits<double>::quiet_NaN();
    return v;
}

void BM_ReplaceNaNs(benchmark::State& state)
{
    const OstrelArray source = withGaps();
    const int window = int(state.range(0));
    auto data = QSharedPointer<OstrelArray>::create();
    for (auto _ : state) {
        state.PauseTiming();
        *data = source;
        state.ResumeTiming();
        DataReductionScheme::replaceNaNs(data, window);
        benchmark::DoNotOptimize(data->memptr());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ReplaceNaNs)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_Smooth(benchmark::State& state)
{
    const OstrelArray source = 1000.0 + 10.0 * arma::randn<OstrelArray>(kPoints);
    const int window = int(state.range(0));
    auto data = QSharedPointer<OstrelArray>::create();
    for (auto _ : state) {
        state.PauseTiming();
        *data = source;
        state.ResumeTiming();
        DataReductionScheme::smooth(data, window);
        benchmark::DoNotOptimize(data->memptr());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Smooth)->Arg(5)->Arg(101)->Unit(benchmark::kMillisecond);

} // namespace
