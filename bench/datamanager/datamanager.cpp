// The data manager on a session of realistic size: 60 channels of 1,000,000 points per file.

#include "datamanager/datamanager.h"
#include "records/timeseriesstatistics.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kChannels = 60;
constexpr int kPoints = 1000000;
constexpr double kStep = 0.01; // 100 Hz

// The columns by channel name, as an importer hands them over. Made at each hand-over from the
// record's own columns: pointers kept in the record would point into the columns of the record it was
// copied from (a growing std::vector copies its records, arma's move not being noexcept).
QHash<QString, OstrelArray*> columnsByName(const QStringList& channels, const std::vector<OstrelArray>& columns)
{
    QHash<QString, OstrelArray*> data;
    for (int c = 0; c < channels.size(); ++c)
        data.insert(channels.at(c), const_cast<OstrelArray*>(&columns[size_t(c)]));
    return data;
}

// The columns of one data file, as an importer hands them over.
struct FileData {
    QString name;
    QStringList channels;
    OstrelArray time;
    std::vector<OstrelArray> columns;

    FileData(const QString& fileName, double start) : name(fileName)
    {
        time = start + kStep * arma::regspace<OstrelArray>(0, kPoints - 1);
        columns.resize(kChannels);
        arma::arma_rng::set_seed(42);
        for (int c = 0; c < kChannels; ++c) {
            channels << QStringLiteral("Ch%1_%2").arg(c).arg(10 + c);
            columns[size_t(c)] = arma::randu<OstrelArray>(kPoints) * 1000.0;
        }
    }

    bool handTo(DataManager& dm) const
    {
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(time.front() * 1000.0));
        const QDateTime end = QDateTime::fromMSecsSinceEpoch(qint64(time.back() * 1000.0));
        return dm.addRawDataToInputData(name, channels, columnsByName(channels, columns), &time, start, end, kPoints,
                                        QStringLiteral("M"));
    }
};

const FileData& firstFile()
{
    static const FileData f(QStringLiteral("run1"), 1.6e9);
    return f;
}

const FileData& secondFile()
{
    static const FileData f(QStringLiteral("run2"), 1.6e9 + kPoints * kStep + 60.0);
    return f;
}

void BM_AddRawDataFirstFile(benchmark::State& state)
{
    const FileData& one = firstFile();
    for (auto _ : state) {
        state.PauseTiming();
        auto dm = std::make_unique<DataManager>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(one.handTo(*dm));
        state.PauseTiming();
        dm.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddRawDataFirstFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AddRawDataSecondFileExtends(benchmark::State& state)
{
    const FileData& one = firstFile();
    const FileData& two = secondFile();
    for (auto _ : state) {
        state.PauseTiming();
        auto dm = std::make_unique<DataManager>();
        one.handTo(*dm);
        state.ResumeTiming();
        benchmark::DoNotOptimize(two.handTo(*dm));
        state.PauseTiming();
        dm.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddRawDataSecondFileExtends)->Unit(benchmark::kMillisecond)->Iterations(3);

// Per-sample files of a day's run: 9 channels × 700 points, one after another in time.
struct SampleFile {
    QString name;
    QStringList channels;
    OstrelArray time;
    std::vector<OstrelArray> columns;

    explicit SampleFile(int k) : name(QStringLiteral("sample%1").arg(k))
    {
        time = 1.6e9 + 1440.0 * k + 0.356 * arma::regspace<OstrelArray>(0, 699);
        columns.resize(9);
        for (int c = 0; c < 9; ++c) {
            channels << QStringLiteral("Ch%1_%2").arg(c).arg(10 + c);
            columns[size_t(c)] = arma::randu<OstrelArray>(700) * 1000.0;
        }
    }

    bool handTo(DataManager& dm) const
    {
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(time.front() * 1000.0));
        const QDateTime end = QDateTime::fromMSecsSinceEpoch(qint64(time.back() * 1000.0));
        return dm.addRawDataToInputData(name, channels, columnsByName(channels, columns), &time, start, end, 700,
                                        QStringLiteral("M"));
    }
};

const std::vector<SampleFile>& sampleFiles()
{
    static const std::vector<SampleFile> files = [] {
        std::vector<SampleFile> list;
        for (int k = 0; k < 100; ++k)
            list.emplace_back(k);
        return list;
    }();
    return files;
}

// The 100th file appended to channels that hold 99: on its own it copies every channel whole; inside
// an ingestion batch its block waits and the channels are copied once at the batch's end, so its
// cost is that of its own block.
void BM_AddRawDataHundredthFile(benchmark::State& state)
{
    const bool batch = state.range(0) != 0;
    const std::vector<SampleFile>& files = sampleFiles();
    for (auto _ : state) {
        state.PauseTiming();
        auto dm = std::make_unique<DataManager>();
        if (batch)
            dm->beginIngestionBatch();
        for (int k = 0; k < 99; ++k)
            files[size_t(k)].handTo(*dm);
        if (batch) {
            dm->endIngestionBatch();
            dm->beginIngestionBatch();
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(files[99].handTo(*dm));
        state.PauseTiming();
        if (batch)
            dm->endIngestionBatch();
        dm.reset();
        state.ResumeTiming();
    }
    state.SetLabel(batch ? "inside a batch" : "on its own");
}
BENCHMARK(BM_AddRawDataHundredthFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(20);

// Both files merged: 60 channels of 2,000,000 points.
DataManager& session()
{
    static DataManager* dm = [] {
        auto* d = new DataManager();
        firstFile().handTo(*d);
        secondFile().handTo(*d);
        d->calculateTotalBeam();
        return d;
    }();
    return *dm;
}

void BM_CalculateTotalBeam(benchmark::State& state)
{
    DataManager& dm = session();
    for (auto _ : state)
        dm.calculateTotalBeam();
    state.counters["points"] = double(dm.totalBeamNoOfPnts());
}
BENCHMARK(BM_CalculateTotalBeam)->Unit(benchmark::kMillisecond)->Iterations(5);

// 1,000 selections of 300 points each, spread over the session, times every channel.
void BM_StatisticsSweep(benchmark::State& state)
{
    DataManager& dm = session();
    static QSharedPointer<SelectionGroup> group = [&dm] {
        auto g = dm.createSelectionGroup(QStringLiteral("Sweep"), SelectionGroup::sgSample);
        const double start = dm.globalStartTimeInSec();
        const double span = dm.globalEndTimeInSec() - start;
        QList<QSharedPointer<Selection>> list;
        for (int i = 0; i < 1000; ++i) {
            const double s = start + span * (i + 0.1) / 1000.0;
            list << QSharedPointer<Selection>::create(g, s, s + 300 * kStep - kStep / 2);
        }
        g->addSelections(list, true);
        return g;
    }();
    const QList<QSharedPointer<TimeSeriesData>> channels = dm.timeSeriesList(TimeSeriesData::tsInput);
    const QList<QSharedPointer<Selection>> selections = group->selections();
    for (auto _ : state) {
        double total = 0.0;
        for (const auto& s : selections)
            for (const auto& ch : channels)
                total += ch->stats(s, TimeSeriesData::smMean2SDOutlierRejection).mean;
        benchmark::DoNotOptimize(total);
    }
    state.counters["stats"] = double(selections.size()) * channels.size();
}
BENCHMARK(BM_StatisticsSweep)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
