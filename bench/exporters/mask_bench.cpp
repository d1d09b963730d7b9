#include "exporter/detectionlimitmask.h"

#include <benchmark/benchmark.h>

namespace {

// 120,000 masked cells: the text replaced and evaluated, as an export with masks does them.
void BM_MaskCells(benchmark::State& state, const char* mask)
{
    const DetectionLimitMask m{QString::fromLatin1(mask)};
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < 120000; ++i) {
            const DetectionLimitMask::Cell c = m.apply(0.001 * i, 0.0123 + i * 1e-6);
            sum += c.isNumber ? c.number : double(c.text.size());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 120000);
}
BENCHMARK_CAPTURE(BM_MaskCells, arithmetic, "[LOD]/2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MaskCells, text, "<[LOD]")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MaskCells, both_placeholders, "([value]+[LOD])**0.5")->Unit(benchmark::kMillisecond);

} // namespace
