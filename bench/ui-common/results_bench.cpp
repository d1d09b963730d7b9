// The results page over 2,000 selections and 60 channels: the data table shown and one filter edit,
// a statistics rebuild over 15 groups beside the group statistics alone, an XY redraw with one
// graph per selection beside one graph holding every point, and one hover over the XY plot.

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "models/resultsproxymodel.h"
#include "models/resultstablemodel.h"
#include "models/selectiongroupstatsmodels.h"
#include "plotting/ostrelcustomplot.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "widgets/channelsmenu.h"
#include "widgets/results/resultsdatatablewidget.h"
#include "widgets/results/resultsxyplotwidget.h"
#include "widgets/results/summarystatswidget.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

// Benchmarks of the results widgets, all reading one session that is built on first use and then
// shared. Each case fetches the fixture, sets up a widget through its combo boxes and group model,
// and times only the refresh, redraw or event that follows. Qt delivers part of that work through
// posted events, so this helper is called after steps whose effects must have arrived, and inside
// a timed loop where they belong to the cost. The floor cases use the same groups and channels as
// the widgets they are compared with, so a change to one side has to be made on the other.
void processEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, 0);
}

// 20 groups of 100 selections (15 of them ticked where groups are plotted) and 60 concentration
// channels, every result cached.
struct Fixture
{
    Fixture()
    {
        Session().newSession();
        processEvents();
        // Fetched only after newSession, so that it points at the data of the session just
        // started.
        data = Session().data();
        // From 0 to 20,000 s in steps of 0.5 s, both ends included: 40,001 points.
        const OstrelArray time = arma::regspace(0.0, 0.5, 20000.0);
        for (int c = 0; c < 60; ++c) {
            auto ch = QSharedPointer<TimeSeriesData>::create(QStringLiteral("E%1_ppm").arg(c), TimeSeriesData::tsOutput,
                                                             QSharedPointer<OstrelArray>::create(time),
                                                             QSharedPointer<OstrelArray>::create(OstrelArray(time.n_elem, arma::fill::randu)));
            data->registerTimeSeries(TimeSeriesData::tsOutput, ch, false);
            channels << ch;
        }
        std::mt19937 random(11);
        std::uniform_real_distribution<double> value(0.0, 100.0);
        for (int g = 0; g < 20; ++g) {
            // The number is padded to two digits, giving G00 to G19, so that sorting by name
            // agrees with creation order.
            auto group = data->createSelectionGroup(QStringLiteral("G%1").arg(g, 2, 10, QLatin1Char('0')), SelectionGroup::sgSample);
            groups << group;
            for (int s = 0; s < 100; ++s) {
                // Selections start 10 s apart and last 5 s, so none overlap. Group 3, selection 7
                // covers 3,070 to 3,075 s, and the last one ends at 19,995 s, inside the time
                // axis.
                const double start = (g * 100 + s) * 10.0;
                auto sel = QSharedPointer<Selection>::create(group, start, start + 5);
                sel->setName(QStringLiteral("S%1").arg(g * 100 + s));
                group->addSelection(sel);
                for (const auto& ch : qAsConst(channels)) {
                    // Writing through the pointer fills the stored result directly, 2,000 * 60 =
                    // 120,000 of them, with values from the seeded generator instead of ones
                    // computed from the channel data.
                    Result* r = Session().results()->result_ptr(sel, ch);
                    *r = Result(value(random), 0.4, 4, 0, 4, 1.0);
                    // Dividing by 20 puts the limits between 0 and 5 while the values run from 0
                    // to 100, so most values lie above their limit.
                    r->setLOD_Longerich(value(random) / 20.0);
                }
            }
        }
        processEvents();
    }
    // Not owned here; it belongs to the session and is good only while that session lasts.
    DataManager* data = nullptr;
    // In creation order, so an index equals the number in the name: channels[3] is E3_ppm. The
    // floor cases rely on this.
    QList<QSharedPointer<TimeSeriesData>> channels;
    QList<QSharedPointer<SelectionGroup>> groups;
};

Fixture& fixture()
{
    // Built by the first case that asks and reused by the later ones, so every case can run alone
    // and the setup is paid once, outside the timed loops.
    static Fixture f;
    return f;
}

// Ticks the first rows through the model's check state, as a click would. A model with fewer rows
// than count has all of them ticked.
template <typename Model>
void tickGroups(Model* model, int count)
{
    for (int r = 0; r < model->rowCount() && r < count; ++r) model->setData(model->index(r, 0), Qt::Checked, Qt::CheckStateRole);
}

void BM_DataTableShownWithOneFilterEdit(benchmark::State& state)
{
    fixture();
    ResultsDataTableWidget widget;
    widget.resize(1200, 800);
    // The pointer is kept after the record joins the widget's filters, so the loop can edit the
    // expression in place.
    auto* record = new ResultsWidget::Filter{ResultsWidget::ResultFilter, QString(), true};
    widget.filters()->append(record);
    int shown = 0;
    for (auto _ : state) {
        widget.show();
        processEvents();
        record->expression = QStringLiteral("E1_ppm > 50");
        // Assigning to the record's string sends no signal, so the proxy has to be told to filter
        // again.
        widget.proxyModel()->invalidate();
        processEvents();
        // Read before the expression is cleared below. Values are uniform from 0 to 100, so about
        // half of the rows should pass.
        shown = widget.proxyModel()->rowCount();
        state.PauseTiming();
        widget.hide();
        // Puts the empty filter back outside the timing, so every round starts hidden and
        // unfiltered.
        record->expression.clear();
        widget.proxyModel()->invalidate();
        state.ResumeTiming();
    }
    state.counters["rows shown"] = shown;
    state.counters["columns"] = widget.resultsModel()->columnCount();
}
BENCHMARK(BM_DataTableShownWithOneFilterEdit)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SummaryStatsRebuild15Groups(benchmark::State& state)
{
    fixture();
    SummaryStatsWidget widget;
    widget.resize(1200, 800);
    widget.show();
    processEvents();
    // Channel, ticked groups and statistics option are all set before the loop, leaving it to time
    // updateStatsPlot alone.
    widget.findChild<ChannelsComboBox*>("channelComboBox")->selectChannels({QStringLiteral("E3_ppm")});
    tickGroups(widget.groupModel(), 15);
    widget.changeStatsOptions(QStringLiteral("2 SD Outlier Rejection"));
    for (auto _ : state) widget.updateStatsPlot();
    state.counters["graphs"] = widget.plot()->graphCount();
}
BENCHMARK(BM_SummaryStatsRebuild15Groups)->Unit(benchmark::kMillisecond);

void BM_FloorGroupStatsCalls15Groups(benchmark::State& state)
{
    Fixture& f = fixture();
    // One iteration covers the first 15 groups on E3_ppm, the same groups and channel as the
    // widget rebuild, so the gap between the two is the widget's own cost.
    for (auto _ : state)
        for (int g = 0; g < 15; ++g)
            benchmark::DoNotOptimize(Session().results()->groupStats(f.groups[g], f.channels[3], ResultsManager::TwoSDRejection,
                                                                     ResultsManager::Mean, ResultsManager::TwoSDabsolute, true));
}
BENCHMARK(BM_FloorGroupStatsCalls15Groups)->Unit(benchmark::kMillisecond);

struct XYPage
{
    XYPage()
    {
        fixture();
        widget.resize(1200, 800);
        widget.show();
        processEvents();
        widget.findChild<ChannelsComboBox*>("xChannelComboBox")->selectChannels({QStringLiteral("E1_ppm")});
        widget.findChild<ChannelsComboBox*>("yChannelComboBox")->selectChannels({QStringLiteral("E2_ppm")});
        widget.changeXYStatsOptions(QStringLiteral("Individuals"));
        // All 20 groups are ticked, which gives the plot 20 * 100 = 2,000 selections.
        tickGroups(widget.groupModel(), 20);
        processEvents();
    }
    ResultsXYPlotWidget widget;
};

void BM_XYRedraw2000Selections(benchmark::State& state)
{
    XYPage page;
    for (auto _ : state) page.widget.updateXYPlot();
    state.counters["plottables"] = page.widget.plot()->plottableCount();
}
BENCHMARK(BM_XYRedraw2000Selections)->Unit(benchmark::kMillisecond);

// The floor: the same 2,000 points as one graph, set and drawn.
void BM_FloorXYOneGraphOfAllPoints(benchmark::State& state)
{
    Fixture& f = fixture();
    OstrelCustomPlot plot;
    plot.resize(1200, 500);
    plot.show();
    processEvents();
    for (auto _ : state) {
        // Collecting the values is timed too, since a redraw also has to look up its results.
        QVector<double> x, y;
        x.reserve(2000);
        y.reserve(2000);
        for (const auto& g : f.groups)
            for (const auto& s : g->selections()) {
                x << Session().results()->result(s, f.channels[1]).value();
                y << Session().results()->result(s, f.channels[2]).value();
            }
        // Removes the previous round's graph; without this the graphs would pile up and each round
        // would draw more.
        plot.clearGraphs();
        QCPGraph* graph = plot.addGraph();
        graph->setLineStyle(QCPGraph::lsNone);
        graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 8));
        // No sorted flag is passed, because the x values are random and QCustomPlot must order
        // them itself.
        graph->setData(x, y);
        plot.rescaleAxes();
        plot.replot();
    }
}
BENCHMARK(BM_FloorXYOneGraphOfAllPoints)->Unit(benchmark::kMillisecond);

void BM_XYHover(benchmark::State& state)
{
    XYPage page;
    OstrelCustomPlot* plot = page.widget.plot();
    const QPoint at(plot->width() / 2, plot->height() / 2);
    for (auto _ : state) {
        // A move with no button held is a hover. sendEvent runs the plot's handlers before
        // returning, so their work falls inside the timed loop.
        QMouseEvent move(QEvent::MouseMove, at, plot->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(plot, &move);
    }
}
BENCHMARK(BM_XYHover)->Unit(benchmark::kMillisecond);

} // namespace
