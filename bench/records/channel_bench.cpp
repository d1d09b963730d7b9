/*
 * Times work on synthetic channels: finding and extracting one selection's points, and taking a
 * whole channel to JSON text and back. The JSON benchmarks set the storage form through the
 * BinaryTSD setting before they call write(), and the reading benchmark prepares its text with
 * that same call outside the loop.
 */
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"

#include <QJsonDocument>
#include <QSettings>

#include <benchmark/benchmark.h>

namespace {

QSharedPointer<TimeSeriesData> makeChannel(arma::uword n)
{
    // Point i lies at 0.1 × i, so 10,000,000 points end at 999,999.9. n must be at least 1,
    // because n - 1 is unsigned and would wrap.
    auto time = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, double(n - 1)) * 0.1);
    auto data = QSharedPointer<OstrelArray>::create(arma::randu<OstrelArray>(n));
    return QSharedPointer<TimeSeriesData>::create("bench", TimeSeriesData::tsInput, time, data);
}

// Lookup and extraction of one selection of 300 points on a 10-million-point channel.
void BM_SelectionExtraction(benchmark::State& state)
{
    auto channel = makeChannel(10'000'000);
    // Begins near index 5,000,000, the middle of the channel; no group is needed for this.
    auto selection = QSharedPointer<Selection>::create(QSharedPointer<SelectionGroup>(), 500000.0, 500030.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(channel->startIndex(selection));
        benchmark::DoNotOptimize(channel->endIndex(selection));
        benchmark::DoNotOptimize(channel->extractData(selection));
    }
}
BENCHMARK(BM_SelectionExtraction)->Unit(benchmark::kMicrosecond);

// JSON write and read of a 1-million-point channel, binary (1) and text (0), through JSON text.
void BM_ChannelJsonWrite(benchmark::State& state)
{
    QSettings().setValue("BinaryTSD", state.range(0) == 1);
    auto channel = makeChannel(1'000'000);
    for (auto _ : state) {
        QJsonObject json;
        channel->write(json);
        benchmark::DoNotOptimize(QJsonDocument(json).toJson(QJsonDocument::Compact));
    }
}
BENCHMARK(BM_ChannelJsonWrite)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ChannelJsonRead(benchmark::State& state)
{
    QSettings().setValue("BinaryTSD", state.range(0) == 1);
    auto channel = makeChannel(1'000'000);
    QJsonObject json;
    channel->write(json);
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    for (auto _ : state) {
        // Parsing the text and building the channel are timed together.
        TimeSeriesData back(QJsonDocument::fromJson(text).object());
        benchmark::DoNotOptimize(back.length());
    }
}
BENCHMARK(BM_ChannelJsonRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
