// The user-interface classes offered to scripts in the package "ostrel.ui". Widgets are made in
// C++ and handed to Python as PySide2 objects (so they go into PySide2 layouts and take PySide2
// parents), with their own operations attached; every call checks that the C++ object still lives.

#include "python/uibindings.h"

#include "commonui/commonui.h"
#include "datamanager/dataprovider.h"
#include "delegates/comparatordelegate.h"
#include "delegates/itemdelegates.h"
#include "editors/pythonsyntaxhighlighter.h"
#include "models/ascriteriamodel.h"
#include "plotting/pythonplotbindings.h"
#include "plotting/qcpadditions.h"
#include "python/pybindqt.h"
#include "python/pyinterfaces/progressindicator.h"
#include "python/pythonbindings.h"
#include "widgets/animatedcontainers.h"
#include "widgets/channelsmenu.h"
#include "widgets/overlaybutton.h"
#include "widgets/overlaymessage.h"

#include <qcustomplot.h>

#include <QDebug>
#include <QHash>
#include <QLayout>
#include <QMetaEnum>
#include <QPointer>
#include <QSplitter>
#include <QTextDocument>

#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace py = pybind11;

namespace {

// Objects made for scripts, by address; an entry whose object is gone reads as null.
QHash<quintptr, QPointer<QObject>>& liveObjects()
{
    // Built on first use. The QPointer values are weak: an entry neither owns its object nor keeps
    // it alive, and turns null by itself when the object is destroyed. The table has no lock of
    // its own; the bound functions that use it run with the interpreter lock held.
    static QHash<quintptr, QPointer<QObject>> objects;
    return objects;
}

// Registers a newly made object and returns the number by which Python refers to it from then on.
// The Python side wraps that same number as a widget, delegate or model, which works because Qt
// requires QObject to be the first base of such classes. Ownership does not change here.
quintptr remember(QObject* object)
{
    auto& live = liveObjects();
    // Forget entries of objects that are gone, so the table does not grow without bound.
    for (auto it = live.begin(); it != live.end();)
        it = it.value().isNull() ? live.erase(it) : std::next(it);
    const quintptr address = reinterpret_cast<quintptr>(object);
    // If a new object lands at an address used before, this insert replaces the earlier entry.
    live.insert(address, object);
    return address;
}

// Turns a number from Python back into a typed object. T needs its own Q_OBJECT for the cast to
// tell it from its base classes.
template <typename T>
T* live(quintptr address)
{
    // value() gives a null pointer for an unknown address without adding an entry, and the cast
    // passes null through. An address never registered, a deleted object and an object of another
    // class therefore end in the same error, which reaches the script as a RuntimeError.
    QObject* object = liveObjects().value(address).data();
    T* typed = qobject_cast<T*>(object);
    if (!typed) throw std::runtime_error("The user-interface object no longer exists");
    return typed;
}

// A widget handed in from Python by its address (PySide2's pointer); 0 is none.
QWidget* widgetAt(quintptr address)
{
    // Nothing is checked at this point. The address has to come from the Python function _address,
    // which has tested the object's class and that it still exists, and which yields 0 for None
    // where a parent is optional.
    return reinterpret_cast<QWidget*>(address);
}

// Looks up an enum value by its name, so scripts can pass text instead of numbers. Enum must be
// registered with Q_ENUM, and the match is case-sensitive.
template <typename Enum>
int keyValue(const QString& key, const char* error)
{
    bool ok = false;
    const int value = QMetaEnum::fromType<Enum>().keyToValue(key.toLatin1().constData(), &ok);
    // The flag decides, not the value: keyToValue returns -1 for an unknown key, which an enum
    // could also use as a real value.
    if (!ok) throw std::runtime_error(error);
    return value;
}

// Python half of the package, run in the package's own namespace, where it finds the helpers under
// the name _cpp. A factory checks its arguments with _address, lets a new_ helper create the
// object, wraps the returned address as a PySide2 object and, where there are operations to offer,
// hangs them on it with the address already filled in. _guarded turns a TypeError into a
// RuntimeError, so scripts see one kind of error for bad arguments. _tracked is for objects whose
// wrapper must be dropped when C++ deletes them.
const char* const kPythonSide = R"PY(
import functools as _functools
import importlib as _importlib
import importlib.util
import sys as _sys
import weakref as _weakref


class _OnFirstUse:
    """A module imported when one of its names is first asked for: PySide2 takes a tenth of a second
    of every start of the interpreter, and most runs never hand a widget to or from Python."""

    def __init__(self, name):
        self._name = name
        self._module = None

    def __getattr__(self, attribute):
        if self._module is None:
            self._module = _importlib.import_module(self._name)
        return getattr(self._module, attribute)


_shiboken2 = _OnFirstUse("shiboken2")
_QtCore = _OnFirstUse("PySide2.QtCore")
_QtGui = _OnFirstUse("PySide2.QtGui")
_QtWidgets = _OnFirstUse("PySide2.QtWidgets")


class _TidyingLoader:
    """The loader of shiboken2, which has the clean-up at exit registered once the library is in."""

    def __init__(self, loader):
        self._loader = loader

    def create_module(self, moduleSpec):
        return self._loader.create_module(moduleSpec)

    def exec_module(self, module):
        self._loader.exec_module(module)
        _cpp._tidy_at_exit()

    def __getattr__(self, attribute):
        return getattr(self._loader, attribute)


class _TidyAfterShiboken:
    """Finds nothing itself: when shiboken2 is first imported (through this package or by a script),
    its loader is the one above."""

    def find_spec(self, name, path=None, target=None):
        if name != "shiboken2":
            return None
        _sys.meta_path.remove(self)
        moduleSpec = _importlib.util.find_spec(name)
        if moduleSpec is not None and moduleSpec.loader is not None:
            moduleSpec.loader = _TidyingLoader(moduleSpec.loader)
        return moduleSpec


if "shiboken2" in _sys.modules:
    _cpp._tidy_at_exit()
else:
    _sys.meta_path.insert(0, _TidyAfterShiboken())


def _address(obj, kind, what, none_ok):
    if obj is None:
        if none_ok:
            return 0
        raise RuntimeError("%s must not be None" % what)
    if not isinstance(obj, kind):
        raise RuntimeError("%s must be a %s, not %s" % (what, kind.__name__, type(obj).__name__))
    if not _shiboken2.isValid(obj):
        raise RuntimeError("%s no longer exists" % what)
    return _shiboken2.getCppPointer(obj)[0]


def _guarded(function):
    @_functools.wraps(function)
    def call(*args, **kwargs):
        try:
            return function(*args, **kwargs)
        except TypeError as error:
            raise RuntimeError(str(error)) from None
    return call


def _attach(obj, address, methods):
    for name, function in methods.items():
        setattr(obj, name, _guarded(_functools.partial(function, address)))
    return obj


@_guarded
def OverlayButton(parent, anchor, xpadding, ypadding):
    """OverlayButton(parent, anchor, xpadding, ypadding) -> QToolButton: a round button floating over parent at the named anchor."""
    address = _cpp.new_OverlayButton(_address(parent, _QtWidgets.QWidget, "parent", False), anchor, xpadding, ypadding)
    button = _shiboken2.wrapInstance(address, _QtWidgets.QToolButton)
    return _attach(button, address, {"setPadding": _cpp.overlay_setPadding, "setCoords": _cpp.overlay_setPadding,
                                     "updatePosition": _cpp.overlay_updatePosition})


@_guarded
def OverlayMessage(parent, messageType, message, seconds, widthFactor, height, lowerSpacing):
    """OverlayMessage(parent, messageType, message, seconds, widthFactor, height, lowerSpacing) -> QFrame: a banner over parent showing message for the given seconds."""
    address = _cpp.new_OverlayMessage(_address(parent, _QtWidgets.QWidget, "parent", False), messageType, message,
                                      seconds, widthFactor, height, lowerSpacing)
    banner = _shiboken2.wrapInstance(address, _QtWidgets.QFrame)
    def add_button(address, button):
        pointer = _address(button, _QtWidgets.QWidget, "button", False)
        button.setParent(banner)  # the banner owns it from now on, not Python
        _cpp.message_addButton(address, pointer)
    return _attach(banner, address, {"setMessage": _cpp.message_setMessage, "showBriefly": _cpp.message_showBriefly,
                                     "setCloseButtonVisible": _cpp.message_setCloseButtonVisible,
                                     "updatePosition": _cpp.message_updatePosition, "addButton": add_button})


@_guarded
def SectionWidget(parent=None):
    """SectionWidget(parent=None) -> QWidget: a titled section that folds its content in and out."""
    address = _cpp.new_SectionWidget(_address(parent, _QtWidgets.QWidget, "parent", True))
    section = _shiboken2.wrapInstance(address, _QtWidgets.QWidget)
    def set_layout(address, layout):
        pointer = _address(layout, _QtWidgets.QLayout, "layout", False)
        # Parented through PySide2 first, so the section owns the layout from now on, not Python.
        layout.setParent(_shiboken2.wrapInstance(_cpp.section_contentArea(address), _QtWidgets.QScrollArea))
        _cpp.section_setContentLayout(address, pointer)
    return _attach(section, address, {"setContentLayout": set_layout, "setTitle": _cpp.section_setTitle,
                                      "setAnimationDuration": _cpp.section_setAnimationDuration})


@_guarded
def ChannelsComboBox(parent):
    """ChannelsComboBox(parent) -> QComboBox: a list of the session's channels to tick one or several of."""
    address = _cpp.new_ChannelsComboBox(_address(parent, _QtWidgets.QWidget, "parent", True))
    box = _tracked(_shiboken2.wrapInstance(address, _QtWidgets.QComboBox))
    return _attach(box, address, {"setExclusive": _cpp.channels_setExclusive,
                                  "setTimeSeriesTypes": _cpp.channels_setTimeSeriesTypes,
                                  "channelsString": _cpp.channels_channelsString,
                                  "selectChannels": _cpp.channels_selectChannels,
                                  "deselectChannels": _cpp.channels_deselectChannels})


_made_in_cpp = []


def _tracked(obj):
    # The binding is not told when an object made in C++ is deleted (by its parent, say): the
    # wrapper is let go of then, or a script would reach freed memory through it. At exit every
    # such wrapper still held is let go of too, before the binding's own clean-up walks them.
    ref = _weakref.ref(obj)
    def forget(*_):
        wrapper = ref()
        if wrapper is not None and _shiboken2.isValid(wrapper):
            _shiboken2.invalidate(wrapper)
    obj.destroyed.connect(forget)
    _made_in_cpp[:] = [r for r in _made_in_cpp if r() is not None]
    _made_in_cpp.append(ref)
    return obj


def _forget_all():
    for ref in _made_in_cpp:
        wrapper = ref()
        if wrapper is not None and _shiboken2.isValid(wrapper):
            _shiboken2.invalidate(wrapper)
    del _made_in_cpp[:]


@_guarded
def ComboBoxDelegate(list, parent=None):
    """ComboBoxDelegate(list, parent=None) -> QItemDelegate: edits a table cell by choosing one of the texts of list."""
    address = _cpp.new_ComboBoxDelegate([str(item) for item in list], _address(parent, _QtCore.QObject, "parent", True))
    delegate = _tracked(_shiboken2.wrapInstance(address, _QtWidgets.QItemDelegate))
    return _attach(delegate, address, {"updateListItems": lambda a, items: _cpp.delegate_updateListItems(
        a, [str(item) for item in items])})


@_guarded
def ComparatorDelegate(parent=None):
    """ComparatorDelegate(parent=None) -> QItemDelegate: edits a table cell by choosing a comparison operator."""
    address = _cpp.new_ComparatorDelegate(_address(parent, _QtCore.QObject, "parent", True))
    return _tracked(_shiboken2.wrapInstance(address, _QtWidgets.QItemDelegate))


@_guarded
def ASCriteriaModel(parent=None):
    """ASCriteriaModel(parent=None) -> QAbstractTableModel: the table of criteria that choose selections automatically."""
    address = _cpp.new_ASCriteriaModel(_address(parent, _QtCore.QObject, "parent", True))
    model = _tracked(_shiboken2.wrapInstance(address, _QtCore.QAbstractTableModel))
    return _attach(model, address, {"resetModel": _cpp.criteria_resetModel,
                                    "criteriaAsVariantList": _cpp.criteria_asVariantList})


@_guarded
def PythonSyntaxHighlighter(doc):
    """PythonSyntaxHighlighter(doc) -> QSyntaxHighlighter: colours the Python code of the text document doc."""
    # The document owns its highlighter (Qt's rule), so the colouring lasts as long as the text.
    address = _cpp.new_PythonSyntaxHighlighter(_address(doc, _QtGui.QTextDocument, "doc", False))
    return _tracked(_shiboken2.wrapInstance(address, _QtGui.QSyntaxHighlighter))


class CommonUIPyInterface:
    """The part of the user-interface facade that scripts may use."""

    @_guarded
    def icon(self, name, options=None):
        """icon(name, options=None) -> QIcon: the program's icon of that name ."""
        address = _cpp.cui_icon(name, dict(options or {}))
        try:
            return _QtGui.QIcon(_shiboken2.wrapInstance(address, _QtGui.QIcon))
        finally:
            _cpp.cui_freeIcon(address)

    @_guarded
    def splitterReplace(self, s, index, w):
        """splitterReplace(s, index, w) -> QWidget: puts w in splitter s at index and returns the widget it replaced (None when none)."""
        if s is None or w is None:
            raise RuntimeError("Splitter or widget is null.")
        old = _cpp.cui_splitterReplace(_address(s, _QtWidgets.QSplitter, "splitter", False), index,
                                       _address(w, _QtWidgets.QWidget, "widget", False))
        return _shiboken2.wrapInstance(old, _QtWidgets.QWidget) if old else None

    def tabBackgroundColor(self):
        """tabBackgroundColor() -> QColor: the background colour of the current theme's tabs."""
        return _QtGui.QColor(*_cpp.cui_tabBackgroundColor())
)PY";

} // namespace

// Fills the package in a fixed order: the C++ helpers, the value classes, the plot classes, and
// last the Python code that builds on them. The caller must hold the interpreter lock, since
// nearly every step here creates Python objects.
void bindUserInterfaceClasses(PyObject* package)
{
    // Borrowing takes a reference of its own, so the caller's reference to the package stays as it
    // was.
    py::module_ ui = py::reinterpret_borrow<py::module_>(package);
    py::module_ cpp = ui.def_submodule("_cpp", "C++ side of the ui package");

    cpp.def("new_OverlayButton", [](quintptr parent, const QString& anchor, int x, int y) {
        // The name is resolved before anything is created, so an unknown anchor raises an error
        // and leaves no half-made button behind.
        const int a = keyValue<OverlayButton::OverlayAnchor>(anchor, "Don't know what to do with the specified anchor");
        return remember(new OverlayButton(widgetAt(parent), OverlayButton::OverlayAnchor(a), x, y));
    });
    // Python offers this helper under two names, setPadding and setCoords, so a change here
    // affects both.
    cpp.def("overlay_setPadding", [](quintptr b, int x, int y) { live<OverlayButton>(b)->setPadding(x, y); });
    cpp.def("overlay_updatePosition", [](quintptr b) { live<OverlayButton>(b)->updatePosition(); });

    cpp.def("new_OverlayMessage", [](quintptr parent, const QString& type, const QString& message, int seconds,
                                     float widthFactor, int height, int lowerSpacing) {
        // As with the button's anchor, a wrong type name fails before the banner exists.
        const int t = keyValue<OverlayMessage::MessageType>(type, "Don't know what to do with the specified messageType");
        return remember(new OverlayMessage(widgetAt(parent), OverlayMessage::MessageType(t), message, seconds,
                                           widthFactor, height, lowerSpacing));
    });
    cpp.def("message_setMessage", [](quintptr m, const QString& text) { live<OverlayMessage>(m)->setMessage(text); });
    cpp.def("message_showBriefly", [](quintptr m, int s) { live<OverlayMessage>(m)->showBriefly(s); });
    cpp.def("message_setCloseButtonVisible",
            [](quintptr m, bool v) { live<OverlayMessage>(m)->setCloseButtonVisible(v); });
    cpp.def("message_updatePosition", [](quintptr m) { live<OverlayMessage>(m)->updatePosition(); });
    // The banner is looked up in the table of live objects, but the button is a script's own
    // widget and is not in it. Python has checked the button and made the banner its parent before
    // this call; without that, collecting the script's last reference could delete a button still
    // on show.
    cpp.def("message_addButton", [](quintptr m, quintptr w) { live<OverlayMessage>(m)->addButton(widgetAt(w)); });

    // The section starts with an empty title; a script names it afterwards through setTitle.
    cpp.def("new_SectionWidget", [](quintptr parent) { return remember(new SectionWidget(widgetAt(parent), QString(), 300)); });
    // Called after the Python side has parented the layout to the content area. That step moves
    // ownership away from the Python wrapper, which could otherwise delete the layout while the
    // section is using it.
    cpp.def("section_setContentLayout", [](quintptr s, quintptr layout) {
        live<SectionWidget>(s)->setContentLayout(reinterpret_cast<QLayout*>(layout));
    });
    // Exists for that parenting step. The area belongs to the section and is not entered in the
    // table of live objects, so the address should be used at once and not kept.
    cpp.def("section_contentArea",
            [](quintptr s) { return reinterpret_cast<quintptr>(live<SectionWidget>(s)->contentArea()); });
    cpp.def("section_setTitle", [](quintptr s, const QString& t) { live<SectionWidget>(s)->setTitle(t); });
    cpp.def("section_setAnimationDuration", [](quintptr s, int ms) { live<SectionWidget>(s)->setAnimationDuration(ms); });

    cpp.def("cui_icon", [](const QString& name, const QVariantMap& options) {
        QVariantMap converted;
        for (auto it = options.begin(); it != options.end(); ++it) {
            // Colours arrive as names ("red", "#af2b3b").
            const QColor c(it.value().toString());
            // Both tests are needed: the type test keeps numbers and other values as they are, and
            // the validity test keeps ordinary words as text. So "red" becomes a colour, while 0.5
            // and "hello" pass through. The option's key plays no part, which means any text that
            // is also a colour name is converted.
            converted.insert(it.key(), it.value().type() == QVariant::String && c.isValid() ? QVariant(c) : it.value());
        }
        // QIcon is no QObject, so the table of live objects cannot watch it. The heap copy belongs
        // to the caller, who must give it back once through cui_freeIcon. The Python icon() copies
        // it into a QIcon of its own and frees this one in a finally block, even when the copying
        // fails.
        return reinterpret_cast<quintptr>(new QIcon(CUI().icon(name, converted)));
    });
    cpp.def("cui_freeIcon", [](quintptr icon) { delete reinterpret_cast<QIcon*>(icon); });
    cpp.def("cui_splitterReplace", [](quintptr s, int index, quintptr w) {
        // The splitter comes from the script and was not made here, so it is used directly after
        // Python's check and not through live(). replaceWidget returns null when the index is out
        // of range or the widget is already in the splitter; that crosses as 0 and becomes None.
        return reinterpret_cast<quintptr>(reinterpret_cast<QSplitter*>(s)->replaceWidget(index, widgetAt(w)));
    });
    cpp.def("cui_tabBackgroundColor", [] {
        const QColor c = CUI().tabBackgroundColor(CUI().palette());
        // Plain numbers keep this helper free of PySide2; the Python side unpacks the four into a
        // QColor, alpha included.
        return py::make_tuple(c.red(), c.green(), c.blue(), c.alpha());
    });

    // The parent may be None in Python, which arrives as 0 and makes a box without a parent.
    cpp.def("new_ChannelsComboBox", [](quintptr parent) { return remember(new ChannelsComboBox(widgetAt(parent))); });
    cpp.def("channels_setExclusive", [](quintptr b, bool e) { live<ChannelsComboBox>(b)->setExclusive(e); });
    cpp.def("channels_setTimeSeriesTypes", [](quintptr b, int types) {
        // The types cross as a plain integer and get their C++ type back here.
        live<ChannelsComboBox>(b)->setTimeSeriesTypes(TimeSeriesData::TimeSeriesTypes(types));
    });
    cpp.def("channels_channelsString", [](quintptr b) { return live<ChannelsComboBox>(b)->channelsString(); });
    cpp.def("channels_selectChannels",
            [](quintptr b, const QStringList& names) { live<ChannelsComboBox>(b)->selectChannels(names); });
    cpp.def("channels_deselectChannels",
            [](quintptr b, const QStringList& names) { live<ChannelsComboBox>(b)->deselectChannels(names); });

    cpp.def("new_ComboBoxDelegate", [](const QStringList& items, quintptr parent) {
        // Python has already turned the items into text, so a list such as [1, "a"] arrives as "1"
        // and "a". The parent may be any QObject, not just a widget, hence the direct cast.
        return remember(new ComboBoxDelegate(items, reinterpret_cast<QObject*>(parent)));
    });
    cpp.def("delegate_updateListItems",
            [](quintptr d, const QStringList& items) { live<ComboBoxDelegate>(d)->updateListItems(items); });
    // No operations are attached to this delegate in Python, so it has no further helpers.
    cpp.def("new_ComparatorDelegate",
            [](quintptr parent) { return remember(new ComparatorDelegate(reinterpret_cast<QObject*>(parent))); });

    // The wrapper is typed as QAbstractTableModel, so the model's own operations are reachable
    // only through the two helpers that follow.
    cpp.def("new_ASCriteriaModel",
            [](quintptr parent) { return remember(new ASCriteriaModel(reinterpret_cast<QObject*>(parent))); });
    cpp.def("criteria_resetModel", [](quintptr m) { live<ASCriteriaModel>(m)->resetModel(); });
    cpp.def("criteria_asVariantList", [](quintptr m) { return live<ASCriteriaModel>(m)->criteriaAsVariantList(); });

    cpp.def("new_PythonSyntaxHighlighter", [](quintptr doc) {
        // The document must exist: Python refuses None here, unlike for the parents of the
        // delegates and the model.
        return remember(new PythonSyntaxHighlighter(reinterpret_cast<QTextDocument*>(doc)));
    });

    // The session's data tree, for plots and their settings dialog. Shared: a plot given one keeps
    // it alive for as long as the plot lives, whatever the script does with its own reference.
    py::class_<ChannelDataProvider, std::shared_ptr<ChannelDataProvider>>(ui, "ChannelDataProvider")
        .def(py::init([] {
            auto provider = std::make_shared<ChannelDataProvider>();
            // Filled before the script gets it, so paths() has a tree to walk without a separate
            // populate() call.
            provider->populate(nullptr);
            return provider;
        }))
        .def("populate", [](ChannelDataProvider& p) { p.populate(nullptr); })
        .def("paths", [](ChannelDataProvider& p) {
            // Every leaf's path of names, depth first: what a plot can be given from this tree.
            QList<QStringList> paths;
            // A std::function, because a lambda cannot call itself by name. Only nodes without
            // children are listed: a root holding A, with children a1 and a2, and an empty B gives
            // the paths of a1, a2 and B, in that order. A itself is passed through and not
            // reported.
            std::function<void(ProviderItem*)> walk = [&](ProviderItem* item) {
                for (ProviderItem* child : item->children) {
                    if (child->children.isEmpty()) paths.append(p.itemPath(child));
                    else walk(child);
                }
            };
            // Without a root the result is an empty list, not an error.
            if (p.root()) walk(p.root());
            py::list out;
            for (const QStringList& path : paths)
                out.append(py::cast(path));
            return out;
        });

    // The library puts the bounds in order on construction, so QCPRange(5, 2) has lower 2, upper
    // 5, size 3 and center 3.5. contains() counts both ends as inside. No setter is offered, so a
    // script makes a new range instead of changing one.
    py::class_<QCPRange>(ui, "QCPRange")
        .def(py::init<>())
        .def(py::init<double, double>(), py::arg("lower"), py::arg("upper"))
        .def("lower", [](const QCPRange& r) { return r.lower; })
        .def("upper", [](const QCPRange& r) { return r.upper; })
        .def("center", [](const QCPRange& r) { return (r.lower + r.upper) * 0.5; })
        .def("contains", [](const QCPRange& r, double v) { return r.lower <= v && v <= r.upper; }, py::arg("value"))
        .def("size", [](const QCPRange& r) { return r.upper - r.lower; })
        .def("__repr__", [](const QCPRange& r) { return QStringLiteral("QCPRange(%1, %2)").arg(r.lower).arg(r.upper); });

    py::class_<QCPColorGradient>(ui, "QCPColorGradient")
        .def(py::init([](const QString& name) {
                 // The program's preset table: the library's presets and those it adds.
                 const int value = gradientpresets::value(name);
                 // The check has to come first: gradient() answers an unknown number with the
                 // library's default gradient, so a misspelt name would otherwise pass unnoticed.
                 if (value < 0) throw std::runtime_error(QStringLiteral("Invalid gradient preset %1").arg(name).toStdString());
                 return gradientpresets::gradient(value);
             }),
             py::arg("name"))
        .def("color", [](QCPColorGradient& g, double position, double lower, double upper) {
            // fromRgba keeps the alpha part, which the plain QColor constructor for such a value
            // drops. The range maps position onto the gradient: with bounds 0 and 10, position 5
            // asks for the middle.
            const QColor c = QColor::fromRgba(g.color(position, QCPRange(lower, upper)));
            // PySide2 is imported at the call, so a gradient can be created without it and only
            // asking for a colour needs it.
            return py::module_::import("PySide2.QtGui").attr("QColor")(c.red(), c.green(), c.blue(), c.alpha());
        }, py::arg("position"), py::arg("lower"), py::arg("upper"));

    // Comes before the Python code is run, because the plot factories there rely on helpers added
    // to cpp by this call.
    bindPlotClasses(ui, cpp);

    // The binding library tidies its wrappers from a destructor that runs at process exit and calls
    // into Python. Handlers run in the reverse order of their registration, so this one, registered
    // once the binding's library is loaded (the Python side calls it right after shiboken2 is first
    // imported), runs first: it takes the interpreter lock for that clean-up (the interpreter is never
    // finalised; the exiting thread may not hold the lock) and lets go of the wrappers of objects
    // made in C++, which the binding cannot follow.
    cpp.def("_tidy_at_exit", [] {
        static bool registered = false;
        // Further calls change nothing, so the exit handler is registered no more than once.
        if (registered) return;
        registered = true;
        // Allocated and deliberately not freed: a static object would be destroyed during exit and
        // drop its Python reference at an uncontrolled moment. The function is found through the
        // package's full name, so the package must be importable under that name by now.
        static py::object* forgetAll = new py::object(py::module_::import("ostrel.ui").attr("_forget_all"));
        // atexit takes a plain function, so the lambda may capture nothing; forgetAll can be used
        // inside because it is static.
        std::atexit([] {
            if (!Py_IsInitialized()) return;
            // There is no matching release. The lock has to stay with this thread after the
            // handler returns, for the binding's clean-up that follows.
            if (!PyGILState_Check()) PyGILState_Ensure();
            // An exception leaving an exit handler would terminate the process, so a Python error
            // is dropped here.
            try {
                (*forgetAll)();
            } catch (const py::error_already_set&) {
            }
        });
    });
    // The Python code looks the helpers up under this name in the package, so it has to be set
    // before that code runs.
    ui.attr("_cpp") = cpp;
    progressIndicatorBinder()(package);
    try {
        // The package's dictionary serves as the global namespace, so each name defined by the
        // code becomes an attribute of ostrel.ui. The plot part runs second and is skipped if the
        // first part raises an error.
        py::exec(kPythonSide, ui.attr("__dict__"));
        py::exec(kPlotPythonSide, ui.attr("__dict__"));
    } catch (const py::error_already_set& e) {
        // Without PySide2 the widget factories are missing; the value classes above still work.
        qDebug() << "The ui package's widget factories are not available:" << e.what();
    }
}
