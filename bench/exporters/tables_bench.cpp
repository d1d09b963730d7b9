#include "exporter/laserpositiontracks.h"
#include "exporter/resulttable.h"

#include <benchmark/benchmark.h>

namespace {

// A result table of 2,000 rows × 600 statistic columns (as many cells as a 20 MB text table),
// regrouped by statistic against a plain copy of it.
ResultTable bigTable()
{
    ResultTable t;
    t.dialect = ResultTable::Dialect::Text;
    ResultTable::Column name;
    t.columns.append(name);
    const QVector<ResultTable::Statistic>& stats = ResultTable::allStatistics();
    for (int c = 0; c < 50; ++c) {
        for (const ResultTable::Statistic s : stats) {
            ResultTable::Column col;
            col.kind = ResultTable::ColumnKind::Statistic;
            col.statistic = s;
            col.channel = c;
            col.header = QStringLiteral("El%1").arg(c) + ResultTable::suffix(s, t.dialect);
            t.columns.append(col);
        }
    }
    for (int r = 0; r < 2001; ++r) {
        ResultTable::Row row;
        row.kind = r == 0 ? ResultTable::RowKind::Header : ResultTable::RowKind::Selection;
        row.cells.reserve(t.columns.size());
        for (int c = 0; c < t.columns.size(); ++c)
            row.cells.append(r == 0 ? ResultCell::ofText(t.columns.at(c).header) : ResultCell::ofNumber(r * 0.5 + c));
        t.rows.append(row);
    }
    return t;
}

void BM_RegroupTable(benchmark::State& state)
{
    const ResultTable source = bigTable();
    for (auto _ : state) {
        state.PauseTiming();
        ResultTable t = source;
        for (ResultTable::Row& r : t.rows)
            r.cells.detach();
        state.ResumeTiming();
        t.regroupByStatistic();
        benchmark::DoNotOptimize(t.rows.last().cells.first().number);
    }
}
BENCHMARK(BM_RegroupTable)->Unit(benchmark::kMillisecond);

void BM_CopyTable(benchmark::State& state)
{
    const ResultTable source = bigTable();
    for (auto _ : state) {
        ResultTable t = source;
        for (ResultTable::Row& r : t.rows)
            r.cells.detach();
        benchmark::DoNotOptimize(t.rows.last().cells.first().number);
    }
}
BENCHMARK(BM_CopyTable)->Unit(benchmark::kMillisecond);

// Tracks for 1,000,000 index times from 10,000 laser points.
void BM_LaserTracks(benchmark::State& state)
{
    const OstrelArray times = arma::regspace<OstrelArray>(0, 9999) * 10.0;
    const OstrelArray x = arma::sin(times / 1000.0);
    const OstrelArray at = arma::regspace<OstrelArray>(0, 999999) * 0.1;
    for (auto _ : state) {
        const OstrelArray track = LaserPositionTracks::interpolate(times, x, at);
        benchmark::DoNotOptimize(track(500000));
    }
}
BENCHMARK(BM_LaserTracks)->Unit(benchmark::kMillisecond);

} // namespace
