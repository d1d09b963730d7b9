#include "writers/delimiteddatawriter.h"
#include "writers/exceldatawriter.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A grid of 10,000 rows × 50 columns filled one cell at a time, row after row or column after
// column (the second widens the grid 50 times).
void BM_FillByRow(benchmark::State& state)
{
    for (auto _ : state) {
        DelimitedDataWriter w(',', QStringLiteral("unused.csv"));
        for (int r = 0; r < 10000; ++r)
            for (int c = 0; c < 50; ++c)
                w.setData(QVariant(r * 0.5 + c), r, c);
        benchmark::DoNotOptimize(w.rowCount());
    }
}
BENCHMARK(BM_FillByRow)->Unit(benchmark::kMillisecond);

void BM_FillByColumn(benchmark::State& state)
{
    for (auto _ : state) {
        DelimitedDataWriter w(',', QStringLiteral("unused.csv"));
        for (int c = 0; c < 50; ++c)
            for (int r = 0; r < 10000; ++r)
                w.setData(QVariant(r * 0.5 + c), r, c);
        benchmark::DoNotOptimize(w.rowCount());
    }
}
BENCHMARK(BM_FillByColumn)->Unit(benchmark::kMillisecond);

// 500,000 cells (10,000 × 50 numbers) written as text and as a workbook page.
template <typename Writer>
void fill(Writer& w)
{
    arma::mat m(10000, 50);
    for (arma::uword c = 0; c < m.n_cols; ++c)
        m.col(c) = arma::regspace(0, 9999) * 0.25 + double(c);
    w.setData(m, 0, 0);
}

void BM_WriteDelimited(benchmark::State& state)
{
    QTemporaryDir dir;
    DelimitedDataWriter w(',', dir.filePath(QStringLiteral("grid.csv")));
    fill(w);
    for (auto _ : state)
        w.write();
}
BENCHMARK(BM_WriteDelimited)->Unit(benchmark::kMillisecond);

void BM_WriteWorkbook(benchmark::State& state)
{
    QTemporaryDir dir;
    ExcelDataWriter w(dir.filePath(QStringLiteral("grid.xlsx")), QStringLiteral("Data"));
    fill(w);
    for (auto _ : state)
        w.write();
}
BENCHMARK(BM_WriteWorkbook)->Unit(benchmark::kMillisecond);

} // namespace
