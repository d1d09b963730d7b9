#include "resultsmanager/resultsmanager.h"

#include <benchmark/benchmark.h>

#include <random>

// The statistics of 5,000 selections' figures: weighted mean with 2 SD rejection (the heaviest
// combination: rejection, weights, medians for the quartiles and the display texts).
static void BM_GroupStatsOfFigures(benchmark::State& state)
{
    std::mt19937 gen(7);
    std::normal_distribution<double> value(100.0, 2.0);
    std::uniform_real_distribution<double> uncert(0.5, 1.5);
    QVector<ResultsManager::GroupStatsInput> in;
    for (int i = 0; i < state.range(0); ++i)
        in.append({value(gen), uncert(gen), 50});
    for (auto _ : state)
        benchmark::DoNotOptimize(ResultsManager::groupStats(in, ResultsManager::TwoSDRejection,
                                                            ResultsManager::WeightedMean,
                                                            ResultsManager::TwoSEabsolute));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GroupStatsOfFigures)->Arg(5000)->Unit(benchmark::kMicrosecond);
