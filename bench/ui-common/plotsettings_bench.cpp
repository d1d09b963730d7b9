// The plot settings dialog's heavy paths: storing and restoring a plot of 5 graphs of 1,000,000
// points (against one stream of the same vectors), rebuilding the layer tree and one drop in a layer
// of 2,000 objects, the picker's Y expression over 1,000,000 values (against numpy evaluating it
// alone), previewing a node of 1,000,000 values, and putting 1,000,000 colour values in X order.

#include "commonui/commonui.h"
#include "datamanager/dataprovider.h"
#include "editors/channelcalculation.h"
#include "plotsettings/plotdatapicker.h"
#include "plotsettings/plotsettingsdialog.h"
#include "plotsettings/plotsettingsfile.h"
#include "plotsettings/plotsettingstreewidget.h"
#include "plotting/gradientgraph.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/qcpadditions.h"
#include "python/ostrelpython.h"

#include <QBuffer>
#include <QColumnView>
#include <QDataStream>
#include <QSettings>

#include <benchmark/benchmark.h>

namespace {

// Google Benchmark cases for the plot settings code, each preparing its input before the timed
// loop so that only the path under study is measured. The store and restore cases pass a filled
// plot through a variant map and plotsettingsfile, using in-memory buffers so that no disk time
// enters. The tree cases drive a settings dialog over a plot full of text items, and the remaining
// ones feed arrays of kPoints values to the evaluator, the picker or the ordering function. Two
// cases are floors that do the same data work without the program's own layers, so they must keep
// the same sizes and inputs as their partners.
constexpr int kPoints = 1000000;
constexpr int kGraphs = 5;

void fillPlot(OstrelCustomPlot& plot)
{
    for (int g = 0; g < kGraphs; ++g) {
        QCPGraph* graph = plot.addGraph();
        graph->setName(QStringLiteral("graph %1").arg(g));
        QVector<double> x(kPoints), y(kPoints);
        for (int i = 0; i < kPoints; ++i) {
            x[i] = i;
            y[i] = std::sin(i * 1e-3 + g);
        }
        // The last argument tells QCustomPlot that the keys are already ascending, so it skips its
        // sort. This holds because x[i] = i; keys in another order would break the binary searches
        // it does on the data.
        graph->setData(x, y, true);
    }
}

void BM_StoreSettings(benchmark::State& state)
{
    CUI();
    OstrelCustomPlot plot;
    fillPlot(plot);
    qint64 bytes = 0;
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // Building the map is inside the loop on purpose: the time covers collecting the plot's
        // state as well as writing it.
        plotsettingsfile::write(&buffer, plot.toVariantMap(OstrelCustomPlot::IOFeatures(255)));
        bytes = buffer.size();
    }
    state.counters["file_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_StoreSettings)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RestoreSettings(benchmark::State& state)
{
    CUI();
    OstrelCustomPlot plot;
    fillPlot(plot);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    plotsettingsfile::write(&buffer, plot.toVariantMap(OstrelCustomPlot::IOFeatures(255)));
    const QByteArray bytes = buffer.data();
    for (auto _ : state) {
        QBuffer in;
        // QByteArray is implicitly shared, so handing the same bytes to a new buffer copies
        // nothing, and each round starts reading at position 0.
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        QVariantMap map;
        plotsettingsfile::read(&in, &map, nullptr);
        // A new plot each round means restoring never meets graphs left by the previous one. Its
        // construction and destruction are part of the time.
        OstrelCustomPlot fresh;
        fresh.restoreFromMap(map);
        benchmark::DoNotOptimize(fresh.graphCount());
    }
}
BENCHMARK(BM_RestoreSettings)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same ten vectors through one stream, out and back.
void BM_StreamVectorsAlone(benchmark::State& state)
{
    QVector<double> x(kPoints), y(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        x[i] = i;
        y[i] = std::sin(i * 1e-3);
    }
    qint64 size = 0;
    for (auto _ : state) {
        QByteArray bytes;
        {
            // The inner scope ends the writing stream before the bytes are measured and read back.
            QDataStream out(&bytes, QIODevice::WriteOnly);
            // Reader and writer must name the same version, since it fixes the layout of the
            // streamed types.
            out.setVersion(QDataStream::Qt_5_6);
            for (int g = 0; g < kGraphs; ++g) out << x << y;
        }
        size = bytes.size();
        QDataStream in(bytes);
        in.setVersion(QDataStream::Qt_5_6);
        QVector<double> a, b;
        for (int g = 0; g < kGraphs; ++g) in >> a >> b;
        benchmark::DoNotOptimize(a.size());
    }
    // Each vector takes a 4-byte count plus 8 bytes a value, so ten of them give 10 * 8,000,004 =
    // 80,000,040 bytes, shown as about 80 MB.
    state.counters["file_MB"] = double(size) / 1e6;
}
BENCHMARK(BM_StreamVectorsAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// Inherits the dialog's constructors and makes updateItemTree callable from the benchmarks.
class TreeDialog : public OstrelPlotSettingsDialog
{
public:
    using OstrelPlotSettingsDialog::OstrelPlotSettingsDialog;
    using OstrelPlotSettingsDialog::updateItemTree;
};

// Gives the dialog a provider that adds no nodes, so data listing adds nothing to the tree
// timings.
class EmptyProvider : public DataProvider
{
public:
    void populate(ProviderItem*) override {}
};

void BM_TreeRebuild2000(benchmark::State& state)
{
    CUI();
    OstrelCustomPlot plot;
    // The item registers itself with the plot in its constructor and the plot deletes it, so the
    // pointer need not be kept.
    for (int i = 0; i < 2000; ++i) new QCPItemText(&plot);
    EmptyProvider provider;
    TreeDialog dialog(&plot, &provider);
    for (auto _ : state) dialog.updateItemTree();
}
BENCHMARK(BM_TreeRebuild2000)->Unit(benchmark::kMillisecond);

void BM_DropIn2000(benchmark::State& state)
{
    CUI();
    OstrelCustomPlot plot;
    for (int i = 0; i < 2000; ++i) new QCPItemText(&plot);
    EmptyProvider provider;
    TreeDialog dialog(&plot, &provider);
    QCPLayer* main = plot.layer(QStringLiteral("main"));
    auto* tree = dialog.findChild<PlotSettingsTreeWidget*>(QStringLiteral("graphsTreeWidget"));
    for (auto _ : state) {
        // The layer's first object dropped below its last: every other object is re-appended.
        QTreeWidgetItem* layerNode = nullptr;
        // The node is searched for in every round, so no item pointer is held across
        // updateItemTree. The search is timed, but it only visits top-level items.
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) == QStringLiteral("main")) layerNode = tree->topLevelItem(i);
        tree->moveObject(layerNode->child(0), layerNode->child(layerNode->childCount() - 1), true);
        state.PauseTiming();
        // Brings the tree back in step with the plot before the next drop. It is paused because
        // the rebuild has its own benchmark.
        dialog.updateItemTree();
        state.ResumeTiming();
        benchmark::DoNotOptimize(main->children().size());
    }
}
BENCHMARK(BM_DropIn2000)->Unit(benchmark::kMillisecond);

void BM_ExpressionThroughTheEvaluator(benchmark::State& state)
{
    CUI();
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    auto x = QSharedPointer<OstrelArray>::create(arma::linspace<OstrelArray>(0, 10, kPoints));
    for (auto _ : state) {
        QString error;
        auto y = evaluateValuesExpression(QStringLiteral("np.sin(x) * 2 + 1"), {{QStringLiteral("x"), x}}, kPoints, &error);
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(BM_ExpressionThroughTheEvaluator)->Unit(benchmark::kMillisecond);

void BM_ExpressionInNumpyAlone(benchmark::State& state)
{
    CUI();
    // Both expression cases write this setting themselves, so either can be run alone through a
    // benchmark filter.
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    OstrelPyObject module = OvPy().createUniqueModule();
    // The import and the input array are set up once in the module, leaving only the expression
    // and its assignment to y in the loop. Both linspace calls include the two ends, so the inputs
    // match.
    OvPy().evalStringInline(QStringLiteral("import numpy as np\nx = np.linspace(0, 10, %1)").arg(kPoints), module, 257);
    for (auto _ : state) OvPy().evalStringInline(QStringLiteral("y = np.sin(x) * 2 + 1"), module, 257);
}
BENCHMARK(BM_ExpressionInNumpyAlone)->Unit(benchmark::kMillisecond);

class BigProvider : public DataProvider
{
public:
    void populate(ProviderItem*) override
    {
        // Deleting and then clearing lets populate run again without duplicate nodes or dangling
        // pointers.
        qDeleteAll(m_root->children);
        m_root->children.clear();
        auto* leaf = new ProviderItem(QStringLiteral("Big"), m_root);
        leaf->size = kPoints;
        // The array is made when the function is called, not when the tree is filled, so each call
        // pays for a million new values.
        leaf->dataFunction = [] { return QSharedPointer<OstrelArray>::create(arma::linspace<OstrelArray>(0, 1, kPoints)); };
        m_root->children.append(leaf);
        auto* other = new ProviderItem(QStringLiteral("Other"), m_root);
        other->size = 1;
        other->dataFunction = [] { return QSharedPointer<OstrelArray>::create(1); };
        m_root->children.append(other);
    }
};

void BM_PreviewOfAMillionValues(benchmark::State& state)
{
    CUI();
    BigProvider provider;
    OstrelPlotDataPicker picker(&provider, nullptr);
    picker.show();
    auto* view = picker.findChild<QColumnView*>(QStringLiteral("yColumnView"));
    const QModelIndex big = view->model()->index(0, 0);
    const QModelIndex other = view->model()->index(1, 0);
    for (auto _ : state) {
        // Setting an index that is already current changes nothing, so the view moves to the small
        // node first to make selecting the big one count again.
        view->setCurrentIndex(other);
        view->setCurrentIndex(big);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_PreviewOfAMillionValues)->Unit(benchmark::kMillisecond);

void BM_ColourOrderOfAMillionPoints(benchmark::State& state)
{
    // A fixed seed gives the same unsorted keys in every run, which keeps timings comparable.
    arma::arma_rng::set_seed(7);
    const arma::vec keys = arma::randu<arma::vec>(kPoints);
    const arma::vec colours = arma::randu<arma::vec>(kPoints);
    for (auto _ : state) benchmark::DoNotOptimize(valuesInKeyOrder(keys, colours).memptr());
}
BENCHMARK(BM_ColourOrderOfAMillionPoints)->Unit(benchmark::kMillisecond);

} // namespace
