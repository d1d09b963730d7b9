/*
 * Checks the pages of the plot settings dialog that edit graphs, curves, error bars, text, lines
 * and rectangles, and how the dialog copes with objects that disappear. Most cases start from a
 * graph filled through the dialog itself, so its points are sorted by X and the paths of the
 * picked columns are stored on it as properties. Later picks of colours or errors depend on those
 * paths to bring new columns into the same order. Objects added to the plot directly appear in the
 * dialog after updateItemTree(), and a control acts on the object currently selected in the tree.
 * The last group covers missing axes, deleted objects and a plot destroyed under an open dialog.
 */
#include "plotsettings_fixture.h"
#include "plotsettings/plotsettingstreewidget.h"

#include "../uitesthelpers.h"
#include "commonui/commonui.h"
#include "plotting/gradientgraph.h"
#include "plotting/penbutton.h"
#include "plotting/qcpadditions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QUuid>
#include <QtTest>

#include <gtest/gtest.h>

using namespace plotsettingstest;

namespace {

// Reads the values in the order of the graph's data container, which QCustomPlot keeps sorted by
// key, so the result is in X order whatever order was picked.
std::vector<double> values(const QCPGraph* graph)
{
    std::vector<double> out;
    for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) out.push_back(it->value);
    return out;
}

// QCPErrorBars matches errors to points by index: entry i belongs to point i of the plottable it
// is attached to. The order of this list is therefore part of what the tests check.
std::vector<double> plusErrors(QCPErrorBars* bars)
{
    std::vector<double> out;
    // data() returns a temporary shared pointer; the container stays alive through the loop
    // because the bars hold it too.
    for (const QCPErrorBarsData& d : *bars->data()) out.push_back(d.errorPlus);
    return out;
}

std::vector<double> minusErrors(QCPErrorBars* bars)
{
    std::vector<double> out;
    for (const QCPErrorBarsData& d : *bars->data()) out.push_back(d.errorMinus);
    return out;
}

// Lists error bars in the order the plot holds its plottables, which is creation order, so first()
// is the oldest and last() the newest. A null graph lists the bars of every plottable.
QList<QCPErrorBars*> errorBarsOf(QCustomPlot& plot, QCPGraph* graph)
{
    QList<QCPErrorBars*> out;
    for (int i = 0; i < plot.plottableCount(); ++i)
        if (auto* b = qobject_cast<QCPErrorBars*>(plot.plottable(i)))
            if (!graph || b->dataPlottable() == graph) out << b;
    return out;
}

// A gradient graph on the fixture's X (3, 1, 2) and Y (30, 10, 20) columns, as "Select data" leaves it.
struct ItemsFixture
{
    ItemsFixture()
    {
        CUI();
        plot.resize(600, 400);
        // The plot takes ownership of the graph on construction; the member pointer is just a view
        // of it.
        graph = new GradientGraph(plot.xAxis, plot.yAxis);
        graph->setName(QStringLiteral("Mg24"));
        // The pick has to be in place before the button is clicked, and the graph must exist
        // before the dialog is built and selects it.
        prompts.pick = picking(QStringLiteral("X"), QStringLiteral("Y"));
        dialog = std::make_unique<Dialog>(&plot, &provider);
        dialog->selectPlottable(graph);
        button("selectDataButton")->click();
        // Cleared so that the fixture's own pick does not carry over; a test that needs one sets
        // its own.
        prompts.pick = nullptr;
    }
    QToolButton* button(const char* name) { return child<QToolButton>(dialog.get(), name); }
    FakeProvider provider;
    OstrelCustomPlot plot;
    Prompts prompts;
    GradientGraph* graph = nullptr;
    // Declared last and so destroyed first. The plot's destruction deletes a dialog still open on
    // it, which this pointer would then delete a second time if the order were reversed.
    std::unique_ptr<Dialog> dialog;
};

} // namespace

TEST(PlottableSettings, SelectDataSortsPointsAndRecordsPaths)
{
    ItemsFixture f;
    // The picked pairs (3, 30), (1, 10), (2, 20) come out as 10, 20, 30 once sorted by X. Page 2
    // of the stack, checked below, is the graph page.
    EXPECT_EQ(values(f.graph), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(f.graph->property("XDataProviderPath").toStringList(), (QStringList{"Samples", "X"}));
    EXPECT_EQ(f.graph->property("YDataProviderPath").toStringList(), (QStringList{"Samples", "Y"}));
    EXPECT_EQ(child<QStackedWidget>(f.dialog.get(), "stackedWidget")->currentIndex(), 2);
}

TEST(PlottableSettings, ColourByAThirdColumnFollowsTheXOrder)
{
    // X is 3, 1, 2: the points in X order are the 2nd, 3rd and 1st picked values.
    struct Case
    {
        QString column;
        std::vector<double> colours;
        double lower, upper;
    };
    const Case cases[] = {
        {"Colour", {10, 20, 30}, 10, 30},
        // NaN, 10, 20 with the NaN taking the smallest, 10: 10, 10, 20 picked, 10, 20, 10 in X order.
        {"NaNColour", {10, 20, 10}, 10, 20},
    };
    for (const Case& c : cases) {
        ItemsFixture f;
        // The colour column is taken from the X side of the pick; no Y column is named.
        f.prompts.pick = picking(c.column, QString());
        clickBox(child<QGroupBox>(f.dialog.get(), "gradientGroupBox"));
        f.button("gradientDataButton")->click();
        ASSERT_TRUE(f.prompts.errors.isEmpty()) << f.prompts.errors.join(' ').toStdString();
        ASSERT_TRUE(f.graph->gradientData());
        // The colours form a vector of their own beside the points, so the sorting of the graph
        // does not carry them along; the dialog has to reorder them to match.
        const arma::vec& data = *f.graph->gradientData();
        EXPECT_EQ(std::vector<double>(data.begin(), data.end()), c.colours) << c.column.toStdString();
        // The colour range spans the stored values. In the NaN case the replacement equals the
        // smallest value, so it does not widen the range.
        EXPECT_DOUBLE_EQ(f.graph->colorRange().lower, c.lower);
        EXPECT_DOUBLE_EQ(f.graph->colorRange().upper, c.upper);
        EXPECT_EQ(f.graph->property("ColorDataProviderPath").toStringList(), (QStringList{"Samples", c.column}));
    }
}

TEST(PlottableSettings, ColourDataThatCannotBeMatchedChangesNothing)
{
    struct Case
    {
        const char* name;
        QStringList xPath;
        QString column;
    };
    // Each entry breaks one thing needed to line colours up with points: the number of values, a
    // sortable X, a path that still resolves, or a path at all.
    const Case cases[] = {
        {"too few colours", {"Samples", "X"}, "Short"},
        {"NaN in the graph's X", {"Samples", "NaNX"}, "Colour"},
        {"a path gone from the tree", {"Samples", "Gone"}, "Colour"},
        {"no recorded path", {}, "Colour"},
    };
    for (const Case& c : cases) {
        ItemsFixture f;
        // Only the recorded path is replaced; the graph keeps its three valid points. The failures
        // therefore come from reading X through the path again, not from the graph's data.
        f.graph->setProperty("XDataProviderPath", c.xPath);
        f.prompts.pick = picking(c.column, QString());
        clickBox(child<QGroupBox>(f.dialog.get(), "gradientGroupBox"));
        f.button("gradientDataButton")->click();
        // One message, no colours and no recorded colour path: a refused pick must not leave a
        // half-made change behind.
        EXPECT_EQ(f.prompts.errors.size(), 1) << c.name;
        EXPECT_FALSE(f.graph->gradientData()) << c.name;
        EXPECT_TRUE(f.graph->property("ColorDataProviderPath").isNull()) << c.name;
    }
}

TEST(PlottableSettings, GradientAndScale)
{
    ItemsFixture f;
    auto* box = child<QGroupBox>(f.dialog.get(), "gradientGroupBox");
    auto* list = child<QComboBox>(f.dialog.get(), "gradientComboBox");
    // Choosing from the list by setCurrentIndex() sends no activated(), so the gradient is applied
    // by ticking the box, which has to read the entry shown.
    list->setCurrentIndex(list->findText(QStringLiteral("Jet")));
    clickBox(box);
    EXPECT_EQ(f.graph->gradientPreset(), QCPColorGradient::gpJet);
    EXPECT_FALSE(f.graph->gradient().colorStops().isEmpty());
    child<QCheckBox>(f.dialog.get(), "colorBarCheckBox")->click();
    QCPLayoutGrid* grid = f.plot.plotLayout();
    // The scale is expected in column 1 of the last row, to the right of the axis rectangle. The
    // property marks it as a gradient graph's scale.
    auto* scale = qobject_cast<QCPColorScale*>(grid->element(grid->rowCount() - 1, 1));
    ASSERT_NE(scale, nullptr);
    EXPECT_TRUE(scale->property("GradientGraphColorScale").toBool());
    child<QCheckBox>(f.dialog.get(), "colorBarCheckBox")->click();
    // Back to one column: the emptied column has to be removed along with the scale.
    EXPECT_EQ(grid->columnCount(), 1);
    clickBox(box);
    EXPECT_TRUE(f.graph->gradient().colorStops().isEmpty());
}

TEST(PlottableSettings, ErrorBarsSitOnTheirPointsAndShareTheGraphID)
{
    ItemsFixture f;
    // The graph has no ID until its first error bars are added. The second addition must reuse
    // that ID rather than make another, since the bars are tied to the graph by it.
    EXPECT_TRUE(f.graph->property("GraphID").toUuid().isNull());
    f.prompts.pick = picking(QString(), QStringLiteral("Error"));
    f.button("addYErrorBarsButton")->click();
    // Selected again so that the button works on the graph, whatever the tree selected after the
    // first addition.
    f.dialog->selectPlottable(f.graph);
    f.button("addYErrorBarsButton")->click();
    ASSERT_TRUE(f.prompts.errors.isEmpty()) << f.prompts.errors.join(' ').toStdString();
    const QList<QCPErrorBars*> bars = errorBarsOf(f.plot, f.graph);
    ASSERT_EQ(bars.size(), 2);
    // Errors 0.3, 0.1, 0.2 were picked beside X 3, 1, 2: the point at X = 1 gets 0.1.
    EXPECT_EQ(plusErrors(bars[0]), (std::vector<double>{0.1, 0.2, 0.3}));
    EXPECT_EQ(minusErrors(bars[0]), (std::vector<double>{0.1, 0.2, 0.3}));
    const QUuid id = f.graph->property("GraphID").toUuid();
    EXPECT_FALSE(id.isNull());
    for (QCPErrorBars* b : bars) {
        EXPECT_EQ(b->property("GraphID").toUuid(), id);
        EXPECT_EQ(b->name(), QStringLiteral("Mg24 Y error bars"));
        EXPECT_EQ(b->errorType(), QCPErrorBars::etValueError);
        EXPECT_TRUE(b->property("Symmetric").toBool());
        EXPECT_EQ(b->property("PlusDataProviderPath").toStringList(), (QStringList{"Samples", "Error"}));
    }

    f.dialog->selectPlottable(f.graph);
    // For X error bars the column comes from the X side of the pick, for Y error bars from the Y
    // side.
    f.prompts.pick = picking(QStringLiteral("Error"), QString());
    f.button("addXErrorBarsButton")->click();
    // The new bars are the last plottable attached to the graph. One picked column serves both
    // directions, so the minus path is recorded as well as the plus path.
    QCPErrorBars* x = errorBarsOf(f.plot, f.graph).last();
    EXPECT_EQ(x->errorType(), QCPErrorBars::etKeyError);
    EXPECT_EQ(x->property("MinusDataProviderPath").toStringList(), (QStringList{"Samples", "Error"}));
}

TEST(PlottableSettings, AnErrorColumnShorterThanTheGraphIsRefused)
{
    for (bool withPath : {true, false}) {
        ItemsFixture f;
        // An invalid QVariant removes the dynamic property, so the second round runs on a graph
        // without a recorded X path. Either way there must be one message and no bars.
        if (!withPath) f.graph->setProperty("XDataProviderPath", QVariant());
        f.prompts.pick = picking(QString(), QStringLiteral("Short"));
        f.button("addYErrorBarsButton")->click();
        EXPECT_EQ(f.prompts.errors.size(), 1) << withPath;
        EXPECT_TRUE(errorBarsOf(f.plot, nullptr).isEmpty()) << withPath;
    }
}

TEST(PlottableSettings, RemoveAllTakesOnlyThatGraphsBars)
{
    ItemsFixture f;
    QCPGraph* other = f.plot.addGraph();
    setGraphData(other, arma::vec{1, 2, 3}, arma::vec{5, 6, 7});
    // These bars belong to the other graph. They must survive the removal, so it has to go by the
    // attached plottable and not take every error bar of the plot.
    auto* foreign = new QCPErrorBars(f.plot.xAxis, f.plot.yAxis);
    foreign->setDataPlottable(other);
    f.prompts.pick = picking(QString(), QStringLiteral("Error"));
    f.button("addYErrorBarsButton")->click();
    f.dialog->selectPlottable(f.graph);
    f.button("addYErrorBarsButton")->click();
    ASSERT_EQ(errorBarsOf(f.plot, f.graph).size(), 2);
    f.dialog->selectPlottable(f.graph);
    f.button("removeErrorBarsButton")->click();
    EXPECT_TRUE(errorBarsOf(f.plot, f.graph).isEmpty());
    EXPECT_EQ(errorBarsOf(f.plot, other), QList<QCPErrorBars*>{foreign});
}

TEST(PlottableSettings, SymmetricAndAsymmetricModes)
{
    ItemsFixture f;
    auto* bars = new QCPErrorBars(f.plot.xAxis, f.plot.yAxis);
    bars->setDataPlottable(f.graph);
    // QCustomPlot takes the minus errors first: minus is 1 and plus is 3. Unequal values make it
    // visible which side is copied later.
    bars->setData(QVector<double>{1, 1, 1}, QVector<double>{3, 3, 3});
    // The bars were made directly on the plot, so the tree has to be rebuilt before they can be
    // selected.
    f.dialog->updateItemTree();
    f.dialog->selectPlottable(bars);
    EXPECT_TRUE(child<QRadioButton>(f.dialog.get(), "errorBarAsymRadioButton")->isChecked());
    EXPECT_EQ(minusErrors(bars), (std::vector<double>{1, 1, 1})) << "filling changes nothing";
    child<QRadioButton>(f.dialog.get(), "errorBarSymRadioButton")->click();
    // Going symmetric copies the plus errors over the minus errors, 1 becoming 3. Going back
    // changes the mode but does not bring the old 1 back, as the next check shows.
    EXPECT_EQ(minusErrors(bars), (std::vector<double>{3, 3, 3}));
    EXPECT_TRUE(bars->property("Symmetric").toBool());
    child<QRadioButton>(f.dialog.get(), "errorBarAsymRadioButton")->click();
    EXPECT_EQ(minusErrors(bars), (std::vector<double>{3, 3, 3}));
    EXPECT_FALSE(bars->property("Symmetric").toBool());

    // Asymmetric "Select": X column the minus, Y column the plus errors, in the graph's X order.
    f.prompts.pick = picking(QStringLiteral("Error"), QStringLiteral("Y"));
    f.button("errorBarDataButton")->click();
    // The picked Error column is 0.3, 0.1, 0.2 and Y is 30, 10, 20. Both are reordered by the
    // graph's X of 3, 1, 2, so each starts with its second value.
    EXPECT_EQ(minusErrors(bars), (std::vector<double>{0.1, 0.2, 0.3}));
    EXPECT_EQ(plusErrors(bars), (std::vector<double>{10, 20, 30}));

    auto* name = child<QLineEdit>(f.dialog.get(), "errorBarsNameLineEdit");
    name->setText(QStringLiteral("2 SE"));
    // setText() does not emit textEdited(), which the dialog listens to, so it is sent by hand.
    // The new name must reach the bars and their node in the tree.
    emit name->textEdited(name->text());
    EXPECT_EQ(bars->name(), QStringLiteral("2 SE"));
    auto* tree = child<PlotSettingsTreeWidget>(f.dialog.get(), "graphsTreeWidget");
    EXPECT_EQ(tree->selectedItems().first()->text(0), QStringLiteral("2 SE"));
}

TEST(PlottableSettings, ScatterEditsKeepTheOtherProperties)
{
    ItemsFixture f;
    f.graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDiamond, QPen(Qt::red), QBrush(Qt::yellow), 150));
    // Rebuilding the tree also refills the page of the graph that is still selected, so the
    // changed style shows without selecting again.
    f.dialog->updateItemTree();
    auto* size = child<QDoubleSpinBox>(f.dialog.get(), "markerSizeDSpinBox");
    // The spin box stops at 99.99 while the graph keeps 150; the clamped number must not be
    // written back until the user changes it.
    EXPECT_DOUBLE_EQ(size->value(), 99.99);
    EXPECT_DOUBLE_EQ(f.graph->scatterStyle().size(), 150) << "filling changes nothing";
    size->setValue(12);
    EXPECT_DOUBLE_EQ(f.graph->scatterStyle().size(), 12);
    EXPECT_EQ(f.graph->scatterStyle().shape(), QCPScatterStyle::ssDiamond);
    EXPECT_EQ(f.graph->scatterStyle().pen().color(), QColor(Qt::red));
    EXPECT_EQ(f.graph->scatterStyle().brush().color(), QColor(Qt::yellow));
    auto* symbol = child<QComboBox>(f.dialog.get(), "markerSymbolComboBox");
    EXPECT_EQ(symbol->count(), 16);
    // The list starts with a real symbol. Having no marker is expressed by the group box, not by
    // an entry at the top.
    EXPECT_EQ(symbol->itemText(0), QStringLiteral("Dot"));
    symbol->setCurrentIndex(symbol->findText(QStringLiteral("Star")));
    emit symbol->activated(symbol->currentIndex());
    EXPECT_EQ(f.graph->scatterStyle().shape(), QCPScatterStyle::ssStar);
    EXPECT_EQ(f.graph->scatterStyle().brush().color(), QColor(Qt::yellow));
    f.prompts.colour = QColor(Qt::green);
    f.button("markerBrushColorButton")->click();
    EXPECT_EQ(f.graph->scatterStyle().brush().color(), QColor(Qt::green));
    EXPECT_DOUBLE_EQ(f.graph->scatterStyle().size(), 12);
}

// The marker controls of the graph page and of the curve page edit their own item's scatter style
// the same way, each keeping the parts of the style it does not set.
TEST(PlottableSettings, MarkerControlsEditGraphsAndCurvesAlike)
{
    for (const bool onCurve : {false, true}) {
        SCOPED_TRACE(onCurve ? "curve page" : "graph page");
        ItemsFixture f;
        // The plot owns the curve from construction on. A null curve means this round works on the
        // fixture's graph.
        QCPCurve* curve = onCurve ? new QCPCurve(f.plot.xAxis, f.plot.yAxis) : nullptr;
        const QCPScatterStyle start(QCPScatterStyle::ssDiamond, QPen(Qt::red), QBrush(Qt::yellow), 15);
        if (curve)
            curve->setScatterStyle(start);
        else
            f.graph->setScatterStyle(start);
        f.dialog->updateItemTree();
        if (curve)
            f.dialog->selectPlottable(curve);
        else
            f.dialog->selectPlottable(f.graph);
        // Reads the style afresh at each call. scatterStyle() hands back the state at that moment,
        // so a stored copy would miss later edits.
        const auto style = [&] { return curve ? curve->scatterStyle() : f.graph->scatterStyle(); };
        // Builds the control's object name for the current page: "SizeDSpinBox" becomes
        // "markerSizeDSpinBox" or "curveMarkerSizeDSpinBox". The byte array is a temporary that
        // lives until the end of the full expression, long enough for constData() to be used in
        // the lookup.
        const auto name = [onCurve](const char* control) {
            return (QByteArray(onCurve ? "curveMarker" : "marker") + control);
        };

        auto* size = child<QDoubleSpinBox>(f.dialog.get(), name("SizeDSpinBox").constData());
        EXPECT_DOUBLE_EQ(size->value(), 15);
        size->setValue(12);
        EXPECT_DOUBLE_EQ(style().size(), 12);
        EXPECT_EQ(style().shape(), QCPScatterStyle::ssDiamond);

        auto* symbol = child<QComboBox>(f.dialog.get(), name("SymbolComboBox").constData());
        symbol->setCurrentIndex(symbol->findText(QStringLiteral("Star")));
        emit symbol->activated(symbol->currentIndex());
        EXPECT_EQ(style().shape(), QCPScatterStyle::ssStar);
        EXPECT_EQ(style().brush().color(), QColor(Qt::yellow));

        f.prompts.colour = QColor(Qt::green);
        f.button(name("BrushColorButton").constData())->click();
        EXPECT_EQ(style().brush().color(), QColor(Qt::green));
        f.prompts.pen = QPen(QBrush(Qt::blue), 2);
        f.button(name("PenButton").constData())->click();
        EXPECT_EQ(style().pen().color(), QColor(Qt::blue));
        // Symbol, brush and pen have each been replaced since the size was set, so 12 here shows
        // that none of those edits rebuilt the style from scratch.
        EXPECT_DOUBLE_EQ(style().size(), 12);

        // Off: no marker; on again: the shown symbol at the shown size.
        auto* box = child<QGroupBox>(f.dialog.get(), onCurve ? "curveMarkerGroupBox" : "markerGroupBox");
        clickBox(box);
        EXPECT_EQ(style().shape(), QCPScatterStyle::ssNone);
        clickBox(box);
        EXPECT_EQ(style().shape(), QCPScatterStyle::ssStar);
        EXPECT_DOUBLE_EQ(style().size(), 12);
    }
}

// The name, visibility and line controls of the graph page and of the curve page act alike on
// their own item.
TEST(PlottableSettings, NameVisibilityAndLineControlsEditGraphsAndCurvesAlike)
{
    for (const bool onCurve : {false, true}) {
        SCOPED_TRACE(onCurve ? "curve page" : "graph page");
        ItemsFixture f;
        QCPCurve* curve = onCurve ? new QCPCurve(f.plot.xAxis, f.plot.yAxis) : nullptr;
        // The cast gives both branches of the conditional a common base type, through which the
        // name, legend, visibility and pen are checked.
        QCPAbstractPlottable* item = curve ? static_cast<QCPAbstractPlottable*>(curve) : f.graph;
        item->setName(QStringLiteral("before"));
        // Both kinds of item start in the legend, so the legend box must open ticked and one click
        // must take the item out.
        item->addToLegend();
        f.dialog->updateItemTree();
        f.dialog->selectPlottable(item);
        const auto control = [onCurve](const char* graphName, const char* curveName) {
            return onCurve ? curveName : graphName;
        };
        // Graph and curve have separate line style enumerations, so the line has to be tested
        // against the one for the current item.
        const auto lineDrawn = [&] {
            return curve ? curve->lineStyle() == QCPCurve::lsLine : f.graph->lineStyle() == QCPGraph::lsLine;
        };

        auto* name = child<QLineEdit>(f.dialog.get(), control("nameLineEdit", "curveNameLineEdit"));
        name->setText(QStringLiteral("after"));
        emit name->textEdited(name->text());
        EXPECT_EQ(item->name(), QStringLiteral("after"));
        auto* tree = child<PlotSettingsTreeWidget>(f.dialog.get(), "graphsTreeWidget");
        EXPECT_EQ(tree->selectedItems().first()->text(0), QStringLiteral("after"));

        auto* shown = child<QCheckBox>(f.dialog.get(), control("onPlotCheckBox", "curveOnPlotCheckBox"));
        EXPECT_TRUE(shown->isChecked());
        shown->click();
        EXPECT_FALSE(item->visible());
        auto* listed = child<QCheckBox>(f.dialog.get(), control("onLegendCheckBox", "curveOnLegendCheckBox"));
        EXPECT_TRUE(listed->isChecked());
        listed->click();
        EXPECT_FALSE(f.plot.legend->hasItemWithPlottable(item));

        auto* line = child<QGroupBox>(f.dialog.get(), control("lineGroupBox", "curveLineGroupBox"));
        EXPECT_TRUE(line->isChecked());
        // Off and on again; the line must come back as the plain line style, and the pen is chosen
        // only after that.
        clickBox(line);
        EXPECT_FALSE(lineDrawn());
        clickBox(line);
        EXPECT_TRUE(lineDrawn());
        f.prompts.pen = QPen(QBrush(Qt::darkGreen), 3);
        f.button(control("lineStyleButton", "curveLineStyleButton"))->click();
        EXPECT_EQ(item->pen().color(), QColor(Qt::darkGreen));
        EXPECT_DOUBLE_EQ(item->pen().widthF(), 3);
    }
}

TEST(PlottableSettings, CurvePageFillAndName)
{
    ItemsFixture f;
    auto* curve = new QCPCurve(f.plot.xAxis, f.plot.yAxis);
    curve->setName(QStringLiteral("ellipse"));
    curve->setPen(QPen(QColor(10, 20, 30, 128)));
    f.dialog->updateItemTree();
    f.dialog->selectPlottable(curve);
    // Page 7 of the stack is the curve page.
    EXPECT_EQ(child<QStackedWidget>(f.dialog.get(), "stackedWidget")->currentIndex(), 7);
    clickBox(child<QGroupBox>(f.dialog.get(), "curveFillGroupBox"));
    // The fill takes the colour of the curve's pen, including its alpha of 128.
    EXPECT_EQ(curve->brush(), QBrush(QColor(10, 20, 30, 128)));
    clickBox(child<QGroupBox>(f.dialog.get(), "curveFillGroupBox"));
    EXPECT_EQ(curve->brush().style(), Qt::NoBrush);
}

TEST(ItemSettings, TextItemPage)
{
    ItemsFixture f;
    auto* text = new QCPItemText(&f.plot);
    text->setText(QStringLiteral("note"));
    text->setRotation(-90);
    text->setPadding(QMargins(1, 2, 3, 4));
    // A number with more digits than the field shows: six significant digits turn 1234567.891 into
    // 1.23457e+06.
    text->position->setCoords(1234567.891, 2);
    f.dialog->updateItemTree();
    f.dialog->selectItem(text);
    EXPECT_EQ(child<QStackedWidget>(f.dialog.get(), "stackedWidget")->currentIndex(), 3);
    // The rotation box shows 0 for -90 because it clamps, and the item must keep its own angle.
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(f.dialog.get(), "textItemRotationSpinBox")->value(), 0);
    EXPECT_DOUBLE_EQ(text->rotation(), -90) << "filling changes nothing";
    // One box stands for four margins. From 1, 2, 3, 4 it shows 4, and setting it to 7 below gives
    // each side 7.
    EXPECT_EQ(child<QSpinBox>(f.dialog.get(), "textItemPaddingSpinBox")->value(), 4);
    EXPECT_EQ(text->text(), QStringLiteral("note"));
    // General format, six significant digits.
    EXPECT_EQ(child<QLineEdit>(f.dialog.get(), "textItemXValueLineEdit")->text(), QStringLiteral("1.23457e+06"));

    child<QSpinBox>(f.dialog.get(), "textItemPaddingSpinBox")->setValue(7);
    EXPECT_EQ(text->padding(), QMargins(7, 7, 7, 7));
    auto* x = child<QLineEdit>(f.dialog.get(), "textItemXValueLineEdit");
    x->setText(QStringLiteral("abc"));
    emit x->textEdited(x->text());
    // Text that is no number counts as 0 for the edited coordinate; the other coordinate keeps its
    // value.
    EXPECT_DOUBLE_EQ(text->position->coords().x(), 0);
    EXPECT_DOUBLE_EQ(text->position->coords().y(), 2);
    // setPlainText() emits textChanged() by itself, so the text needs no extra signal.
    child<QPlainTextEdit>(f.dialog.get(), "textItemTextEdit")->setPlainText(QStringLiteral("two\nlines"));
    EXPECT_EQ(text->text(), QStringLiteral("two\nlines"));
    auto* align = child<QComboBox>(f.dialog.get(), "textItemAlignComboBox");
    align->setCurrentIndex(align->findText(QStringLiteral("Bottom right")));
    emit align->activated(align->currentIndex());
    // 0x42 is Qt's bottom flag 0x40 plus its right flag 0x2.
    EXPECT_EQ(int(text->textAlignment()), 0x42);
    auto* type = child<QComboBox>(f.dialog.get(), "textItemYTypeComboBox");
    EXPECT_EQ(type->itemText(2), QStringLiteral("AxisRectRatio"));
    type->setCurrentIndex(2);
    emit type->activated(2);
    // X and Y each have their own position type; this box changes the type of Y.
    EXPECT_EQ(text->position->typeY(), QCPItemPosition::ptAxisRectRatio);
    f.prompts.colour = QColor(Qt::cyan);
    f.button("textItemBackgroundColorButton")->click();
    EXPECT_EQ(text->brush(), QBrush(QColor(Qt::cyan)));
    // The line and rectangle handlers act on nothing while a text item is chosen.
    child<QDoubleSpinBox>(f.dialog.get(), "lineHeadWidthSpinBox")->setValue(42);
    EXPECT_EQ(f.plot.itemCount(), 1);
}

TEST(ItemSettings, LineEndingsKeepTheirSize)
{
    ItemsFixture f;
    auto* line = new QCPItemLine(&f.plot);
    f.dialog->updateItemTree();
    f.dialog->selectItem(line);
    auto* head = child<QComboBox>(f.dialog.get(), "lineHeadTypeComboBox");
    // Ten entries match the ten styles of QCPLineEnding, None included.
    EXPECT_EQ(head->count(), 10);
    const auto chooseHead = [head](const QString& text) {
        head->setCurrentIndex(head->findText(text));
        emit head->activated(head->currentIndex());
    };
    chooseHead(QStringLiteral("SpikeArrow"));
    child<QDoubleSpinBox>(f.dialog.get(), "lineHeadWidthSpinBox")->setValue(12);
    child<QDoubleSpinBox>(f.dialog.get(), "lineHeadLengthSpinBox")->setValue(15);
    // None hides the ending but must keep its width and length, so that the arrow chosen next
    // comes back at 12 by 15 instead of the default size.
    chooseHead(QStringLiteral("None"));
    EXPECT_EQ(line->head().style(), QCPLineEnding::esNone);
    EXPECT_DOUBLE_EQ(line->head().width(), 12);
    chooseHead(QStringLiteral("FlatArrow"));
    EXPECT_EQ(line->head().style(), QCPLineEnding::esFlatArrow);
    EXPECT_DOUBLE_EQ(line->head().width(), 12);
    EXPECT_DOUBLE_EQ(line->head().length(), 15);
    // Edits to the head must not leak into the tail, which has controls of its own.
    EXPECT_EQ(line->tail().style(), QCPLineEnding::esNone);
    auto* endY = child<QLineEdit>(f.dialog.get(), "lineEndYValueLineEdit");
    endY->setText(QStringLiteral("-3.5"));
    emit endY->textEdited(endY->text());
    EXPECT_DOUBLE_EQ(line->end->coords().y(), -3.5);
}

TEST(ItemSettings, RectangleBrushColourAndStyle)
{
    ItemsFixture f;
    auto* rect = new QCPItemRect(&f.plot);
    f.dialog->updateItemTree();
    f.dialog->selectItem(rect);
    EXPECT_EQ(rect->brush().style(), Qt::NoBrush);
    f.prompts.colour = QColor(200, 50, 50);
    f.button("rectBrushColorButton")->click();
    EXPECT_EQ(rect->brush().color(), QColor(200, 50, 50));
    // Choosing a colour changes just the colour of the brush. Building a new QBrush from a colour
    // would give a solid fill and switch on a fill the user had left off.
    EXPECT_EQ(rect->brush().style(), Qt::NoBrush);
    auto* style = child<QComboBox>(f.dialog.get(), "rectBrushComboBox");
    EXPECT_EQ(style->itemText(0), QStringLiteral("NoBrush"));
    style->setCurrentIndex(style->findText(QStringLiteral("Dense4Pattern")));
    emit style->activated(style->currentIndex());
    EXPECT_EQ(rect->brush().style(), Qt::Dense4Pattern);
    // The other way round, a new pattern must keep the colour chosen before.
    EXPECT_EQ(rect->brush().color(), QColor(200, 50, 50));
}

// Saves a picture of the dialog for each kind of tree node, and one of the plot. It holds no
// expectations of its own; the items are laid out so that each page has something to show.
TEST(ItemSettings, ScreenshotsOfEveryPage)
{
    ItemsFixture f;
    QCPGraph* second = f.plot.addGraph();
    second->setName(QStringLiteral("Ca43"));
    setGraphData(second, arma::vec{1, 2, 3}, arma::vec{15, 25, 12});
    second->setPen(QPen(Qt::red, 2));
    // The dialog still has the fixture's graph selected, so the error bars go to that graph and
    // not to the second one.
    f.prompts.pick = picking(QString(), QStringLiteral("Error"));
    f.button("addYErrorBarsButton")->click();
    auto* text = new QCPItemText(&f.plot);
    text->setText(QStringLiteral("A note"));
    text->position->setCoords(2, 25);
    auto* line = new QCPItemLine(&f.plot);
    line->start->setCoords(1, 5);
    line->end->setCoords(3, 28);
    line->setHead(QCPLineEnding::esSpikeArrow);
    auto* rect = new QCPItemRect(&f.plot);
    rect->topLeft->setCoords(1.2, 28);
    rect->bottomRight->setCoords(1.8, 22);
    auto* curve = new QCPCurve(f.plot.xAxis, f.plot.yAxis);
    curve->setName(QStringLiteral("ellipse"));
    curve->setData({1, 2, 3, 2, 1}, {10, 12, 10, 8, 10});
    // Called after the data has been added, so that the graphs and the curve fit into the picture.
    f.plot.rescaleAxes();
    f.plot.show();
    f.dialog->updateItemTree();
    f.dialog->show();
    child<QTabWidget>(f.dialog.get(), "tabWidget")->setCurrentIndex(2);
    auto* tree = child<PlotSettingsTreeWidget>(f.dialog.get(), "graphsTreeWidget");
    tree->clearSelection();
    // Lets pending layout and paint events run before the picture is taken.
    QTest::qWait(30);
    uitest::saveScreenshot(f.dialog.get(), QStringLiteral("plotsettings_items_start"));
    // A common QObject pointer holds layers, items and plottables alike; the casts in the loop
    // find out which kind each entry is.
    const std::pair<QObject*, const char*> pages[] = {{f.plot.layer(QStringLiteral("main")), "layer"},
                                                     {f.graph, "graph"},
                                                     {text, "text"},
                                                     {line, "line"},
                                                     {errorBarsOf(f.plot, f.graph).first(), "errorbars"},
                                                     {rect, "rect"},
                                                     {curve, "curve"}};
    for (const auto& p : pages) {
        // The layer branch adds to the selection instead of replacing it, so the previous node has
        // to be deselected first.
        tree->clearSelection();
        if (auto* layer = qobject_cast<QCPLayer*>(p.first)) {
            // The dialog methods used here select plottables and items; a layer is found by its
            // name among the top-level nodes.
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                if (tree->topLevelItem(i)->text(0) == layer->name())
                    tree->setCurrentItem(tree->topLevelItem(i), 0, QItemSelectionModel::Select);
        } else if (auto* item = qobject_cast<QCPAbstractItem*>(p.first)) {
            f.dialog->selectItem(item);
        } else {
            f.dialog->selectPlottable(qobject_cast<QCPAbstractPlottable*>(p.first));
        }
        QTest::qWait(20);
        uitest::saveScreenshot(f.dialog.get(), QStringLiteral("plotsettings_items_%1").arg(QLatin1String(p.second)));
    }
    uitest::saveScreenshot(&f.plot, QStringLiteral("plotsettings_items_plot"));
}

TEST(PlottableSettings, MarkerAndLineSwitchesRebuildFromTheControls)
{
    ItemsFixture f;
    // A step style differs from the plain line, which makes it visible below that switching the
    // line off and on does not restore the earlier style.
    f.graph->setLineStyle(QCPGraph::lsStepLeft);
    f.graph->setScatterStyle(QCPScatterStyle());
    f.dialog->updateItemTree();
    auto* marker = child<QGroupBox>(f.dialog.get(), "markerGroupBox");
    EXPECT_FALSE(marker->isChecked());
    // A graph without a marker matches no symbol in the list, hence -1. Ticking the box then has
    // no symbol to apply, so the graph stays without one until a symbol is chosen.
    EXPECT_EQ(child<QComboBox>(f.dialog.get(), "markerSymbolComboBox")->currentIndex(), -1);
    clickBox(marker);
    EXPECT_EQ(f.graph->scatterStyle().shape(), QCPScatterStyle::ssNone);
    auto* symbol = child<QComboBox>(f.dialog.get(), "markerSymbolComboBox");
    symbol->setCurrentIndex(symbol->findText(QStringLiteral("Circle")));
    emit symbol->activated(symbol->currentIndex());
    EXPECT_EQ(f.graph->scatterStyle().shape(), QCPScatterStyle::ssCircle);
    clickBox(marker);
    EXPECT_EQ(f.graph->scatterStyle().shape(), QCPScatterStyle::ssNone);
    clickBox(marker);
    // Switching on rebuilds the style from the controls; the symbol box still says Circle, so
    // Circle returns.
    EXPECT_EQ(f.graph->scatterStyle().shape(), QCPScatterStyle::ssCircle);

    auto* line = child<QGroupBox>(f.dialog.get(), "lineGroupBox");
    EXPECT_TRUE(line->isChecked());
    clickBox(line);
    EXPECT_EQ(f.graph->lineStyle(), QCPGraph::lsNone);
    clickBox(line);
    // The step style is gone: the box knows just on and off, and on means the plain line.
    EXPECT_EQ(f.graph->lineStyle(), QCPGraph::lsLine);

    // Brings the box to a known state, so that the next click is certain to be a switch-off.
    child<QCheckBox>(f.dialog.get(), "onLegendCheckBox")->setChecked(true);
    child<QCheckBox>(f.dialog.get(), "onLegendCheckBox")->click();
    EXPECT_FALSE(f.plot.legend->hasItemWithPlottable(f.graph));
    child<QCheckBox>(f.dialog.get(), "onLegendCheckBox")->click();
    EXPECT_TRUE(f.plot.legend->hasItemWithPlottable(f.graph));

    auto* name = child<QLineEdit>(f.dialog.get(), "nameLineEdit");
    name->setText(QStringLiteral("Mg25"));
    emit name->textEdited(name->text());
    EXPECT_EQ(f.graph->name(), QStringLiteral("Mg25"));
    auto* tree = child<PlotSettingsTreeWidget>(f.dialog.get(), "graphsTreeWidget");
    EXPECT_EQ(tree->selectedItems().first()->text(0), QStringLiteral("Mg25"));
}

TEST(PlottableSettings, AScaleCellAlreadyTakenIsLeftAlone)
{
    ItemsFixture f;
    QCPLayoutGrid* grid = f.plot.plotLayout();
    auto* other = new QCPTextElement(&f.plot, QStringLiteral("occupant"));
    // Row 0, column 1 is the cell where the colour scale would go in a layout with one row.
    grid->addElement(0, 1, other);
    clickBox(child<QGroupBox>(f.dialog.get(), "gradientGroupBox"));
    auto* show = child<QCheckBox>(f.dialog.get(), "colorBarCheckBox");
    // Forces the box off first, so that the following click switches it on.
    show->setChecked(false);
    show->click(); // on: the cell is taken
    EXPECT_EQ(grid->element(0, 1), other);
    show->click(); // off: not a colour scale, stays
    EXPECT_EQ(grid->element(0, 1), other);
}

TEST(PlottableSettings, AGraphOfAnotherClassGetsNoColourControls)
{
    ItemsFixture f;
    QCPGraph* plain = f.plot.addGraph();
    f.dialog->updateItemTree();
    f.dialog->selectPlottable(plain);
    // The graph itself can be selected and edited. The gradient controls are disabled because it
    // is a plain QCPGraph without gradient support.
    EXPECT_EQ(f.dialog->selectedGraph(), plain);
    EXPECT_FALSE(child<QGroupBox>(f.dialog.get(), "gradientGroupBox")->isEnabled());
}

TEST(PlotSettingsHostile, APlotWithoutAxisRectangleOpensAndEditsNothing)
{
    CUI();
    FakeProvider provider;
    OstrelCustomPlot plot;
    // Clearing the layout deletes the default axis rectangle and its axes, so each handler below
    // meets a plot without them.
    plot.plotLayout()->clear();
    Prompts prompts;
    Dialog dialog(&plot, &provider);
    prompts.colour = QColor(Qt::red);
    child<QToolButton>(&dialog, "insideBackgroundButton")->click();
    auto* position = child<QComboBox>(&dialog, "legendComboBox");
    // Sent directly, so the legend handler runs with no axis rectangle whose inset layout it could
    // change.
    emit position->activated(3);
    auto* upper = child<QLineEdit>(&dialog, "upperLineEdit");
    upper->setText(QStringLiteral("5"));
    emit upper->textEdited(upper->text());
    // The title is switched on and off in an empty layout, where there is no axis rectangle to
    // move down or back up.
    clickBox(child<QGroupBox>(&dialog, "plotTitleGroupBox"));
    clickBox(child<QGroupBox>(&dialog, "plotTitleGroupBox"));
    child<QToolButton>(&dialog, "moveRangeUpButton")->click();
    // No axes to put a graph on: said once, nothing made, no picker opened.
    child<QToolButton>(&dialog, "addGraphButton")->click();
    EXPECT_EQ(plot.graphCount(), 0);
    // One message for the whole test: the edits before the last click have to be ignored silently,
    // and adding a graph reports the missing axes once.
    EXPECT_EQ(prompts.errors.size(), 1);
    EXPECT_EQ(prompts.runs, 0);
    EXPECT_EQ(plot.axisRectCount(), 0);
}

TEST(PlotSettingsHostile, ObjectsDeletedElsewhereLeaveTheTree)
{
    ItemsFixture f;
    auto* text = new QCPItemText(&f.plot);
    f.dialog->updateItemTree();
    auto* tree = child<PlotSettingsTreeWidget>(f.dialog.get(), "graphsTreeWidget");
    f.dialog->selectPlottable(f.graph);
    ASSERT_EQ(f.dialog->selectedGraph(), f.graph);
    f.plot.clearGraphs(); // deletes the selected graph behind the dialog's back
    // The dialog may not hold on to the deleted graph; asking for the selection has to give null
    // and not a dangling pointer.
    EXPECT_EQ(f.dialog->selectedGraph(), nullptr);
    // The view may move the selection to the next node; it is a live object then.
    EXPECT_NE(child<QStackedWidget>(f.dialog.get(), "stackedWidget")->currentIndex(), 2);
    EXPECT_TRUE(f.dialog->selectedTextItem() == nullptr || f.dialog->selectedTextItem() == text);
    // The handlers have nothing to act on; the remaining nodes still work.
    child<QToolButton>(f.dialog.get(), "removeErrorBarsButton")->click();
    // The rest of the tree must still work after one object has vanished: the text item can be
    // selected, and its removal clears the selection in turn.
    f.dialog->selectItem(text);
    EXPECT_EQ(f.dialog->selectedTextItem(), text);
    f.plot.removeItem(text);
    EXPECT_EQ(f.dialog->selectedTextItem(), nullptr);
    // Collects the children of each layer node. With the graph and the text item both gone, no
    // child may be left, and the names of any remaining ones go into the failure message.
    QStringList nodes;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j) nodes << tree->topLevelItem(i)->child(j)->text(0);
    EXPECT_TRUE(nodes.isEmpty()) << nodes.join(", ").toStdString();
}

TEST(PlotSettingsHostile, ThePlotGoingTakesAnOpenDialogWithIt)
{
    CUI();
    FakeProvider provider;
    // On the heap so that it can be destroyed while the dialog is open. The text item and the
    // error bars register with the plot when constructed and belong to it.
    auto* plot = new OstrelCustomPlot;
    auto* graph = plot->addGraph();
    new QCPItemText(plot);
    new QCPErrorBars(plot->xAxis, plot->yAxis);
    // QPointer turns null when its object is deleted, which lets the last check see that the
    // dialog is gone without touching it.
    QPointer<Dialog> dialog = new Dialog(plot, &provider);
    dialog->selectPlottable(graph);
    delete plot;
    EXPECT_TRUE(dialog.isNull());
}

TEST(PlotSettingsHostile, ErrorBarsOnAGraphWhoseAxesWentAreRefused)
{
    ItemsFixture f;
    QCPAxis* extra = f.plot.axisRect()->addAxis(QCPAxis::atLeft);
    // The graph is moved to an extra axis that is deleted right after, so it is still in the plot
    // but has no value axis to build error bars on.
    f.graph->setValueAxis(extra);
    f.plot.axisRect()->removeAxis(extra); // the graph's value axis is gone
    f.dialog->selectPlottable(f.graph);
    f.prompts.pick = picking(QString(), QStringLiteral("Error"));
    f.button("addYErrorBarsButton")->click();
    // The column itself is a good one, so the single message is due to the lost axis.
    EXPECT_EQ(f.prompts.errors.size(), 1);
    EXPECT_TRUE(errorBarsOf(f.plot, nullptr).isEmpty());
}

TEST(ItemSettings, TypedPositionValues)
{
    struct Case
    {
        QString text;
        double value;
    };
    // Unlike the axis range fields, which refuse bad text and keep the old bound, position fields
    // take 0 for it. "1e999" overflows and "nan" is not finite, so both give 0. A lone "-" gives 0
    // as well and may be the start of a negative number such as -3e2.
    const Case cases[] = {{"12.5", 12.5}, {"-", 0}, {"1e999", 0}, {"nan", 0}, {"abc", 0}, {"-3e2", -300}, {"", 0}};
    for (const Case& c : cases) {
        ItemsFixture f;
        auto* rect = new QCPItemRect(&f.plot);
        // Both coordinates start at 4, so an X that was not written would read 4, and Y shows
        // whether the edit touched the wrong coordinate.
        rect->bottomRight->setCoords(4, 4);
        f.dialog->updateItemTree();
        f.dialog->selectItem(rect);
        auto* field = child<QLineEdit>(f.dialog.get(), "rectBRXValueLineEdit");
        field->setText(c.text);
        emit field->textEdited(c.text);
        EXPECT_DOUBLE_EQ(rect->bottomRight->coords().x(), c.value) << c.text.toStdString();
        EXPECT_DOUBLE_EQ(rect->bottomRight->coords().y(), 4) << c.text.toStdString();
        // Draws the rectangle with the value just taken, so the coordinate also goes through the
        // plot's painting code.
        f.plot.replot();
    }
}
