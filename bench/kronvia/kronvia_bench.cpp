// The common-Pb U-Pb scheme on a session of a long day: 500,000 points of 10 input channels, 100
// reference-material selections (60 of the primary, which carries 1 % common lead, and 40 of a
// secondary) and 800 samples. The baseline subtraction alone, stage one, stage two (propagation and
// the two correlations of every selection) and the 207Pb/206Pb ages of 500,000 ratios. Built a
// second time with OSTREL_BENCH_LANDED_UPB, it runs the landed U-Pb scheme's stages on the same
// session for comparison.

#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"

#ifdef OSTREL_BENCH_LANDED_UPB
#include "upbgeochronology.h"
using Scheme = UPbGeochronology;
#else
#include "kronviaucompbine.h"
using Scheme = KronviaUComPbine;
#endif

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr double kT0 = 1.7e9;
constexpr arma::uword kPoints = 500000;
constexpr int kSpots = 900;
constexpr double kSpotPeriod = 50.0; // 20 s blank, 30 s ablation
constexpr double kStep = kSpots * kSpotPeriod / double(kPoints);

struct BenchSession
{
    std::unique_ptr<Scheme> scheme;

    BenchSession()
    {
        Session().newSession();
        QCoreApplication::processEvents();
        DataManager* data = Session().data();
        const auto time =
            QSharedPointer<OstrelArray>::create(kT0 + kStep * arma::regspace<OstrelArray>(0, kPoints - 1));
        const OstrelArray rel = *time - kT0;
        const OstrelArray phase = rel - kSpotPeriod * arma::floor(rel / kSpotPeriod);
        const arma::Col<int> spot = arma::conv_to<arma::Col<int>>::from(arma::floor(rel / kSpotPeriod));
        std::mt19937 rng(3);
        struct Iso
        {
            const char* name;
            double mass;
            double blank;
            double perUnit; // signal per 1e6 cps of U238
            double common;  // common-lead signal of the primary, per 1e6 cps of U238
        };
        const Iso isotopes[] = {{"Pb206", 205.974, 50, 6.0e4, 606.0}, {"Pb207", 206.976, 40, 3.2e3, 554.0},
                                {"Pb208", 207.977, 80, 1.7e3, 0.0},   {"Th232", 232.038, 20, 1.0e5, 0.0},
                                {"U235", 235.044, 5, 7.256e3, 0.0},   {"U238", 238.051, 30, 1.0e6, 0.0},
                                {"Hg202", 201.971, 300, 0, 0.0},      {"Pb204", 203.973, 60, 0.0, 35.7},
                                {"Si29", 28.976, 5e4, 2.0e5, 0.0},    {"Zr91", 90.906, 200, 5.0e5, 0.0}};
        for (const Iso& iso : isotopes) {
            auto values = QSharedPointer<OstrelArray>::create(kPoints);
            for (arma::uword i = 0; i < kPoints; ++i) {
                const bool on = phase[i] >= 20.0;
                const double tb = phase[i] - 20.0;
                const bool primary = spot[i] % 15 < 1;
                const bool lead = iso.mass < 209 && iso.mass > 203;
                const double trend =
                    on ? (1.0 + 0.08 * std::exp(-tb / 8.0)) * (1.0 + 0.02 * rel[i] / 45000.0) : 0.0;
                const double signal = iso.perUnit + (primary ? iso.common : 0.0);
                const double mean = iso.blank + (on ? signal * (lead ? trend : 1.0) : 0.0);
                (*values)[i] = double(std::poisson_distribution<long>(mean * 0.01)(rng)) / 0.01;
            }
            auto c = QSharedPointer<TimeSeriesData>::create(QString::fromLatin1(iso.name),
                                                            TimeSeriesData::tsInput, time, values);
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
            // 60 primary, 40 secondary, 800 samples.
            const auto g = k % 15 < 1 ? primary : (k % 45 == 7 || k % 45 == 22) ? secondary : samples;
            g->addSelection(QSharedPointer<Selection>::create(g, a + 22.0, a + 48.0), true);
        }
        for (const char* name : {"P", "S"}) {
            auto* m = new ReferenceMaterial();
            m->setProperty(QStringLiteral("Name"), QString::fromLatin1(name));
            m->addResult(QStringLiteral("206Pb/238U"), 0.0537, 0.0001, Result::ratio);
            m->addResult(QStringLiteral("207Pb/235U"), 0.3938, 0.001, Result::ratio);
            m->addResult(QStringLiteral("207Pb/206Pb"), 0.0532, 0.0001, Result::ratio);
            m->addResult(QStringLiteral("208Pb/232Th"), 0.0168, 0.0001, Result::ratio);
            m->addResult(QStringLiteral("c207Pb/206Pb"), 0.914, 0.001, Result::ratio);
            m->addResult(QStringLiteral("Age"), 337.13, 0.2, Result::Ma);
            m->addResult(QStringLiteral("U"), 500, 10);
            m->addResult(QStringLiteral("Th"), 50, 1);
            m->addResult(QStringLiteral("Pb"), 30, 1);
            Session().RMs()->addReferenceMaterial(m);
        }

        scheme = std::make_unique<Scheme>();
        scheme->setSetting(QStringLiteral("ReferenceMaterial"), QStringLiteral("P"));
        scheme->setSetting(QStringLiteral("BeamSecondsMethod"), QStringLiteral("Cutoff threshold"));
        scheme->setSetting(QStringLiteral("BeamSecondsSensitivity"), 1e5);
        scheme->setSetting(QStringLiteral("MaskMethod"), QStringLiteral("Cutoff"));
        scheme->setSetting(QStringLiteral("MaskCutoff"), 1e5);
        state(QStringLiteral("%1 reference and %2 sample selections")
                  .arg(primary->count() + secondary->count())
                  .arg(samples->count()));
    }

    static void state(const QString& text) { fprintf(stderr, "%s\n", qPrintable(text)); }
};

BenchSession& session()
{
    static BenchSession s;
    return s;
}

// Index time, beam seconds, mask and the baseline subtraction of the ten channels.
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
        const QSharedPointer<OstrelArray> mask = createMask();
        baselineSubtract(QSharedPointer<SelectionGroup>(), m_data->timeSeriesList(TimeSeriesData::tsInput),
                         mask, 0, 100);
    }
};

void BM_BaselineSubtract(benchmark::State& state)
{
    BaselineOnly scheme(session().scheme->settings());
    for (auto _ : state)
        scheme.runDRS();
}
BENCHMARK(BM_BaselineSubtract)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Stage1(benchmark::State& state)
{
    Scheme& scheme = *session().scheme;
    scheme.setPTAction(false);
    for (auto _ : state)
        scheme.runDRS();
    if (!scheme.finishedSuccessfully()) state.SkipWithError("stage one failed");
}
BENCHMARK(BM_Stage1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Stage2(benchmark::State& state)
{
    Scheme& scheme = *session().scheme;
    scheme.setPTAction(false);
    scheme.runDRS();
    for (auto r : {Scheme::Pb206_U238, Scheme::Pb207_U235, Scheme::Pb208_Th232})
        scheme.autoDownholeFit(r);
    for (auto _ : state)
        scheme.continueAfterDownholeFit();
    if (!scheme.finishedSuccessfully()) state.SkipWithError("stage two failed");
    state.counters["correlations"] =
        double(Session().data()->selectionGroup(QStringLiteral("Zircons"))->count()) * 2.0;
}
BENCHMARK(BM_Stage2)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AgeFrom76Ratio(benchmark::State& state)
{
    Scheme scheme;
    arma::arma_rng::set_seed(5);
    const OstrelArray r = 0.047 + 0.5 * arma::randu<OstrelArray>(500000);
    for (auto _ : state)
        benchmark::DoNotOptimize(scheme.ageFrom76Ratio(r));
    state.SetItemsProcessed(int64_t(state.iterations()) * 500000);
}
BENCHMARK(BM_AgeFrom76Ratio)->Unit(benchmark::kMillisecond);

} // namespace
