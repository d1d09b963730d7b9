/*
 * Covers the scriptable plot widget in two ways: directly from C++, checking the objects its calls
 * return, and through Python scripts run in the embedded interpreter. A script's asserts reach the
 * test as the error text run() returns, so a failed Python assert becomes a failed C++
 * expectation. The modules outlive their run() call, which lets a second script find the variables
 * of the first by searching sys.modules. Three tests are built on that order: one script creates
 * objects or collects messages, and a later one examines what is left.
 */
#include "plotting/pythonplot.h"
#include "plotting/richtextitem.h"

#include "commonui/commonui.h"
#include "python/ostrelpython.h"

#include "../uitesthelpers.h"
#include "testenv.h"

#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

// The message of the runtime error the call throws, empty when it throws none.
template <typename F>
std::string errorOf(F&& call)
{
    // Only std::runtime_error is turned into text. An exception of another type leaves this
    // function and fails the test that called it.
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

// Runs a script in a fresh module kept for the test's life; an empty text means no uncaught error.
QString run(const QString& code)
{
    // The result is dropped; the call is here so that the accessor has run before the settings and
    // the interpreter are used.
    CUI();
    // Being static, the list also carries modules over from one test to the next in the same
    // process. Scripts that search sys.modules therefore take the last match, [-1], and not the
    // first.
    static QList<OstrelPyObject> modules;
    // Written before OvPy() is reached, so Python is already enabled when the interpreter is asked
    // for.
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    OstrelPyObject m = OvPy().createUniqueModule();
    modules.append(m);
    OvPy().evalString(code, m, 257);
    return OvPy().hasError() ? OvPy().getError() : QString();
}

} // namespace

TEST(PythonPlotTest, ConstructionColoursAndMarginGroup)
{
    OstrelPlotPyInterface loose;
    // 63 is 1 + 2 + 4 + 8 + 16 + 32, the six lowest flag bits together.
    EXPECT_EQ(loose.tools(), OstrelCustomPlot::Tools(63));
    EXPECT_FALSE(loose.toolEnabled(OstrelCustomPlot::XDrag));
    // Sharing the group on the top and bottom sides lets QCustomPlot keep those margins equal to
    // the ones of other members, such as a colour scale standing beside the axis rect.
    EXPECT_EQ(loose.axisRect()->marginGroup(QCP::msTop), loose.marginGroup());
    EXPECT_EQ(loose.axisRect()->marginGroup(QCP::msBottom), loose.marginGroup());

    // The palette has to be changed before the plot is constructed with this parent, as the
    // background expected below is the parent's window colour.
    QWidget parent;
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(10, 20, 30));
    parent.setPalette(palette);
    OstrelPlotPyInterface plot(&parent);
    // The label colour is expected from the application palette, while the background comes from
    // the parent: two different sources, which the odd colour (10, 20, 30) keeps apart.
    const QColor text = CUI().palette().color(QPalette::Active, QPalette::WindowText);
    for (QCPAxis* axis : {plot.left(), plot.right(), plot.top(), plot.bottom()}) {
        EXPECT_EQ(axis->labelColor(), text);
        EXPECT_EQ(axis->tickLabelColor(), text);
    }
    // Pixel (0, 0) lies in the margin outside the axis rect, so it shows the widget's background.
    // The axis rect has a white brush of its own.
    EXPECT_EQ(plot.toPixmap(100, 100).toImage().pixelColor(0, 0), QColor(10, 20, 30));
    EXPECT_EQ(plot.axisRect()->backgroundBrush().color(), QColor(Qt::white));
    EXPECT_EQ(plot.bottom(), plot.xAxis);
    EXPECT_EQ(plot.top(), plot.xAxis2);
}

TEST(PythonPlotTest, ItemsFromScriptValues)
{
    OstrelPlotPyInterface plot;
    // The remaining arguments are left at their defaults, which the next lines pin down: rich
    // text, centred both ways on the position, with a black frame.
    QCPItemText* note = plot.annotate(QStringLiteral("<sup>206</sup>Pb"), 1, 2, QStringLiteral("ptPlotCoords"));
    EXPECT_NE(qobject_cast<QCPItemRichText*>(note), nullptr);
    EXPECT_EQ(note->position->type(), QCPItemPosition::ptPlotCoords);
    EXPECT_EQ(note->position->coords(), QPointF(1, 2));
    EXPECT_EQ(note->positionAlignment(), Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_EQ(note->pen().color(), QColor(Qt::black));
    // The last argument, false, asks for a plain item. The cast below must then give null, since
    // it succeeds only for the rich text class.
    QCPItemText* plain = plot.annotate(QStringLiteral("x"), 0, 0, QStringLiteral("ptAxisRectRatio"), Qt::AlignLeft,
                                       Qt::AlignLeft, false);
    EXPECT_EQ(qobject_cast<QCPItemRichText*>(plain), nullptr);

    // Line endings are chosen by the names of the QCPLineEnding styles. The width of 8 and length
    // of 10 checked below are that class's own defaults.
    QCPItemLine* line = plot.addLine({0, 1}, {2, 3}, QStringLiteral("esSpikeArrow"), QStringLiteral("esDisc"));
    EXPECT_EQ(line->head().style(), QCPLineEnding::esSpikeArrow);
    EXPECT_EQ(line->head().width(), 8);
    EXPECT_EQ(line->head().length(), 10);
    EXPECT_EQ(line->tail().style(), QCPLineEnding::esDisc);
    EXPECT_EQ(line->end->coords(), QPointF(2, 3));
    // A point may hold more than two numbers: the surplus 9 raises nothing. Only a list with fewer
    // than two is an error.
    QCPItemStraightLine* straight = plot.addStraightLine({0, 0, 9}, {1, 1});
    EXPECT_EQ(straight->point2->coords(), QPointF(1, 1));

    // Just the first corner's type is passed. The second keeps its default of plot coordinates, so
    // the two corners of one rectangle can be measured in different systems.
    QCPItemRect* rect = plot.addRect({0.1, 0.2}, {0.5, 0.6}, QStringLiteral("ptAxisRectRatio"));
    EXPECT_EQ(rect->topLeft->type(), QCPItemPosition::ptAxisRectRatio);
    EXPECT_EQ(rect->bottomRight->type(), QCPItemPosition::ptPlotCoords);
    EXPECT_EQ(rect->bottomRight->keyAxis(), plot.xAxis);

    // The keys arrive unsorted, and the bars' container orders them by key. Index 0 must hold key
    // 1 with value 10, which shows that each value moved along with its key.
    QCPBars* bars = plot.addBars(arma::vec{3, 1, 2}, arma::vec{30, 10, 20});
    ASSERT_EQ(bars->dataCount(), 3);
    EXPECT_EQ(bars->data()->at(0)->key, 1.0);
    EXPECT_EQ(bars->data()->at(0)->value, 10.0);
    // Two annotations, a line, a straight line and a rectangle make five. Bars are a plottable and
    // do not count as an item.
    EXPECT_EQ(plot.itemCount(), 5);
}

TEST(PythonPlotTest, EllipsesFromMaps)
{
    OstrelPlotPyInterface plot;
    QCPCurve* plain = plot.addEllipse({});
    // Centred at 0 with zero uncertainties: collapsed, on the current layer, blue cosmetic pen.
    EXPECT_EQ(plain->dataCount(), 100);
    EXPECT_EQ(plain->layer(), plot.currentLayer());
    EXPECT_EQ(plain->pen().color(), QColor(Qt::blue));
    EXPECT_EQ(plain->pen().width(), 0);
    EXPECT_EQ(plain->brush().style(), Qt::NoBrush);

    // A new layer is appended at the end of the list, which in QCustomPlot means it is drawn on
    // top. It does not become the current layer, so the ellipse below has to name it.
    plot.addLayer(QStringLiteral("ellipses"));
    EXPECT_EQ(plot.layer(plot.layerCount() - 1)->name(), QStringLiteral("ellipses"));
    QCPCurve* styled = plot.addEllipse({{"x", 5.0}, {"sx", 1.0}, {"y", 2.0}, {"sy", 1.0}, {"layer", "ellipses"},
                                        {"pen", QVariant::fromValue(QPen(Qt::red))}, {"name", "spot 1"},
                                        {"linestyle", "lsNone"}});
    EXPECT_EQ(styled->layer()->name(), QStringLiteral("ellipses"));
    EXPECT_EQ(styled->pen().color(), QColor(Qt::red));
    EXPECT_EQ(styled->name(), QStringLiteral("spot 1"));
    EXPECT_EQ(styled->lineStyle(), QCPCurve::lsNone);
    // A circle of radius 2.4477 (95 % of two degrees of freedom) about (5, 2).
    const auto first = styled->data()->at(0);
    // Equal uncertainties of 1 without a correlation give a circle, so whichever point comes first
    // will do. The radius is sqrt(-2 ln 0.05) = sqrt(5.9915) = 2.4477.
    EXPECT_NEAR(std::hypot(first->key - 5.0, first->value - 2.0), 2.447746830680816, 1e-9);

    // An unknown layer name falls back to the current layer without an error, whereas clearLayer()
    // raises for one.
    QCPCurve* unknownLayer = plot.addEllipse({{"layer", "nowhere"}});
    EXPECT_EQ(unknownLayer->layer(), plot.currentLayer());

    const int before = plot.plottableCount();
    // The 5 in the middle is not a map, yet it neither raises nor shortens the result: three
    // entries give three curves.
    const auto curves = plot.addEllipses({QVariantMap{{"x", 1.0}}, 5, QVariantMap{{"y", 1.0}}});
    EXPECT_EQ(curves.size(), 3);
    EXPECT_EQ(plot.plottableCount(), before + 3);
}

TEST(PythonPlotTest, BadArgumentsRaiseTheirMessages)
{
    OstrelPlotPyInterface plot;
    struct Case {
        std::function<void()> call;
        const char* message;
        int itemsAfter; // items on the plot afterwards
    };
    // The cases share one plot and run in order, so itemsAfter accumulates. Too little data and
    // bad position types are found before anything is created and leave the count at 0. Line
    // endings are applied to a line that already exists, so each bad ending leaves its line
    // behind: 1 after the bad tail, 2 after the bad head. Moving a case changes the counts of
    // those after it.
    const Case cases[] = {
        {[&] { plot.addLine({1}, {2, 3}); }, "Not enough data for line.", 0},
        {[&] { plot.addStraightLine({1, 2}, {}); }, "Not enough data for line.", 0},
        {[&] { plot.addRect({1, 2}, {3}); }, "Not enough data for rect.", 0},
        {[&] { plot.addRect({1, 2}, {3, 4}, "ptPlotCoords", "ptNowhere"); }, "Invalid position type: ptNowhere", 0},
        {[&] { plot.annotate("a", 1, 1, "plotCoords"); }, "Invalid position type: plotCoords", 0},
        {[&] { plot.addLine({1, 2}, {3, 4}, "esSpikeArrow", "spike"); }, "Invalid tail end style: spike", 1},
        {[&] { plot.addLine({1, 2}, {3, 4}, "arrow", "esNone"); }, "Invalid head end style: arrow", 2},
        {[&] { plot.clearLayer("nowhere"); }, "The specified layer does not exist.", 2},
        {[&] { plot.addColorScale("c", nullptr, 0, 1); }, "No gradient given for the colour scale.", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(errorOf(c.call), c.message);
        EXPECT_EQ(plot.itemCount(), c.itemsAfter);
    }
    // The line with a bad tail keeps its spike head.
    EXPECT_EQ(qobject_cast<QCPItemLine*>(plot.item(0))->head().style(), QCPLineEnding::esSpikeArrow);

    // A bad line style leaves the drawn ellipse on the plot.
    EXPECT_EQ(errorOf([&] { plot.addEllipse({{"linestyle", "line"}}); }), "Invalid linestyle preset line");
    // None of the cases above leaves a plottable, so the one counted here is the ellipse with the
    // bad line style.
    EXPECT_EQ(plot.plottableCount(), 1);
    // Asking to clear an unknown layer must not create it.
    EXPECT_EQ(plot.layer("nowhere"), nullptr);
}

TEST(PythonPlotTest, LayersAndColourScales)
{
    OstrelPlotPyInterface plot;
    QCPGraph* graph = plot.addGraph();
    plot.addLine({0, 0}, {1, 1});
    plot.annotate("t", 0, 0, "ptPlotCoords");
    plot.addLayer("other");
    // The graph is bound to the right axis, but that axis stays hidden until someone shows it.
    auto* elsewhere = plot.addGraphToRight();
    // Moved off "main" so that it survives the clearLayer() call below.
    elsewhere->setLayer("other");
    EXPECT_EQ(elsewhere->valueAxis(), plot.yAxis2);
    EXPECT_FALSE(plot.yAxis2->visible());

    // Deletes the graphs and items on the layer but keeps the layer itself. The surviving graph
    // moves from index 1 to index 0.
    plot.clearLayer("main");
    EXPECT_EQ(plot.graphCount(), 1);
    EXPECT_EQ(plot.graph(0), elsewhere);
    EXPECT_EQ(plot.itemCount(), 0);
    // The pointer dangles since clearLayer() deleted the graph. It may be named here to quiet the
    // compiler, but not dereferenced.
    Q_UNUSED(graph)
    EXPECT_NE(plot.layer("main"), nullptr);

    plot.removeColorScale(); // none there: only a replot
    QCPColorGradient jet(QCPColorGradient::gpJet);
    QCPColorScale* first = plot.addColorScale("ppm", &jet, 0, 100);
    // Column 0 of the plot's layout holds the axis rect, so the first scale lands in column 1.
    EXPECT_EQ(plot.plotLayout()->element(0, 1), first);
    EXPECT_EQ(first->dataRange(), QCPRange(0, 100));
    EXPECT_EQ(first->label(), QStringLiteral("ppm"));
    EXPECT_EQ(first->marginGroup(QCP::msTop), plot.marginGroup());
    // A second scale takes the next free column.
    QCPColorScale* second = plot.addColorScale("cps", &jet, 1, 2);
    EXPECT_EQ(plot.plotLayout()->element(0, 2), second);
    // One call takes out both scales together with their columns, leaving the axis rect alone in
    // the layout.
    plot.removeColorScale();
    EXPECT_EQ(plot.plotLayout()->columnCount(), 1);
    EXPECT_EQ(plot.plotLayout()->element(0, 0), plot.axisRect());
}

TEST(PythonPlotTest, ScriptBuildsAndSavesAPlot)
{
    QTemporaryDir dir;
    // The space in the name makes the saving functions handle a path that is not a single word.
    const QString png = dir.filePath(QStringLiteral("script plot.png"));
    // PATH is replaced throughout the script by a raw Python literal, so backslashes in a path are
    // not read as escapes; a single quote in the path would end the literal early. The closing
    // loop stores one entry per call in `errors`, and marks calls that raised nothing or something
    // other than RuntimeError. The script itself does not judge the entries: a later script
    // compares them by position.
    const QString error = run(QStringLiteral(R"PY(
import numpy as np
from PySide2 import QtCore, QtWidgets, QtGui
from ostrel import ui

window = QtWidgets.QWidget()
window.setObjectName("scriptPlotWindow")
window.resize(640, 440)
layout = QtWidgets.QVBoxLayout(window)
plot = ui.OstrelPlotPyInterface(window)
layout.addWidget(plot)

x = np.linspace(0, 10, 200)
g = plot.addGraph()
g.setData(x, np.sin(x) * 5 + 5)
g.setColor(QtGui.QColor(200, 30, 30))
g.setScatterStyle("ssCircle", 4)
g.setName("sine")
plot.addEllipses([{"x": 3, "sx": 0.5, "y": 6, "sy": 1.0, "p": 0.6, "brush": QtGui.QColor(0, 0, 255, 60)},
                  {"x": 7, "sx": 0.3, "y": 3, "sy": 0.5, "p": -0.4, "pen": QtGui.QPen(QtGui.QColor("darkgreen"))}])
plot.annotate("<sup>206</sup>Pb/<sup>238</sup>U", 5, 9, "ptPlotCoords")
note = plot.annotate("left", 0.5, 1, "ptPlotCoords", QtCore.Qt.AlignLeft | QtCore.Qt.AlignVCenter, QtCore.Qt.AlignLeft, False)
assert not note.isRichText()
plot.setLegendAlignment(QtCore.Qt.AlignTop | QtCore.Qt.AlignRight)
bars = plot.addBars(np.array([1.0, 2.0, 3.0]), np.array([1.0, 2.0, 1.5]))
scale = plot.addColorScale("ppm", ui.QCPColorGradient("gpViridis"), 0, 10)
plot.bottom().setTicks([0, 5, 10], ["zero", "five", "ten"])
plot.left().setLabel("signal")
plot.setLegendVisible(True)
plot.rescaleAxes()
plot.replot()
window.show()
ok = plot.savePng(PATH)
assert ok, "savePng failed"
# Only a file name: the widget's own size at scale 1.
saved = QtGui.QImage(PATH)
assert (saved.width(), saved.height()) == (plot.width(), plot.height()), (saved.width(), plot.width())
assert scale.axis() is not None
assert plot.savePdf(PATH + ".pdf", 300, 200, 0, "script", "A figure")
assert open(PATH + ".pdf", "rb").read(5) == b"%PDF-"
assert plot.saveBmp(PATH + ".bmp", 200, 100, 1.0, 300, 0)
assert open(PATH + ".bmp", "rb").read(2) == b"BM"
assert plot.saveJpg(PATH + ".jpg", 200, 100)
assert open(PATH + ".jpg", "rb").read(2) == b"\xff\xd8"

errors = []
for call in [lambda: plot.addLine([1], [1, 2]),
             lambda: plot.addRect([0, 0], [1, 1], "ptPlotCoords", "nope"),
             lambda: plot.annotate("a", 0, 0, "nope"),
             lambda: plot.addEllipse({"linestyle": "x"}),
             lambda: plot.clearLayer("nope"),
             lambda: plot.addColorScale("c", None, 0, 1),
             lambda: g.setLineStyle("LSLINE"),
             lambda: g.setScatterStyle("circle"),
             lambda: ui.QCPColorGradient("Viridis"),
             lambda: plot.axisRect().setMargins([1, 2, 3]),
             lambda: plot.bottom().setTicks([1, 2, 3], ["a", "b"]),
             lambda: plot.layer("main").setMode("buffered"),
             lambda: plot.addBars(np.zeros((2, 2)), np.zeros(2)),
             lambda: g.setData(None, np.zeros(2)),
             lambda: g.setColor(None)]:
    try:
        call()
        errors.append("no error")
    except RuntimeError as e:
        errors.append(str(e))
    except Exception as e:
        errors.append("wrong kind: %s %s" % (type(e).__name__, e))
)PY").replace(QStringLiteral("PATH"), QStringLiteral("r'%1'").arg(png)));
    // Stops here on failure, since the image and the `errors` list read below exist only after a
    // complete run.
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    // The saved figure is a PNG of the widget's size.
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The escape ends after 89 because P is not a hexadecimal digit. Four of the eight signature
    // bytes are compared.
    EXPECT_TRUE(file.read(8).startsWith("\x89PNG"));
    const QImage image(png);
    // The exact size was compared inside the script; this loose bound shows that C++ can load the
    // file as well.
    EXPECT_GT(image.width(), 100);

    // Runs in a module of its own and finds the earlier one by its `errors` and `plot` variables.
    // The entries of `expected` follow the order of the fifteen calls, so a call added to one list
    // needs its message at the same place in the other. zip() stops at the shorter list, which is
    // why the lengths are compared too.
    const QString check = run(QStringLiteral(R"PY(
import sys
main = [m for m in sys.modules.values() if hasattr(m, "errors") and hasattr(m, "plot")][-1]
expected = ["Not enough data for line.", "Invalid position type: nope", "Invalid position type: nope",
            "Invalid linestyle preset x", "The specified layer does not exist.",
            "No gradient given for the colour scale.", "Invalid line style LSLINE", "Invalid scatter style circle",
            "Invalid gradient preset Viridis", "Expected exactly four margin values, got 3",
            "Tick positions and strings should be the same length",
            "The specified layer mode was not recognised. It should be 'lmLogical' or 'lmBuffered'",
            "Expected a 1d array", "Couldn't cast object to PyArrayObject", "Expected a colour"]
for got, want in zip(main.errors, expected):
    assert got == want, "%r != %r" % (got, want)
assert len(main.errors) == len(expected)
)PY"));
    EXPECT_TRUE(check.isEmpty()) << check.toStdString();

    // The window was created in Python, so it is looked up by object name. It is still there
    // because its module was kept.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("scriptPlotWindow")) uitest::saveScreenshot(w, "plotparts_script_plot");
}

TEST(PythonPlotTest, ObjectsUsedAfterTheirPlotDeletedThemRaise)
{
    // clearGraphs() deletes the graph while `g` still refers to it, and the next use must raise
    // instead of reaching freed memory. The "no error" assertion is not a RuntimeError, so the
    // except clause cannot swallow it. deleteLater() at the end only posts an event: the plot is
    // still alive when the script returns.
    const QString error = run(QStringLiteral(R"PY(
import numpy as np
from ostrel import ui
plot = ui.OstrelPlotPyInterface()
g = plot.addGraph()
g.setData(np.arange(3.0), np.arange(3.0))
assert g.dataCount() == 3
plot.clearGraphs()
try:
    g.setName("gone")
    raise AssertionError("no error")
except RuntimeError as e:
    assert "no longer exists" in str(e), str(e)
axis = plot.left()
plot.deleteLater()
)PY"));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ostreltest::processEvents();
    // Deferred deletions are not handled by ordinary event processing outside an event loop, so
    // they are delivered explicitly. The null receiver means those of every object; without this
    // the plot would still exist in the next script.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The axis belonged to the plot and went with it, so both handles must raise, the child's as
    // well as the plot's own.
    const QString after = run(QStringLiteral(R"PY(
import sys
m = [m for m in sys.modules.values() if hasattr(m, "axis") and hasattr(m, "plot")][-1]
for call in [lambda: m.axis.setRange(0, 1), lambda: m.plot.replot()]:
    try:
        call()
        raise AssertionError("no error")
    except RuntimeError:
        pass
)PY"));
    EXPECT_TRUE(after.isEmpty()) << after.toStdString();
}

// The first script drops its own name for the model while the editor still has it set, then
// deletes the graph behind the table's row. None of these steps may raise. The second script
// checks what remains.
TEST(PythonPlotTest, PropertyTablesOfScriptObjects)
{
    // A table over a graph its plot owns: the table never owns it, and once the plot deletes it the
    // row is empty and takes no writes.
    const QString error = run(QStringLiteral(R"PY(
from ostrel import ui
plot = ui.OstrelPlotPyInterface()
g = plot.addGraph()
g.setName("first")
model = ui.DynamicPropertyModel([g], ["name", "scatterSkip", "Note"], ["Name", "Skip", "A note"])
assert model.rowCount() == 1 and model.columnCount() == 3
assert model.data(0, 0) == "first"
assert model.setData(0, 1, "4")
assert model.setData(0, 2, "rim")
editor = ui.DynamicPropertyEditor()
editor.setModel(model)
assert editor.selectedIndexes() == []
del model
import gc; gc.collect()
plot.clearGraphs()
)PY"));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // m.g must raise because its graph is gone, and m.model must be missing because the first
    // script deleted that name. A number in the object list is refused with a message of its own.
    const QString after = run(QStringLiteral(R"PY(
import sys
m = [m for m in sys.modules.values() if hasattr(m, "editor") and hasattr(m, "plot")][-1]
try:
    m.g.name()
    raise AssertionError("no error")
except RuntimeError:
    pass
try:
    m.model
    raise AssertionError("model still there")
except AttributeError:
    pass
try:
    ui = sys.modules["ostrel.ui"]
    ui.DynamicPropertyModel([42])
    raise AssertionError("no error")
except RuntimeError as e:
    assert str(e) == "Expected an object for the property table", str(e)
)PY"));
    EXPECT_TRUE(after.isEmpty()) << after.toStdString();
}

TEST(PythonPlotTest, HostileScriptArgumentsRaiseAndCorruptNothing)
{
    // The loop accepts nothing but RuntimeError; a TypeError, for instance, would leave the script
    // and fail the test. The count of 3 at the end shows that the refused setData() call left the
    // earlier points in place, NaN ones included.
    const QString error = run(QStringLiteral(R"PY(
import numpy as np
from ostrel import ui
plot = ui.OstrelPlotPyInterface()
g = plot.addGraph()
# Empty and NaN arrays are data like any other.
g.setData(np.array([]), np.array([]))
assert g.dataCount() == 0
g.setData(np.array([1.0, np.nan, 3.0]), np.array([np.nan, 2.0, np.inf]))
assert g.dataCount() == 3
plot.rescaleAxes()
plot.replot()
bad = [lambda: plot.addGraph("bottom"),
       lambda: plot.addEllipse("not a map"),
       lambda: plot.addLine(None, [1, 2]),
       lambda: plot.addLine(["a", 1], [1, 2]),
       lambda: plot.addRect([0, 0], [1, 1], None),
       lambda: plot.annotate(None, 0, 0, "ptPlotCoords"),
       lambda: plot.addBars(np.zeros((3, 2)), np.zeros(3)),
       lambda: g.setData(np.zeros(2), "text"),
       lambda: g.setScatterStyle("ssDisc", "big"),
       lambda: plot.bottom().setTicks(None, None),
       lambda: ui.QCPErrorBars(None, plot.left()),
       lambda: ui.QCPAxisRect(None),
       lambda: plot.addEllipses([{"x": 1}, {"linestyle": "bad"}, {"x": 2}])]
for call in bad:
    try:
        call()
        raise AssertionError("no error for %r" % call)
    except RuntimeError:
        pass
# The two ellipses before the bad one stay, the one after it was never drawn.
assert g.dataCount() == 3
plot.replot()
)PY"));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}

TEST(PythonPlotTest, AxisRectMarginsBackgroundAndLayout)
{
    // Automatic margins are switched off first, as the layout would otherwise overwrite the ones
    // set by hand. take() empties the cell but leaves its row, and simplify() then brings the row
    // count from 2 back to 1. The margin group's 12 is QCP::msTop (4) plus QCP::msBottom (8). The
    // action count rises by one only if contextMenu() returns a menu that keeps the script's entry
    // between calls.
    const QString error = run(QStringLiteral(R"PY(
from PySide2 import QtCore, QtGui
from ostrel import ui
plot = ui.OstrelPlotPyInterface()
plot.resize(300, 200)
# Handle classes whose names the factories took must survive a collection.
for _ in range(2):
    ui.DynamicPropertyModel([plot.left()])
    import gc; gc.collect()
rect = plot.axisRect()
rect.setNoAutoMargins()
rect.setMargins([10, 20, 30, 40])
rect.setMargins(QtCore.QMargins(1, 2, 3, 4))
pm = QtGui.QPixmap(20, 20)
pm.fill(QtGui.QColor("red"))
rect.setBackground(pm, True)
second = ui.QCPAxisRect(plot)
grid = plot.plotLayout()
assert grid.addElement(1, 0, second)
assert not grid.addElement(1, 0, second)  # the cell is taken
assert grid.rowCount() == 2
assert grid.element(5, 5) is None
assert grid.take(second)
grid.simplify()
assert grid.rowCount() == 1
group = ui.QCPMarginGroup(plot)
rect.setMarginGroup(12, group)
plot.replot()
# The plot's own menu takes a script's entries; the tools can be hidden.
menu = plot.contextMenu()
before = len(menu.actions())
menu.addAction("From the script")
assert len(plot.contextMenu().actions()) == before + 1
plot.setToolsVisible(False)
plot.setToolsVisible(True)
)PY"));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
}
