// The trace-element schemes and the baseline-only scheme on a session of a long day's size: 64
// input channels and the total beam of 250,000 points, 2,000 selections (200 baselines, 300 of the
// reference material, 1,500 samples in 15 groups); the ratio run also on half that day, to show how
// its cost grows. Each run is timed by stage, from the moments its
// channels appear and its messages arrive, with the peak resident memory it adds; the results update
// that ends a run is also timed alone.
//
// Run by hand: bench_trace_schemes (the plug-ins are found in bin/plugins).

#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "plugins/pluginmanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr double kT0 = 1.7e9;
// A day of kSlots slots of 125 points (0.2 s apart), a selection of 100 points in each; the
// scaling case builds a day of another number of slots.
constexpr int kSlots = 2000;
constexpr arma::uword kSlot = 125;

const char* const kChannels[] = {
    "Li7",   "Be9",   "B11",   "Na23",  "Mg24",  "Mg25",  "Al27",  "Si29",  "P31",   "K39",   "Ca43",  "Ca44",  "Sc45",
    "Ti47",  "Ti49",  "V51",   "Cr52",  "Cr53",  "Mn55",  "Fe56",  "Fe57",  "Co59",  "Ni60",  "Ni62",  "Cu63",  "Cu65",
    "Zn66",  "Zn68",  "Ga69",  "Ga71",  "Ge72",  "As75",  "Rb85",  "Sr86",  "Sr88",  "Y89",   "Zr90",  "Nb93",  "Mo95",
    "Ag107", "Cd111", "In115", "Sn118", "Sb121", "Cs133", "Ba137", "Ba138", "La139", "Ce140", "Pr141", "Nd146", "Sm147",
    "Eu153", "Gd157", "Tb159", "Dy163", "Ho165", "Er166", "Tm169", "Yb172", "Lu175", "Hf178", "Ta181", "W182"};
constexpr int kChannelCount = int(sizeof(kChannels) / sizeof(kChannels[0]));
static_assert(kChannelCount == 64, "64 input channels");

double megabytes(double bytes)
{
    return bytes / (1024.0 * 1024.0);
}

// Resident memory now and at its peak, in kB, from /proc.
long procStatus(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// The session of the given number of slots, built again only when that number changes: channels on
// one time axis, baselines drifting slowly, ablations in the
// reference-material and sample slots.
void buildSession(int slotCount = kSlots)
{
    static int built = 0;
    if (built == slotCount) return;
    if (built == 0) Plugins().findPlugins();
    built = slotCount;
    const arma::uword points = arma::uword(slotCount) * kSlot;
    Session().newSession();
    QCoreApplication::processEvents();
    DataManager* data = Session().data();
    Session().data()->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
    arma::arma_rng::set_seed(11);

    const auto time = QSharedPointer<OstrelArray>::create(kT0 + 0.2 * arma::regspace<OstrelArray>(0, points - 1));
    // Slot kinds in each run of 20: two baselines, three material ablations, fifteen samples.
    std::vector<int> kind(size_t(slotCount), 0);
    for (int k = 0; k < slotCount; ++k) {
        const int r = k % 20;
        kind[k] = (r == 0 || r == 10) ? 0 : (r == 1 || r == 7 || r == 14) ? 1 : 2;
    }
    OstrelArray rmSignal(points, arma::fill::zeros), sampleSignal(points, arma::fill::zeros);
    for (int k = 0; k < slotCount; ++k) {
        if (kind[k] == 0) continue;
        OstrelArray& target = kind[k] == 1 ? rmSignal : sampleSignal;
        target.subvec(arma::uword(k) * kSlot + 5, arma::uword(k) * kSlot + 115).fill(1.0);
    }
    const OstrelArray offset = *time - kT0;
    for (int c = 0; c < kChannelCount; ++c) {
        const QString name = QString::fromLatin1(kChannels[c]);
        const double base = 50.0 + c;
        OstrelArray v = base + 5.0 * arma::sin(offset / 5000.0 + c) + 3.0 * arma::randn<OstrelArray>(points);
        v += rmSignal * (2.0e4 + 100.0 * c) % (1.0 - offset / 1.0e6);
        v += sampleSignal * (5.0e3 + 50.0 * c);
        auto channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput, time,
                                                              QSharedPointer<OstrelArray>::create(std::move(v)));
        static const QRegularExpression parts(QStringLiteral("^(\\D+)(\\d+)$"));
        const QRegularExpressionMatch m = parts.match(name);
        channel->setProperty("Element", m.captured(1));
        channel->setProperty("Mass", m.captured(2));
        channel->setProperty("External standard", QStringLiteral("BENCH-RM"));
        data->registerTimeSeries(TimeSeriesData::tsInput, channel, true);
    }
    data->calculateTotalBeam();

    auto* rm = new ReferenceMaterial();
    rm->setProperty(QStringLiteral("Name"), QStringLiteral("BENCH-RM"));
    for (const QSharedPointer<TimeSeriesData>& c : data->timeSeriesList(TimeSeriesData::tsInput)) {
        const QString element = c->property("Element").toString();
        if (element.isEmpty() || rm->hasResult(element)) continue;
        if (element == QLatin1String("Ca"))
            rm->addResult(element, 10.0, 0.1, Result::wtpc);
        else
            rm->addResult(element, 100.0, 2.0, Result::ppm);
    }
    // A session built before left its material behind.
    try {
        Session().RMs()->removeReferenceMaterial(QStringLiteral("BENCH-RM"));
    } catch (const std::exception&) {
    }
    Session().RMs()->addReferenceMaterial(rm);

    const auto baselines = data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    const auto material = data->createSelectionGroup(QStringLiteral("BENCH-RM"), SelectionGroup::sgReferenceMaterial);
    QList<QSharedPointer<SelectionGroup>> samples;
    for (int g = 0; g < 15; ++g)
        samples.append(data->createSelectionGroup(QStringLiteral("Sample %1").arg(g + 1), SelectionGroup::sgSample));
    int sampleCount = 0;
    for (int k = 0; k < slotCount; ++k) {
        const double start = (*time)[arma::uword(k) * kSlot + 10] - 0.05;
        const double end = (*time)[arma::uword(k) * kSlot + 109] + 0.05;
        if (kind[k] == 0) {
            baselines->addSelection(QSharedPointer<Selection>::create(baselines, start, end), true);
            continue;
        }
        const QSharedPointer<SelectionGroup> g = kind[k] == 1 ? material : samples.at(sampleCount++ % 15);
        auto s = QSharedPointer<Selection>::create(g, start, end);
        s->setName(QStringLiteral("%1 %2").arg(g->name()).arg(k));
        // The classic scheme's two internal-standard names: Ca44 in the last seven sample groups.
        const bool second = kind[k] == 2 && samples.indexOf(g) >= 8;
        s->setProperty(QStringLiteral("Internal element"), second ? QStringLiteral("Ca44") : QStringLiteral("Ca43"));
        s->setProperty(QStringLiteral("Internal value"), kind[k] == 1 ? 10.0 : 25.0);
        s->setProperty(QStringLiteral("Internal units"), QStringLiteral("wtpc"));
        g->addSelection(s, true);
    }
    QCoreApplication::processEvents();
}

// Moments of one run: its messages and the channels it registers, by the time since its start.
struct Timeline
{
    std::mutex mutex;
    QElapsedTimer clock;
    std::vector<std::pair<double, QString>> messages;
    std::map<QString, double> lastChannelOfKind; // "_CPS", "_ppm", "RelativeYield", ...

    void mark(const QString& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.emplace_back(clock.nsecsElapsed() / 1e9, text);
    }
    void channel(const QString& name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const double t = clock.nsecsElapsed() / 1e9;
        // Ratio channels are named after the count rates they divide: they are a kind of their own.
        if (name.contains(QLatin1Char('/'))) {
            lastChannelOfKind[QStringLiteral("/")] = t;
            return;
        }
        for (const char* kind : {"_CPS", "_ppm", "InternalStandard_"})
            if (name.contains(QLatin1String(kind))) lastChannelOfKind[QLatin1String(kind)] = t;
        if (name == QLatin1String("RelativeYield")) lastChannelOfKind[name] = t;
    }
    double message(const QString& text) const
    {
        for (const auto& m : messages)
            if (m.second == text) return m.first;
        return -1.0;
    }
};

double channelDataMB(TimeSeriesData::TimeSeriesTypes types)
{
    double bytes = 0;
    for (const QSharedPointer<TimeSeriesData>& c : Session().data()->timeSeriesList(types))
        bytes += double(c->data()->n_elem) * sizeof(double);
    return megabytes(bytes);
}

void runScheme(benchmark::State& state, const QString& name, const QVariantMap& settings,
               const std::vector<std::pair<const char*, std::function<double(const Timeline&)>>>& stages,
               int slotCount = kSlots)
{
    buildSession(slotCount);
    for (auto _ : state) {
        std::unique_ptr<DataReductionScheme> scheme(Plugins().createDRS(name));
        if (!scheme) {
            state.SkipWithError("scheme plug-in not found");
            return;
        }
        for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) scheme->setSetting(it.key(), it.value());
        Timeline timeline;
        bool finished = false;
        double finishedAt = 0;
        QObject::connect(scheme.get(), &DataReductionScheme::message, [&](const QString& m) { timeline.mark(m); });
        QObject::connect(scheme.get(), &DataReductionScheme::finished, [&] {
            finishedAt = timeline.clock.nsecsElapsed() / 1e9;
            finished = true;
        });
        const QMetaObject::Connection created = QObject::connect(
            Session().data(), &DataManager::channelCreated, [&](const QString& c) { timeline.channel(c); });

        QCoreApplication::processEvents();
        const long rssBefore = procStatus("VmRSS:");
        resetPeak();
        timeline.clock.start();
        scheme->runDRSAsync();
        const long peak = procStatus("VmHWM:");
        QObject::disconnect(created);
        if (!finished || !scheme->finishedSuccessfully()) {
            state.SkipWithError("the run failed");
            return;
        }
        state.SetIterationTime(finishedAt);
        double previous = 0;
        for (const auto& stage : stages) {
            const double end = stage.second(timeline);
            if (end < 0) continue;
            state.counters[std::string(stage.first) + "_s"] = end - previous;
            previous = end;
        }
        state.counters["results_s"] = finishedAt - previous;
        state.counters["total_s"] = finishedAt;
        state.counters["peak_added_MB"] = double(peak - rssBefore) / 1024.0;
        state.counters["peak_MB"] = double(peak) / 1024.0;
        state.counters["inputs_MB"] = channelDataMB(TimeSeriesData::tsInput);
        state.counters["made_MB"] = channelDataMB(TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput);
        state.counters["splines"] = Session().splines()->count();
        // A sample's strontium, to show the run computed numbers: in full quantification
        // (6 700 / 5 500) / (23 400 / 21 000) × 25 wt% × 10^4 × 100 / 10^5 = 273 ppm (Sr88 and Ca43
        // signals of sample and material), in semi-quantification 6 700 / 23 400 × 100 = 29 ppm at
        // the start of the day.
        try {
            const QSharedPointer<SelectionGroup> g = Session().data()->selectionGroup(QStringLiteral("Sample 1"));
            state.counters["Sr88_sample1"] = Session().results()->result(
                g->selections().first(), Session().data()->timeSeries(QStringLiteral("Sr88_ppm"),
                                                                        TimeSeriesData::AllTimeSeriesTypes)).value();
        } catch (const std::exception&) {
        }
    }
}

// Stage ends read off the timeline.
std::function<double(const Timeline&)> lastChannel(const char* kind)
{
    return [kind](const Timeline& t) {
        const auto it = t.lastChannelOfKind.find(QLatin1String(kind));
        return it == t.lastChannelOfKind.end() ? -1.0 : it->second;
    };
}

std::function<double(const Timeline&)> atMessage(const char* text)
{
    return [text](const Timeline& t) { return t.message(QLatin1String(text)); };
}

const std::vector<std::pair<const char*, std::function<double(const Timeline&)>>> kNextStages = {
    {"baseline", lastChannel("_CPS")},
    {"concentrations", lastChannel("_ppm")},
    {"yield", lastChannel("RelativeYield")},
    {"sensitivities", atMessage("Done")},
};

const std::vector<std::pair<const char*, std::function<double(const Timeline&)>>> kClassicStages = {
    {"lead_and_results", atMessage("Interpolating onto index time and baseline subtracting...")},
    {"baseline", lastChannel("_CPS")},
    {"ratios", lastChannel("/")},
    {"externals", atMessage("Updating reference material splines...")},
    {"ratio_splines_and_internal", atMessage("Calculating concentrations...")},
    {"concentrations", lastChannel("_ppm")},
    {"yield", lastChannel("RelativeYield")},
    {"sensitivities", atMessage("Done")},
};

void BM_BaselineSubtract(benchmark::State& state)
{
    runScheme(state, QStringLiteral("Baseline Subtract"), {{"MaskResults", false}}, {{"baseline", lastChannel("_CPS")}});
}

void BM_NextRatios(benchmark::State& state)
{
    runScheme(state, QStringLiteral("Trace Elements Next"), {{"UseRatios", true}}, kNextStages, int(state.range(0)));
    state.counters["selections"] = double(state.range(0)) * 0.9;
}

void BM_NextWithoutRatios(benchmark::State& state)
{
    runScheme(state, QStringLiteral("Trace Elements Next"), {{"UseRatios", false}}, kNextStages);
}

void BM_NextSemiQuant(benchmark::State& state)
{
    runScheme(state, QStringLiteral("Trace Elements Next"), {{"Full-Quant", false}}, kNextStages);
}

void BM_ClassicTwoInternalStandards(benchmark::State& state)
{
    runScheme(state, QStringLiteral("Trace Elements"), {}, kClassicStages);
}

void BM_ClassicSemiQuant(benchmark::State& state)
{
    runScheme(state, QStringLiteral("Trace Elements"), {{"Full-Quant", false}}, kClassicStages);
}

// The update that ends every run, alone, over the channels the last run left.
void BM_ResultsUpdateAlone(benchmark::State& state)
{
    buildSession();
    for (auto _ : state) {
        Session().results()->clear();
        QElapsedTimer clock;
        clock.start();
        Session().results()->update(QList<QSharedPointer<Selection>>(), QList<QSharedPointer<TimeSeriesData>>());
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        state.counters["channels"] = Session().data()->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes);
    }
}

} // namespace

BENCHMARK(BM_BaselineSubtract)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// 1,000 and 2,000 slots (900 and 1,800 quantified selections, 125,000 and 250,000 points): the
// cost of a run should double with the day.
BENCHMARK(BM_NextRatios)->Arg(kSlots / 2)->Arg(kSlots)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultsUpdateAlone)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextWithoutRatios)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextSemiQuant)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassicTwoInternalStandards)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassicSemiQuant)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
