/*
 * Times the results manager on a synthetic session: recomputing every selection and channel pair,
 * fetching cached results from one and eight threads, and reducing 5,000 results or plain figures
 * to group statistics. The first two share one Scene, built on first use and left registered with
 * the global session. The cached-statistics benchmark adds its own channel and group and removes
 * them at the end, while the one on plain figures calls a static function and needs no session.
 */
#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// A session of 2,000 sample selections of 10 points each and 100 baseline selections between them,
// with 50 input channels, 49 concentration channels (each selection carrying the sensitivity of every
// input) and a relative-yield channel: 100 channels, every concentration on the detection-limit path.
struct Scene
{
    static constexpr int kSamples = 2000;
    // Counts the inputs that have a concentration channel. The constructor adds one more input,
    // E49, and the yield channel, so the total is 2 × 49 + 2 = 100.
    static constexpr int kInputs = 49;
    static constexpr int kBlock = 20; // points per sample: 10 inside the selection, 10 after it

    QList<QSharedPointer<TimeSeriesData>> channels;
    QList<QSharedPointer<Selection>> selections; // baselines and samples
    QList<QSharedPointer<Selection>> samples;
    QSharedPointer<SelectionGroup> sampleGroup;

    Scene()
    {
        DataManager* dm = Session().data();
        const int n = kSamples * kBlock;
        auto time = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, double(n) - 1));
        std::mt19937 gen(11);
        std::normal_distribution<double> noise(0.0, 1.0);
        // Makes and registers a channel of level plus unit noise on the shared time array, and
        // returns it so that the caller can set further properties.
        const auto add = [&](const QString& name, double level, TimeSeriesData::TimeSeriesType type) {
            auto data = QSharedPointer<OstrelArray>::create(n);
            for (int i = 0; i < n; ++i)
                (*data)(i) = level + noise(gen);
            auto c = QSharedPointer<TimeSeriesData>::create(name, type, time, data);
            dm->registerTimeSeries(type, c, true);
            channels << c;
            return c;
        };
        for (int k = 0; k < kInputs; ++k) {
            // Each concentration channel names its input, E3_ppm pointing to E3 for example, and
            // that input carries a dwell time. E49 below gets neither a partner nor a dwell time.
            add(QStringLiteral("E%1").arg(k), 100.0, TimeSeriesData::tsInput)->setDwellTimeInMSecs(10.0);
            add(QStringLiteral("E%1_ppm").arg(k), 50.0, TimeSeriesData::tsOutput)
                ->setProperty("AssociatedInputChannel", QStringLiteral("E%1").arg(k));
        }
        add(QStringLiteral("E%1").arg(kInputs), 100.0, TimeSeriesData::tsInput);
        add(QStringLiteral("RelativeYield"), 1.0, TimeSeriesData::tsIntermediate);

        const auto baselines = dm->createSelectionGroup(QStringLiteral("Bench baselines"), SelectionGroup::sgBaseline);
        sampleGroup = dm->createSelectionGroup(QStringLiteral("Bench samples"), SelectionGroup::sgSample);
        // One map with a sensitivity for each of E0 to E48 is built once and given to all 2,000
        // samples.
        QVariantMap sensitivities;
        for (int k = 0; k < kInputs; ++k)
            sensitivities.insert(QStringLiteral("External Sensitivity E%1").arg(k), 2.0);
        QList<QSharedPointer<Selection>> b;
        // Sample j holds points 20j to 20j + 9. Every twentieth is followed by a baseline over the
        // next ten: for j = 20 the sample takes points 400 to 409 and the baseline 410 to 419.
        // That makes 100 baselines.
        for (int j = 0; j < kSamples; ++j) {
            auto s = QSharedPointer<Selection>::create(sampleGroup, kBlock * j - 0.25, kBlock * j + 9.25);
            s->setPropertiesSilent(sensitivities);
            samples << s;
            if (j % 20 == 0)
                b << QSharedPointer<Selection>::create(baselines, kBlock * j + 9.75, kBlock * j + 19.25);
        }
        baselines->addSelections(b, true);
        sampleGroup->addSelections(samples, true);
        selections = b + samples;
    }
};

// Several benchmark threads may arrive here together. Initialisation of a local static is guarded
// by the language, so one thread builds the scene while the others wait for it.
Scene& scene()
{
    static Scene s;
    return s;
}

} // namespace

// A full recomputation of every pair.
static void BM_UpdateWithBaselineGroup(benchmark::State& state)
{
    Scene& sc = scene();
    ResultsManager* rm = Session().results();
    for (auto _ : state)
        rm->update(sc.selections, sc.channels);
    // The 2,100 selections and 100 channels make 210,000 pairs per iteration.
    state.SetItemsProcessed(state.iterations() * sc.selections.size() * sc.channels.size());
}
BENCHMARK(BM_UpdateWithBaselineGroup)->Unit(benchmark::kMillisecond)->Iterations(3);

// Cached hits of result() from one and from eight threads at once (all on one mutex).
static void BM_CachedResultHits(benchmark::State& state)
{
    Scene& sc = scene();
    ResultsManager* rm = Session().results();
    // Only thread 0 fills the cache with the 1,000 pairs used below. The library holds all threads
    // at the start of the timed loop until each has arrived, so the others do not begin before
    // this is done.
    if (state.thread_index() == 0) {
        for (const auto& t : sc.channels.mid(0, 10))
            for (const auto& s : sc.samples.mid(0, 100))
                rm->result(s, t);
    }
    const auto channels = sc.channels.mid(0, 10);
    const auto samples = sc.samples.mid(0, 100);
    // Threads start seven samples apart, so they do not ask for the same pair in step. The index
    // walks through 100 samples and then moves to the next channel: i = 250 gives sample 50 of
    // channel 2.
    int i = state.thread_index() * 7;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rm->result(samples[i % 100], channels[(i / 100) % 10]));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CachedResultHits)->Threads(1)->Threads(8)->UseRealTime();

// Group statistics over 5,000 cached results: weighted mean with 2 SD rejection.
static void BM_GroupStatsOfCachedResults(benchmark::State& state)
{
    DataManager* dm = Session().data();
    const int n = 5000;
    // Times run from 0 to 49,999 in steps of 1. Selection j reaches from 10j - 0.25 to 10j + 9.25
    // and so holds exactly points 10j to 10j + 9.
    auto time = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, 10.0 * n - 1));
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(100.0, 2.0);
    auto data = QSharedPointer<OstrelArray>::create(10 * n);
    for (auto& x : *data)
        x = noise(gen);
    auto t = QSharedPointer<TimeSeriesData>::create(QStringLiteral("Group bench"), TimeSeriesData::tsOutput, time, data);
    dm->registerTimeSeries(TimeSeriesData::tsOutput, t, true);
    auto g = dm->createSelectionGroup(QStringLiteral("Group bench"), SelectionGroup::sgReferenceMaterial);
    QList<QSharedPointer<Selection>> list;
    for (int j = 0; j < n; ++j)
        list << QSharedPointer<Selection>::create(g, 10.0 * j - 0.25, 10.0 * j + 9.25);
    g->addSelections(list, true);
    ResultsManager* rm = Session().results();
    // Computes all 5,000 results before the loop, so the timed calls find them cached.
    rm->update(list, {t});
    for (auto _ : state)
        benchmark::DoNotOptimize(rm->groupStats(g, t, ResultsManager::TwoSDRejection, ResultsManager::WeightedMean,
                                                ResultsManager::TwoSEabsolute, true));
    state.SetItemsProcessed(state.iterations() * n);
    // The library may call this function several times while it settles the iteration count.
    // Removing the group and the channel lets each call register the same names again and leaves
    // the shared session as it was.
    dm->removeSelectionGroup(g);
    dm->removeTimeSeries(t);
}
BENCHMARK(BM_GroupStatsOfCachedResults)->Unit(benchmark::kMicrosecond);

// The same statistics over figures already fetched.
static void BM_GroupStatsOfFigures(benchmark::State& state)
{
    // The fixed seed gives the same figures on every call, so repeated calls reject the same
    // outliers and do equal work.
    std::mt19937 gen(7);
    std::normal_distribution<double> value(100.0, 2.0);
    std::uniform_real_distribution<double> uncert(0.5, 1.5);
    QVector<ResultsManager::GroupStatsInput> in;
    for (int i = 0; i < 5000; ++i)
        in.append({value(gen), uncert(gen), 50});
    for (auto _ : state)
        benchmark::DoNotOptimize(ResultsManager::groupStats(in, ResultsManager::TwoSDRejection,
                                                            ResultsManager::WeightedMean,
                                                            ResultsManager::TwoSEabsolute));
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_GroupStatsOfFigures)->Unit(benchmark::kMicrosecond);
