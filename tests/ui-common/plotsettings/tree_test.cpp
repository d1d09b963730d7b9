/*
 * Checks the drawing order of the objects on a plot's layers, first through moveLayerChild on a
 * bare plot, then through the settings dialog, whose tree shows layers as top nodes with their
 * objects beneath. The dialog tests build a small plot in a fixture, open a Dialog on it and look
 * tree nodes up by their text. After a move the result is read back from the plot, so a tree that
 * only rearranged its own nodes would fail. The dialog holds a pointer to the fixture's plot, so
 * it is declared after the fixture and destroyed before it.
 */
#include "plotsettings_fixture.h"
#include "plotsettings/layerorder.h"
#include "plotsettings/plotsettingstreewidget.h"

#include "../uitesthelpers.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

#include <gtest/gtest.h>

using namespace plotsettingstest;

namespace {

// A plot with three graphs a, b, c on "main" and a layer "extra" with one text item above it.
struct TreeFixture
{
    // New layerables land on the current layer. That is why "extra" is made current just before
    // the text item is created and "main" is restored afterwards: objects a test adds later then
    // join the graphs on "main".
    TreeFixture()
    {
        plot.resize(500, 350);
        for (const char* name : {"a", "b", "c"}) plot.addGraph()->setName(QString::fromLatin1(name));
        plot.addLayer(QStringLiteral("extra"), nullptr, QCustomPlot::limAbove);
        plot.setCurrentLayer(QStringLiteral("extra"));
        text = new QCPItemText(&plot);
        plot.setCurrentLayer(QStringLiteral("main"));
    }
    // Reads a layer's children in drawing order, lowest first, which is the order the library
    // keeps them in. Children that are neither plottables nor text items are skipped, so expected
    // lists need only name graphs and "text". A plottable without a name would add an empty
    // string.
    QStringList names(const char* layer)
    {
        QStringList out;
        for (QCPLayerable* l : plot.layer(QString::fromLatin1(layer))->children()) {
            if (auto* p = qobject_cast<QCPAbstractPlottable*>(l))
                out << p->name();
            else if (qobject_cast<QCPItemText*>(l))
                out << QStringLiteral("text");
        }
        return out;
    }
    // Finds a node by its displayed text. With an empty text the layer's own node is returned,
    // otherwise the first child with that text, so objects with equal names cannot be told apart.
    // An unknown layer or object gives nullptr.
    QTreeWidgetItem* node(PlotSettingsTreeWidget* tree, const QString& layer, const QString& text = QString())
    {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* l = tree->topLevelItem(i);
            if (l->text(0) != layer) continue;
            if (text.isEmpty()) return l;
            for (int j = 0; j < l->childCount(); ++j)
                if (l->child(j)->text(0) == text) return l->child(j);
        }
        return nullptr;
    }
    FakeProvider provider;
    OstrelCustomPlot plot;
    // Owned by the plot, as items register with the plot they are built on, so the fixture never
    // deletes it.
    QCPItemText* text = nullptr;
};

} // namespace

// The drawing-order moves rest on the library re-appending a layerable whenever its layer is set,
// also to the layer it is on, without announcing a layer change then.
TEST(PlotLayerOrder, SettingTheSameLayerReappendsWithoutALayerChange)
{
    TreeFixture f;
    QCPGraph* a = f.plot.graph(0);
    // The spy is attached before the layer is set, since it counts only what is emitted during its
    // lifetime.
    QSignalSpy changed(a, &QCPLayerable::layerChanged);
    a->setLayer(a->layer());
    EXPECT_EQ(f.names("main"), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(changed.count(), 0);
}

TEST(PlotLayerOrder, MoveTakesOutAndInsertsAtTheIndex)
{
    struct Case
    {
        // Positions among the three graphs, 0 to 2, and not indexes into the layer's child list;
        // the loop converts them. Values outside that range stand for indexes the layer does not
        // have.
        int from, to;
        QStringList order;
    };
    const Case cases[] = {
        {0, 2, {"b", "c", "a"}}, {0, 1, {"b", "a", "c"}}, {2, 0, {"c", "a", "b"}}, {2, -5, {"c", "a", "b"}},
        {1, 99, {"a", "c", "b"}}, {1, 1, {"a", "b", "c"}}, {7, 0, {"a", "b", "c"}}, {-1, 0, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        TreeFixture f;
        QCPLayer* main = f.plot.layer(QStringLiteral("main"));
        // The axes' grids share the layer; only the graphs' relative order is compared.
        const QList<QCPLayerable*> before = main->children();
        // Index of graph a in the child list. Adding it turns a graph position into a child index,
        // whatever other layerables come before the graphs.
        const int offset = int(before.indexOf(f.plot.graph(0)));
        QSignalSpy changed(f.plot.graph(0), &QCPLayerable::layerChanged);
        // A bad source is multiplied by 100 so that it misses the list even with other children
        // present: 7 becomes 700 and -1 becomes -100, and the order stays a, b, c. A target of 0
        // or less is passed unshifted: 0 and -5 both put c first. Target 99 becomes offset + 99,
        // past the end, and leaves b last.
        moveLayerChild(main, c.from < 0 || c.from > 2 ? c.from * 100 : offset + c.from,
                       c.to <= 0 ? c.to : offset + c.to);
        EXPECT_EQ(f.names("main"), c.order) << c.from << " -> " << c.to;
        // Reordering inside a layer must stay silent for listeners of layerChanged, also when
        // graph a itself is the one moved.
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(f.plot.graph(0)->layer(), main);
    }
}

TEST(PlotLayerTree, NodesFollowLayersAndDrawingOrder)
{
    TreeFixture f;
    // Left without a name on purpose: its node must fall back to the text "Error bars", while the
    // named one shows "sigma".
    auto* bars = new QCPErrorBars(f.plot.xAxis, f.plot.yAxis);
    auto* named = new QCPErrorBars(f.plot.xAxis, f.plot.yAxis);
    named->setName(QStringLiteral("sigma"));
    new QCPItemLine(&f.plot);
    new QCPItemRect(&f.plot);
    auto* curve = new QCPCurve(f.plot.xAxis, f.plot.yAxis);
    curve->setName(QStringLiteral("ellipse"));
    Q_UNUSED(bars)
    Dialog dialog(&f.plot, &f.provider);
    auto* tree = child<PlotSettingsTreeWidget>(&dialog, "graphsTreeWidget");
    QStringList layers;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) layers << tree->topLevelItem(i)->text(0);
    QStringList expectedLayers;
    // Layers are expected in the plot's own index order, lowest first, including those that have
    // no nodes beneath them.
    for (int i = 0; i < f.plot.layerCount(); ++i) expectedLayers << f.plot.layer(i)->name();
    EXPECT_EQ(layers, expectedLayers);

    QTreeWidgetItem* main = f.node(tree, QStringLiteral("main"));
    ASSERT_NE(main, nullptr);
    QStringList texts;
    QList<int> kinds;
    for (int j = 0; j < main->childCount(); ++j) {
        texts << main->child(j)->text(0);
        kinds << main->child(j)->data(0, PlotSettingsTreeWidget::KindRole).toInt();
    }
    // Axes and grids on "main" get no nodes; items and plottables are listed in drawing order.
    EXPECT_EQ(texts, (QStringList{"a", "b", "c", "Error bars", "sigma", "Line", "Rect", "ellipse"}));
    // Matched by position with the texts above: 2 for the three graphs, 5 for both error bars
    // whether named or not, 4 for the line, 6 for the rectangle and 7 for the curve.
    EXPECT_EQ(kinds, (QList<int>{2, 2, 2, 5, 5, 4, 6, 7}));
    EXPECT_EQ(f.node(tree, QStringLiteral("extra"), QStringLiteral("Text"))->data(0, PlotSettingsTreeWidget::KindRole), 3);
    EXPECT_EQ(f.node(tree, QStringLiteral("axes"))->childCount(), 0);
    // Qt's item views check the parent's flag for a drop between two nodes. A drop between objects
    // is therefore admitted by their layer, while the root's missing flag keeps objects from
    // landing between layers.
    EXPECT_FALSE(tree->invisibleRootItem()->flags().testFlag(Qt::ItemIsDropEnabled));
    EXPECT_TRUE(main->flags().testFlag(Qt::ItemIsDropEnabled));
    EXPECT_FALSE(main->child(0)->flags().testFlag(Qt::ItemIsDropEnabled));
}

TEST(PlotLayerTree, DropsMoveObjectsInThePlot)
{
    struct Case
    {
        const char* name;
        QString dragLayer, dragText, targetLayer, targetText;
        // Which side of the target object to insert on. The cases that drop onto a layer node pass
        // false, and there the object goes to the end of that layer: a dropped on "main" gives b,
        // c, a.
        bool below;
        // Expected return value of moveObject; false also means that the plot is unchanged and a
        // debug message is written.
        bool moved;
        QStringList main, extra;
    };
    const Case cases[] = {
        {"first below third", "main", "a", "main", "c", true, true, {"b", "c", "a"}, {"text"}},
        {"third above first", "main", "c", "main", "a", false, true, {"c", "a", "b"}, {"text"}},
        {"onto the own layer", "main", "a", "main", {}, false, true, {"b", "c", "a"}, {"text"}},
        {"onto another layer", "main", "b", "extra", {}, false, true, {"a", "c"}, {"text", "b"}},
        {"above an object of another layer", "main", "c", "extra", "Text", false, true,
         {"a", "b"}, {"c", "text"}},
        {"a layer dragged", "extra", {}, "main", "a", false, false, {"a", "b", "c"}, {"text"}},
    };
    for (const Case& c : cases) {
        TreeFixture f;
        Dialog dialog(&f.plot, &f.provider);
        auto* tree = child<PlotSettingsTreeWidget>(&dialog, "graphsTreeWidget");
        QTreeWidgetItem* dragged = f.node(tree, c.dragLayer, c.dragText);
        QTreeWidgetItem* target = f.node(tree, c.targetLayer, c.targetText);
        ASSERT_TRUE(dragged && target) << c.name;
        // Has to exist before the move, so that the message of a refused drag is caught.
        uitest::MessageCapture debug;
        EXPECT_EQ(tree->moveObject(dragged, target, c.below), c.moved) << c.name;
        EXPECT_EQ(f.names("main"), c.main) << c.name;
        EXPECT_EQ(f.names("extra"), c.extra) << c.name;
        if (!c.moved) {
            EXPECT_TRUE(debug.contains(QStringLiteral("Drag item was not layerable?"))) << c.name;
        }
    }
    // Dropping on empty space: no target, nothing moves.
    TreeFixture f;
    Dialog dialog(&f.plot, &f.provider);
    auto* tree = child<PlotSettingsTreeWidget>(&dialog, "graphsTreeWidget");
    EXPECT_FALSE(tree->moveObject(f.node(tree, QStringLiteral("main"), QStringLiteral("a")), nullptr,
                                  false));
    // The refused drop must leave the order untouched, and this same fixture is used for the last
    // move below.
    EXPECT_EQ(f.names("main"), (QStringList{"a", "b", "c"}));
    // Another layer's object now belongs to the target layer.
    tree->moveObject(f.node(tree, QStringLiteral("main"), QStringLiteral("a")), f.node(tree, QStringLiteral("extra")),
                     false);
    EXPECT_EQ(f.plot.graph(0)->layer()->name(), QStringLiteral("extra"));
}

TEST(PlotLayerTree, RebuildKeepsASelectedGraphButNotALayer)
{
    TreeFixture f;
    Dialog dialog(&f.plot, &f.provider);
    auto* tree = child<PlotSettingsTreeWidget>(&dialog, "graphsTreeWidget");
    dialog.selectPlottable(f.plot.graph(1));
    ASSERT_EQ(dialog.selectedGraph(), f.plot.graph(1));
    dialog.updateItemTree();
    EXPECT_EQ(dialog.selectedGraph(), f.plot.graph(1));
    // A rebuild creates the selection anew; exactly one selected node shows that nothing was
    // selected twice or left over.
    EXPECT_EQ(tree->selectedItems().size(), 1);

    // The Select flag adds to a selection and does not replace it, so the graph's node is
    // deselected first.
    tree->clearSelection();
    tree->setCurrentItem(f.node(tree, QStringLiteral("extra")), 0, QItemSelectionModel::Select);
    // Makes sure a layer really was selected, or the null check after the rebuild would prove
    // nothing.
    ASSERT_NE(dialog.selectedLayer(), nullptr);
    dialog.updateItemTree();
    EXPECT_EQ(dialog.selectedLayer(), nullptr);
    EXPECT_TRUE(tree->selectedItems().isEmpty());
}

TEST(PlotLayerTree, DragDataCarriesTheFirstNodesText)
{
    TreeFixture f;
    Dialog dialog(&f.plot, &f.provider);
    auto* tree = child<PlotSettingsTreeWidget>(&dialog, "graphsTreeWidget");
    struct Open : PlotSettingsTreeWidget
    {
        using PlotSettingsTreeWidget::mimeData;
        using PlotSettingsTreeWidget::mimeTypes;
    };
    EXPECT_TRUE(static_cast<Open*>(tree)->mimeTypes().contains(QStringLiteral("application/x-plotsettingstreewidgetdata")));
    QTreeWidgetItem* b = f.node(tree, QStringLiteral("main"), QStringLiteral("b"));
    // The caller owns the returned mime data, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(static_cast<Open*>(tree)->mimeData({b}));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data(QStringLiteral("application/x-plotsettingstreewidgetdata")), QByteArray("b"));
}
