// The selection browser with 5,000 selections: a selection-marker import into a session that has
// none of the file's groups, the deletion of all 5,000 through the browser's Delete (one undo
// step), and the recheck of all of them. The browser's tree is alive throughout, as in the program.

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "ostreltypes.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "widgets/databrowser/selectionbrowser.h"
#include "widgets/databrowser/selectionmarkers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QMessageBox>
#include <QTimer>
#include <QTreeView>
#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times bulk changes to a session's selections while a SelectionBrowser is attached to its data.
// Cases that alter the session rebuild it and the browser with the timer paused, then time the
// change together with the events it posts, which this helper delivers. The browser is created
// after the session and destroyed before the next one starts, an order that keeps it from
// outliving the data it shows. The recheck case keeps one session and one browser for all its
// rounds.
void processEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, 0);
}

// A session with a TotalBeam channel over 0..60,000 s and, when asked, `groups` groups holding
// 5,000 selections of 10 s between them.
void newSession(int groups, bool fill)
{
    Session().newSession();
    // Drops undo steps recorded against the previous session, so they do not build up from round
    // to round.
    CUI().undoStack()->clear();
    DataManager* data = Session().data();
    const OstrelArray time = arma::regspace(0.0, 1.0, 60000.0);
    data->registerTimeSeries(TimeSeriesData::tsIntermediate,
                             QSharedPointer<TimeSeriesData>::create(OstrelTotalBeamName, TimeSeriesData::tsIntermediate,
                                                                    QSharedPointer<OstrelArray>::create(time),
                                                                    QSharedPointer<OstrelArray>::create(time)),
                             false);
    if (!fill) return;
    // Integer division, so groups should divide 5,000: 5 gives 1,000 each, while 3 would give
    // 1,666 each and only 4,998 in total.
    const int perGroup = 5000 / groups;
    for (int g = 0; g < groups; ++g) {
        auto group = data->createSelectionGroup(QStringLiteral("G%1").arg(g), SelectionGroup::sgSample);
        QList<QSharedPointer<Selection>> list;
        for (int i = 0; i < perGroup; ++i) {
            // Starts are 12 s apart and selections last 10 s, leaving 2 s gaps. The last one runs
            // from 59,988 to 59,998 s, still within the channel.
            const double start = 12.0 * (g * perGroup + i);
            auto s = QSharedPointer<Selection>::create(group, start, start + 10);
            s->setName(QStringLiteral("S%1").arg(i));
            list << s;
        }
        // The whole list is added in one call, not one call per selection.
        group->addSelections(list);
    }
    processEvents();
}

QByteArray markerFile(int groups)
{
    // Replaces the current session and leaves the filled one in place, so callers must start their
    // own before measuring.
    newSession(groups, true);
    QList<QSharedPointer<SelectionGroup>> all = Session().data()->selectionGroups();
    return QJsonDocument(selectionmarkers::markersObject(all, {})).toJson();
}

void BM_MarkerImport5000(benchmark::State& state)
{
    const int groups = int(state.range(0));
    const QByteArray file = markerFile(groups);
    for (auto _ : state) {
        state.PauseTiming();
        // An unfilled session every round; otherwise the second round would meet the groups
        // imported by the first.
        newSession(groups, false);
        SelectionBrowser browser(Session().data());
        processEvents();
        state.ResumeTiming();
        // The callback answers every question with Keep, so the import never waits for a user.
        selectionmarkers::importDocument(file, Session().data(), [](const QString&) { return selectionmarkers::Keep; },
                                         QStringLiteral("bench"));
        processEvents();
    }
}
BENCHMARK(BM_MarkerImport5000)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);

// Argument 0: the groups' rows are chosen (the groups go whole); 1: only the selections' rows.
void BM_DeleteAll5000(benchmark::State& state)
{
    const int groups = int(state.range(0));
    const bool selectionRows = state.range(1) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        newSession(groups, true);
        SelectionBrowser browser(Session().data());
        processEvents();
        // selectAll in a tree view covers only the rows that are laid out, so children of
        // collapsed nodes would be missed.
        browser.treeView()->expandAll();
        if (selectionRows) {
            QAbstractItemModel* m = browser.treeView()->model();
            QItemSelection chosen;
            for (int c = 0; c < m->rowCount(); ++c)
                for (int g = 0; g < m->rowCount(m->index(c, 0)); ++g) {
                    const QModelIndex group = m->index(g, 0, m->index(c, 0));
                    const int n = m->rowCount(group);
                    // A selection range must lie under one parent, hence one range per group. An
                    // empty group is skipped because its last row would be -1, an invalid index.
                    if (n > 0) chosen.select(m->index(0, 0, group), m->index(n - 1, 0, group));
                }
            browser.treeView()->selectionModel()->select(chosen, QItemSelectionModel::Select);
        } else {
            browser.treeView()->selectAll();
        }
        // Queued before the deletion because a modal message box blocks inside deleteSelections.
        // The timer then fires in the box's own event loop and presses Ok; if no box is open it
        // does nothing.
        QTimer::singleShot(0, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->button(QMessageBox::Ok)->click();
        });
        state.ResumeTiming();
        browser.deleteSelections();
        // Delivers the updates posted by the deletion, so they count towards its time.
        processEvents();
    }
}
BENCHMARK(BM_DeleteAll5000)->Args({1, 0})->Args({5, 0})->Args({1, 1})->Args({5, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Recheck5000(benchmark::State& state)
{
    newSession(5, true);
    SelectionBrowser browser(Session().data());
    processEvents();
    for (auto _ : state) {
        browser.checkSelections();
        processEvents();
    }
}
BENCHMARK(BM_Recheck5000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
