// The results table and its proxy over 2,000 selections and 60 channels, the selection tree with
// 10,000 selections, the channel picker with 500 channels, the log model and its filter at 100,000
// entries and the channel tree with 1,000 channels.

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "log/log.h"
#include "models/channeltreemodel.h"
#include "models/logtablemodel.h"
#include "models/resultsproxymodel.h"
#include "models/resultstablemodel.h"
#include "models/selectiontreemodel.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "widgets/channelsmenu.h"
#include "widgets/resultswidget.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

// Fills the session with generated groups, selections, channels or log entries, lets the queued
// events run out, and then times one operation of a model or menu. The results benchmarks share
// one fixture and the picker benchmarks one session, each built on first use and kept. Other
// benchmarks start a new session, so the order of registration matters: those that use a kept
// fixture stand before the next one that replaces the session. Events are drained before the loops
// so that work left by the set-up is not timed.
void processEvents()
{
    QCoreApplication::processEvents();
    // Delivers what is still posted, for all receivers and of all types, including events posted
    // during the first call.
    QCoreApplication::sendPostedEvents(nullptr, 0);
}

QSharedPointer<TimeSeriesData> channel(const QString& name, TimeSeriesData::TimeSeriesType type, int points, double mass = -1)
{
    // One point per second from 0, so 10 points end at 9 s.
    const OstrelArray time = arma::regspace(0.0, 1.0, double(points - 1));
    auto c = QSharedPointer<TimeSeriesData>::create(name, type, QSharedPointer<OstrelArray>::create(time),
                                                    QSharedPointer<OstrelArray>::create(OstrelArray(time.n_elem, arma::fill::randu)));
    // Zero or less means no mass, and the property is then left unset. In the picker session this
    // applies to Ch0, whose mass argument is 0.
    if (mass > 0) c->setProperty("Mass", mass);
    return c;
}

// 20 groups of 100 selections and 60 concentration channels with every result cached (warm cache).
struct ResultsFixture
{
    ResultsFixture()
    {
        Session().newSession();
        processEvents();
        data = Session().data();
        for (int c = 0; c < 60; ++c) {
            // 20,000 points reach 19,999 s, and the last selection ends at 19,995 s, so every
            // selection lies on data.
            auto ch = channel(QStringLiteral("E%1_ppm").arg(c), TimeSeriesData::tsOutput, 20000);
            data->registerTimeSeries(TimeSeriesData::tsOutput, ch, false);
            channels << ch;
        }
        // A fixed seed, so sorting and filtering see the same values in each run.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> value(0.0, 100.0);
        for (int g = 0; g < 20; ++g) {
            // Padded to two digits, G00 to G19, so that order by name is also order by number.
            auto group = data->createSelectionGroup(QStringLiteral("G%1").arg(g, 2, 10, QLatin1Char('0')), SelectionGroup::sgSample);
            for (int s = 0; s < 100; ++s) {
                // Group 3, selection 7 runs from 3070 to 3075 s; five seconds are left free
                // between neighbours, so none overlap.
                const double start = (g * 100 + s) * 10.0;
                auto sel = QSharedPointer<Selection>::create(group, start, start + 5);
                sel->setName(QStringLiteral("S%1").arg(g * 100 + s));
                group->addSelection(sel);
                selections << sel;
                for (const auto& ch : qAsConst(channels)) {
                    // Points at the results manager's own entry, which is overwritten below with a
                    // made-up result. This fills the cache with 120,000 results that need not be
                    // worked out from the channel data.
                    Result* r = Session().results()->result_ptr(sel, ch);
                    Result fresh(value(random), 0.4, 4, 0, 4, 1.0);
                    *r = fresh;
                    r->setLOD_Longerich(value(random) / 20.0);
                }
            }
        }
        processEvents();
    }
    DataManager* data = nullptr;
    QList<QSharedPointer<TimeSeriesData>> channels;
    QList<QSharedPointer<Selection>> selections;
};

ResultsFixture& results()
{
    // Built on the first call and kept to the end of the program, so the benchmarks share it and
    // have to leave it unchanged.
    static ResultsFixture fixture;
    return fixture;
}

std::unique_ptr<ResultsTableModel> makeTable()
{
    auto model = std::make_unique<ResultsTableModel>(results().data);
    // Errors and detection limits get columns of their own, which makes the table wider than one
    // column per channel; the columns counter below shows the real width.
    model->setErrorInOwnColumn(true);
    model->setLODInOwnColumn(true);
    model->showLODs(true, true, false, false);
    return model;
}

void BM_ResultsResetModel(benchmark::State& state)
{
    auto model = makeTable();
    for (auto _ : state) model->resetModel();
    state.counters["columns"] = model->columnCount();
    state.counters["rows"] = model->rowCount();
}
BENCHMARK(BM_ResultsResetModel)->Unit(benchmark::kMillisecond);

void BM_ResultsOneScreenOfCells(benchmark::State& state)
{
    auto model = makeTable();
    for (auto _ : state) {
        // 40 rows by 20 columns, 800 cells from the middle of the table, roughly what a view asks
        // for when it paints.
        for (int r = 500; r < 540; ++r)
            for (int c = 9; c < 29; ++c) benchmark::DoNotOptimize(model->index(r, c).data());
    }
}
BENCHMARK(BM_ResultsOneScreenOfCells)->Unit(benchmark::kMillisecond);

void BM_ResultsSortByChannelColumn(benchmark::State& state)
{
    auto model = makeTable();
    QList<ResultsWidget::Filter*> filters;
    // The proxy gets the address of the list, so the list is declared first and outlives it.
    ResultsProxyModel proxy(&filters);
    proxy.setSourceModel(model.get());
    // Ordering by group and by time is switched off, so that the values of the column decide.
    proxy.setSortByGroup(false);
    proxy.setSortByTime(false);
    bool ascending = true;
    for (auto _ : state) {
        // The direction changes with each pass, because QSortFilterProxyModel can skip a sort that
        // repeats the current column and order.
        proxy.sort(9, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
    }
}
BENCHMARK(BM_ResultsSortByChannelColumn)->Unit(benchmark::kMillisecond);

void BM_ResultsFilterPassThreeResultFilters(benchmark::State& state)
{
    auto model = makeTable();
    // With values spread evenly from 0 to 100 the three filters keep about 90, 90 and 95 percent.
    // Joined by AND that is some 77 percent, or about 1,540 of the 2,000 selections.
    QList<ResultsWidget::Filter*> filters{new ResultsWidget::Filter{ResultsWidget::ResultFilter, "E1_ppm > 10", true},
                                          new ResultsWidget::Filter{ResultsWidget::ResultFilter, "E2_ppm < 90", true},
                                          new ResultsWidget::Filter{ResultsWidget::ResultFilter, "E3_ppm >= 5", true}};
    ResultsProxyModel proxy(&filters);
    proxy.setSourceModel(model.get());
    proxy.setFiltersCombineUsingAND(true);
    for (auto _ : state) {
        proxy.invalidate();
        // The proxy filters when it is next asked.
        benchmark::DoNotOptimize(proxy.rowCount());
        benchmark::DoNotOptimize(proxy.columnCount());
    }
    state.counters["rows shown"] = proxy.rowCount();
    // The list holds plain pointers made in this function, so they are deleted here.
    qDeleteAll(filters);
}
BENCHMARK(BM_ResultsFilterPassThreeResultFilters)->Unit(benchmark::kMillisecond);

// The floor: sorting the same 2,000 values, and the results manager's own look-ups of them.
void BM_FloorStdSortOf2000Values(benchmark::State& state)
{
    std::vector<double> values;
    for (const auto& s : results().selections) values.push_back(Session().results()->result(s, results().channels.first()).value());
    for (auto _ : state) {
        // Sorting works in place, so each pass needs a fresh copy; otherwise all but the first
        // would sort sorted data. The copy is part of the time.
        std::vector<double> copy = values;
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_FloorStdSortOf2000Values)->Unit(benchmark::kMicrosecond);

void BM_FloorResultsManagerLookups2000(benchmark::State& state)
{
    const auto ch = results().channels.first();
    for (auto _ : state)
        for (const auto& s : results().selections) benchmark::DoNotOptimize(Session().results()->result(s, ch).value());
}
BENCHMARK(BM_FloorResultsManagerLookups2000)->Unit(benchmark::kMillisecond);

// 100 groups of 100 selections in the selection tree.
void BM_SelectionTreeResetTenThousand(benchmark::State& state)
{
    Session().newSession();
    processEvents();
    DataManager* data = Session().data();
    for (int g = 0; g < 100; ++g) {
        auto group = data->createSelectionGroup(QStringLiteral("T%1").arg(g), SelectionGroup::sgSample);
        for (int s = 0; s < 100; ++s) {
            // Times start again at 0 in each group, so selections of different groups overlap; the
            // tree is measured by their number, 10,000.
            auto sel = QSharedPointer<Selection>::create(group, s * 10.0, s * 10.0 + 5);
            group->addSelection(sel);
        }
    }
    // Lets the events from adding the selections run out before the model exists, so they cannot
    // cause rebuilds in it.
    processEvents();
    SelectionTreeModel model(data);
    for (auto _ : state) model.reset();
}
BENCHMARK(BM_SelectionTreeResetTenThousand)->Unit(benchmark::kMillisecond);

void BM_SelectionTreeDropThousandAndUndo(benchmark::State& state)
{
    Session().newSession();
    processEvents();
    DataManager* data = Session().data();
    auto source = data->createSelectionGroup("Source", SelectionGroup::sgSample);
    auto target = data->createSelectionGroup("Target", SelectionGroup::sgSample);
    for (int s = 0; s < 1000; ++s) source->addSelection(QSharedPointer<Selection>::create(source, s * 10.0, s * 10.0 + 5));
    processEvents();
    SelectionTreeModel model(data);
    QModelIndex targetNode;
    const QModelIndex unknowns = model.index(2, 0);
    // The target is found by comparing the group stored with each node, so its row need not be
    // known. Its parent is the third top-level node.
    for (int r = 0; r < model.rowCount(unknowns); ++r)
        if (model.index(r, 0, unknowns).data(Qt::UserRole).value<QSharedPointer<SelectionGroup>>() == target)
            targetNode = model.index(r, 0, unknowns);
    for (auto _ : state) {
        QStringList entries;
        // Each entry is the group name, two colons and the UUID of the selection. Building the
        // 1,000 entries is part of the time, together with the drop and the undo.
        for (const auto& s : source->selections()) entries << "Source::" + s->property("UUID").toString();
        QMimeData mime;
        mime.setData("application/vnd.text.list", "Selections");
        mime.setText(entries.join(';'));
        // Row and column -1 are Qt's way of saying that the drop landed on the node itself and not
        // between its children.
        model.dropMimeData(&mime, Qt::MoveAction, -1, -1, targetNode);
        // Takes the move back, so Source has its 1,000 selections again for the next pass.
        CUI().undoStack()->undo();
        state.PauseTiming();
        processEvents();
        // The rebuilds the drop queued changed the tree's nodes: find the target again.
        for (int r = 0; r < model.rowCount(unknowns); ++r)
            if (model.index(r, 0, unknowns).data(Qt::UserRole).value<QSharedPointer<SelectionGroup>>() == target)
                targetNode = model.index(r, 0, unknowns);
        state.ResumeTiming();
    }
    // Removes the commands of this benchmark, so that none of them stays behind for a session that
    // is replaced later.
    CUI().undoStack()->clear();
}
BENCHMARK(BM_SelectionTreeDropThousandAndUndo)->Unit(benchmark::kMillisecond)->Iterations(5);

// The channel picker with 500 channels: a rebuild and one search keystroke.
DataManager* pickerSession()
{
    // The function runs once and both picker benchmarks use its session, so the 500 channels are
    // registered a single time.
    static DataManager* data = [] {
        Session().newSession();
        processEvents();
        DataManager* d = Session().data();
        for (int c = 0; c < 500; ++c)
            d->registerTimeSeries(TimeSeriesData::tsInput, channel(QStringLiteral("Ch%1").arg(c), TimeSeriesData::tsInput, 10, c), false);
        processEvents();
        return d;
    }();
    return data;
}

void BM_ChannelsMenuUpdateMenu500(benchmark::State& state)
{
    ChannelsMenu menu(pickerSession());
    // Argument 0 measures the menu with one choice at a time, argument 1 the one that allows
    // several.
    menu.setExclusive(state.range(0) == 0);
    for (auto _ : state) menu.updateMenu();
}
BENCHMARK(BM_ChannelsMenuUpdateMenu500)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ChannelsMenuSearchKeystroke500(benchmark::State& state)
{
    ChannelsMenu menu(pickerSession());
    menu.setExclusive(false);
    menu.updateMenu();
    auto* search = menu.findChild<QLineEdit*>();
    bool toggle = false;
    for (auto _ : state) {
        // Emitted by hand, because QLineEdit sends textEdited only for typing and not for
        // setText(). "Ch1" occurs in 111 of the names and "Ch12" in 11, so the list is asked to
        // widen and narrow in turn.
        emit search->textEdited(toggle ? "Ch1" : "Ch12");
        toggle = !toggle;
    }
}
BENCHMARK(BM_ChannelsMenuSearchKeystroke500)->Unit(benchmark::kMillisecond);

// The log model and the page's filter over 100,000 entries, one in ten a warning: one keystroke
// that narrows the list to 10,000 rows, then one that widens it back (each timed alone).
void BM_LogModelFilterKeystroke100k(benchmark::State& state)
{
    // Starts from an empty log, so the model holds the 100,000 entries made here and few others.
    OvLog().clear();
    for (int i = 0; i < 100000; ++i)
        OvLog().newEntryWithOrigin(QStringLiteral("%1 entry %2").arg(i % 10 == 0 ? "rare" : "common").arg(i),
                                   QStringLiteral("bench.cpp:1 f"), i % 10 == 0 ? LogEntry::Warning : LogEntry::Info);
    processEvents();
    LogTableModel model;
    processEvents();
    LogTableProxyModel proxy;
    proxy.setFilterKeyColumns({2, 3}); // origin and message, as the log page filters
    proxy.setTypes(LogEntry::LogEntryTypes(0xff));
    proxy.setSourceModel(&model);
    proxy.sort(1, Qt::DescendingOrder); // newest first
    // Argument 1 times the step from no filter to "rare", argument 0 the way back.
    const bool narrow = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        // Sets the opposite filter with the clock stopped; asking for the row count makes the
        // proxy finish that work before timing starts.
        proxy.setFilterText(narrow ? QString() : QStringLiteral("rare"));
        benchmark::DoNotOptimize(proxy.rowCount());
        state.ResumeTiming();
        proxy.setFilterText(narrow ? QStringLiteral("rare") : QString());
        benchmark::DoNotOptimize(proxy.rowCount());
    }
    state.counters["rows"] = proxy.rowCount();
    // Empties the shared log, so the benchmarks that follow do not carry its entries along.
    OvLog().clear();
}
BENCHMARK(BM_LogModelFilterKeystroke100k)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);

// The channel tree rebuilt over 1,000 channels of the three types.
void BM_ChannelTreeRefresh1000(benchmark::State& state)
{
    Session().newSession();
    processEvents();
    DataManager* d = Session().data();
    const TimeSeriesData::TimeSeriesType types[] = {TimeSeriesData::tsInput, TimeSeriesData::tsIntermediate,
                                                    TimeSeriesData::tsOutput};
    // The types take turns, which gives 334 input, 333 intermediate and 333 output channels.
    for (int c = 0; c < 1000; ++c)
        d->registerTimeSeries(types[c % 3], channel(QStringLiteral("Ch%1").arg(c), types[c % 3], 10), false);
    processEvents();
    ChannelTreeModel tree(d);
    for (auto _ : state) {
        tree.refresh();
        benchmark::DoNotOptimize(tree.rowCount());
    }
}
BENCHMARK(BM_ChannelTreeRefresh1000)->Unit(benchmark::kMillisecond);

} // namespace
