#include "helpers/csaps.h"
#include "interpolators/newsplineinterpolator.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

struct Knots
{
    OstrelArray x, y, w;
};

// A drifting, noisy signal at irregular times.
Knots knots(arma::uword n)
{
    arma::arma_rng::set_seed(42);
    Knots k;
    k.x = arma::cumsum(0.5 + arma::randu<OstrelArray>(n));
    k.y = arma::sin(k.x / 500.0) + 0.05 * arma::randn<OstrelArray>(n);
    k.w = 0.05 + 0.02 * arma::randu<OstrelArray>(n);
    return k;
}

void SmoothingSplineFixedFit(benchmark::State& state)
{
    const Knots k = knots(arma::uword(state.range(0)));
    for (auto _ : state) {
        NewSplineInterpolator s(k.x, k.y, k.w, 0.5);
        benchmark::DoNotOptimize(s.eval(k.x[10]));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(SmoothingSplineFixedFit)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void SmoothingSplineAutomaticFit(benchmark::State& state)
{
    const Knots k = knots(arma::uword(state.range(0)));
    for (auto _ : state) {
        NewSplineInterpolator s(k.x, k.y, k.w, -1.0);
        benchmark::DoNotOptimize(s.smoothingFactor());
    }
}
BENCHMARK(SmoothingSplineAutomaticFit)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void SmoothingSplineEvaluation(benchmark::State& state)
{
    const Knots k = knots(100000);
    const NewSplineInterpolator s(k.x, k.y, k.w, 0.5);
    const OstrelArray t = arma::linspace(k.x[0] - 10.0, k.x[k.x.n_elem - 1] + 10.0, arma::uword(state.range(0)));
    for (auto _ : state) {
        const OstrelArray v = s.eval(t);
        benchmark::DoNotOptimize(v.memptr());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SmoothingSplineEvaluation)->Arg(10000000)->Unit(benchmark::kMillisecond);

void CsapsFixed(benchmark::State& state)
{
    const Knots k = knots(arma::uword(state.range(0)));
    const arma::vec variance = arma::square(k.w);
    for (auto _ : state) {
        const csaps_result_t r = OstrelHelpers::csaps(k.x, k.y, variance, k.x, 1e4);
        benchmark::DoNotOptimize(r.yy.memptr());
    }
}
BENCHMARK(CsapsFixed)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void CsapsAutomatic(benchmark::State& state)
{
    const Knots k = knots(arma::uword(state.range(0)));
    const arma::vec variance = arma::square(k.w);
    for (auto _ : state) {
        const csaps_result_t r = OstrelHelpers::csaps(k.x, k.y, variance, k.x, 0.0);
        benchmark::DoNotOptimize(r.p);
    }
}
BENCHMARK(CsapsAutomatic)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
