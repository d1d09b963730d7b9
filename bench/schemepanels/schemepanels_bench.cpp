// The settings panels of the trace-element schemes on a session of 2,000 selections and 64 channels:
// building a panel, resetting the internal-standards model, one keystroke in its filter (the classic
// model lists its rows at every call), and a paste of 2,000 lines into the sample rows (each pasted
// element also looks for reference-material rows to fill); beside them the same filter over a
// QStandardItemModel of the same cells.

#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "plugins/pluginmanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kChannels = 64;
constexpr int kGroups = 20;
// Groups times selections per group gives 20 * 100 = 2,000 rows; the pasted text and the
// QStandardItemModel are sized from the same two constants, so the cases stay comparable.
constexpr int kPerGroup = 100;

// Fills the one global session on the first call and returns at once afterwards. Every benchmark
// that needs the session calls it before its loop, so any of them can be run alone and the set-up
// is never timed.
void buildSession()
{
    static bool built = false;
    if (built) return;
    built = true;
    Plugins().findPlugins();
    DataManager* data = Session().data();
    const int points = 4000;
    auto time = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, points - 1) + 1.7e9);
    for (int c = 0; c < kChannels; ++c) {
        // The names run from El10 to El73. The paste builds its element texts from the same range,
        // so a change here has to be made there too.
        auto channel = QSharedPointer<TimeSeriesData>::create(QStringLiteral("El%1").arg(c + 10), TimeSeriesData::tsInput,
                                                              time, QSharedPointer<OstrelArray>::create(points, arma::fill::ones));
        channel->setProperty("Element", QStringLiteral("El"));
        data->registerTimeSeries(TimeSeriesData::tsInput, channel, true);
    }
    for (int g = 0; g < kGroups; ++g) {
        auto group = data->createSelectionGroup(QStringLiteral("Group%1").arg(g), SelectionGroup::sgSample);
        for (int i = 0; i < kPerGroup; ++i) {
            // One-second selections start every 1.5 s, so they never overlap. The last one (g =
            // 19, i = 99) starts at 1999 * 1.5 = 2998.5 s and ends at 2999.5 s, inside the 4,000
            // points of the time axis, which are one second apart.
            const double t0 = 1.7e9 + (g * kPerGroup + i) * 1.5;
            auto s = QSharedPointer<Selection>::create(group, t0, t0 + 1.0);
            s->setName(QStringLiteral("S%1_%2").arg(g).arg(i));
            group->addSelection(s, true);
        }
    }
    // Delivers what was posted while the session was filled, so that it does not run inside a
    // benchmark's loop.
    QCoreApplication::processEvents();
}

// Creates a scheme on the first request for its name and hands out the same object from then on,
// so its creation is not part of a panel's time. The plug-ins must have been found already: call
// buildSession() first.
DataReductionScheme* schemeNamed(const QString& name)
{
    static QMap<QString, DataReductionScheme*> made;
    if (!made.contains(name)) made.insert(name, Plugins().createDRS(name));
    return made.value(name);
}

void panelBuild(benchmark::State& state, const QString& name)
{
    buildSession();
    DataReductionScheme* s = schemeNamed(name);
    for (auto _ : state) {
        // The panel is destroyed at the end of each round, so the time covers building and
        // deleting it.
        std::unique_ptr<QWidget> panel(s->settingsWidget());
        benchmark::DoNotOptimize(panel.get());
    }
}

// Times a change of the filter text on a panel built once before the loop.
void filterKeystroke(benchmark::State& state, const QString& name)
{
    buildSession();
    std::unique_ptr<QWidget> panel(schemeNamed(name)->settingsWidget());
    // Found by object name: both schemes' panels must keep a QLineEdit called filterIS, as the
    // result is used without a check.
    auto* filter = panel->findChild<QLineEdit*>(QStringLiteral("filterIS"));
    bool odd = false;
    for (auto _ : state) {
        // The two texts alternate because QLineEdit emits no textChanged when it is given the text
        // it already holds; a constant text would time nothing after the first round.
        filter->setText(odd ? QStringLiteral("S1") : QStringLiteral("S12"));
        odd = !odd;
    }
}

void BM_NextPanelBuild(benchmark::State& state) { panelBuild(state, QStringLiteral("Trace Elements Next")); }
BENCHMARK(BM_NextPanelBuild)->Unit(benchmark::kMillisecond);
void BM_ClassicPanelBuild(benchmark::State& state) { panelBuild(state, QStringLiteral("Trace Elements")); }
BENCHMARK(BM_ClassicPanelBuild)->Unit(benchmark::kMillisecond);

void BM_NextInternalStandardsReset(benchmark::State& state)
{
    buildSession();
    std::unique_ptr<QWidget> panel(schemeNamed(QStringLiteral("Trace Elements Next"))->settingsWidget());
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(panel->findChild<QTableView*>(QStringLiteral("internalTable"))->model());
    QAbstractItemModel* model = proxy->sourceModel();
    // The method is looked up by name at run time, which spares the model's header; a rename there
    // has to be followed here by hand. Model and caller share a thread, so the call has finished
    // when invokeMethod returns.
    for (auto _ : state) QMetaObject::invokeMethod(model, "reset");
}
BENCHMARK(BM_NextInternalStandardsReset)->Unit(benchmark::kMillisecond);

void BM_NextFilterKeystroke(benchmark::State& state) { filterKeystroke(state, QStringLiteral("Trace Elements Next")); }
BENCHMARK(BM_NextFilterKeystroke)->Unit(benchmark::kMillisecond);
void BM_ClassicFilterKeystroke(benchmark::State& state) { filterKeystroke(state, QStringLiteral("Trace Elements")); }
BENCHMARK(BM_ClassicFilterKeystroke)->Unit(benchmark::kMillisecond);

void BM_StandardItemModelFilterKeystroke(benchmark::State& state)
{
    QStandardItemModel model(kGroups * kPerGroup, 5);
    for (int g = 0; g < kGroups; ++g)
        for (int i = 0; i < kPerGroup; ++i) {
            const int row = g * kPerGroup + i;
            model.setItem(row, 0, new QStandardItem(QStringLiteral("Group%1").arg(g)));
            model.setItem(row, 1, new QStandardItem(QStringLiteral("S%1_%2").arg(g).arg(i)));
            // The three remaining columns get empty items, so that the model holds an item for
            // every cell.
            for (int c = 2; c < 5; ++c) model.setItem(row, c, new QStandardItem());
        }
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterKeyColumn(1);
    QTableView view;
    view.setModel(&proxy);
    bool odd = false;
    for (auto _ : state) {
        // Matches anywhere in the name: S12 keeps group 12 alone, 100 rows, while S1 keeps groups
        // 1 and 10 to 19, 1,100 rows. Each switch therefore removes or brings back 1,000 rows.
        proxy.setFilterFixedString(odd ? QStringLiteral("S1") : QStringLiteral("S12"));
        odd = !odd;
    }
}
BENCHMARK(BM_StandardItemModelFilterKeystroke)->Unit(benchmark::kMillisecond);

// Times pasting the whole text through the view's own key handling, with the clipboard filled
// outside the timing.
void paste(benchmark::State& state, const QString& name)
{
    buildSession();
    // The selections are the same for both panels: each benchmark starts from empty cells, so that its
    // first paste writes every cell (one that left the other panel's last text would write none).
    for (const auto& group : Session().data()->selectionGroups())
        for (const auto& s : group->selections())
            for (const char* key : {"Internal element", "Internal value", "Internal units"})
                s->setProperty(QString::fromLatin1(key), QVariant());
    std::unique_ptr<QWidget> panel(schemeNamed(name)->settingsWidget());
    auto* view = panel->findChild<QTableView*>(QStringLiteral("internalTable"));
    // Two texts in turn, so that every paste changes every cell.
    QString texts[2];
    // Element, value and units all depend on k: row 0 is El10, 5, wtpc in the first text and El11,
    // 6, ppm in the second. The modulo keeps the elements within the channels, so row 63 goes from
    // El73 to El10.
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < kGroups * kPerGroup; ++i)
            texts[k] += QStringLiteral("El%1\t%2\t%3\n").arg(10 + (i + k) % kChannels).arg(5.0 + k).arg(k ? "ppm" : "wtpc");
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QApplication::clipboard()->setText(texts[turn]);
        turn = 1 - turn;
        state.ResumeTiming();
        // Column 2 of the first row is the top left cell for the three pasted columns.
        view->selectionModel()->select(view->model()->index(0, 2), QItemSelectionModel::ClearAndSelect);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        // sendEvent delivers the key straight to the view and returns after it was handled, so the
        // panel needs neither to be shown nor to have the focus.
        QApplication::sendEvent(view, &press);
    }
}

void BM_NextPaste2000Lines(benchmark::State& state) { paste(state, QStringLiteral("Trace Elements Next")); }
BENCHMARK(BM_NextPaste2000Lines)->Unit(benchmark::kMillisecond);
void BM_ClassicPaste2000Lines(benchmark::State& state) { paste(state, QStringLiteral("Trace Elements")); }
BENCHMARK(BM_ClassicPaste2000Lines)->Unit(benchmark::kMillisecond);

} // namespace
