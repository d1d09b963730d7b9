// The age tools at the sizes of the brief: the live concordia over a group of 200 selections of 20
// points (forced update; a change of the active selection; an update with the concordia and
// discordia ages), the Kronvia 207Pb correction (with and without selection averages) and the
// Andersen correction on 500,000 points run by the embedded interpreter, and the Agebridge page of a
// group of 1,000 selections.

#include "agebridgetool.h"
#include "kronvia.h"
#include "kronviawidget.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "results/result.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QSettings>

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr double kT0 = 1.7e9;
constexpr double kL238 = 1.55125e-10;
constexpr double kL235 = 9.8485e-10;

void newSession()
{
    Session().newSession();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void addChannel(const QString& name, const arma::vec& values,
                TimeSeriesData::TimeSeriesType type = TimeSeriesData::tsOutput)
{
    const arma::vec time = kT0 + arma::regspace<arma::vec>(0, values.n_elem - 1);
    auto channel = QSharedPointer<TimeSeriesData>::create(name, type, QSharedPointer<OstrelArray>::create(time),
                                                          QSharedPointer<OstrelArray>::create(values));
    Session().data()->registerTimeSeries(type, channel, true);
}

// Final U-Pb channels of `selections` spots of `length` points (ages 400 to 3400 Ma, 10 % common lead
// and 1 % scatter), one point between spots, and the active group "Zircons".
QSharedPointer<SelectionGroup> upbSession(int selections, int length)
{
    const int stride = length + 1;
    const arma::uword n = arma::uword(selections * stride + 1);
    arma::vec y(n), x(n), a68(n), a76(n);
    y.fill(std::numeric_limits<double>::quiet_NaN());
    x.fill(std::numeric_limits<double>::quiet_NaN());
    for (int j = 0; j < selections; ++j) {
        const double t = (400 + (j % 31) * 100) * 1e6;
        for (int i = 0; i < length; ++i) {
            const double e = 0.01 * std::sin(0.7 * i + j);
            const arma::uword k = arma::uword(1 + j * stride + i);
            // 10 % of the 206Pb common, of the model's composition at the age (Stacey-Kramers).
            const double T = t / 1e9;
            const double c = (-0.034 * std::pow(T, 4) + 0.181 * std::pow(T, 3) - 0.448 * T * T + 0.334 * T + 15.64) /
                             (0.023 * std::pow(T, 3) - 0.359 * T * T - 1.008 * T + 19.04);
            const double r68 = std::exp(kL238 * t) - 1, r76 = (std::exp(kL235 * t) - 1) / r68 / 137.818;
            y(k) = r68 / 0.9 * (1 + e);
            x(k) = (0.9 * r76 + 0.1 * c) / (1 + e) * y(k) * 137.818;
        }
    }
    a68 = arma::log(y + 1) / kL238 / 1e6;
    a76 = arma::log(x + 1) / kL235 / 1e6;
    addChannel("TotalBeam", arma::vec(n, arma::fill::value(1e6)), TimeSeriesData::tsInput);
    addChannel("Final Pb206/U238", y);
    addChannel("Final Pb207/U235", x);
    addChannel("Final U238/Pb206", 1 / y);
    addChannel("Final Pb207/Pb206", x / y / 137.818);
    addChannel("Final Pb208/Th232", y * 0.3);
    addChannel("Final U/Th", arma::vec(n, arma::fill::value(3.0)));
    addChannel("Final Pb206/U238 age", a68);
    addChannel("Final Pb207/U235 age", a76);
    addChannel("Final Pb207/Pb206 age", a76);
    addChannel("Final Pb208/Th232 age", a68);
    Session().data()->setIndexTime(QSharedPointer<OstrelArray>::create(kT0 + arma::regspace<arma::vec>(0, n - 1)));
    auto g = Session().data()->createSelectionGroup(QStringLiteral("Zircons"), SelectionGroup::sgSample);
    QList<QSharedPointer<Selection>> list;
    for (int j = 0; j < selections; ++j) {
        const double start = kT0 + 1 + j * stride;
        list << QSharedPointer<Selection>::create(g, start - 0.25, start + length - 1 + 0.25);
    }
    g->addSelections(list);
    Session().data()->setActiveSelectionGroup(g);
    Session().data()->setActiveSelection(list.first());
    return g;
}

void BM_LiveConcordiaForcedUpdate(benchmark::State& state)
{
    newSession();
    upbSession(200, 20);
    auto w = std::make_unique<KronviaWidget>();
    w->resize(700, 640);
    for (auto _ : state) w->updatePlot(true);
}
BENCHMARK(BM_LiveConcordiaForcedUpdate)->Unit(benchmark::kMillisecond);

void BM_LiveConcordiaSelectionChange(benchmark::State& state)
{
    newSession();
    auto g = upbSession(200, 20);
    auto w = std::make_unique<KronviaWidget>();
    w->resize(700, 640);
    const auto selections = g->selections();
    int i = 0;
    // Each change runs the window's update through the data manager's signal.
    for (auto _ : state) Session().data()->setActiveSelection(selections.at(++i % selections.size()));
}
BENCHMARK(BM_LiveConcordiaSelectionChange)->Unit(benchmark::kMillisecond);

void BM_LiveConcordiaWithBothAges(benchmark::State& state)
{
    newSession();
    upbSession(200, 20);
    auto w = std::make_unique<KronviaWidget>();
    w->resize(700, 640);
    w->showConcordiaAge = true;
    w->showDiscordiaAge = true;
    w->updatePlot(false); // the interpreter starts on the first use
    for (auto _ : state) w->updatePlot(false);
}
BENCHMARK(BM_LiveConcordiaWithBothAges)->Unit(benchmark::kMillisecond);

// The calculation as the tool's menu runs it: Kronvia::call, the plug-in's own entry point, with the
// options tree of the defaults (the 207Pb correction with or without the selection averages, as the
// user's stored options choose).
void runKronvia(const QString& function, bool useAverage)
{
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    // The program's user-interface facade, made at every start: it gives the scripts "ostrel.ui".
    CUI();
    QVariantMap options = Kronvia::defaultOptions();
    QVariantMap pb207 = options.value(QStringLiteral("207Pb")).toMap();
    pb207.insert(QStringLiteral("UseAverage"), useAverage);
    options.insert(QStringLiteral("207Pb"), pb207);
    QSettings().setValue(QStringLiteral("Kronvia/CalculationOptions"), options);
    Kronvia tool;
    if (!tool.call(function))
        qFatal("%s failed: %s", qPrintable(function), qPrintable(tool.lastMessage()));
}

void BM_Correction207(benchmark::State& state)
{
    newSession();
    upbSession(2000, 249); // 500,000 points
    for (auto _ : state) runKronvia(QStringLiteral("calculate_207Pb"), state.range(0) != 0);
}
BENCHMARK(BM_Correction207)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Andersen(benchmark::State& state)
{
    newSession();
    upbSession(2000, 249);
    for (auto _ : state) runKronvia(QStringLiteral("calculate_andersen"), true);
}
BENCHMARK(BM_Andersen)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AgebridgePage(benchmark::State& state)
{
    newSession();
    auto g = upbSession(1000, 20);
    QString error;
    for (auto _ : state) {
        const QByteArray page = AgebridgeTool::pageForGroup(g, &error);
        benchmark::DoNotOptimize(page.size());
    }
}
BENCHMARK(BM_AgebridgePage)->Unit(benchmark::kMillisecond);

} // namespace
