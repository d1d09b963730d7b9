/*
 * Drives OstrelCustomPlot the way a user does and checks what its axes, buttons, menu and popups
 * do. PlotFixture shows a plot with known ranges, pixel() turns axis values into pointer
 * positions, and send(), drag() and wheel() deliver events synchronously, so results can be
 * checked right after the call. The first group of tests covers tools, menu, copies and colours,
 * the second hover signals, item and figure dragging and the axis range editor. Tools begin
 * switched off, and offering a tool's button is separate from switching the tool on.
 */
#include "plotting/ostrelcustomplot.h"
#include "widgets/overlaybutton.h"
#include "widgets/popupwidget.h"

#include "../uitesthelpers.h"
#include "readback.h"
#include "testenv.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

using Tool = OstrelCustomPlot::Tool;
using Tools = OstrelCustomPlot::Tools;
const Tool allTools[] = {OstrelCustomPlot::XDrag, OstrelCustomPlot::YDrag, OstrelCustomPlot::XZoom,
                         OstrelCustomPlot::YZoom, OstrelCustomPlot::Log,   OstrelCustomPlot::ZoomRect};
// 63 is 1 + 2 + 4 + 8 + 16 + 32, the six lowest bits. The next bit, 64, serves below as a value
// that has no button.
const Tools everyTool = Tools(63);

// A plot of 600 x 400 with one graph over x 0..10, y 0..10, laid out and shown.
struct PlotFixture
{
    explicit PlotFixture(Tools tools = everyTool) : plot(nullptr, tools)
    {
        // The size is set before the window is shown, and the replot at the end lays out the axis
        // rect for it. coordToPixel() works on that rect, so pixel() depends on both steps having
        // run.
        plot.resize(600, 400);
        QCPGraph* g = plot.addGraph();
        g->setData({0, 10}, {5, 5});
        plot.xAxis->setRange(0, 10);
        plot.yAxis->setRange(0, 10);
        plot.yAxis2->setRange(0, 10);
        plot.show();
        (void)QTest::qWaitForWindowExposed(&plot);
        plot.replot();
    }
    // Cuts to whole pixels, so positions are up to one pixel off. If 500 pixels cover 10 units,
    // one pixel is 0.02 units, which is why dragged ranges are compared within 0.05 and not
    // exactly.
    QPoint pixel(double x, double y) const
    {
        return QPoint(int(plot.xAxis->coordToPixel(x)), int(plot.yAxis->coordToPixel(y)));
    }
    OstrelCustomPlot plot;
};

// button is the one that changed, buttons the ones held after the event: left and left for a
// press, none and left for a move during a drag, left and none for a release. The local position
// stays fractional, which the 9.9 pixel cases need. sendEvent() runs the handlers before it
// returns.
void send(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos.toPoint()), button, buttons, modifiers);
    QApplication::sendEvent(w, &e);
}

void drag(QWidget* w, QPoint from, QPoint to)
{
    send(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// delta is the vertical angle in eighths of a degree; 120 is one notch of a common mouse wheel,
// turned away from the user. The pixel delta is left empty.
void wheel(QWidget* w, QPoint at, int delta)
{
    QWheelEvent e(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// isHidden() looks at the widget's own state. isVisible() would also need the parent on screen and
// would be false for all buttons of a plot that is never shown, as in the first test.
bool shown(QWidget* w)
{
    return !w->isHidden();
}

// The range editor is a top-level window to which the tests get no pointer, so it is looked up
// among the application's windows. Popups left from earlier steps are found too, hence
// closePopups() between them.
QList<PopupWidget*> popups()
{
    QList<PopupWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<PopupWidget*>(w)) out.append(p);
    return out;
}

void closePopups()
{
    for (PopupWidget* p : popups()) delete p;
}

} // namespace

// The set of offered tools and the overall visibility are kept apart: hiding the buttons leaves
// tools() as it was, and showing them again brings back just the offered ones.
TEST(PlotWidgetTest, OfferedToolsDecideWhichButtonsShow)
{
    struct Case {
        const char* name;
        Tools tools;
    };
    const Case cases[] = {{"none", Tools()},
                          {"all", everyTool},
                          {"drag only", Tools(OstrelCustomPlot::XDrag | OstrelCustomPlot::YDrag)},
                          {"log and rectangle", Tools(OstrelCustomPlot::Log | OstrelCustomPlot::ZoomRect)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OstrelCustomPlot plot(nullptr, c.tools);
        EXPECT_EQ(plot.tools(), c.tools);
        for (Tool t : allTools) EXPECT_EQ(shown(plot.buttonForTool(t)), c.tools.testFlag(t)) << int(t);
        plot.setToolsVisible(false);
        for (Tool t : allTools) EXPECT_FALSE(shown(plot.buttonForTool(t)));
        EXPECT_EQ(plot.tools(), c.tools);
        plot.setToolsVisible(true);
        for (Tool t : allTools) EXPECT_EQ(shown(plot.buttonForTool(t)), c.tools.testFlag(t));
    }
    OstrelCustomPlot plot;
    EXPECT_EQ(plot.buttonForTool(Tool(64)), nullptr);
    plot.toggleTool(Tool(3)); // not a single tool: nothing happens
    for (Tool t : allTools) EXPECT_FALSE(plot.toolEnabled(t));
    // The buttons' faces: icons, and the text of the logarithm button.
    EXPECT_EQ(plot.buttonForTool(OstrelCustomPlot::Log)->text(), QString::fromUtf8("10\u207F"));
    EXPECT_EQ(plot.buttonForTool(OstrelCustomPlot::XDrag)->toolTip(),
              QStringLiteral("Check to allow dragging in the x axis"));
    EXPECT_EQ(plot.buttonForTool(OstrelCustomPlot::XDrag)->size(), QSize(30, 30));
}

TEST(PlotWidgetTest, NothingPansOrZoomsUntilAToolIsOn)
{
    // The braces matter: PlotFixture f(Tools()) would declare a function.
    PlotFixture f{Tools()};
    // The interaction flag is set although no tool is on. The unchanged ranges after the drag and
    // the wheel turn show that the flag alone moves nothing.
    EXPECT_TRUE(f.plot.interactions().testFlag(QCP::iRangeDrag));
    drag(&f.plot, f.pixel(5, 5), f.pixel(7, 7));
    wheel(&f.plot, f.pixel(5, 5), 120);
    EXPECT_EQ(f.plot.xAxis->range(), QCPRange(0, 10));
    EXPECT_EQ(f.plot.yAxis->range(), QCPRange(0, 10));

    // Switched on through toggleTool, dragging in x works even though the button is not offered.
    f.plot.toggleTool(OstrelCustomPlot::XDrag);
    EXPECT_TRUE(f.plot.toolEnabled(OstrelCustomPlot::XDrag));
    drag(&f.plot, f.pixel(5, 5), f.pixel(7, 7));
    // The content follows the pointer two units to the right, so the view starts at 0 - 2 = -2.
    EXPECT_NEAR(f.plot.xAxis->range().lower, -2, 0.05);
    EXPECT_EQ(f.plot.yAxis->range(), QCPRange(0, 10));
}

TEST(PlotWidgetTest, DragAndWheelActOnTheChosenValueAxes)
{
    struct Case {
        const char* name;
        QList<Tool> on;
        bool xMoves, yMoves, y2Moves;
    };
    const Case cases[] = {
        {"y drag on both value axes", {OstrelCustomPlot::YDrag}, false, true, true},
        {"x and y drag", {OstrelCustomPlot::XDrag, OstrelCustomPlot::YDrag}, true, true, true},
        {"x drag only", {OstrelCustomPlot::XDrag}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlotFixture f;
        f.plot.setYAxesForTools({f.plot.yAxis, f.plot.yAxis2});
        for (Tool t : c.on) f.plot.toggleTool(t);
        drag(&f.plot, f.pixel(5, 5), f.pixel(7, 7));
        EXPECT_EQ(f.plot.xAxis->range() != QCPRange(0, 10), c.xMoves);
        EXPECT_EQ(f.plot.yAxis->range() != QCPRange(0, 10), c.yMoves);
        EXPECT_EQ(f.plot.yAxis2->range() != QCPRange(0, 10), c.y2Moves);
        if (c.yMoves) {
            // Both value axes move by the same amount: the content follows the pointer 2 units up,
            // so the view starts 2 units lower, as far as whole pixels go.
            EXPECT_NEAR(f.plot.yAxis->range().lower, -2, 0.05);
            EXPECT_NEAR(f.plot.yAxis2->range().lower, -2, 0.05);
        }
    }

    // Wheel zoom on the two value axes, x untouched.
    PlotFixture f;
    f.plot.setYAxesForTools({f.plot.yAxis, f.plot.yAxis2});
    f.plot.toggleTool(OstrelCustomPlot::YZoom);
    // A positive delta zooms in, so the range shrinks below 10. Both value axes began at 0 to 10
    // and are scaled by the same factor, so their sizes stay equal.
    wheel(&f.plot, f.pixel(5, 5), 120);
    EXPECT_EQ(f.plot.xAxis->range(), QCPRange(0, 10));
    EXPECT_LT(f.plot.yAxis->range().size(), 10);
    EXPECT_DOUBLE_EQ(f.plot.yAxis->range().size(), f.plot.yAxis2->range().size());
}

TEST(PlotWidgetTest, LogToolLeavesPlainLinearAxesWhenSwitchedOff)
{
    PlotFixture f;
    f.plot.setYAxesForTools({f.plot.yAxis, f.plot.yAxis2});
    // Format, precision and ticker are set to values that differ from both the logarithmic and the
    // final ones. That lets the end of the test show that switching the tool off installs plain
    // linear settings and does not bring the earlier ones back.
    for (QCPAxis* a : {f.plot.yAxis, f.plot.yAxis2}) {
        a->setNumberFormat(QStringLiteral("f"));
        a->setNumberPrecision(2);
        a->setTicker(QSharedPointer<QCPAxisTickerFixed>::create());
    }
    f.plot.toggleTool(OstrelCustomPlot::Log);
    for (QCPAxis* a : {f.plot.yAxis, f.plot.yAxis2}) {
        EXPECT_EQ(a->scaleType(), QCPAxis::stLogarithmic);
        ASSERT_TRUE(a->ticker().dynamicCast<QCPAxisTickerLog>());
        EXPECT_DOUBLE_EQ(a->ticker().dynamicCast<QCPAxisTickerLog>()->logBase(), 10);
        EXPECT_EQ(a->numberFormat(), QStringLiteral("ebc"));
        EXPECT_EQ(a->numberPrecision(), 0);
    }
    f.plot.toggleTool(OstrelCustomPlot::Log);
    for (QCPAxis* a : {f.plot.yAxis, f.plot.yAxis2}) {
        EXPECT_EQ(a->scaleType(), QCPAxis::stLinear);
        EXPECT_FALSE(a->ticker().dynamicCast<QCPAxisTickerLog>());
        EXPECT_FALSE(a->ticker().dynamicCast<QCPAxisTickerFixed>());
        EXPECT_EQ(a->numberFormat(), QStringLiteral("gbc"));
        EXPECT_EQ(a->numberPrecision(), 6);
    }
    EXPECT_EQ(f.plot.xAxis->scaleType(), QCPAxis::stLinear);
}

// While the zoom rectangle is on, a left-button drag draws the rubber band, so range dragging and
// the drag button are taken away. The drag tool itself remains switched on and takes effect again
// afterwards.
TEST(PlotWidgetTest, ZoomRectangleHidesDraggingAndBringsItBack)
{
    PlotFixture f(Tools(OstrelCustomPlot::XDrag | OstrelCustomPlot::XZoom | OstrelCustomPlot::ZoomRect));
    f.plot.toggleTool(OstrelCustomPlot::XDrag);
    f.plot.toggleTool(OstrelCustomPlot::ZoomRect);
    EXPECT_EQ(f.plot.selectionRectMode(), QCP::srmZoom);
    EXPECT_FALSE(shown(f.plot.buttonForTool(OstrelCustomPlot::XDrag)));
    EXPECT_FALSE(f.plot.interactions().testFlag(QCP::iRangeDrag));

    // No zoom tool on: the rubber band zooms nothing.
    drag(&f.plot, f.pixel(2, 2), f.pixel(6, 8));
    EXPECT_EQ(f.plot.xAxis->range(), QCPRange(0, 10));
    // With XZoom alone it zooms x only.
    f.plot.toggleTool(OstrelCustomPlot::XZoom);
    drag(&f.plot, f.pixel(2, 2), f.pixel(6, 8));
    // The band runs from (2, 2) to (6, 8). Its x side becomes the new range 2 to 6; its y side is
    // ignored because YZoom is off.
    EXPECT_NEAR(f.plot.xAxis->range().lower, 2, 0.05);
    EXPECT_NEAR(f.plot.xAxis->range().upper, 6, 0.05);
    EXPECT_EQ(f.plot.yAxis->range(), QCPRange(0, 10));

    f.plot.toggleTool(OstrelCustomPlot::ZoomRect);
    EXPECT_EQ(f.plot.selectionRectMode(), QCP::srmNone);
    EXPECT_TRUE(shown(f.plot.buttonForTool(OstrelCustomPlot::XDrag)));
    EXPECT_FALSE(shown(f.plot.buttonForTool(OstrelCustomPlot::YDrag))); // not offered
    EXPECT_TRUE(f.plot.interactions().testFlag(QCP::iRangeDrag));
    EXPECT_TRUE(f.plot.toolEnabled(OstrelCustomPlot::XDrag));

    // Hidden by setTools, a switched-on tool stays in force.
    f.plot.setTools(Tools(OstrelCustomPlot::Log));
    EXPECT_FALSE(shown(f.plot.buttonForTool(OstrelCustomPlot::XDrag)));
    // The view is now about 2 to 6 and pixel() uses the current range, so 4 and 5 both lie inside
    // it. A tool's state does not depend on its button being shown, so the drag still moves the
    // axis.
    const QCPRange before = f.plot.xAxis->range();
    drag(&f.plot, f.pixel(4, 5), f.pixel(5, 5));
    EXPECT_NE(f.plot.xAxis->range(), before);
}

TEST(PlotWidgetTest, ButtonsFollowThePlotAreaRightEdge)
{
    PlotFixture f;
    OverlayButton* logButton = f.plot.buttonForTool(OstrelCustomPlot::Log);
    // Reference width = axis rect right + 15 + 1; the button sits 20 + 30 pixels left of it.
    const int expected = f.plot.axisRect()->rect().right() + 16 - 20 - 30;
    // QRect::right() is one less than left plus width, hence the extra 1 in the sum. With the
    // right edge at 585, for example, the button would sit at 585 + 16 - 20 - 30 = 551.
    EXPECT_EQ(logButton->x(), expected);
    EXPECT_EQ(logButton->y(), 20);
    const int before = logButton->x();
    // The right axis and its label take room from the axis rect at the next replot, so the edge
    // moves left and the buttons go with it.
    f.plot.yAxis2->setVisible(true);
    f.plot.yAxis2->setLabel(QStringLiteral("A long right-hand label"));
    f.plot.replot();
    EXPECT_LT(logButton->x(), before);
    EXPECT_EQ(logButton->x(), f.plot.axisRect()->rect().right() + 16 - 50);
    EXPECT_EQ(f.plot.buttonForTool(OstrelCustomPlot::XZoom)->x(), f.plot.axisRect()->rect().right() + 16 - 120);
    EXPECT_EQ(f.plot.buttonForTool(OstrelCustomPlot::YZoom)->y(), 90);
}

TEST(PlotWidgetTest, ContextMenuEntriesAndTheSettingsEntry)
{
    OstrelCustomPlot plot;
    QStringList texts;
    for (QAction* a : plot.contextMenu()->actions()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Rescale", "Save figure", "Copy figure", "Save data", "Custom plot"}));

    auto settingsEntries = [&plot] {
        QList<QAction*> out;
        for (QAction* a : plot.contextMenu()->actions())
            if (a->objectName() == QLatin1String("SettingsAction")) out << a;
        return out;
    };
    // Even a call with false creates the entry, hidden. Later calls find it again, so switching it
    // on twice leaves one entry and not two.
    plot.setContextMenuSettingsVisible(false);
    ASSERT_EQ(settingsEntries().size(), 1);
    EXPECT_FALSE(settingsEntries().first()->isVisible());
    plot.setContextMenuSettingsVisible(true);
    plot.setContextMenuSettingsVisible(true);
    ASSERT_EQ(settingsEntries().size(), 1);
    EXPECT_TRUE(settingsEntries().first()->isVisible());
    EXPECT_EQ(settingsEntries().first()->text(), QStringLiteral("Settings"));

    // The menu as the user sees it (shown without blocking, then closed).
    plot.resize(400, 300);
    plot.show();
    plot.contextMenu()->popup(plot.mapToGlobal(QPoint(50, 50)));
    ostreltest::processEvents();
    uitest::saveScreenshot(plot.contextMenu(), QStringLiteral("plot_context_menu"));
    plot.contextMenu()->hide();

    // The entry runs the settings dialog with the plot and its provider.
    OstrelCustomPlot* seen = nullptr;
    // The runner is static and so not tied to this plot. It holds a reference to the local
    // variable seen, which is why it is replaced before the test ends: called later, it would
    // write to a dead variable.
    OstrelCustomPlot::setSettingsDialogRunner([&seen](OstrelCustomPlot* p, DataProvider*) { seen = p; });
    settingsEntries().first()->trigger();
    EXPECT_EQ(seen, &plot);
    OstrelCustomPlot::setSettingsDialogRunner(nullptr);
}

TEST(PlotWidgetTest, CopyFigureGivesHalfTheSize)
{
    PlotFixture f;
    // The clipboard is shared by the whole session; clearing it ensures that the image read below
    // was put there by copyFigure(). 600 x 400 halves to 300 x 200.
    QApplication::clipboard()->clear();
    f.plot.copyFigure();
    const QImage image = QApplication::clipboard()->image();
    EXPECT_EQ(image.size(), QSize(300, 200));
}

TEST(PlotWidgetTest, RescaleFitsTheDataOnEveryToolAxis)
{
    PlotFixture f;
    QCPGraph* right = f.plot.addGraph(f.plot.xAxis, f.plot.yAxis2);
    // The two graphs share the x axis, so its range is the union of 0 to 10 and 2 to 4, while
    // yAxis2 takes 100 to 300 from its own graph.
    right->setData({2, 4}, {100, 300});
    f.plot.setYAxesForTools({f.plot.yAxis, f.plot.yAxis2});
    f.plot.rescale();
    EXPECT_EQ(f.plot.xAxis->range(), QCPRange(0, 10));
    EXPECT_EQ(f.plot.yAxis2->range(), QCPRange(100, 300));
}

TEST(PlotWidgetTest, CustomPlotOpensAFreeStandingCopy)
{
    PlotFixture f;
    f.plot.graph(0)->setName(QStringLiteral("Mg24"));
    const QSet<QWidget*> before = QSet<QWidget*>(QApplication::topLevelWidgets().begin(),
                                                 QApplication::topLevelWidgets().end());
    f.plot.openCustomPlot();
    OstrelCustomPlot* copy = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!before.contains(w) && qobject_cast<OstrelCustomPlot*>(w)) copy = qobject_cast<OstrelCustomPlot*>(w);
    ASSERT_NE(copy, nullptr);
    QPointer<OstrelCustomPlot> guard(copy);
    EXPECT_TRUE(copy->isVisible());
    EXPECT_EQ(copy->tools(), f.plot.tools());
    EXPECT_TRUE(copy->testAttribute(Qt::WA_DeleteOnClose));
    bool settings = false;
    for (QAction* a : copy->contextMenu()->actions())
        if (a->objectName() == QLatin1String("SettingsAction")) settings = a->isVisible();
    EXPECT_TRUE(settings);
    EXPECT_EQ(copy->graphCount(), 1);
    EXPECT_EQ(copy->graph(0)->name(), QStringLiteral("Mg24"));
    EXPECT_EQ(copy->size(), f.plot.size());
    copy->replot();
    uitest::saveScreenshot(copy, QStringLiteral("plot_custom_copy"));
    // With WA_DeleteOnClose, close() schedules a deferred deletion, so events have to be processed
    // before the QPointer turns null. The raw pointer copy must not be used after this.
    copy->close();
    ostreltest::processEvents();
    EXPECT_TRUE(guard.isNull());
}

TEST(PlotWidgetTest, BlendBackgroundTakesTheParentsColours)
{
    OstrelCustomPlot lonely;
    lonely.setBackground(QBrush(Qt::green));
    lonely.blendBackground(); // no parent: nothing changes
    EXPECT_EQ(lonely.toPixmap(50, 50).toImage().pixelColor(1, 1), QColor(Qt::green));

    QWidget parent;
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(10, 20, 30));
    parent.setPalette(palette);
    // Declared after parent and so destroyed before it. In the other order the parent would try to
    // delete a child that lives on the stack.
    OstrelCustomPlot plot(&parent);
    plot.resize(200, 200);
    plot.blendBackground();
    EXPECT_EQ(plot.toPixmap(200, 200).toImage().pixelColor(1, 1), QColor(10, 20, 30));
    EXPECT_EQ(plot.axisRect()->backgroundBrush().color(), QColor(Qt::white));
    EXPECT_EQ(plot.xAxis->tickLabelColor(), CUI().palette().color(QPalette::Active, QPalette::WindowText));
}

// Mouse services -------------------------------------------------------------------------------

TEST(PlotMouseTest, ClosestObjectsWithinTenPixels)
{
    PlotFixture f;
    auto* line = new QCPItemLine(&f.plot);
    line->start->setCoords(0, 8);
    line->end->setCoords(10, 8);
    f.plot.replot();
    // A move without buttons reports the nearest graph, plottable and item by index, each through
    // a signal of its own, with -1 when none is near enough.
    QSignalSpy graphs(&f.plot, &OstrelCustomPlot::closestGraph);
    QSignalSpy plottables(&f.plot, &OstrelCustomPlot::closestPlottable);
    QSignalSpy items(&f.plot, &OstrelCustomPlot::closestItem);

    // The graph is the horizontal line y = 5, the item the line y = 8.
    const double graphY = f.plot.yAxis->coordToPixel(5);
    const double itemY = f.plot.yAxis->coordToPixel(8);
    const double x = f.plot.xAxis->coordToPixel(5);
    struct Case {
        const char* name;
        double y;
        int graph, item;
    };
    const Case cases[] = {
        {"9.9 px below the graph", graphY + 9.9, 0, -1},
        {"10.1 px below the graph", graphY + 10.1, -1, -1},
        {"on the item", itemY, -1, 0},
        {"9.9 px above the item", itemY - 9.9, -1, 0},
        {"10.1 px above the item", itemY - 10.1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        send(&f.plot, QEvent::MouseMove, QPointF(x, c.y), Qt::NoButton, Qt::NoButton);
        // The signals come even when nothing is near. last() needs a non-empty spy, hence the
        // assert. Graph and plottable indices agree because the graph is the only plottable in the
        // plot.
        ASSERT_FALSE(graphs.isEmpty());
        EXPECT_EQ(graphs.last().at(0).toInt(), c.graph);
        EXPECT_EQ(plottables.last().at(0).toInt(), c.graph);
        EXPECT_EQ(items.last().at(0).toInt(), c.item);
    }

    // Two graphs at the same distance: the lower index wins.
    f.plot.addGraph()->setData({0, 10}, {5, 5});
    send(&f.plot, QEvent::MouseMove, QPointF(x, graphY + 3), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(graphs.last().at(0).toInt(), 0);
    // An empty graph is never reported.
    f.plot.graph(0)->data()->clear();
    f.plot.graph(1)->data()->clear();
    send(&f.plot, QEvent::MouseMove, QPointF(x, graphY), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(graphs.last().at(0).toInt(), -1);
}

TEST(PlotMouseTest, ItemsAreDraggedInPixels)
{
    PlotFixture f;
    auto* text = new QCPItemText(&f.plot);
    text->position->setCoords(5, 8);
    text->setText(QStringLiteral("drag me"));
    f.plot.replot();
    const QPoint onItem = f.pixel(5, 8);

    // Not draggable: nothing moves.
    send(&f.plot, QEvent::MouseMove, onItem, Qt::NoButton, Qt::NoButton);
    drag(&f.plot, onItem, onItem + QPoint(30, 0));
    EXPECT_DOUBLE_EQ(text->position->coords().x(), 5);

    f.plot.setItemsDraggable(true);
    // A press far from any item starts no drag.
    send(&f.plot, QEvent::MouseMove, f.pixel(1, 1), Qt::NoButton, Qt::NoButton);
    send(&f.plot, QEvent::MouseButtonPress, f.pixel(1, 1), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(f.plot.draggedItemIndex(), -1);
    send(&f.plot, QEvent::MouseButtonRelease, f.pixel(1, 1), Qt::LeftButton, Qt::NoButton);

    const QPointF pixelBefore = text->position->pixelPosition();
    send(&f.plot, QEvent::MouseMove, onItem, Qt::NoButton, Qt::NoButton);
    send(&f.plot, QEvent::MouseButtonPress, onItem, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(f.plot.draggedItemIndex(), 0);
    send(&f.plot, QEvent::MouseMove, onItem + QPoint(20, 10), Qt::NoButton, Qt::LeftButton);
    // Moves to +20, +10 and then to +30, +15 leave the item at +30, +15 and not at the sum +50,
    // +25: offsets measured from the press are not added up.
    send(&f.plot, QEvent::MouseMove, onItem + QPoint(30, 15), Qt::NoButton, Qt::LeftButton);
    send(&f.plot, QEvent::MouseButtonRelease, onItem + QPoint(30, 15), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f.plot.draggedItemIndex(), -1);
    EXPECT_NEAR(text->position->pixelPosition().x(), pixelBefore.x() + 30, 1e-9);
    EXPECT_NEAR(text->position->pixelPosition().y(), pixelBefore.y() + 15, 1e-9);

    // An item removed during the drag moves nothing and does not crash.
    send(&f.plot, QEvent::MouseMove, text->position->pixelPosition(), Qt::NoButton, Qt::NoButton);
    send(&f.plot, QEvent::MouseButtonPress, text->position->pixelPosition(), Qt::LeftButton, Qt::LeftButton);
    // removeItem() deletes the item, so text dangles from here on and is not read again. The two
    // events that follow arrive while the drag of that item is still under way.
    f.plot.removeItem(text);
    send(&f.plot, QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, Qt::LeftButton);
    send(&f.plot, QEvent::MouseButtonRelease, QPointF(10, 10), Qt::LeftButton, Qt::NoButton);
}

TEST(PlotMouseTest, AltAloneDragsTheFigureOut)
{
    PlotFixture f;
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool drags;
    };
    const Case cases[] = {{"alt", Qt::AltModifier, true},
                          {"alt shift", Qt::AltModifier | Qt::ShiftModifier, false},
                          {"ctrl alt", Qt::AltModifier | Qt::ControlModifier, false},
                          {"none", Qt::NoModifier, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int drags = 0;
        QSize image, cursor;
        // The executor is called in place of a platform drag. It receives ownership of the mime
        // data and so has to delete it. It writes to locals of this round and is therefore set
        // anew before each press.
        f.plot.setDragExecutor([&](QMimeData* mime, const QPixmap& pixmap) {
            ++drags;
            image = qvariant_cast<QImage>(mime->imageData()).size();
            cursor = pixmap.size();
            delete mime;
        });
        QSignalSpy presses(&f.plot, &QCustomPlot::mousePress);
        send(&f.plot, QEvent::MouseButtonPress, f.pixel(5, 5), Qt::LeftButton, Qt::LeftButton, c.modifiers);
        send(&f.plot, QEvent::MouseButtonRelease, f.pixel(5, 5), Qt::LeftButton, Qt::NoButton, c.modifiers);
        EXPECT_EQ(drags, c.drags ? 1 : 0);
        EXPECT_EQ(presses.size(), 1); // the base handling runs in every case
        if (c.drags) {
            // The image is twice the 600 x 400 plot in each direction, the cursor picture a
            // twentieth of it.
            EXPECT_EQ(image, QSize(1200, 800));
            EXPECT_EQ(cursor, QSize(30, 20));
        }
    }
}

TEST(PlotMouseTest, AxisRangeEditorOnTickLabels)
{
    PlotFixture f;
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(100, 100), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);

    for (QCPAxis::SelectablePart part : {QCPAxis::spAxis, QCPAxis::spAxisLabel, QCPAxis::spNone}) {
        f.plot.processAxisDoubleClick(f.plot.yAxis, part, &click);
        EXPECT_TRUE(popups().isEmpty()) << int(part);
    }

    f.plot.yAxis->setRange(1, 5);
    f.plot.processAxisDoubleClick(f.plot.yAxis, QCPAxis::spTickLabels, &click);
    ASSERT_EQ(popups().size(), 1);
    PopupWidget* popup = popups().first();
    // findChildren() returns the edits in the order they were added: index 0 holds the lower bound
    // and index 1 the upper, as the texts confirm.
    QList<QLineEdit*> edits = popup->findChildren<QLineEdit*>();
    ASSERT_EQ(edits.size(), 2);
    EXPECT_EQ(edits[0]->text(), QStringLiteral("1"));
    EXPECT_EQ(edits[1]->text(), QStringLiteral("5"));
    uitest::saveScreenshot(popup, QStringLiteral("plot_axis_range_editor"));
    edits[0]->setText(QStringLiteral("2.5"));
    EXPECT_EQ(f.plot.yAxis->range(), QCPRange(2.5, 5));
    // Letters read as 0; the reversed pair is put in order.
    edits[1]->setText(QStringLiteral("abc"));
    EXPECT_EQ(f.plot.yAxis->range(), QCPRange(0, 2.5));
    closePopups();

    // A date-time axis: milliseconds in the editors, seconds on the axis.
    f.plot.xAxis->setTicker(QSharedPointer<QCPAxisTickerDateTime>::create());
    // The ticker type decides which editor appears. The fractions test the conversion:
    // 1446130000.25 seconds become 1446130000250 milliseconds, and 100.5 at the end becomes
    // 100500.
    f.plot.xAxis->setRange(1446130000.25, 1446130100.5);
    f.plot.processAxisDoubleClick(f.plot.xAxis, QCPAxis::spTickLabels, &click);
    ASSERT_EQ(popups().size(), 1);
    QList<QDateTimeEdit*> dates = popups().first()->findChildren<QDateTimeEdit*>();
    ASSERT_EQ(dates.size(), 2);
    EXPECT_EQ(dates[0]->dateTime().toMSecsSinceEpoch(), 1446130000250);
    EXPECT_EQ(dates[1]->dateTime().toMSecsSinceEpoch(), 1446130100500);
    EXPECT_EQ(dates[0]->displayFormat(), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    uitest::saveScreenshot(popups().first(), QStringLiteral("plot_axis_datetime_editor"));
    dates[1]->setDateTime(QDateTime::fromMSecsSinceEpoch(1446130200750));
    EXPECT_DOUBLE_EQ(f.plot.xAxis->range().upper, 1446130200.75);
    EXPECT_DOUBLE_EQ(f.plot.xAxis->range().lower, 1446130000.25);
    closePopups();

    // The plot going away before its editor leaves the editor harmless.
    auto* doomed = new OstrelCustomPlot;
    doomed->processAxisDoubleClick(doomed->yAxis, QCPAxis::spTickLabels, &click);
    ASSERT_EQ(popups().size(), 1);
    // The edit is fetched while the plot still exists. The popup is a window of its own and
    // outlives the plot, so the pointer stays valid after the delete, and changing the text then
    // has no axis left to set.
    QLineEdit* edit = popups().first()->findChildren<QLineEdit*>().first();
    delete doomed;
    edit->setText(QStringLiteral("3"));
    closePopups();
}
