#include "helpers/timeoffset.h"

#include <benchmark/benchmark.h>

namespace {

// Two 1,000,000-point signals: a pulse train and the same train 37.5 s later on a clock 3 s late.
void TimeOffsetOfLongSignals(benchmark::State& state)
{
    const arma::uword n = arma::uword(state.range(0));
    const arma::vec t1 = arma::regspace(0.0, 0.1, 0.1 * double(n - 1));
    const arma::vec phase = arma::floor(t1 / 17.0);
    const arma::vec s1 = arma::conv_to<arma::vec>::from(arma::sin(phase % phase) > 0.3) + 0.01 * arma::sin(t1);
    arma::vec s2;
    arma::interp1(t1, s1, t1 - 37.5, s2, "linear", 0.0);
    const arma::vec t2 = t1 + 3.0;
    double offset = 0.0;
    for (auto _ : state) {
        offset = OstrelHelpers::timeOffset(t1, s1, t2, s2);
        benchmark::DoNotOptimize(offset);
    }
    state.counters["offset_s"] = offset;
}
BENCHMARK(TimeOffsetOfLongSignals)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
