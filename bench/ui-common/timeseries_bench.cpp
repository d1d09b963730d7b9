// The time-series page with many long channels: redraws at three spans, re-plotting the channels,
// a strip drag step with the state stored, drawing many selections, and a drag step in a
// reference-material group with its spline.
//
// OSTREL_BENCH_CHANNELS and OSTREL_BENCH_POINTS choose the size (60 and 1,000,000 by default).

#include "datamanager/datamanager.h"
#include "plotting/ostrelcustomplot.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"
#include "timeseries/timeserieswidget.h"

#include <QApplication>
#include <QListView>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr double kT0 = 1796119200.0;

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

struct Page
{
    TimeSeriesWidget* widget = nullptr;
    int points = 0;
};

// One page with every channel plotted, built once for all benchmarks and kept to the end of the
// process (the application object goes first).
Page& page()
{
    static Page& p = *new Page([] {
        Page made;
        Session().newSession();
        const int channels = envInt("OSTREL_BENCH_CHANNELS", 60);
        made.points = envInt("OSTREL_BENCH_POINTS", 1000000);
        // 10 points a second, as a fast mass spectrometer writes them.
        auto time = QSharedPointer<OstrelArray>::create(made.points);
        for (int i = 0; i < made.points; ++i) (*time)[i] = kT0 + i * 0.1;
        for (int c = 0; c < channels; ++c) {
            auto values = QSharedPointer<OstrelArray>::create(made.points);
            // Ablations like the instrument's: a 30-s signal every 60 s over a low background, with
            // a few per cent of counting noise.
            for (int i = 0; i < made.points; ++i) {
                const bool on = (i / 300) % 2 == 1;
                const double level = on ? 1e5 * (1 + 0.2 * c / 60.0) : 100;
                (*values)[i] = level * (1 + 0.03 * (((i * 7919 + c * 104729) % 201) - 100) / 100.0);
            }
            auto channel = QSharedPointer<TimeSeriesData>::create(QStringLiteral("C%1").arg(c), TimeSeriesData::tsInput, time, values);
            Session().data()->registerTimeSeries(TimeSeriesData::tsInput, channel, false);
        }
        Session().data()->setIndexTime(time);
        Session().data()->calculateTotalBeam();
        QCoreApplication::processEvents();
        made.widget = new TimeSeriesWidget;
        made.widget->resize(1600, 900);
        made.widget->show();
        QCoreApplication::processEvents();
        // Every channel on the left axis at once: select all and press "Left".
        auto* list = made.widget->findChild<QListView*>("channelList");
        list->selectAll();
        QCoreApplication::processEvents();
        QMetaObject::invokeMethod(made.widget->findChild<QObject*>("leftAxisButton"), "click");
        QCoreApplication::processEvents();
        return made;
    }());
    return p;
}

void BM_RedrawAtSpan(benchmark::State& state)
{
    Page& p = page();
    OstrelCustomPlot* plot = p.widget->mainPlot();
    const double full = (p.points - 1) * 0.1;
    const double span = state.range(0) == 0 ? full : state.range(0) == 1 ? full * 0.1 : 60.0;
    plot->xAxis->setRange(kT0 + full / 2 - span / 2, kT0 + full / 2 + span / 2);
    plot->replot(QCustomPlot::rpImmediateRefresh);
    for (auto _ : state) plot->replot(QCustomPlot::rpImmediateRefresh);
    state.SetLabel(state.range(0) == 0 ? "full span" : state.range(0) == 1 ? "10 %" : "60 s");
}
BENCHMARK(BM_RedrawAtSpan)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ReplotChannelsWarm(benchmark::State& state)
{
    Page& p = page();
    for (auto _ : state) p.widget->replotChannels();
}
BENCHMARK(BM_ReplotChannelsWarm)->Unit(benchmark::kMillisecond);

void BM_StripDragStepWithStateStored(benchmark::State& state)
{
    Page& p = page();
    OstrelCustomPlot* plot = p.widget->mainPlot();
    plot->xAxis->setRange(kT0, kT0 + 600);
    double shift = 1;
    for (auto _ : state) {
        // One step of a drag: the range moves, the state goes to the session, the plot repaints.
        plot->xAxis->setRange(plot->xAxis->range().lower + shift, plot->xAxis->range().upper + shift);
        plot->replot(QCustomPlot::rpImmediateRefresh);
        shift = -shift;
    }
}
BENCHMARK(BM_StripDragStepWithStateStored)->Unit(benchmark::kMillisecond);

void BM_ReplotSelections(benchmark::State& state)
{
    Page& p = page();
    static QSharedPointer<SelectionGroup> group = [] {
        auto g = Session().data()->createSelectionGroup(QStringLiteral("Many"), SelectionGroup::sgSample);
        QList<QSharedPointer<Selection>> list;
        for (int i = 0; i < 2000; ++i) list << QSharedPointer<Selection>::create(g, kT0 + i * 40.0, kT0 + i * 40.0 + 20);
        g->addSelections(list);
        Session().data()->setActiveSelectionGroup(g);
        return g;
    }();
    const bool cold = state.range(0) == 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            Session().results()->clear();
            state.ResumeTiming();
        }
        p.widget->replotSelections();
    }
    state.SetLabel(cold ? "2,000 selections, cold results" : "2,000 selections, warm results");
}
BENCHMARK(BM_ReplotSelections)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 50 selections of a reference-material group, with the automatic smoothing spline.
QSharedPointer<SelectionGroup> makeReferenceMaterialGroup(const QString& name)
{
    auto g = Session().data()->createSelectionGroup(name, SelectionGroup::sgReferenceMaterial);
    QList<QSharedPointer<Selection>> list;
    for (int i = 0; i < 50; ++i) list << QSharedPointer<Selection>::create(g, kT0 + 100 + i * 1000.0, kT0 + 130 + i * 1000.0);
    g->addSelections(list);
    return g;
}

QSharedPointer<SelectionGroup> referenceMaterialGroup()
{
    static QSharedPointer<SelectionGroup> group = makeReferenceMaterialGroup(QStringLiteral("NIST610"));
    return group;
}

void BM_DragStepInAReferenceMaterialGroup(benchmark::State& state)
{
    Page& p = page();
    // Every step moves one edge and redraws the boxes and the group's spline, as a drag on the plot
    // does (the page redraws them on the group's change signals, the drag once more).
    const auto group = referenceMaterialGroup();
    Session().data()->setActiveSelectionGroup(group);
    const auto dragged = group->selection(10);
    Session().data()->setActiveSelection(dragged);
    double end = dragged->endTimestamp();
    for (auto _ : state) {
        end += 0.1;
        dragged->setEndTimestamp(end);
        p.widget->replotSelections();
    }
}
BENCHMARK(BM_DragStepInAReferenceMaterialGroup)->Unit(benchmark::kMillisecond);

void BM_DragStepInAReferenceMaterialGroupRepainted(benchmark::State& state)
{
    Page& p = page();
    // The same step with the repaint that ends it, over the ten minutes around the dragged
    // selection and over the whole run.
    const auto group = referenceMaterialGroup();
    Session().data()->setActiveSelectionGroup(group);
    const auto dragged = group->selection(10);
    Session().data()->setActiveSelection(dragged);
    OstrelCustomPlot* plot = p.widget->mainPlot();
    const double full = (p.points - 1) * 0.1;
    if (state.range(0) == 0) plot->xAxis->setRange(dragged->startTimestamp() - 300, dragged->startTimestamp() + 300);
    else plot->xAxis->setRange(kT0, kT0 + full);
    double end = dragged->endTimestamp();
    for (auto _ : state) {
        end += 0.1;
        dragged->setEndTimestamp(end);
        p.widget->replotSelections();
        plot->replot(QCustomPlot::rpImmediateRefresh);
    }
    state.SetLabel(state.range(0) == 0 ? "10 minutes" : "full span");
}
BENCHMARK(BM_DragStepInAReferenceMaterialGroupRepainted)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SplineOfAReferenceMaterialGroup(benchmark::State& state)
{
    page();
    // The spline manager alone: the group's spline through one channel over the index time, made
    // again after each change of the group. The group is not the page's, which would draw it.
    static const QSharedPointer<SelectionGroup> group = makeReferenceMaterialGroup(QStringLiteral("NIST612"));
    const auto channel = Session().data()->timeSeries(QStringLiteral("C0"));
    const auto moved = group->selection(20);
    double end = moved->endTimestamp();
    for (auto _ : state) {
        state.PauseTiming();
        end += 0.1;
        moved->setEndTimestamp(end);
        state.ResumeTiming();
        benchmark::DoNotOptimize(Session().splines()->spline(group, channel).data());
    }
    state.SetLabel("50 selections, " + std::to_string(page().points) + " index times");
}
BENCHMARK(BM_SplineOfAReferenceMaterialGroup)->Unit(benchmark::kMillisecond);

} // namespace
