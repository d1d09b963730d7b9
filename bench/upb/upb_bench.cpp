// The U-Pb scheme on a session of a long day: 300,000 points of 10 input channels, 500 selections
// (60 of the primary reference material), each stage of a run and, for comparison, the baseline
// subtraction alone (what a baseline-only scheme does); the automatic down-hole fits on a 240-point
// mean; the 207Pb/206Pb ages of 10^6 ratios. Peak resident memory is reported as a counter (run
// one benchmark per process, --benchmark_filter, for a figure of that benchmark alone).

#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "downhole/downholefit.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "upbgeochronology.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr double kT0 = 1.7e9;
constexpr arma::uword kPoints = 300000;
constexpr int kSpots = 500;
constexpr double kSpotPeriod = 50.0; // 30 s ablation, 20 s blank
constexpr double kStep = kSpots * kSpotPeriod / double(kPoints);

double peakRssMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return NAN;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return NAN;
}

// A primary "P" (60 spots), a secondary "S" (40) and samples (400) with the ratios of 337 Ma and
// 417 Ma zircon, a down-hole trend, drift and counting noise; six U-Th-Pb isotopes and four others.
struct BenchSession
{
    std::unique_ptr<UPbGeochronology> scheme;

    BenchSession()
    {
        Session().newSession();
        QCoreApplication::processEvents();
        DataManager* data = Session().data();
        const auto time = QSharedPointer<OstrelArray>::create(kT0 + kStep * arma::regspace<OstrelArray>(0, kPoints - 1));
        const OstrelArray rel = *time - kT0;
        const OstrelArray phase = rel - kSpotPeriod * arma::floor(rel / kSpotPeriod);
        std::mt19937 rng(3);
        struct Iso
        {
            const char* name;
            double mass;
            double blank;
            double perUnit; // signal per 1e6 cps of U238
        };
        const Iso isotopes[] = {{"Pb206", 205.974, 50, 6.0e4},  {"Pb207", 206.976, 40, 3.2e3},
                                {"Pb208", 207.977, 80, 1.7e3},  {"Th232", 232.038, 20, 1.0e5},
                                {"U235", 235.044, 5, 7.256e3},  {"U238", 238.051, 30, 1.0e6},
                                {"Hg202", 201.971, 300, 0},     {"Pb204", 203.973, 60, 2.0},
                                {"Si29", 28.976, 5e4, 2.0e5},   {"Zr91", 90.906, 200, 5.0e5}};
        for (const Iso& iso : isotopes) {
            auto values = QSharedPointer<OstrelArray>::create(kPoints);
            for (arma::uword i = 0; i < kPoints; ++i) {
                const bool on = phase[i] >= 20.0;
                const double tb = phase[i] - 20.0;
                const double trend = on ? (1.0 + 0.08 * std::exp(-tb / 8.0)) * (1.0 + 0.02 * rel[i] / 25000.0) : 0.0;
                const double mean = iso.blank + (on ? iso.perUnit * (iso.mass < 209 && iso.mass > 205 ? trend : 1.0) : 0.0);
                (*values)[i] = double(std::poisson_distribution<long>(mean * 0.01)(rng)) / 0.01;
            }
            auto c = QSharedPointer<TimeSeriesData>::create(QString::fromLatin1(iso.name), TimeSeriesData::tsInput,
                                                            time, values);
            c->setProperty("Mass", iso.mass);
            data->registerTimeSeries(TimeSeriesData::tsInput, c, true);
        }
        data->setIndexTime(time);
        data->calculateTotalBeam();

        auto baselines = data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
        auto primary = data->createSelectionGroup(QStringLiteral("P"), SelectionGroup::sgReferenceMaterial);
        primary->setSplineType(Interpolator::Spline_AutoSmooth);
        auto secondary = data->createSelectionGroup(QStringLiteral("S"), SelectionGroup::sgReferenceMaterial);
        auto samples = data->createSelectionGroup(QStringLiteral("Zircons"), SelectionGroup::sgSample);
        for (int k = 0; k < kSpots; ++k) {
            const double a = kT0 + k * kSpotPeriod;
            baselines->addSelection(QSharedPointer<Selection>::create(baselines, a + 3.0, a + 17.0), true);
            const auto g = k % 25 < 3 ? primary : k % 25 < 5 ? secondary : samples;
            g->addSelection(QSharedPointer<Selection>::create(g, a + 22.0, a + 48.0), true);
        }
        for (const char* name : {"P", "S"}) {
            auto* m = new ReferenceMaterial();
            m->setProperty(QStringLiteral("Name"), QString::fromLatin1(name));
            m->addResult(QStringLiteral("206Pb/238U"), 0.0537, 0.0001, Result::ratio);
            m->addResult(QStringLiteral("207Pb/235U"), 0.3938, 0.001, Result::ratio);
            m->addResult(QStringLiteral("207Pb/206Pb"), 0.0532, 0.0001, Result::ratio);
            m->addResult(QStringLiteral("208Pb/232Th"), 0.0168, 0.0001, Result::ratio);
            m->addResult(QStringLiteral("U"), 500, 10);
            m->addResult(QStringLiteral("Th"), 50, 1);
            m->addResult(QStringLiteral("Pb"), 30, 1);
            Session().RMs()->addReferenceMaterial(m);
        }

        scheme = std::make_unique<UPbGeochronology>();
        scheme->setSetting(QStringLiteral("ReferenceMaterial"), QStringLiteral("P"));
        scheme->setSetting(QStringLiteral("BeamSecondsMethod"), QStringLiteral("Cutoff threshold"));
        scheme->setSetting(QStringLiteral("BeamSecondsSensitivity"), 1e5);
        scheme->setSetting(QStringLiteral("MaskMethod"), QStringLiteral("Cutoff"));
        scheme->setSetting(QStringLiteral("MaskCutoff"), 1e5);
    }
};

BenchSession& session()
{
    static BenchSession s;
    return s;
}

void BM_Stage1(benchmark::State& state)
{
    UPbGeochronology& scheme = *session().scheme;
    scheme.setPTAction(false);
    for (auto _ : state) scheme.runDRS();
    state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_Stage1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Stage2(benchmark::State& state)
{
    UPbGeochronology& scheme = *session().scheme;
    scheme.setPTAction(false);
    scheme.runDRS();
    for (auto r : {UPbGeochronology::Pb206_U238, UPbGeochronology::Pb207_U235, UPbGeochronology::Pb208_Th232})
        scheme.autoDownholeFit(r);
    for (auto _ : state) scheme.continueAfterDownholeFit();
    state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_Stage2)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TemplateRun(benchmark::State& state)
{
    UPbGeochronology& scheme = *session().scheme;
    scheme.setPTAction(true);
    for (auto _ : state) scheme.runDRS();
    scheme.setPTAction(false);
    state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_TemplateRun)->Unit(benchmark::kMillisecond)->Iterations(3);

// What a baseline-only scheme does on the same session: index time, beam seconds, mask, baselines.
class BaselineOnly : public DataReductionScheme
{
public:
    explicit BaselineOnly(const QVariantMap& settings) : DataReductionScheme(QStringLiteral("Baseline only"))
    {
        declareSettings({indexChannelDeclaration(OstrelTotalBeamName)});
        declareSettings(maskDeclarations(true, QStringLiteral("Cutoff"), OstrelTotalBeamName, 1000.0, 0.0));
        declareSettings(beamSecondsDeclarations(QStringLiteral("Laser log"), 1000.0, 0.0));
        m_settings = settings;
    }
    QWidget* settingsWidget() override { return nullptr; }
    QWidget* PTsettingsWidget() override { return nullptr; }
    void runDRS() override
    {
        setupIndexChannel();
        createBeamSeconds();
        baselineSubtract(QSharedPointer<SelectionGroup>(), m_data->timeSeriesList(TimeSeriesData::tsInput),
                         createMask(), 0, 100);
    }
};

void BM_BaselineOnly(benchmark::State& state)
{
    BaselineOnly scheme(session().scheme->settings());
    for (auto _ : state) scheme.runDRS();
    state.counters["peak_rss_MB"] = peakRssMB();
}
BENCHMARK(BM_BaselineOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 240-point mean (0.125 s steps over 30 s) of a ratio at its natural level with a little noise.
void BM_AutoDownholeFit(benchmark::State& state)
{
    const qint32 type = qint32(state.range(0));
    const OstrelArray t = arma::regspace<OstrelArray>(1, 240) * 0.125;
    arma::arma_rng::set_seed(11);
    const OstrelArray v = 0.0537 * (1.0 + 0.08 * arma::exp(-t / 8.0)) % (1.0 + 1e-3 * arma::randn<OstrelArray>(240));
    for (auto _ : state) benchmark::DoNotOptimize(DownholeFit::fitProfile(type, t, v, 1.0, 1.0));
    state.SetLabel(DownholeFit::typeNames().value(type).toStdString());
}
BENCHMARK(BM_AutoDownholeFit)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

void BM_AgeFrom76Ratio(benchmark::State& state)
{
    UPbGeochronology scheme;
    arma::arma_rng::set_seed(5);
    const OstrelArray r = 0.047 + 0.5 * arma::randu<OstrelArray>(1000000);
    for (auto _ : state) benchmark::DoNotOptimize(scheme.ageFrom76Ratio(r));
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000000);
}
BENCHMARK(BM_AgeFrom76Ratio)->Unit(benchmark::kMillisecond);

} // namespace
