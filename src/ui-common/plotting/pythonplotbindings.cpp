// Script access to plots: the plot widgets are made in C++ and handed to Python as PySide2 widgets
// with their operations attached; the plotting library's objects they make are handed out as
// borrowed handles that watch their object, so one used after its plot deleted it raises
// RuntimeError instead of crashing.

#include "plotting/pythonplotbindings.h"

#include "commonui/uimetatypes.h"
#include "datamanager/dataprovider.h"
#include "plotting/acceleratedplot.h"
#include "plotting/dynamicproperty.h"
#include "plotsettings/plotsettingsdialog.h"
#include "plotting/plot3d.h"
#include "plotting/pythonplot.h"
#include "plotting/qcpadditions.h"
#include "python/numpyexchange.h"
#include "python/pybindqt.h"
#include "python/pyinterfaces/selectiongrouppyinterface.h"
#include "python/pyinterfaces/selectionpyinterface.h"
#include "python/pyinterfaces/timeseriesdatapyinterface.h"
#include "records/selection.h"
#include "records/selectiongroup.h"

#pragma push_macro("slots")
#undef slots
#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#pragma pop_macro("slots")

#include <QMetaEnum>
#include <QPointer>

#include <map>
#include <stdexcept>

namespace py = pybind11;

namespace {

// A borrowed plotting-library object; every use checks that it still exists.
template <typename T>
struct Handle
{
    // Qt clears this pointer when the object is destroyed, whoever destroys it. The handle owns
    // nothing, so copying or dropping one on the Python side leaves the plot unchanged.
    QPointer<T> object;
    // The binding layer turns the exception into a Python RuntimeError. The raw pointer is meant
    // for the current call only; the bindings below fetch it anew each time instead of storing it.
    T* get() const
    {
        if (!object) throw std::runtime_error("The plot object no longer exists");
        return object.data();
    }
};

using GraphHandle = Handle<QCPGraph>;
using AxisHandle = Handle<QCPAxis>;
using CurveHandle = Handle<QCPCurve>;
using TextHandle = Handle<QCPItemText>;
using LineHandle = Handle<QCPItemLine>;
using StraightLineHandle = Handle<QCPItemStraightLine>;
using RectHandle = Handle<QCPItemRect>;
using BarsHandle = Handle<QCPBars>;
using ErrorBarsHandle = Handle<QCPErrorBars>;
using ColorScaleHandle = Handle<QCPColorScale>;
using LayerHandle = Handle<QCPLayer>;
using AxisRectHandle = Handle<QCPAxisRect>;
using MarginGroupHandle = Handle<QCPMarginGroup>;
using LayoutGridHandle = Handle<QCPLayoutGrid>;
using BarsGroupHandle = Handle<QCPBarsGroup>;

// Null becomes None, so a lookup that finds nothing needs no special case in the bindings. Each
// call builds a new Python object: two handles for the same axis are different objects that act on
// one axis. T's handle type must be registered in bindPlotClasses, or the cast raises.
template <typename T>
py::object wrap(T* object)
{
    if (!object) return py::none();
    return py::cast(Handle<T>{QPointer<T>(object)});
}

// Plots made for scripts, by address.
QHash<quintptr, QPointer<OstrelPlotPyInterface>>& plots()
{
    // A function-local static, created on first use. The Python side holds a plot only as a
    // number, and this table is what turns that number back into a checked pointer.
    static QHash<quintptr, QPointer<OstrelPlotPyInterface>> table;
    return table;
}

// An address that was never registered and one whose plot has been deleted both give null here and
// raise the same error. The number is only a key into the table and is never turned into a pointer
// itself.
OstrelPlotPyInterface* plotAt(quintptr address)
{
    OstrelPlotPyInterface* plot = plots().value(address).data();
    if (!plot) throw std::runtime_error("The plot no longer exists");
    return plot;
}

// None means "use the default axis" to the callers that accept it. A handle whose axis was deleted
// raises instead of silently falling back to the default.
QCPAxis* axisOrNull(const py::object& axis)
{
    if (axis.is_none()) return nullptr;
    return axis.cast<AxisHandle>().get();
}

// Turns an enum key given by a script into its value through Qt's meta-object. The error text
// carries a %1 that receives the rejected key.
template <typename Enum>
Enum enumByName(const QMetaObject& meta, const char* enumName, const QString& key, const QString& error)
{
    bool ok = false;
    const int index = meta.indexOfEnumerator(enumName);
    // When the enum itself is unknown, keyToValue is not called and ok stays false, so that case
    // raises just as an unknown key does. The -1 is never returned.
    const int value = index < 0 ? -1 : meta.enumerator(index).keyToValue(key.toLatin1().constData(), &ok);
    if (!ok) throw std::runtime_error(error.arg(key).toStdString());
    return Enum(value);
}

// A layout element handed in from a script: an axis rect, a colour scale or a layout grid.
QCPLayoutElement* layoutElement(const py::handle& value)
{
    // The three types are siblings under QCPLayoutElement, so the order of the tests does not
    // matter. get() raises for an element that has been deleted, before it can reach a layout.
    if (py::isinstance<AxisRectHandle>(value)) return value.cast<AxisRectHandle>().get();
    if (py::isinstance<ColorScaleHandle>(value)) return value.cast<ColorScaleHandle>().get();
    if (py::isinstance<LayoutGridHandle>(value)) return value.cast<LayoutGridHandle>().get();
    throw std::runtime_error("Expected a layout element");
}

// The counterpart of layoutElement. An empty cell passes null, which fails each cast and comes out
// as None, as does an element of a type that has no handle.
py::object wrapElement(QCPLayoutElement* element)
{
    if (auto* rect = qobject_cast<QCPAxisRect*>(element)) return wrap(rect);
    if (auto* scale = qobject_cast<QCPColorScale*>(element)) return wrap(scale);
    if (auto* grid = qobject_cast<QCPLayoutGrid*>(element)) return wrap(grid);
    return py::none();
}

// An alignment from a number or a PySide2 alignment flag (both convert to int).
Qt::Alignment alignment(const py::object& value)
{
    // Going through Python's int() accepts plain numbers and flag objects alike. A value that
    // int() rejects raises.
    return Qt::Alignment(QFlag(py::int_(value).cast<int>()));
}

// A colour from a PySide2 QColor, a colour name or an (r, g, b[, a]) sequence.
QColor toColor(const py::handle& value)
{
    // Strings come first because a Python str is also a sequence and would otherwise reach the
    // number branch below.
    if (py::isinstance<py::str>(value)) {
        const QColor c(value.cast<QString>());
        if (!c.isValid()) throw std::runtime_error("Not a colour name: " + value.cast<std::string>());
        return c;
    }
    // A QColor is recognised by its methods, not by its type, which avoids any need for PySide2's
    // type information here. Its channels are read as integers.
    if (py::hasattr(value, "red") && py::hasattr(value, "alpha"))
        return QColor(value.attr("red")().cast<int>(), value.attr("green")().cast<int>(),
                      value.attr("blue")().cast<int>(), value.attr("alpha")().cast<int>());
    if (py::isinstance<py::sequence>(value)) {
        // The elements must convert to int. (255, 0, 0) gives an opaque red because alpha defaults
        // to 255, and (255, 0, 0, 128) is about half transparent. Two or five values fall through
        // to the error at the end.
        const auto parts = value.cast<std::vector<int>>();
        if (parts.size() == 3 || parts.size() == 4)
            return QColor(parts[0], parts[1], parts[2], parts.size() == 4 ? parts[3] : 255);
    }
    throw std::runtime_error("Expected a colour");
}

// A pen from a PySide2 QPen (colour, width, style), or a colour alone.
QPen toPen(const py::handle& value)
{
    // The pen is rebuilt from the values read through Python: colour, width and style are carried
    // over, while cap and join styles take Qt's defaults. The width is read as a double, so
    // fractional widths survive.
    if (py::hasattr(value, "widthF") && py::hasattr(value, "color")) {
        QPen pen(toColor(value.attr("color")()));
        pen.setWidthF(value.attr("widthF")().cast<double>());
        pen.setStyle(Qt::PenStyle(py::int_(value.attr("style")()).cast<int>()));
        return pen;
    }
    return QPen(toColor(value));
}

// Carries over a brush's colour and pattern style. A value without both methods is taken as a
// colour and gives a solid fill.
QBrush toBrush(const py::handle& value)
{
    if (py::hasattr(value, "color") && py::hasattr(value, "style"))
        return QBrush(toColor(value.attr("color")()), Qt::BrushStyle(py::int_(value.attr("style")()).cast<int>()));
    return QBrush(toColor(value));
}

// Widgets made for scripts other than the 2-D plot, by address.
QHash<quintptr, QPointer<QWidget>>& glWidgets()
{
    // Kept apart from plots() because its widgets have different types; widgetAt checks the type
    // on the way out.
    static QHash<quintptr, QPointer<QWidget>> table;
    return table;
}

// Registers the widget and returns the number the Python side wraps and later passes back. The
// table does not own the widget: its parent or its Python wrapper decides how long it lives.
quintptr rememberWidget(QWidget* w)
{
    auto& table = glWidgets();
    // Entries of deleted widgets are dropped on each registration, which keeps the table from
    // growing with every widget a script has ever made. erase() returns the next position, so the
    // loop advances only when nothing was erased.
    for (auto it = table.begin(); it != table.end();)
        it = it.value().isNull() ? table.erase(it) : std::next(it);
    const quintptr address = reinterpret_cast<quintptr>(w);
    table.insert(address, w);
    return address;
}

// An unknown address, a deleted widget and a widget of another class all end as null after the
// cast, so passing a 3-D plot's address to an editor binding raises instead of calling into the
// wrong type.
template <typename T>
T* widgetAt(quintptr address)
{
    T* w = qobject_cast<T*>(glWidgets().value(address).data());
    if (!w) throw std::runtime_error("The plot no longer exists");
    return w;
}

// A two-dimensional array of numbers (rows x columns), from numpy or nested lists.
arma::mat matrix(const py::object& value)
{
    if (value.is_none()) throw std::runtime_error("Object is null");
    py::array_t<double, py::array::c_style | py::array::forcecast> a;
    try {
        // forcecast lets integer arrays and nested lists convert to double, and c_style asks for
        // contiguous rows. ensure() reports failure by an empty array instead of an exception,
        // hence the test after the try block.
        a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(value);
    } catch (const py::error_already_set&) {
    }
    if (!a) {
        // Clears a Python error that may still be pending, so that only the exception thrown next
        // reaches the script.
        PyErr_Clear();
        throw std::runtime_error("Could not cast object to PyArrayObject.");
    }
    if (a.ndim() != 2) throw std::runtime_error("Expected a 2d array.");
    const auto rows = arma::uword(a.shape(0));
    const auto columns = arma::uword(a.shape(1));
    // Copied element by element through (row, column) because Armadillo stores columns together
    // while the numpy array stores rows together; copying the memory in one piece would scramble
    // the matrix. For a 2 x 3 input, view(1, 2) lands in m(1, 2).
    arma::mat m(rows, columns);
    auto view = a.unchecked<2>();
    for (arma::uword r = 0; r < rows; ++r)
        for (arma::uword c = 0; c < columns; ++c)
            m(r, c) = view(r, c);
    return m;
}

// Callers keep the returned pointer in a local variable or a temporary for the whole call, because
// the plotting functions receive only a reference to the array behind it.
QSharedPointer<OstrelArray> array(const py::object& value)
{
    return numpyToOstrelArray(value.ptr());
}

// Accepts any sequence of numbers and does not check its length. The plot's line and rectangle
// methods do that and raise when there are fewer than two values.
QVector<double> point(const py::object& value)
{
    QVector<double> result;
    for (const py::handle& v : value.cast<py::sequence>())
        result.append(v.cast<double>());
    return result;
}

// The ellipse map, with the pen and brush given as script values turned into Qt ones.
QVariantMap ellipseMap(const py::dict& d)
{
    // A colour name given as pen or brush is already a QPen or QBrush when addEllipse sees it, so
    // a misspelt name raises in toColor instead of falling back to addEllipse's black pen. Other
    // keys pass through as they are, including ones addEllipse does not read.
    QVariantMap map;
    for (const auto& item : d) {
        const QString key = item.first.cast<QString>();
        if (key == QLatin1String("pen"))
            map.insert(key, QVariant::fromValue(toPen(item.second)));
        else if (key == QLatin1String("brush"))
            map.insert(key, QVariant::fromValue(toBrush(item.second)));
        else
            map.insert(key, item.second.cast<QVariant>());
    }
    return map;
}

// A property table made for a script: owned by the script until an editor shows it, then by the
// editor; every use checks that it still exists.
struct PropertyModelHolder
{
    // Set only while the script owns the table. editor_setModel empties it, after which dropping
    // the Python object no longer deletes the table.
    std::unique_ptr<DynamicPropertyModel> owned;
    // Follows the table through the change of owner. It goes null when the owning editor is
    // destroyed, and get() then raises.
    QPointer<DynamicPropertyModel> model;
    DynamicPropertyModel* get() const
    {
        if (!model) throw std::runtime_error("The property table no longer exists");
        return model.data();
    }
};

// The shared handle of one object given to a property table: the record a core wrapper stands for,
// or the object itself, borrowed (its plot or parent keeps owning it; the table watches it).
QSharedPointer<QObject> tableHandle(const py::handle& value)
{
    // The two record wrappers are tested before the general QObject case and hand over the shared
    // record they hold, so the table shares its ownership.
    if (py::isinstance<SelectionPyInterface>(value)) return value.cast<SelectionPyInterface*>()->_d();
    if (py::isinstance<SelectionGroupPyInterface>(value)) return value.cast<SelectionGroupPyInterface*>()->_d();
    QObject* object = nullptr;
    // get() runs while the handle is being read, so a deleted plot object raises here and never
    // enters the table. Handles of other kinds, such as lines or layers, match no branch and end
    // in the error below.
    if (py::isinstance<GraphHandle>(value)) object = value.cast<GraphHandle>().get();
    else if (py::isinstance<CurveHandle>(value)) object = value.cast<CurveHandle>().get();
    else if (py::isinstance<BarsHandle>(value)) object = value.cast<BarsHandle>().get();
    else if (py::isinstance<AxisHandle>(value)) object = value.cast<AxisHandle>().get();
    else if (py::isinstance<TextHandle>(value)) object = value.cast<TextHandle>().get();
    else if (py::isinstance<QObject>(value)) object = value.cast<QObject*>();
    if (!object) throw std::runtime_error("Expected an object for the property table");
    // The deleter does nothing: the shared pointer only fits the table's interface, and letting it
    // go must not delete an object its plot still owns.
    return QSharedPointer<QObject>(object, [](QObject*) {});
}

} // namespace

// Python half of the bindings, run as source after bindPlotClasses, since it uses the handle
// classes and the _cpp functions by name. The guard loop and _handle_classes must come before the
// factories, because those rebind names such as QCPErrorBars from the class to a function. Each
// name listed in _plot_methods needs a matching "plot_" binding, looked up when a plot is made, so
// a new operation has to be added in both places. contextMenu is attached separately because its
// result is an address that must be wrapped as a QMenu.
const char* const kPlotPythonSide = R"PY(
# Wrong argument types raise RuntimeError from the handles' methods too, as from the widgets'.
def _guard_methods(cls):
    for name in [n for n in dir(cls) if not n.startswith("_")]:
        member = getattr(cls, name)
        if callable(member):
            setattr(cls, name, _guarded(member))


for _cls in [QCPGraph, QCPAxis, QCPCurve, QCPItemText, QCPBars, QCPErrorBars, QCPColorScale, QCPLayer,
             QCPAxisRect, QCPLayoutGrid, DynamicPropertyModel]:
    _guard_methods(_cls)
del _cls

# The factories below take the names of some handle classes; the classes stay referenced here, or
# they would be collected and their objects could no longer be handed out.
_handle_classes = {"QCPErrorBars": QCPErrorBars, "QCPMarginGroup": QCPMarginGroup, "QCPAxisRect": QCPAxisRect,
                   "QCPBarsGroup": QCPBarsGroup, "DynamicPropertyModel": DynamicPropertyModel}

def _plot_methods(cpp):
    names = ["setToolsVisible", "addGraph", "addGraphToRight", "annotate", "addEllipse", "addEllipses",
             "addStraightLine", "addLine", "addRect", "addBars", "addColorScale", "removeColorScale",
             "rescaleAxes", "replot", "clearGraphs", "clearPlottables", "clearItems", "addLayer", "clearLayer",
             "setLegendVisible", "setBackground", "setLegendAlignment", "simplifyLayout", "left", "right",
             "bottom", "top", "axisRect", "layer", "savePdf", "savePng", "saveJpg", "saveBmp", "marginGroup", "plotLayout",
             "setDataProvider"]
    return {name: getattr(cpp, "plot_" + name) for name in names}


@_guarded
def OstrelPlotPyInterface(parent=None):
    """OstrelPlotPyInterface(parent=None) -> QWidget: a 2-D plot with graphs, bars, items, axes and export to files."""
    address = _cpp.new_OstrelPlotPyInterface(_address(parent, _QtWidgets.QWidget, "parent", True))
    plot = _shiboken2.wrapInstance(address, _QtWidgets.QWidget)
    methods = _plot_methods(_cpp)
    menu = lambda address: _shiboken2.wrapInstance(_cpp.plot_contextMenu(address), _QtWidgets.QMenu)
    methods["contextMenu"] = menu
    return _attach(plot, address, methods)


def _plot_address(plot):
    return _address(plot, _QtWidgets.QWidget, "plot", False)


@_guarded
def QCPMarginGroup(plot):
    """QCPMarginGroup(plot) -> QCPMarginGroup: a group that lines up the margins of the plot's axis rectangles."""
    return _cpp.new_QCPMarginGroup(_plot_address(plot))


@_guarded
def QCPAxisRect(plot):
    """QCPAxisRect(plot) -> QCPAxisRect: a new axis rectangle of the plot."""
    return _cpp.new_QCPAxisRect(_plot_address(plot))


@_guarded
def QCPBarsGroup(plot):
    """QCPBarsGroup(plot) -> QCPBarsGroup: a group that sets bars of the plot side by side."""
    return _cpp.new_QCPBarsGroup(_plot_address(plot))


@_guarded
def QCPErrorBars(keyAxis, valueAxis):
    """QCPErrorBars(keyAxis, valueAxis) -> QCPErrorBars: error bars on those axes."""
    return _cpp.new_QCPErrorBars(keyAxis, valueAxis)


@_guarded
def Ostrel3DPlotPyInterface(parent=None):
    """Ostrel3DPlotPyInterface(parent=None) -> QWidget: a 3-D plot of a surface and of measurements with their errors."""
    address = _cpp.new_Ostrel3DPlotPyInterface(_address(parent, _QtWidgets.QWidget, "parent", True))
    plot = _shiboken2.wrapInstance(address, _QtWidgets.QWidget)
    names = ["updateGL", "setSurfaceData", "setMeasurementData", "setXTitle", "setYTitle", "setZTitle",
             "setLabelFont", "setTickLabels", "setOrtho", "setView", "clearData", "drawOpenGlData", "pointCount"]
    methods = {name: getattr(_cpp, "plot3d_" + name) for name in names}
    return _attach(plot, address, methods)


@_guarded
def OstrelAcceleratedPlot(parent=None):
    """OstrelAcceleratedPlot(parent=None) -> QWidget: a plot drawn with OpenGL for channels of many points."""
    address = _cpp.new_OstrelAcceleratedPlot(_address(parent, _QtWidgets.QWidget, "parent", True))
    plot = _shiboken2.wrapInstance(address, _QtWidgets.QWidget)
    return _attach(plot, address, {"setChannel": _cpp.accelerated_setChannel})


@_guarded
def OstrelPlotSettingsDialog(plot, provider=None):
    """OstrelPlotSettingsDialog(plot, provider=None) -> QDialog: the dialog that edits the plot's settings."""
    address = _cpp.new_OstrelPlotSettingsDialog(_plot_address(plot), provider)
    return _shiboken2.wrapInstance(address, _QtWidgets.QDialog)


@_guarded
def DynamicPropertyModel(objs, props=None, toolTips=None, parent=None):
    """DynamicPropertyModel(objs, props=None, toolTips=None, parent=None) -> DynamicPropertyModel: a table of the named properties of the objects."""
    return _cpp.new_DynamicPropertyModel(list(objs), list(props or []), list(toolTips or []))


@_guarded
def DynamicPropertyEditor(parent=None):
    """DynamicPropertyEditor(parent=None) -> QWidget: a table that edits a DynamicPropertyModel."""
    address = _cpp.new_DynamicPropertyEditor(_address(parent, _QtWidgets.QWidget, "parent", True))
    editor = _shiboken2.wrapInstance(address, _QtWidgets.QWidget)
    return _attach(editor, address, {"setModel": _cpp.editor_setModel, "selectedIndexes": _cpp.editor_selectedIndexes})

)PY";

// Registers the handle classes in ui and the functions taking addresses in cpp. The functions look
// their plot or widget up again on each call, through plotAt or widgetAt, so a script that
// outlives its plot gets a RuntimeError. Handle methods give the same protection through get().
void bindPlotClasses(py::module_ ui, py::module_ cpp)
{
    // The plotting library's objects, as borrowed handles.
    py::class_<GraphHandle>(ui, "QCPGraph")
        .def("setData", [](const GraphHandle& g, const py::object& x, const py::object& y) {
            // Both arrays are converted before the graph is touched, so input that cannot be
            // converted leaves the old data in place.
            const auto keys = array(x);
            const auto values = array(y);
            setGraphData(g.get(), *keys, *values, false);
        })
        .def("setColor", [](const GraphHandle& g, const py::object& c) { g.get()->setPen(QPen(toColor(c), 1)); })
        .def("setScatterStyle",
             [](const GraphHandle& g, const QString& shape, double size, const py::object& color, const py::object& fill) {
                 // The shape is a key of the library's enum, such as "ssCircle". An unknown one
                 // raises before the graph's present style is replaced.
                 const auto s = enumByName<QCPScatterStyle::ScatterShape>(QCPScatterStyle::staticMetaObject, "ScatterShape",
                                                                         shape, QStringLiteral("Invalid scatter style %1"));
                 // The colour draws the outline and the fill becomes the brush. Both accept
                 // whatever toColor accepts, including the default name "blue".
                 g.get()->setScatterStyle(QCPScatterStyle(s, toColor(color), toColor(fill), size));
             },
             py::arg("shape"), py::arg("size") = 6.0, py::arg("color") = "blue", py::arg("fill") = "blue")
        .def("setLineStyle", [](const GraphHandle& g, const QString& s) {
            g.get()->setLineStyle(enumByName<QCPGraph::LineStyle>(QCPGraph::staticMetaObject, "LineStyle", s,
                                                                 QStringLiteral("Invalid line style %1")));
        })
        .def("setPen", [](const GraphHandle& g, const py::object& pen) { g.get()->setPen(toPen(pen)); })
        .def("setName", [](const GraphHandle& g, const QString& name) { g.get()->setName(name); })
        .def("name", [](const GraphHandle& g) { return g.get()->name(); })
        .def("setLayer", [](const GraphHandle& g, const QString& name) {
            QCPGraph* graph = g.get();
            // An unknown layer name is ignored and the graph stays on its present layer; no error
            // is raised.
            if (QCPLayer* layer = graph->parentPlot()->layer(name)) graph->setLayer(layer);
        })
        .def("removeFromLegend", [](const GraphHandle& g) { g.get()->removeFromLegend(); })
        .def("addToLegend", [](const GraphHandle& g) { g.get()->addToLegend(); })
        .def("dataCount", [](const GraphHandle& g) { return g.get()->dataCount(); });

    // Axis handles come from the plot's left, right, bottom and top, and from a colour scale. The
    // changes made here do not redraw by themselves; the script calls replot when it is done.
    py::class_<AxisHandle>(ui, "QCPAxis")
        .def("scaleRange", [](const AxisHandle& a, double f) { a.get()->scaleRange(f); })
        .def("pixelToCoord", [](const AxisHandle& a, double v) { return a.get()->pixelToCoord(v); })
        .def("rescale", [](const AxisHandle& a, bool only) { a.get()->rescale(only); },
             py::arg("onlyVisiblePlottables") = false)
        .def("setLogarithmic", [](const AxisHandle& a, bool b) {
            QCPAxis* axis = a.get();
            // Scale type and ticker change together: the scale type places the data and the ticker
            // chooses the tick positions, so changing only one would give ticks that do not suit
            // the scale. Any text or date ticker set earlier is replaced.
            axis->setScaleType(b ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
            axis->setTicker(b ? QSharedPointer<QCPAxisTicker>(new QCPAxisTickerLog) : QSharedPointer<QCPAxisTicker>::create());
        })
        .def("setDateTime", [](const AxisHandle& a, bool b) {
            QCPAxis* axis = a.get();
            // Dates need a linear scale, so a logarithmic setting is undone here, also when b is
            // false. The date ticker reads coordinates as seconds since the epoch.
            axis->setScaleType(QCPAxis::stLinear);
            axis->setTicker(b ? QSharedPointer<QCPAxisTicker>(new QCPAxisTickerDateTime) : QSharedPointer<QCPAxisTicker>::create());
        })
        .def("setTicks", [](const AxisHandle& a, const QVariantList& vv, const QStringList& tv) {
            // Checked before the loop, which reads both lists with the same index.
            if (vv.size() != tv.size()) throw std::runtime_error("Tick positions and strings should be the same length");
            // The map is keyed by position, so a repeated position keeps its last label: positions
            // 1, 2, 2 with labels a, b, c give a at 1 and c at 2. The order of the input does not
            // matter.
            QMap<double, QString> ticks;
            for (int i = 0; i < vv.size(); ++i)
                ticks.insert(vv.at(i).toDouble(), tv.at(i));
            auto ticker = QSharedPointer<QCPAxisTickerText>::create();
            ticker->setTicks(ticks);
            // The axis shares ownership of the ticker, so it lives on after this function returns.
            // It replaces any logarithmic or date ticker.
            a.get()->setTicker(ticker);
        })
        .def("setTickLabelRotation", [](const AxisHandle& a, double d) { a.get()->setTickLabelRotation(d); })
        .def("setLabel", [](const AxisHandle& a, const QString& t) { a.get()->setLabel(t); })
        .def("setRange", [](const AxisHandle& a, double lo, double hi) { a.get()->setRange(lo, hi); })
        .def("setVisible", [](const AxisHandle& a, bool v) { a.get()->setVisible(v); })
        .def("range", [](const AxisHandle& a) { return a.get()->range(); });

    py::class_<CurveHandle>(ui, "QCPCurve")
        .def("name", [](const CurveHandle& c) { return c.get()->name(); })
        .def("dataCount", [](const CurveHandle& c) { return c.get()->dataCount(); });
    // isRichText asks the meta-object for the class name, which tells the two kinds of text item
    // apart although both are handed out through the same handle type.
    py::class_<TextHandle>(ui, "QCPItemText")
        .def("text", [](const TextHandle& t) { return t.get()->text(); })
        .def("isRichText", [](const TextHandle& t) { return t.get()->inherits("QCPItemRichText"); });
    // The line, straight line and rectangle handles have no methods, but they must be registered
    // all the same: without a registered class wrap could not turn the result of addLine or
    // addRect into a Python object.
    py::class_<LineHandle>(ui, "QCPItemLine");
    py::class_<StraightLineHandle>(ui, "QCPItemStraightLine");
    py::class_<RectHandle>(ui, "QCPItemRect");
    // moveAbove and moveBelow stack one set of bars on the other. The library does this only for
    // bars that share both axes. A deleted partner raises through its own get().
    py::class_<BarsHandle>(ui, "QCPBars")
        .def("moveAbove", [](const BarsHandle& b, const BarsHandle& o) { b.get()->moveAbove(o.get()); })
        .def("moveBelow", [](const BarsHandle& b, const BarsHandle& o) { b.get()->moveBelow(o.get()); })
        .def("dataCount", [](const BarsHandle& b) { return b.get()->dataCount(); });
    py::class_<ErrorBarsHandle>(ui, "QCPErrorBars")
        .def("setData", [](const ErrorBarsHandle& e, const py::object& err) {
            const auto values = array(err);
            // The values are copied into a vector, so the script may change or drop its array
            // afterwards. One list serves both directions, which makes the bars symmetric. They
            // are drawn around the points of the plottable given to setDataPlottable, value i
            // belonging to point i.
            e.get()->setData(QVector<double>(values->begin(), values->end()));
        })
        .def("setDataPlottable", [](const ErrorBarsHandle& e, const GraphHandle& g) { e.get()->setDataPlottable(g.get()); })
        .def("removeFromLegend", [](const ErrorBarsHandle& e) { e.get()->removeFromLegend(); });
    py::class_<ColorScaleHandle>(ui, "QCPColorScale")
        .def("axis", [](const ColorScaleHandle& s) { return wrap(s.get()->axis()); });
    py::class_<LayerHandle>(ui, "QCPLayer")
        .def("replot", [](const LayerHandle& l) { l.get()->replot(); })
        .def("setVisible", [](const LayerHandle& l, bool v) { l.get()->setVisible(v); })
        .def("setMode", [](const LayerHandle& l, const QString& mode) {
            // Only these two exact names are accepted, and anything else raises without changing
            // the mode. A buffered layer has its own paint buffer, which lets replot on that layer
            // redraw it without the rest of the plot.
            if (mode == QLatin1String("lmLogical"))
                l.get()->setMode(QCPLayer::lmLogical);
            else if (mode == QLatin1String("lmBuffered"))
                l.get()->setMode(QCPLayer::lmBuffered);
            else
                throw std::runtime_error(
                    "The specified layer mode was not recognised. It should be 'lmLogical' or 'lmBuffered'");
        })
        .def("name", [](const LayerHandle& l) { return l.get()->name(); });
    // Margin groups and bars groups have no methods here. The margin group handle exists to be
    // passed to setMarginGroup of an axis rect.
    py::class_<MarginGroupHandle>(ui, "QCPMarginGroup");
    py::class_<BarsGroupHandle>(ui, "QCPBarsGroup");
    // removeElement deletes the element, so handles to it raise from then on. take only lifts it
    // out of the grid and leaves the object alive, which allows it to be placed in another cell.
    // Both return False when the element is not in this grid.
    py::class_<LayoutGridHandle>(ui, "QCPLayoutGrid")
        .def("addElement", [](const LayoutGridHandle& g, int row, int column, const py::object& e) {
            // Returns False when the cell is already occupied. An element that sits in another
            // layout is taken out of that one first.
            return g.get()->addElement(row, column, layoutElement(e));
        })
        .def("removeElement", [](const LayoutGridHandle& g, const py::object& e) { return g.get()->remove(layoutElement(e)); })
        .def("take", [](const LayoutGridHandle& g, const py::object& e) { return g.get()->take(layoutElement(e)); })
        .def("element", [](const LayoutGridHandle& g, int row, int column) {
            QCPLayoutGrid* grid = g.get();
            // The library warns about cells outside the grid; a script just gets None.
            if (row < 0 || column < 0 || row >= grid->rowCount() || column >= grid->columnCount()) return py::object(py::none());
            // An empty cell inside the grid also gives None, so a script cannot tell it from a
            // cell outside; rowCount and columnCount can.
            return wrapElement(grid->element(row, column));
        })
        .def("simplify", [](const LayoutGridHandle& g) { g.get()->simplify(); })
        .def("rowCount", [](const LayoutGridHandle& g) { return g.get()->rowCount(); })
        .def("columnCount", [](const LayoutGridHandle& g) { return g.get()->columnCount(); });
    // The two setMargins overloads are tried in the order they are defined. The one taking a list
    // of integers must come first, since the second takes any object and would catch lists as
    // well. Margins given by hand hold only for sides without automatic margins, so
    // setNoAutoMargins goes with them.
    py::class_<AxisRectHandle>(ui, "QCPAxisRect")
        .def("setupFullAxesBox", [](const AxisRectHandle& r, bool c) { r.get()->setupFullAxesBox(c); },
             py::arg("connect") = false)
        .def("setAutoMargins", [](const AxisRectHandle& r) { r.get()->setAutoMargins(QCP::msAll); })
        .def("setNoAutoMargins", [](const AxisRectHandle& r) { r.get()->setAutoMargins(QCP::msNone); })
        .def("setMargins", [](const AxisRectHandle& r, const std::vector<int>& m) {
            if (m.size() != 4)
                throw std::runtime_error(
                    QStringLiteral("Expected exactly four margin values, got %1").arg(m.size()).toStdString());
            // The order is that of QMargins: left, top, right, bottom. (10, 5, 20, 30) leaves 10
            // pixels at the left and 30 at the bottom.
            r.get()->setMargins(QMargins(m[0], m[1], m[2], m[3]));
        })
        .def("setMargins", [](const AxisRectHandle& r, const py::object& m) {
            // PySide2's QMargins.
            if (!py::hasattr(m, "left") || !py::hasattr(m, "bottom")) throw std::runtime_error("Expected margins");
            r.get()->setMargins(QMargins(m.attr("left")().cast<int>(), m.attr("top")().cast<int>(),
                                         m.attr("right")().cast<int>(), m.attr("bottom")().cast<int>()));
        })
        .def("setBackground", [](const AxisRectHandle& r, const py::object& pixmap, bool scaled, int mode) {
            // A PySide2 QPixmap, read through its C++ object; the axis rect keeps a copy.
            const py::module_ shiboken = py::module_::import("shiboken2");
            const py::module_ gui = py::module_::import("PySide2.QtGui");
            // Both tests must pass before the address is used: the type makes the cast below
            // correct, and isValid tells that the C++ pixmap behind the Python object still
            // exists.
            if (!py::isinstance(pixmap, gui.attr("QPixmap")) || !shiboken.attr("isValid")(pixmap).cast<bool>())
                throw std::runtime_error("Expected a QPixmap");
            // getCppPointer returns a tuple of addresses, of which the first is the QPixmap. It is
            // used only within this call, while the argument keeps the Python object alive.
            const auto address = shiboken.attr("getCppPointer")(pixmap).cast<py::tuple>()[0].cast<quintptr>();
            r.get()->setBackground(*reinterpret_cast<const QPixmap*>(address), scaled, Qt::AspectRatioMode(mode));
        }, py::arg("pm"), py::arg("scaled"), py::arg("arm") = int(Qt::KeepAspectRatioByExpanding))
        .def("setMarginGroup", [](const AxisRectHandle& r, int sides, const MarginGroupHandle& g) {
            // The sides arrive as a number combined from the library's margin side bits, because
            // that enum is not registered with Python here.
            r.get()->setMarginGroup(QCP::MarginSides(sides), g.get());
        });

    // Factories of library objects; null plots and axes are refused before anything is made.
    cpp.def("new_QCPErrorBars", [](const py::object& key, const py::object& value) {
        QCPAxis* k = axisOrNull(key);
        QCPAxis* v = axisOrNull(value);
        // The axes are required here, while addGraph and addBars treat None as the default axis:
        // no plot is passed in whose axes could be used instead.
        if (!k || !v) throw std::runtime_error("Error bars need a key and a value axis.");
        // The new error bars belong to the plot of the key axis; Python gets only a borrowed
        // handle. They show nothing until setData and setDataPlottable have been called.
        return wrap(new QCPErrorBars(k, v));
    });
    cpp.def("new_QCPMarginGroup", [](quintptr plot) { return wrap(new QCPMarginGroup(plotAt(plot))); });
    // The true asks for the default set of axes. The rect belongs to the plot from the start but
    // stands in no layout until a script adds it to the plot's layout grid.
    cpp.def("new_QCPAxisRect", [](quintptr plot) { return wrap(new QCPAxisRect(plotAt(plot), true)); });
    cpp.def("new_QCPBarsGroup", [](quintptr plot) { return wrap(new QCPBarsGroup(plotAt(plot))); });
    cpp.def("plot_plotLayout", [](quintptr p) { return wrap(plotAt(p)->plotLayout()); });

    // The settings dialog of a script plot, a child of the plot (deleted with it).
    // Without a provider it works on the plot's own (or makes one); a provider given is kept alive
    // for as long as the dialog exists.
    cpp.def("new_OstrelPlotSettingsDialog", [](quintptr plot, const py::object& provider) {
        OstrelPlotPyInterface* p = plotAt(plot);
        std::shared_ptr<ChannelDataProvider> shared;
        if (!provider.is_none()) {
            // Tested before the dialog is created, so a wrong argument leaves no half-made dialog
            // behind.
            if (!py::isinstance<ChannelDataProvider>(provider)) throw std::runtime_error("Expected a ChannelDataProvider");
            shared = provider.cast<std::shared_ptr<ChannelDataProvider>>();
        }
        auto* dialog = new OstrelPlotSettingsDialog(p, shared ? shared.get() : p->dataProvider());
        // The empty lambda exists for its capture: the connection holds a share of the provider
        // until the dialog is gone and its connections are dropped. Without it the dialog could be
        // left with a pointer to a provider Python has already released.
        if (shared) QObject::connect(dialog, &QObject::destroyed, [shared] {});
        return rememberWidget(dialog);
    }, py::arg("plot"), py::arg("provider") = py::none());

    // The three-dimensional plot.
    cpp.def("new_Ostrel3DPlotPyInterface",
            [](quintptr parent) { return rememberWidget(new Ostrel3DPlotPyInterface(reinterpret_cast<QWidget*>(parent))); });
    using Plot3D = Ostrel3DPlotPyInterface;
    cpp.def("plot3d_updateGL", [](quintptr p) { widgetAt<Plot3D>(p)->updateGL(); });
    cpp.def("plot3d_setSurfaceData", [](quintptr p, const py::object& d) { widgetAt<Plot3D>(p)->setSurfaceData(matrix(d)); });
    cpp.def("plot3d_setMeasurementData", [](quintptr p, const py::object& x, const py::object& sx, const py::object& y,
                                            const py::object& sy, const py::object& z, const py::object& sz,
                                            const py::object& colors) {
        // The plot is looked up first, so a deleted one raises before six arrays are converted.
        Plot3D* plot = widgetAt<Plot3D>(p);
        // The shared pointers stay in these locals until the call below is over. That call pairs
        // each coordinate with its error: x, sx, y, sy, z, sz.
        const auto ax = array(x), ay = array(y), az = array(z), asx = array(sx), asy = array(sy), asz = array(sz);
        QVector<QColor> colours;
        // None leaves the colour list empty. Otherwise each entry may be a colour object, a name
        // or a number sequence, and one bad entry raises before the plot is changed.
        if (!colors.is_none())
            for (const py::handle& c : colors.cast<py::sequence>())
                colours.append(toColor(c));
        plot->setMeasurementData(*ax, *asx, *ay, *asy, *az, *asz, colours);
    }, py::arg("p"), py::arg("x"), py::arg("sx"), py::arg("y"), py::arg("sy"), py::arg("z"), py::arg("sz"),
       py::arg("colors") = py::none());
    cpp.def("plot3d_setXTitle", [](quintptr p, const QString& t) { widgetAt<Plot3D>(p)->setXTitle(t); });
    cpp.def("plot3d_setYTitle", [](quintptr p, const QString& t) { widgetAt<Plot3D>(p)->setYTitle(t); });
    cpp.def("plot3d_setZTitle", [](quintptr p, const QString& t) { widgetAt<Plot3D>(p)->setZTitle(t); });
    cpp.def("plot3d_setLabelFont", [](quintptr p, const py::object& font) {
        // PySide2's QFont: family, point size, weight and slant.
        if (!py::hasattr(font, "family") || !py::hasattr(font, "pointSize")) throw std::runtime_error("Expected a font");
        // The font is rebuilt from these four values; other attributes such as underline are not
        // carried over.
        QFont f(font.attr("family")().cast<QString>(), font.attr("pointSize")().cast<int>(),
                font.attr("weight")().cast<int>(), font.attr("italic")().cast<bool>());
        widgetAt<Plot3D>(p)->setLabelFont(f);
    });
    cpp.def("plot3d_setTickLabels", [](quintptr p, const QString& ax, const std::vector<double>& pos, const QStringList& labels) {
        widgetAt<Plot3D>(p)->setTickLabels(ax, QList<double>(pos.begin(), pos.end()), labels);
    });
    cpp.def("plot3d_setOrtho", [](quintptr p, bool b) { widgetAt<Plot3D>(p)->setOrtho(b); });
    // With the defaults the scale is 1 on each of the three axes and the rotation is 0, so a
    // script that only wants to zoom passes a single number.
    cpp.def("plot3d_setView", [](quintptr p, double zoom, const std::vector<double>& scale, const std::vector<double>& rot) {
        widgetAt<Plot3D>(p)->setView(zoom, QList<double>(scale.begin(), scale.end()), QList<double>(rot.begin(), rot.end()));
    }, py::arg("p"), py::arg("zoom"), py::arg("scale") = std::vector<double>{1, 1, 1},
       py::arg("rot") = std::vector<double>{0, 0, 0});
    cpp.def("plot3d_clearData", [](quintptr p) { widgetAt<Plot3D>(p)->clearData(); });
    // Does the same as plot3d_updateGL; both names are offered to scripts.
    cpp.def("plot3d_drawOpenGlData", [](quintptr p) { widgetAt<Plot3D>(p)->updateGL(); });
    cpp.def("plot3d_pointCount", [](quintptr p) { return widgetAt<Plot3D>(p)->pointCount(); });

    // Property tables of script objects.
    py::class_<PropertyModelHolder>(ui, "DynamicPropertyModel")
        .def("rowCount", [](const PropertyModelHolder& m) { return m.get()->rowCount(); })
        .def("columnCount", [](const PropertyModelHolder& m) { return m.get()->columnCount(); })
        .def("data", [](const PropertyModelHolder& m, int row, int column) {
            // Row and column numbers are turned into a model index here, so scripts never handle
            // an index object that could outlive the table.
            DynamicPropertyModel* model = m.get();
            return model->data(model->index(row, column));
        })
        .def("setData", [](const PropertyModelHolder& m, int row, int column, const QVariant& value) {
            DynamicPropertyModel* model = m.get();
            return model->setData(model->index(row, column), value);
        })
        .def("disableEditingForProperty", [](const PropertyModelHolder& m, const QString& name) {
            m.get()->disableEditingForProperty(name);
        })
        .def("appendObject", [](const PropertyModelHolder& m, const py::object& o) { m.get()->appendObject(tableHandle(o)); });
    cpp.def("new_DynamicPropertyModel", [](const py::list& objs, const QStringList& props, const QStringList& tips) {
        QList<QSharedPointer<QObject>> handles;
        // All objects are resolved before the table is made, so one unsuitable entry raises and
        // nothing is left to clean up.
        for (const py::handle& o : objs)
            handles.append(tableHandle(o));
        QList<QByteArray> names;
        for (const QString& p : props)
            names.append(p.toLocal8Bit());
        auto holder = std::make_unique<PropertyModelHolder>();
        // The script side owns the table at first, and dropping the Python object before any
        // editor shows it deletes the table. The watching pointer is taken from the owner
        // afterwards, so both refer to the same object.
        holder->owned = std::make_unique<DynamicPropertyModel>(handles, names, tips);
        holder->model = holder->owned.get();
        return holder;
    });
    cpp.def("new_DynamicPropertyEditor",
            [](quintptr parent) { return rememberWidget(new DynamicPropertyEditor(reinterpret_cast<QWidget*>(parent))); });
    // Takes the holder by non-const reference because ownership moves out of it. The Python object
    // stays usable afterwards and goes on reaching the table through the watching pointer.
    cpp.def("editor_setModel", [](quintptr e, PropertyModelHolder& m) {
        DynamicPropertyEditor* editor = widgetAt<DynamicPropertyEditor>(e);
        // get() raises for a table that died with an earlier editor, before any ownership changes.
        DynamicPropertyModel* model = m.get();
        // The editor owns the table from now on, so it never shows a table Python let go.
        if (m.owned) model->setParent(editor);
        (void)m.owned.release();
        // By now the editor is the parent of a table that was still script-owned, and the holder
        // has let go of it, so it is deleted exactly once, with its editor. A table that already
        // belongs to an editor keeps that parent when it is shown in a second one.
        editor->setModel(model);
    });
    cpp.def("editor_selectedIndexes", [](quintptr e) {
        py::list cells;
        // Indexes are handed out as plain (row, column) tuples, the same form that data and
        // setData of the table take. Without a selection the list is empty.
        for (const QModelIndex& i : widgetAt<DynamicPropertyEditor>(e)->selectedIndexes())
            cells.append(py::make_tuple(i.row(), i.column()));
        return cells;
    });

    // The accelerated channel plot.
    cpp.def("new_OstrelAcceleratedPlot",
            [](quintptr parent) { return rememberWidget(new OstrelAcceleratedPlot(reinterpret_cast<QWidget*>(parent))); });
    cpp.def("accelerated_setChannel", [](quintptr p, const py::object& channel) {
        OstrelAcceleratedPlot* plot = widgetAt<OstrelAcceleratedPlot>(p);
        // None is tested separately to give a clearer message than the type error after it. Both
        // come before the plot is changed.
        if (channel.is_none()) throw std::runtime_error("No channel given.");
        if (!py::isinstance<TimeSeriesDataPyInterface>(channel)) throw std::runtime_error("Expected a channel");
        // The plot receives the shared channel record behind the Python wrapper, not the wrapper,
        // so the wrapper itself need not be kept.
        plot->setChannel(channel.cast<TimeSeriesDataPyInterface*>()->_d());
    });

    // The script plot.
    cpp.def("new_OstrelPlotPyInterface", [](quintptr parent) {
        // An address of 0 stands for no parent. With a parent, Qt deletes the plot together with
        // it, and the table entry turns null by itself.
        auto* plot = new OstrelPlotPyInterface(reinterpret_cast<QWidget*>(parent));
        // The Python side wraps this same number as a QWidget, and it is also the key under which
        // plotAt finds the plot.
        const quintptr address = reinterpret_cast<quintptr>(plot);
        auto& table = plots();
        // Drops entries of deleted plots. A new plot may get the address of a deleted one; insert
        // then replaces the old entry, so a key stands for one live plot at most.
        for (auto it = table.begin(); it != table.end();)
            it = it.value().isNull() ? table.erase(it) : std::next(it);
        table.insert(address, plot);
        return address;
    });
    cpp.def("plot_setDataProvider", [](quintptr p, const py::object& provider) {
        OstrelPlotPyInterface* plot = plotAt(p);
        // The plot holds a plain pointer: the provider stays alive here until the plot is gone or
        // is given another one.
        static QHash<OstrelPlotPyInterface*, std::shared_ptr<ChannelDataProvider>> kept;
        // Stays empty for None, which takes the provider away from the plot: the plot then gets a
        // null pointer and the previous provider is released.
        std::shared_ptr<ChannelDataProvider> shared;
        if (!provider.is_none()) {
            if (!py::isinstance<ChannelDataProvider>(provider)) throw std::runtime_error("Expected a ChannelDataProvider");
            shared = provider.cast<std::shared_ptr<ChannelDataProvider>>();
        }
        // Connected only when the plot has no entry yet, so giving it several providers in turn
        // does not pile up connections. The handler uses the pointer only as a key, since the plot
        // is already being destroyed at that point.
        if (!kept.contains(plot))
            QObject::connect(plot, &QObject::destroyed, [plot] { kept.remove(plot); });
        // The plot is switched to the new provider before the entry is replaced. The other order
        // could free the old provider while the plot still pointed to it.
        plot->setDataProvider(shared.get());
        kept.insert(plot, shared);
    });
    cpp.def("plot_setToolsVisible", [](quintptr p, bool b) { plotAt(p)->setToolsVisible(b); });
    cpp.def("plot_addGraph", [](quintptr p, const py::object& k, const py::object& v) {
        // With None for both axes the library uses the bottom and left axes. It returns null for
        // axes that do not belong to this plot, and the script then gets None.
        return wrap(plotAt(p)->addGraph(axisOrNull(k), axisOrNull(v)));
    }, py::arg("p"), py::arg("keyAxis") = py::none(), py::arg("valueAxis") = py::none());
    cpp.def("plot_addGraphToRight", [](quintptr p) { return wrap(plotAt(p)->addGraphToRight()); });
    cpp.def("plot_annotate", [](quintptr p, const QString& text, double x, double y, const QString& posType,
                                const py::object& posAlign, const py::object& textAlign, bool rich) {
        // The default alignment 0x84 is Qt::AlignHCenter (0x04) with Qt::AlignVCenter (0x80), the
        // same centring the C++ method has as its default.
        return wrap(plotAt(p)->annotate(text, x, y, posType, alignment(posAlign), alignment(textAlign), rich));
    }, py::arg("p"), py::arg("text"), py::arg("x"), py::arg("y"), py::arg("posType"), py::arg("posAlign") = 0x84,
       py::arg("textAlign") = 0x84, py::arg("richText") = true);
    cpp.def("plot_addEllipse", [](quintptr p, const py::dict& e, const py::object& k, const py::object& v) {
        return wrap(plotAt(p)->addEllipse(ellipseMap(e), axisOrNull(k), axisOrNull(v)));
    }, py::arg("p"), py::arg("ellipse"), py::arg("keyAxis") = py::none(), py::arg("valueAxis") = py::none());
    cpp.def("plot_addEllipses", [](quintptr p, const py::list& list, const py::object& k, const py::object& v) {
        OstrelPlotPyInterface* plot = plotAt(p);
        py::list curves;
        // Calls addEllipse for each entry instead of the plot's addEllipses, because every dict
        // has to go through ellipseMap first. An entry that is not a dict becomes an empty map, as
        // in the C++ method, so the result has one curve per entry.
        for (const py::handle& e : list)
            curves.append(wrap(plot->addEllipse(py::isinstance<py::dict>(e) ? ellipseMap(e.cast<py::dict>()) : QVariantMap(),
                                                axisOrNull(k), axisOrNull(v))));
        return curves;
    }, py::arg("p"), py::arg("ellipses"), py::arg("keyAxis") = py::none(), py::arg("valueAxis") = py::none());
    cpp.def("plot_addStraightLine", [](quintptr p, const py::object& a, const py::object& b) {
        return wrap(plotAt(p)->addStraightLine(point(a), point(b)));
    });
    cpp.def("plot_addLine", [](quintptr p, const py::object& a, const py::object& b, const py::object& head,
                               const py::object& tail) {
        // With neither ending given, the plain overload is used and the line keeps the library's
        // default ends. Otherwise both names go to the overload that looks them up, where "esNone"
        // stands for a bare end.
        if (head.is_none() && tail.is_none()) return wrap(plotAt(p)->addLine(point(a), point(b)));
        return wrap(plotAt(p)->addLine(point(a), point(b), head.cast<QString>(), tail.cast<QString>()));
    }, py::arg("p"), py::arg("p1"), py::arg("p2"), py::arg("headEnding") = py::none(), py::arg("tailEnding") = py::none());
    cpp.def("plot_addRect", [](quintptr p, const py::object& tl, const py::object& br, const QString& tlType,
                               const QString& brType, const py::object& k, const py::object& v) {
        // Corner types are passed on as names and checked in addRect, so the accepted spellings
        // are the same as for annotate.
        return wrap(plotAt(p)->addRect(point(tl), point(br), tlType, brType, axisOrNull(k), axisOrNull(v)));
    }, py::arg("p"), py::arg("tl"), py::arg("br"), py::arg("tlType") = "ptPlotCoords", py::arg("brType") = "ptPlotCoords",
       py::arg("keyAxis") = py::none(), py::arg("valueAxis") = py::none());
    cpp.def("plot_addBars", [](quintptr p, const py::object& x, const py::object& y, const py::object& k,
                               const py::object& v) {
        // The locals keep both arrays alive while the bars are filled from references to them.
        const auto keys = array(x);
        const auto values = array(y);
        return wrap(plotAt(p)->addBars(*keys, *values, axisOrNull(k), axisOrNull(v)));
    }, py::arg("p"), py::arg("x"), py::arg("y"), py::arg("keyAxis") = py::none(), py::arg("valueAxis") = py::none());
    cpp.def("plot_addColorScale", [](quintptr p, const QString& label, const py::object& gradient, double min, double max) {
        if (gradient.is_none()) throw std::runtime_error("No gradient given for the colour scale.");
        // The gradient is copied into a local whose address is valid for the call. That is enough,
        // because addColorScale copies it again into the scale, and later changes to the script's
        // gradient do not reach the plot.
        const QCPColorGradient g = gradient.cast<QCPColorGradient>();
        return wrap(plotAt(p)->addColorScale(label, &g, min, max));
    });
    cpp.def("plot_removeColorScale", [](quintptr p) { plotAt(p)->removeColorScale(); });
    cpp.def("plot_rescaleAxes", [](quintptr p) { plotAt(p)->rescaleAxes(); });
    cpp.def("plot_replot", [](quintptr p) { plotAt(p)->replot(); });
    // The clearing calls delete the library objects themselves, so script handles to them raise on
    // their next use.
    cpp.def("plot_clearGraphs", [](quintptr p) { plotAt(p)->clearGraphs(); });
    cpp.def("plot_clearPlottables", [](quintptr p) { plotAt(p)->clearPlottables(); });
    cpp.def("plot_clearItems", [](quintptr p) { plotAt(p)->clearItems(); });
    cpp.def("plot_addLayer", [](quintptr p, const QString& n) { plotAt(p)->addLayer(n); });
    cpp.def("plot_clearLayer", [](quintptr p, const QString& n) { plotAt(p)->clearLayer(n); });
    cpp.def("plot_setLegendVisible", [](quintptr p, bool b) { plotAt(p)->setLegendVisible(b); });
    cpp.def("plot_setBackground", [](quintptr p, const py::object& c) { plotAt(p)->setBackground(toColor(c)); });
    cpp.def("plot_setLegendAlignment",
            [](quintptr p, const py::object& a) { plotAt(p)->setLegendAlignment(alignment(a)); });
    cpp.def("plot_simplifyLayout", [](quintptr p) { plotAt(p)->simplifyLayout(); });
    // The axis functions return the plot's own four axes; a change through such a handle acts on
    // the plot directly.
    cpp.def("plot_left", [](quintptr p) { return wrap(plotAt(p)->left()); });
    cpp.def("plot_right", [](quintptr p) { return wrap(plotAt(p)->right()); });
    cpp.def("plot_bottom", [](quintptr p) { return wrap(plotAt(p)->bottom()); });
    cpp.def("plot_top", [](quintptr p) { return wrap(plotAt(p)->top()); });
    cpp.def("plot_axisRect", [](quintptr p) { return wrap(plotAt(p)->axisRect()); });
    cpp.def("plot_marginGroup", [](quintptr p) { return wrap(plotAt(p)->marginGroup()); });
    // An unknown layer name gives None, while plot_clearLayer raises for it, so a script can use
    // this call to test whether a layer exists.
    cpp.def("plot_layer", [](quintptr p, const QString& n) { return wrap(plotAt(p)->layer(n)); });
    // Returned as a bare address, not as a handle, because a QMenu is a widget that the Python
    // side can wrap with PySide2 itself.
    cpp.def("plot_contextMenu", [](quintptr p) { return reinterpret_cast<quintptr>(plotAt(p)->contextMenu()); });
    cpp.def("plot_savePdf", [](quintptr p, const QString& f, int w, int h, int exportPen, const QString& creator,
                               const QString& title) {
        // A width and height of 0 stand for the plot's present size. The pen mode travels as a
        // number because the library's enums are not registered with Python; the result tells
        // whether the file was written.
        return plotAt(p)->savePdf(f, w, h, QCP::ExportPen(exportPen), creator, title);
    }, py::arg("p"), py::arg("fileName"), py::arg("width") = 0, py::arg("height") = 0,
       py::arg("exportPen") = int(QCP::epAllowCosmetic), py::arg("pdfCreator") = QString(), py::arg("pdfTitle") = QString());
    cpp.def("plot_savePng", [](quintptr p, const QString& f, int w, int h, double scale, int quality, int resolution,
                                 int unit) {
        // The scale multiplies the pixel size: 400 x 300 with scale 2.0 gives an image of 800 x
        // 600 with everything drawn twice as large. The resolution is only stored in the file and
        // does not change the number of pixels. A quality of -1 leaves the compression to Qt's
        // default.
        return plotAt(p)->savePng(f, w, h, scale, quality, resolution, QCP::ResolutionUnit(unit));
    }, py::arg("p"), py::arg("fileName"), py::arg("width") = 0, py::arg("height") = 0, py::arg("scale") = 1.0,
       py::arg("quality") = -1, py::arg("resolution") = 96, py::arg("resolutionUnit") = int(QCP::ruDotsPerInch));
    cpp.def("plot_saveJpg", [](quintptr p, const QString& f, int w, int h, double scale, int quality, int resolution,
                                 int unit) {
        return plotAt(p)->saveJpg(f, w, h, scale, quality, resolution, QCP::ResolutionUnit(unit));
    }, py::arg("p"), py::arg("fileName"), py::arg("width") = 0, py::arg("height") = 0, py::arg("scale") = 1.0,
       py::arg("quality") = -1, py::arg("resolution") = 96, py::arg("resolutionUnit") = int(QCP::ruDotsPerInch));
    cpp.def("plot_saveBmp", [](quintptr p, const QString& f, int w, int h, double scale, int resolution, int unit) {
        // Takes no quality argument, unlike the PNG and JPG versions, so arguments passed by
        // position after the scale mean something different here.
        return plotAt(p)->saveBmp(f, w, h, scale, resolution, QCP::ResolutionUnit(unit));
    }, py::arg("p"), py::arg("fileName"), py::arg("width") = 0, py::arg("height") = 0, py::arg("scale") = 1.0,
       py::arg("resolution") = 96, py::arg("resolutionUnit") = int(QCP::ruDotsPerInch));
}
