// The Hf isotope scheme on synthetic sessions: one evaluation of its correction chain on 500,000
// points, and a whole run with the group-spline 176Yb/173Yb optimisation over 20 pairs of
// selections (with the evaluations of the chain and the channel registrations it made).
//
// Run by hand: bench_hf_isotopes

#include "hfisotopes.h"

#include "datamanager/datamanager.h"
#include "interpolators/interpolator.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr double kT0 = 1.7e9;
constexpr int kSlot = 250;         // 50 baseline points, then a selection of 200
constexpr int kBaseline = 50;

void addInput(const QString& name, double mass, const QSharedPointer<OstrelArray>& time, const OstrelArray& values)
{
    auto c = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput, time,
                                                    QSharedPointer<OstrelArray>::create(values));
    c->setProperty("Mass", mass);
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput, c, true);
}

// Slots of 250 points: every fourth selection Plešovice, the first `pairs` of the others pairs of a
// low- and a high-Yb zircon, the rest samples. True 176Yb/173Yb 0.80; Hf and Yb mass bias drift.
void buildSession(int points, int pairs)
{
    Session().newSession();
    DataManager* data = Session().data();
    const int slotCount = points / kSlot;
    auto time = QSharedPointer<OstrelArray>::create(kT0 + 0.1 * arma::regspace<OstrelArray>(0, points - 1));
    OstrelArray yb171(points), yb173(points), lu175(points), hf176(points), hf177(points), hf178(points),
        hf179(points), hf180(points);
    for (OstrelArray* v : {&yb171, &yb173, &lu175, &hf176, &hf177, &hf178, &hf179, &hf180}) v->fill(20.0);
    auto baselines = data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    auto rm = data->createSelectionGroup(QStringLiteral("Z_Plesovice"), SelectionGroup::sgReferenceMaterial);
    rm->setSplineType(Interpolator::StepLinear);
    auto low = data->createSelectionGroup(QStringLiteral("Opt_Low"), SelectionGroup::sgSample);
    auto high = data->createSelectionGroup(QStringLiteral("Opt_High"), SelectionGroup::sgSample);
    auto samples = data->createSelectionGroup(QStringLiteral("Samples"), SelectionGroup::sgSample);
    int madePairs = 0;
    bool lowNext = true;
    for (int s = 0; s < slotCount; ++s) {
        const int b0 = s * kSlot;
        const int first = b0 + kBaseline;
        const int last = b0 + kSlot - 1;
        const auto select = [&](const QSharedPointer<SelectionGroup>& g, int a, int z) {
            g->addSelection(QSharedPointer<Selection>::create(g, (*time)[a] - 0.01, (*time)[z] + 0.01));
        };
        select(baselines, b0, first - 1);
        QSharedPointer<SelectionGroup> g;
        double ybPerHf = 0.02;
        double r176 = 0.2825;
        if (s % 4 == 0) {
            g = rm;
            r176 = 0.282482;
        } else if (madePairs < pairs) {
            g = lowNext ? low : high;
            ybPerHf = lowNext ? 0.005 : 0.08;
            if (!lowNext) ++madePairs;
            lowNext = !lowNext;
        } else {
            g = samples;
        }
        select(g, first, last);
        for (int i = first; i <= last; ++i) {
            const double f = double(i) / points;
            const double bHf = 1.9 + 0.2 * f, bYb = 1.7 + 0.15 * f;
            const double h = 2.0e6;
            const double y173 = h * ybPerHf;
            hf177[i] += h;
            hf179[i] += h * 0.7325 / std::pow(1.0113200296140563, bHf);
            hf178[i] += h * 1.46719 / std::pow(1.0056571890382777, bHf);
            hf180[i] += h * 1.88666 / std::pow(1.016974675460459, bHf);
            yb173[i] += y173;
            yb171[i] += y173 * std::pow(1.0117112839986075, bYb) / 1.132685;
            lu175[i] += h * 1e-4 * std::pow(1.0057270459492582, bYb) / 0.02656;
            hf176[i] += h * r176 / std::pow(0.9943371594242213, bHf) + y173 * 0.80 / std::pow(1.0173724117505962, bYb) +
                        h * 1e-4;
        }
    }
    addInput("Yb171", 171.0, time, yb171);
    addInput("Yb173", 173.0, time, yb173);
    addInput("Lu175", 175.0, time, lu175);
    addInput("Hf176", 176.0, time, hf176);
    addInput("Hf177", 177.0, time, hf177);
    addInput("Hf178", 178.0, time, hf178);
    addInput("Hf179", 179.0, time, hf179);
    addInput("Hf180", 180.0, time, hf180);
    data->calculateTotalBeam();
    auto* material = new ReferenceMaterial();
    material->setProperty("Name", QStringLiteral("Z_Plesovice"));
    material->addResult(QStringLiteral("176Hf/177Hf"), 0.282482, 1e-6, Result::ratio);
    material->addResult(QStringLiteral("178Hf/177Hf"), 1.46719, 1e-5, Result::ratio);
    material->addResult(QStringLiteral("180Hf/177Hf"), 1.88666, 1e-5, Result::ratio);
    Session().RMs()->addReferenceMaterial(material);
    QCoreApplication::processEvents();
}

QSharedPointer<OstrelArray> cps(const char* name)
{
    return Session().data()->timeSeries(QString::fromLatin1(name) + QStringLiteral("_CPS"),
                                        TimeSeriesData::AllTimeSeriesTypes)->data();
}

void BM_ApplyCorrections(benchmark::State& state)
{
    const int points = int(state.range(0));
    buildSession(points, 0);
    HfIsotopes hf;
    hf.setSetting(QStringLiteral("PropErrors"), false);
    hf.setSetting(QStringLiteral("ReferenceMaterial"), QStringLiteral("Z_Plesovice"));
    hf.runDRSAsync();
    if (!hf.finishedSuccessfully()) {
        state.SkipWithError("the preparing run failed");
        return;
    }
    HfIsotopes::CorrectionInputs in;
    in.hfTrue = 0.7325;
    const auto yb171 = cps("Yb171"), yb173 = cps("Yb173"), lu175 = cps("Lu175"), hf176 = cps("Hf176"),
               hf177 = cps("Hf177"), hf178 = cps("Hf178"), hf179 = cps("Hf179");
    const auto mask = Session().data()->timeSeries(QStringLiteral("Mask"), TimeSeriesData::AllTimeSeriesTypes)->data();
    const OstrelArray betaYb = arma::log(1.132685 / (*yb173 / *yb171)) / std::log(1.0117112839986075) % *mask;
    in.yb173 = yb173.data();
    in.lu175 = lu175.data();
    in.hf176 = hf176.data();
    in.hf177 = hf177.data();
    in.hf178 = hf178.data();
    in.hf179 = hf179.data();
    in.mask = mask.data();
    in.betaYb = &betaYb;
    in.indexTime = Session().data()->indexTime();
    in.referenceGroup = Session().data()->selectionGroup(QStringLiteral("Z_Plesovice"));
    in.referenceMaterial = Session().RMs()->referenceMaterial(QStringLiteral("Z_Plesovice"));
    in.mode = QStringLiteral("No");
    OstrelArray ratio(mask->n_elem);
    ratio.fill(0.796218);
    for (auto _ : state) benchmark::DoNotOptimize(hf.applyCorrections(in, ratio));
    state.counters["points"] = double(points);
    state.counters["ok176"] = in.ok176 ? 1 : 0;
}
BENCHMARK(BM_ApplyCorrections)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SplineOptimisation(benchmark::State& state)
{
    const int points = int(state.range(0));
    buildSession(points, 20);
    for (auto _ : state) {
        HfIsotopes hf;
        hf.setSetting(QStringLiteral("PropErrors"), false);
    hf.setSetting(QStringLiteral("ReferenceMaterial"), QStringLiteral("Z_Plesovice"));
        hf.setSetting(QStringLiteral("Yb63Optimization"), QStringLiteral("Yes, group spline"));
        hf.setSetting(QStringLiteral("OptimizationGroups"), QStringList{QStringLiteral("Opt_Low"), QStringLiteral("Opt_High")});
        double offset = std::nan("");
        QObject::connect(&hf, &HfIsotopes::optimizationResult, [&offset](double o) { offset = o; });
        hf.runDRSAsync();
        if (!hf.finishedSuccessfully()) {
            state.SkipWithError("the run failed");
            return;
        }
        state.counters["evaluations"] = hf.evaluationCount();
        state.counters["registrations"] = hf.registrationCount();
        state.counters["offset"] = offset;
    }
    state.counters["points"] = double(points);
}
BENCHMARK(BM_SplineOptimisation)->Arg(100000)->Arg(500000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
