// The QA/QC modules on hand-made sessions of the sizes of a large run: each module's whole run, its
// report update alone (statistics kept, figure drawn and encoded as PNG), and the work it builds on
// alone (group statistics, the concordia age of the same arrays).

#include "datamanager/datamanager.h"
#include "plugins/pluginmanager.h"
#include "python/ages.h"
#include "python/ostrelpython.h"
#include "qaqc/qaqcmodule.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// Time of the first point in every hand-made channel; selections are placed at multiples of kSpan
// after it.
constexpr double kT0 = 1.7e9;
constexpr int kSpan = 20; // ten points of signal, ten of gap, per selection

// Holds 64 symbols, which is the upper limit for the channel count of buildAccuracySession(), as
// it indexes this list with at().
const QStringList kElements{
    "Li", "Be", "B",  "Na", "Mg", "Al", "Si", "P",  "S",  "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn",
    "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Ag",
    "Cd", "In", "Sn", "Sb", "Te", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Sm", "Eu", "Gd", "Tb", "Dy",
    "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Pt", "Au", "Tl", "Pb", "Bi", "Th", "U"};

// One folder serves every session of the process and is removed at exit. It starts empty, so the
// reference material path offers no files of the machine's own.
QTemporaryDir& materialFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// Starts each benchmark from a new session. The settings are written first so that they are in
// place when the session is made. The plug-in scan is done on the first call only, and callers run
// this before they ask module() for an instance.
void freshSession()
{
    QSettings().setValue("Paths/ReferenceMaterialPath", materialFolder().path());
    QSettings().setValue("PythonEnabled", true);
    Session().newSession();
    static bool scanned = false;
    if (!scanned) {
        Plugins().findPlugins();
        scanned = true;
    }
}

// Puts count selections into consecutive slots, beginning with slot first. With first = 30 and i =
// 2 the start is kT0 + 640.
QSharedPointer<SelectionGroup> addGroup(const QString& name, int count, int first)
{
    auto g = Session().data()->createSelectionGroup(name, SelectionGroup::sgReferenceMaterial);
    for (int i = 0; i < count; ++i) {
        const double start = kT0 + (first + i) * kSpan;
        // The quarter-second margins keep the limits off the sample times: from start - 0.25 to
        // start + 9.25 lie exactly the ten points start + 0 to start + 9, and the gap stays
        // outside.
        auto s = QSharedPointer<Selection>::create(g, start - 0.25, start + 9.25);
        s->setName(QStringLiteral("%1 %2").arg(name).arg(i + 1));
        g->addSelection(s);
    }
    return g;
}

// An output channel over `positions` selection slots: slot i alternates value(i) (1 ± spread) on its ten
// points.
void addOutput(const QString& name, const QString& element, int positions, double value, double spread)
{
    const int n = positions * kSpan;
    auto time = QSharedPointer<OstrelArray>::create(n);
    auto data = QSharedPointer<OstrelArray>::create(n);
    for (int i = 0; i < n; ++i) {
        (*time)[i] = kT0 + i;
        // With value 100 and spread 0.03 the ten points alternate between 103 and 97, so every
        // slot has a mean of 100 and a scatter that is not zero. Points 10 to 19 of the slot are
        // NaN.
        const int k = i % kSpan;
        (*data)[i] = k < 10 ? value * (k % 2 ? 1 - spread : 1 + spread) : arma::datum::nan;
    }
    auto channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsOutput, time, data);
    if (!element.isEmpty()) channel->setProperty("Element", element);
    Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, channel, true);
}

// Gives every listed element the same value with an uncertainty of 2 %, and always adds an age; an
// empty list leaves the age alone. The new object is handed to the reference material manager and
// is not deleted here.
void addMaterial(const QString& name, const QStringList& elements, double value)
{
    auto* rm = new ReferenceMaterial();
    rm->setProperty(QStringLiteral("Name"), name);
    for (const QString& e : elements) rm->addResult(e, value, value * 0.02, Result::ppm);
    rm->addResult(QStringLiteral("Age"), 1000, 2, Result::Ma);
    Session().RMs()->addReferenceMaterial(rm);
}

// The caller owns the instance, which is destroyed at the end of the benchmark. Callers use the
// result without a null check, so name has to match a module that the scanned plug-ins provide.
std::unique_ptr<QAQCModule> module(const QString& name)
{
    return std::unique_ptr<QAQCModule>(Plugins().createQAQCModule(name));
}

// 64 channels of 300 selections of one material.
void buildAccuracySession(int channels, int selections)
{
    // The new session comes first, because the group, the material and the channels are all added
    // to the current one.
    freshSession();
    addGroup("RMX", selections, 0);
    addMaterial("RMX", kElements.mid(0, channels), 100);
    // The material holds 100 for each element while channel c measures 100 + c, so the deviation
    // grows from 0 % at c = 0 to 63 % at c = 63.
    for (int c = 0; c < channels; ++c)
        addOutput(kElements.at(c) + "_ppm", kElements.at(c), selections, 100 + c, 0.03);
}

void BM_AccuracyRun(benchmark::State& state)
{
    buildAccuracySession(64, 300);
    auto m = module("Secondary Check");
    m->setSetting("RefMat", "RMX");
    for (auto _ : state) m->run();
    // The final status goes into the label as a number, so the printed line shows how the run
    // ended and not just how long it took.
    state.SetLabel(QString::number(int(m->status())).toStdString());
}
// A fixed count of three keeps the library from repeating this slow benchmark until its minimum
// time is reached.
BENCHMARK(BM_AccuracyRun)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AccuracyReportOnly(benchmark::State& state)
{
    buildAccuracySession(64, 300);
    auto m = module("Secondary Check");
    m->setSetting("RefMat", "RMX");
    // One full run ahead of the loop gives updateReport() its statistics, leaving only the report
    // to be timed.
    m->run();
    for (auto _ : state) m->updateReport();
}
BENCHMARK(BM_AccuracyReportOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AccuracyGroupStatsAlone(benchmark::State& state)
{
    buildAccuracySession(64, 300);
    auto group = Session().data()->selectionGroup("RMX");
    const auto channels = Session().data()->timeSeriesList(TimeSeriesData::tsOutput);
    for (auto _ : state) {
        // Pruning stands inside the loop, so its cost counts and each round's statistics follow a
        // fresh prune of the group's selections.
        Session().results()->pruneSelections(group->selections());
        for (const auto& c : channels)
            benchmark::DoNotOptimize(Session().results()->groupStats(group, c, ResultsManager::None,
                                                                     ResultsManager::Mean,
                                                                     ResultsManager::TwoSDabsolute, false));
    }
}
BENCHMARK(BM_AccuracyGroupStatsAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ZScoresRun(benchmark::State& state)
{
    buildAccuracySession(64, 50);
    auto m = module("Z Score");
    m->setSetting("GroupName", "RMX");
    m->setSetting("Warn", 2.0);
    m->setSetting("Alarm", 3.0);
    for (auto _ : state) m->run();
}
BENCHMARK(BM_ZScoresRun)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ElementCheckRun(benchmark::State& state)
{
    // 20 groups, one per material, each of 10 selections, one element across the 19 materials that
    // hold it.
    freshSession();
    // Group g fills slots 10g to 10g + 9, so the 20 groups exactly cover the 200 slots of the
    // channel below. RM19 gets a group but no material.
    for (int g = 0; g < 20; ++g) {
        addGroup(QStringLiteral("RM%1").arg(g), 10, g * 10);
        if (g < 19) addMaterial(QStringLiteral("RM%1").arg(g), {"Sr"}, 100 + g);
    }
    // Measured at 110 in all groups against accepted values of 100 to 118: RM10 agrees, lower
    // numbers read high and higher ones read low.
    addOutput("Sr88_ppm", "Sr", 200, 110, 0.03);
    auto m = module("Element Check");
    m->setSetting("Element", "Sr88_ppm");
    for (auto _ : state) m->run();
}
BENCHMARK(BM_ElementCheckRun)->Unit(benchmark::kMillisecond)->Iterations(3);

// 500 selections on the chord from 2000 to 500 Ma (so that both checks have something to fit).
void buildUPbSession(int selections)
{
    freshSession();
    addGroup("Zircon", selections, 0);
    addMaterial("Zircon", {}, 0);
    QVector<double> x75, y68;
    for (int i = 0; i < selections; ++i) {
        // f stays strictly between 0 and 1: for 500 selections it goes from 1/501 to 500/501, so
        // no point falls on either end of the chord.
        const double f = (i + 1.0) / (selections + 1);
        // Each ratio is exp(decay constant × age in years) - 1. At 2000 Ma this gives about 6.169
        // and 0.364, at 500 Ma about 0.636 and 0.081; mixing both coordinates with the same f puts
        // the points on a straight line.
        const double a75 = std::exp(9.8485e-10 * 2e9) - 1, a68 = std::exp(1.55125e-10 * 2e9) - 1;
        const double b75 = std::exp(9.8485e-10 * 5e8) - 1, b68 = std::exp(1.55125e-10 * 5e8) - 1;
        x75 << b75 + f * (a75 - b75);
        y68 << b68 + f * (a68 - b68);
    }
    // Works like addOutput() but takes a level per selection and sets no element. Point i = 45
    // belongs to slot 2 with k = 5, so it becomes 0.97 × v[2].
    auto channel = [&](const QString& name, const QVector<double>& v) {
        const int n = v.size() * kSpan;
        auto time = QSharedPointer<OstrelArray>::create(n);
        auto data = QSharedPointer<OstrelArray>::create(n);
        for (int i = 0; i < n; ++i) {
            (*time)[i] = kT0 + i;
            const int k = i % kSpan;
            (*data)[i] = k < 10 ? v[i / kSpan] * (k % 2 ? 0.97 : 1.03) : arma::datum::nan;
        }
        Session().data()->registerTimeSeries(
            TimeSeriesData::tsOutput, QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsOutput, time, data),
            true);
    };
    QVector<double> x86, y76;
    // The inverse pair is derived from the same points, so both forms describe the same
    // selections. Dividing 207/235 by 206/238 and by the 238U/235U ratio, 137.818, leaves 207/206.
    for (int i = 0; i < selections; ++i) {
        x86 << 1 / y68[i];
        y76 << x75[i] / (137.818 * y68[i]);
    }
    channel("Final Pb207/U235", x75);
    channel("Final Pb206/U238", y68);
    channel("Final U238/Pb206", x86);
    channel("Final Pb207/Pb206", y76);
    // Constant correlations stand in for computed ones, one for each pair of axes, so evaluating
    // them adds almost nothing to the module's time.
    Session().results()->registerAssociatedResult("rho 206Pb/238U v 207Pb/235U",
                                                  [](QSharedPointer<Selection>) { return Result(0.5, 0); });
    Session().results()->registerAssociatedResult("rho 207Pb/206Pb v 238U/206Pb",
                                                  [](QSharedPointer<Selection>) { return Result(-0.2, 0); });
}

void BM_ConcordiaRun(benchmark::State& state)
{
    buildUPbSession(500);
    auto m = module("Concordia Age");
    m->setSetting("GroupName", "Zircon");
    for (auto _ : state) m->run();
}
BENCHMARK(BM_ConcordiaRun)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConcordiaAgeAlone(benchmark::State& state)
{
    const int n = 500;
    arma::vec x(n), y(n), sx(n), sy(n), rho(n);
    // All 500 points are the same concordant one at 1000 Ma, about x = 1.677 and y = 0.168, with 1
    // % uncertainties. The array length matches the 500 selections of the module benchmark, though
    // the values differ from its chord.
    for (int i = 0; i < n; ++i) {
        x(i) = std::exp(9.8485e-10 * 1e9) - 1;
        y(i) = std::exp(1.55125e-10 * 1e9) - 1;
        sx(i) = 0.01 * x(i);
        sy(i) = 0.01 * y(i);
        rho(i) = 0.5;
    }
    freshSession();
    for (auto _ : state) benchmark::DoNotOptimize(OstrelHelpers::calculateConcAge(x, y, sx, sy, rho, false, 0.95));
}
BENCHMARK(BM_ConcordiaAgeAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConcordiaReportOnly(benchmark::State& state)
{
    buildUPbSession(500);
    auto m = module("Concordia Age");
    m->setSetting("GroupName", "Zircon");
    // The ages must have been worked out once before the report can be redrawn on its own.
    m->run();
    for (auto _ : state) m->updateReport();
}
BENCHMARK(BM_ConcordiaReportOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DiscordiaRun(benchmark::State& state)
{
    // The points lie on a chord and not on a single age, which gives the line fit a defined slope
    // and two intercepts.
    buildUPbSession(500);
    auto m = module("Discordia Age");
    m->setSetting("GroupName", "Zircon");
    for (auto _ : state) m->run();
}
BENCHMARK(BM_DiscordiaRun)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
