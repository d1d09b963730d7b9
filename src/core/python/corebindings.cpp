// The core's classes as scripts see them: the bound-signal type, QObject, the log and the wrappers of
// channels, selections and groups, each under its package of the module "ostrel".

#include "helpers/namenotfound.h"
#include "klb/klbbindings.h"
#include "log/log.h"
#include "python/helperbindings.h"
#include "python/numpyexchange.h"
#include "python/ostrelpythoninterface.h"
#include "python/pybindqt.h"
#include "datamanager/ostrelimportedfile.h"
#include "python/pyinterfaces/filemetadatapyinterface.h"
#include "python/pyinterfaces/drspyinterface.h"
#include "python/pyinterfaces/qaqcpyinterface.h"
#include "python/pyinterfaces/samplemetadatapyinterface.h"
#include "python/pyinterfaces/selectiongrouppyinterface.h"
#include "python/pyinterfaces/selectionpyinterface.h"
#include "python/pyinterfaces/timeseriesdatapyinterface.h"
#include "python/pythonbindings.h"
#include "python/pythonconversions.h"
#include "python/pythonruntime.h"
#include "python/pythonsignal.h"
#include "python/scriptinghandle.h"

#pragma push_macro("slots")
#undef slots
#include <pybind11/stl.h>
#pragma pop_macro("slots")

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QThread>
#include <QPixmap>
#include <QFileInfo>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <dlfcn.h>

namespace py = pybind11;

PYBIND11_EMBEDDED_MODULE(ostrel, m)
{
    m.doc() = "The program's objects and classes.";
    m.def("_writeStdOut", [](const QString& text) { ostrelpy::relayPythonOutput(text, false); });
    m.def("_writeStdErr", [](const QString& text) { ostrelpy::relayPythonOutput(text, true); });
    m.def("_readResource", [](const QString& path) -> py::object {
        QByteArray contents;
        if (!ostrelpy::readFile(path, contents))
            return py::none();
        return py::bytes(contents.constData(), size_t(contents.size()));
    });
    m.def("_resourceExists", [](const QString& path) { return QFileInfo(path).isFile(); });
    // shiboken2.delete() ends the application instead of deleting the object when a flag of the
    // object's wrapper says it wraps the application; shiboken 5.15.8 never clears that flag on the
    // wrappers it makes, so it holds whatever the allocator left there, and deleting a widget could
    // delete the program's application object (which the program, not Python, made). Clearing the
    // hook makes every deletion the object's own; the start-up code calls this, with the path of
    // shiboken2's extension module (its library is loaded local to it), before each deletion. A
    // library without the hook has no such flag either.
    m.def("_keepApplication", [](const QString& extension) {
        using Hook = void (*)();
        using SetHook = void (*)(Hook);
        void* module = dlopen(QFile::encodeName(extension).constData(), RTLD_LAZY | RTLD_NOLOAD);
        if (!module)
            return;
        if (const auto set = reinterpret_cast<SetHook>(dlsym(module, "setDestroyQApplication")))
            set(nullptr);
        dlclose(module);
    });

    // A name that names nothing (a channel, a group, a reference material, a plug-in): a KeyError that old scripts
    // still catch as the RuntimeError it used to be, its text shown as is (not quoted as KeyError's).
    py::dict members;
    members["__doc__"] = "A channel, selection group, reference material or plug-in of that name does not exist.";
    members["__str__"] = py::module_::import("builtins").attr("BaseException").attr("__str__");
    const py::tuple bases = py::make_tuple(py::handle(PyExc_KeyError), py::handle(PyExc_RuntimeError));
    // One class for the life of the interpreter (the translator is a plain function; the module holds
    // the reference).
    static PyObject* nameNotFound = nullptr;
    nameNotFound = PyErr_NewException("ostrel.NameNotFound", bases.ptr(), members.ptr());
    if (!nameNotFound)
        throw py::error_already_set();
    m.add_object("NameNotFound", py::handle(nameNotFound));
    // The stop of running code (Ctrl+C or a signal in a batch run, Stop, a time limit), raised as Python
    // raises Ctrl+C: a KeyboardInterrupt, which `except Exception` lets through, so that no script's
    // ordinary error handling swallows it.
    py::dict stopMembers;
    stopMembers["__doc__"] = "The running code was asked to stop (Ctrl+C or a signal in a batch run, Stop, a time "
                             "limit): a KeyboardInterrupt, so 'except Exception' lets it through; its text, when it "
                             "has one, says what stopped it.";
    PyObject* const interrupted = PyErr_NewException("ostrel.Interrupted", PyExc_KeyboardInterrupt, stopMembers.ptr());
    if (!interrupted)
        throw py::error_already_set();
    m.add_object("Interrupted", py::handle(interrupted));
    ostrelpy::setInterruptionType(interrupted);
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const NameNotFound& e) {
            PyErr_SetString(nameNotFound, e.what());
        }
    });
}

namespace ostrelpy {

namespace {

// A new reference, or an exception carrying the pending Python error.
py::object checked(PyObject* result)
{
    if (!result)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(result);
}

// A channel's vector as scripts see it: a view without a copy that cannot be written, so the channel
// changes only through setData/setTime, which the results and bounds caches follow.
py::object readOnlyView(PyObject* result)
{
    py::object array = checked(result);
    array.attr("setflags")(py::arg("write") = false);
    return array;
}

py::object variantObject(const QVariant& value)
{
    return py::reinterpret_steal<py::object>(qVariantToPython(value));
}

// Python releases a wrapper on whichever thread drops its last reference; one that lives in another
// thread is deleted there (deleteLater), never under that thread's feet.
template <typename W, typename... Extra>
void deleteInOwnThread(py::class_<W, Extra...>&)
{
    py::detail::type_info* info = py::detail::get_type_info(typeid(W));
    if (!info)
        return;
    info->dealloc = [](py::detail::value_and_holder& vh) {
        py::error_scope scope;
        if (vh.holder_constructed()) {
            auto& holder = vh.holder<std::unique_ptr<W>>();
            W* wrapper = holder.release();
            holder.~unique_ptr<W>();
            vh.set_holder_constructed(false);
            if (wrapper) {
                if (wrapper->thread() == QThread::currentThread())
                    delete wrapper;
                else
                    wrapper->deleteLater();
            }
        } else {
            py::detail::call_operator_delete(vh.value_ptr<W>(), vh.type->type_size, vh.type->type_align);
        }
        vh.value_ptr() = nullptr;
    };
}

template <typename T>
void addReferenceCaster()
{
    addPythonObjectCaster(&T::staticMetaObject, [](QObject* object) -> PyObject* {
        return py::cast(static_cast<T*>(object), py::return_value_policy::reference).release().ptr();
    });
}

// The last steps of every wrapper class: its signals as attributes, its objects handed over by compiled
// code found by their Qt class, and each deleted in its own thread.
template <typename W>
void finishWrapperClass(py::class_<W, QObject>& cls, std::initializer_list<const char*> signalNames = {})
{
    addSignals<W>(cls, signalNames);
    addReferenceCaster<W>();
    deleteInOwnThread(cls);
}

// The package of the module "ostrel" of that name.
py::module_ packageNamed(const char* name)
{
    return py::reinterpret_borrow<py::module_>(pythonPackage(QString::fromLatin1(name)));
}

// A class of the core is reached as ostrel.<name>. It is made in a package of its own name, which
// stays importable by that name, so that `from ostrel.<name> import <name>` keeps working.
template <typename Class>
void placeClass(Class& cls, const char* name)
{
    py::module_::import("ostrel").attr(name) = cls;
    // Shown (repr, help) where scripts reach it.
    cls.attr("__module__") = "ostrel";
}

// A wrapper class with its description, placed as placeClass says.
template <typename W>
py::class_<W, QObject> wrapperClass(const char* name, const char* doc)
{
    py::class_<W, QObject> cls(packageNamed(name), name, doc);
    placeClass(cls, name);
    return cls;
}

// The settings calls of the wrappers of schemes and QA/QC modules.
template <typename W>
void defineSettings(py::class_<W, QObject>& cls)
{
    cls.def("settings", &W::settings, "settings() -> dict: the current settings by name.")
        .def("setSettings", &W::setSettings, py::arg("settings"), "setSettings(settings): sets every setting of the dict.")
        .def("setSetting", &W::setSetting, py::arg("name"), py::arg("value"), "setSetting(name, value): sets one setting.");
}

// Qt's geometry values as PySide2 objects where PySide2 is at hand, plain tuples otherwise.
py::object pyside(const char* className, py::tuple args)
{
    try {
        return py::module_::import("PySide2.QtCore").attr(className)(*args);
    } catch (py::error_already_set&) {
        return std::move(args);
    }
}

// Qt value objects that PySide2 knows (pixmaps, images) travel as PySide2 objects: the program's
// object is wrapped where it lies (both sides use the same Qt), then copied into one Python owns.
template <typename T>
py::object toPySide(const T& value, const char* module, const char* className)
{
    py::object type = py::module_::import(module).attr(className);
    auto* temporary = new T(value);
    py::object copy;
    try {
        py::object view = py::module_::import("shiboken2")
                              .attr("wrapInstance")(reinterpret_cast<std::uintptr_t>(temporary), type);
        copy = type(view);
    } catch (...) {
        delete temporary;
        throw;
    }
    delete temporary;
    return copy;
}

// The PySide2 object's own value, when the object is of the PySide2 class (only looked at once
// PySide2 has been imported).
template <typename T>
bool fromPySide(PyObject* object, const char* module, const char* className, QVariant& out)
{
    py::dict modules = py::module_::import("sys").attr("modules");
    if (!modules.contains(module))
        return false;
    py::object type = modules[module].attr(className);
    if (!py::isinstance(py::handle(object), type))
        return false;
    py::tuple pointers = py::module_::import("shiboken2").attr("getCppPointer")(py::handle(object));
    out = QVariant::fromValue(*reinterpret_cast<const T*>(pointers[0].cast<std::uintptr_t>()));
    return true;
}

// Values of a PySide2 GUI class go to Python as its objects; a failure leaves the Python error pending.
template <typename T>
void registerPySideConverter(int metaType, const char* className)
{
    registerToPythonConverter(metaType, [className](const QVariant& v) -> PyObject* {
        try {
            return toPySide(v.value<T>(), "PySide2.QtGui", className).release().ptr();
        } catch (py::error_already_set& e) {
            e.restore();
            return nullptr;
        }
    });
}

// A record goes to Python as a new wrapper of its own (None for a null record).
template <typename Record, typename Wrapper>
void registerWrapperConverter()
{
    registerToPythonConverter(qMetaTypeId<QSharedPointer<Record>>(), [](const QVariant& v) {
        const auto d = v.value<QSharedPointer<Record>>();
        return (d ? owned(new Wrapper(d)) : py::none()).release().ptr();
    });
}

// A wrapper handed back to compiled code travels as the shared pointer it holds.
template <typename Wrapper>
bool wrappedRecord(py::handle h, QVariant& out)
{
    if (!py::isinstance<Wrapper>(h))
        return false;
    out = QVariant::fromValue(h.cast<Wrapper*>()->_d());
    return true;
}

void registerValueConverters()
{
    registerPySideConverter<QPixmap>(QMetaType::QPixmap, "QPixmap");
    registerPySideConverter<QImage>(QMetaType::QImage, "QImage");
    registerFromPythonConverter([](PyObject* object, QVariant& out) {
        try {
            return fromPySide<QPixmap>(object, "PySide2.QtGui", "QPixmap", out)
                   || fromPySide<QImage>(object, "PySide2.QtGui", "QImage", out);
        } catch (py::error_already_set&) {
            PyErr_Clear();
            return false;
        }
    });
    registerWrapperConverter<OstrelImportedFile, FileMetadataPyInterface>();
    registerToPythonConverter(QMetaType::QRectF, [](const QVariant& v) {
        const QRectF r = v.toRectF();
        return pyside("QRectF", py::make_tuple(r.x(), r.y(), r.width(), r.height())).release().ptr();
    });
    registerToPythonConverter(QMetaType::QPointF, [](const QVariant& v) {
        const QPointF p = v.toPointF();
        return pyside("QPointF", py::make_tuple(p.x(), p.y())).release().ptr();
    });
    registerToPythonConverter(QMetaType::QSizeF, [](const QVariant& v) {
        const QSizeF s = v.toSizeF();
        return pyside("QSizeF", py::make_tuple(s.width(), s.height())).release().ptr();
    });
    registerWrapperConverter<TimeSeriesData, TimeSeriesDataPyInterface>();
    registerWrapperConverter<Selection, SelectionPyInterface>();
    registerWrapperConverter<SelectionGroup, SelectionGroupPyInterface>();
    registerFromPythonConverter([](PyObject* object, QVariant& out) {
        const py::handle h(object);
        return wrappedRecord<TimeSeriesDataPyInterface>(h, out) || wrappedRecord<SelectionPyInterface>(h, out)
               || wrappedRecord<SelectionGroupPyInterface>(h, out);
    });
}

void bindQObject(py::module_ package)
{
    py::class_<QObject> cls(package, "QObject", "The program's object behind a wrapper: its name and properties.");
    placeClass(cls, "QObject");
    cls.def_property(
           "objectName", [](const QObject& o) { return o.objectName(); },
           [](QObject& o, const QString& name) { o.setObjectName(name); })
        .def("setObjectName", [](QObject& o, const QString& name) { o.setObjectName(name); }, py::arg("name"))
        .def("className", [](const QObject& o) { return QString::fromLatin1(o.metaObject()->className()); })
        .def("property", [](const QObject& o, const QString& name) { return o.property(name.toLocal8Bit().constData()); },
             py::arg("name"), "property(name) -> object: the value of the named property (None when it has none).")
        .def(
            "setProperty",
            [](QObject& o, const QString& name, const QVariant& value) {
                return o.setProperty(name.toLocal8Bit().constData(), value);
            },
            py::arg("name"), py::arg("value"), "setProperty(name, value): sets the named property.")
        .def("dynamicPropertyNames", [](const QObject& o) {
            QStringList names;
            for (const QByteArray& n : o.dynamicPropertyNames())
                names << QString::fromLatin1(n);
            return names;
        });
    // Every attribute of an object the program has deleted since raises, instead of reaching freed memory.
    cls.def("__getattribute__", [](py::handle self, py::handle name) -> py::object {
        if (pythonObjectIsDetached(self.ptr()))
            throw std::runtime_error("The program's object behind this Python object has been deleted.");
        PyObject* value = PyObject_GenericGetAttr(self.ptr(), name.ptr());
        if (!value)
            throw py::error_already_set();
        return py::reinterpret_steal<py::object>(value);
    });
    addSignals<QObject>(cls, {"destroyed", "objectNameChanged"});
    addReferenceCaster<QObject>();
}

// Where a script's entry came from when it names no origin: the script's file and line.
QString scriptOrigin()
{
    PyFrameObject* frame = PyEval_GetFrame();
    if (!frame)
        return QStringLiteral("Python");
    PyCodeObject* code = PyFrame_GetCode(frame);
    const QString file = QString::fromStdString(py::reinterpret_borrow<py::str>(code->co_filename).cast<std::string>());
    Py_DECREF(code);
    return QStringLiteral("Python (%1, line %2)").arg(QFileInfo(file).fileName(), QString::number(PyFrame_GetLineNumber(frame)));
}

void bindLog(py::module_ ostrel)
{
    py::class_<Log, QObject> cls(ostrel, "Log",
                                 "The session log (OvLog): entries of four levels, each with its message, origin and time.");
    // The entry's time: the one given, else now.
    const auto entryTime = [](const py::object& time) {
        if (time.is_none())
            return QDateTime::currentDateTime();
        try {
            return time.cast<QDateTime>();
        } catch (const py::cast_error&) {
            throw py::type_error("time must be a datetime or None, not " +
                                 py::str(py::type::of(time).attr("__name__")).cast<std::string>());
        }
    };
    // The origin given, else the script's place. Scripts written when the second argument was the
    // time still pass a datetime there: it is taken as the time.
    const auto entry = [entryTime](Log& log, LogEntry::LogEntryType type, const QString& message, py::object origin,
                                   py::object time) {
        if (!origin.is_none() && !py::isinstance<py::str>(origin)) {
            const bool aTime = py::isinstance(origin, py::module_::import("datetime").attr("datetime"));
            if (!aTime || !time.is_none())
                throw py::type_error("origin must be a str, not " +
                                     py::str(py::type::of(origin).attr("__name__")).cast<std::string>());
            time = origin;
            origin = py::none();
        }
        const QString where = origin.is_none() ? QString() : origin.cast<QString>();
        log.newEntryWithOrigin(message, where.isEmpty() ? scriptOrigin() : where, type, entryTime(time));
    };
    const std::pair<const char*, LogEntry::LogEntryType> levels[] = {
        {"information", LogEntry::Info}, {"debug", LogEntry::Debug}, {"warning", LogEntry::Warning},
        {"error", LogEntry::Error}};
    for (const auto& [level, type] : levels) {
        // pybind11 keeps its own copies of the names and texts.
        const std::string name(level);
        const std::string doc = name + "(message, origin=None, time=None): adds an entry of this level to the log; "
                                       "origin: where it came from (the script's file and line when None), time: a "
                                       "datetime (now when None).";
        const std::string withOrigin = name + "WithOrigin";
        const std::string originDoc = withOrigin + "(message, origin, time=None): adds an entry of this level "
                                                   "naming where it came from.";
        cls.def(
            name.c_str(),
            [type = type, entry](Log& log, const QString& message, py::object origin, py::object time) {
                entry(log, type, message, std::move(origin), std::move(time));
            },
            py::arg("message"), py::arg("origin") = py::none(), py::arg("time") = py::none(), doc.c_str());
        cls.def(
            withOrigin.c_str(),
            [type = type, entryTime](Log& log, const QString& message, const QString& origin, py::object time) {
                log.newEntryWithOrigin(message, origin.isEmpty() ? scriptOrigin() : origin, type, entryTime(time));
            },
            py::arg("message"), py::arg("origin"), py::arg("time") = py::none(), originDoc.c_str());
    }
    cls.def("clear", &Log::clear, "clear(): removes every entry from the log.")
        .def("messageCount", &Log::messageCount, "messageCount() -> int: the number of entries in the log.")
        .def("saveLogToFile", &Log::saveLogToFile, py::arg("fileName"), "saveLogToFile(fileName): writes the log to a text file.");
    addSignals<Log>(cls, {"newLogCreated", "endAddEntry"});
    addReferenceCaster<Log>();
}

void bindTimeSeriesData()
{
    using W = TimeSeriesDataPyInterface;
    py::class_<W, QObject> cls = wrapperClass<W>("TimeSeriesDataPyInterface", "A channel of the session: its name, values, times and properties.");
    cls.def_property("name", &W::name, &W::setName)
        .def("properties", &W::properties, "properties() -> dict: every property of the object by name.")
        .def("property", &W::property, py::arg("name"), "property(name) -> object: the value of the named property (None when it has none).")
        .def("setProperty", &W::setProperty, py::arg("name"), py::arg("value"), "setProperty(name, value): sets the named property.")
        .def("setProperties", &W::setProperties, py::arg("p"), "setProperties(p): sets each property of the dict p.")
        .def("data", [](const W& w) { return readOnlyView(w.data()); }, "data() -> numpy array: the channel's values (read-only).")
        .def("time", [](const W& w) { return readOnlyView(w.time()); }, "time() -> numpy array: the channel's times in seconds since 1970 (read-only).")
        .def("setData", [](W& w, py::object obj) { w.setData(obj.ptr()); }, py::arg("obj"), "setData(obj): replaces the channel's values with a numpy array of the time's length.")
        .def("setTime", [](W& w, py::object obj) { w.setTime(obj.ptr()); }, py::arg("obj"), "setTime(obj): replaces the channel's times with a numpy array (seconds since 1970).")
        .def("dataForSelection", [](const W& w, SelectionPyInterface* s) { return checked(w.dataForSelection(s)); },
             py::arg("s"), "dataForSelection(s) -> numpy array: the channel's values inside selection s.")
        .def("timeForSelection", [](const W& w, SelectionPyInterface* s) { return checked(w.timeForSelection(s)); },
             py::arg("s"), "timeForSelection(s) -> numpy array: the channel's times inside selection s.")
        .def("selectionIndices", &W::selectionIndices, py::arg("s"), "selectionIndices(s) -> list of int: the indices of the channel's points inside selection s.")
        .def("bounds", [](const W& w) { return variantObject(w.bounds()); }, "bounds() -> (float, float): the channel's smallest and largest value.")
        .def("hash", &W::hash, "hash() -> int: a number that changes when the channel's data change.");
    finishWrapperClass(cls, {"dataChanged", "timeChanged", "propertyChanged"});
}

void bindSelection()
{
    using W = SelectionPyInterface;
    py::class_<W, QObject> cls = wrapperClass<W>("SelectionPyInterface", "A selection: a named time span of a selection group, with its properties and links.");
    cls.def_property("name", &W::name, &W::setName)
        .def_property("comment", &W::comment, &W::setComment)
        .def_property("startTime", &W::startTime, py::overload_cast<const QDateTime&>(&W::setStartTime))
        .def_property("endTime", &W::endTime, py::overload_cast<const QDateTime&>(&W::setEndTime))
        .def_property_readonly("duration", &W::duration)
        .def_property_readonly("midTimestamp", &W::midTimestamp)
        .def_property_readonly("midDateTime", &W::midDateTime)
        .def("group", [](const W& w) { return owned(w.group()); }, "group() -> SelectionGroup: the group the selection belongs to.")
        .def("setGroup", &W::setGroup, py::arg("group"), "setGroup(group): moves the selection into group.")
        .def("properties", &W::properties, "properties() -> dict: every property of the object by name.")
        .def("setProperties", &W::setProperties, py::arg("p"), "setProperties(p): sets each property of the dict p.")
        .def("property", &W::property, py::arg("pname"), "property(name) -> object: the value of the named property (None when it has none).")
        .def("setProperty", &W::setProperty, py::arg("pname"), py::arg("value"), "setProperty(name, value): sets the named property.")
        .def("isLinked", &W::isLinked, "isLinked() -> bool: whether the selection is linked to others.")
        .def("hasLinks", &W::hasLinks, "hasLinks() -> bool: whether other selections are linked to this one.")
        .def("linkedSelections", &W::linkedSelections, "linkedSelections() -> list of str: the identifiers of the linked selections.")
        .def("linkedStartTimestamp", &W::linkedStartTimestamp, "linkedStartTimestamp() -> float: the start of the selection and those linked to it, in seconds since 1970.")
        .def("linkedEndTimestamp", &W::linkedEndTimestamp, "linkedEndTimestamp() -> float: the end of the selection and those linked to it, in seconds since 1970.")
        .def("linkedMidTimestamp", &W::linkedMidTimestamp, "linkedMidTimestamp() -> float: the middle of the selection and those linked to it, in seconds since 1970.")
        .def("linkedStartDateTime", &W::linkedStartDateTime, "linkedStartDateTime() -> datetime: the start of the selection and those linked to it.")
        .def("linkedEndDateTime", &W::linkedEndDateTime, "linkedEndDateTime() -> datetime: the end of the selection and those linked to it.")
        .def("linkedMidDateTime", &W::linkedMidDateTime, "linkedMidDateTime() -> datetime: the middle of the selection and those linked to it.")
        .def("errorStatus", &W::errorStatus, "errorStatus() -> str: the selection's error state.")
        .def("errorMessage", &W::errorMessage, "errorMessage() -> str: what is wrong with the selection (\"\" when nothing).")
        .def("isSame", &W::isSame, py::arg("other"), "isSame(other) -> bool: whether other is this same selection.");
    finishWrapperClass(cls, {"changed"});
}

void bindSelectionGroup()
{
    using W = SelectionGroupPyInterface;
    py::class_<W, QObject> cls = wrapperClass<W>("SelectionGroupPyInterface", "A selection group: its selections, its kind, its spline type and statistics of its channels.");
    cls.def_property("name", &W::name, &W::setName)
        .def_property_readonly("count", &W::count)
        .def_property(
            "type", [](const W& w) { return int(w.type()); }, [](W& w, int type) { w.setType(type); })
        .def_property("splineType", &W::splineType, &W::setSplineType)
        .def("property", &W::property, py::arg("name"), "property(name) -> object: the value of the named property (None when it has none).")
        .def("setProperty", &W::setProperty, py::arg("name"), py::arg("value"), "setProperty(name, value): sets the named property.")
        .def("setPropertyOnSelections", &W::setPropertyOnSelections, py::arg("name"), py::arg("value"), "setPropertyOnSelections(name, value): sets the named property of every selection of the group.")
        .def("setPropertiesOnSelections", &W::setPropertiesOnSelections, py::arg("name"), py::arg("list"), "setPropertiesOnSelections(name, list): sets the named property of each selection to the value at its position in list.")
        .def("selection", [](const W& w, int index) { return owned(w.selection(index)); }, py::arg("index"), "selection(index) -> Selection: the group's selection at index.")
        .def("selections", [](const W& w) { return ownedList(w.selections()); }, "selections() -> list of Selection: the group's selections in order.")
        .def("removeSelection", &W::removeSelection, py::arg("s"), "removeSelection(s): removes selection s from the group.")
        .def("removeSelections", [](W& w, const std::vector<SelectionPyInterface*>& list) {
            w.removeSelections(QList<SelectionPyInterface*>(list.begin(), list.end()));
        }, py::arg("list"), "removeSelections(list): removes each selection of the list from the group.")
        .def("indexOf", &W::indexOf, py::arg("sel"), "indexOf(sel) -> int: the position of sel in the group (-1 when it is not there).")
        .def("stats", &W::stats, py::arg("tsd"), py::arg("outlierMethodString") = QStringLiteral("None"),
             py::arg("avgTypeString") = QStringLiteral("Mean"), py::arg("uncertTypeString") = QStringLiteral("TwoSDabsolute"), "stats(tsd, outlierMethodString=\"None\", avgTypeString=\"Mean\", uncertTypeString=\"TwoSDabsolute\") -> dict: the group's statistics of channel tsd.");
    finishWrapperClass(cls, {"changed"});
}

void bindScriptingObject(py::module_ ostrel)
{
    using H = ScriptingObjectHandle;
    py::class_<H> cls(ostrel, "OstrelPythonInterface",
                      "The session as scripts see it (data): channels, selections and groups, results, reference "
                      "materials, files, schemes, QA/QC modules and exports.");
    cls.attr("Input") = int(OstrelPythonInterface::Input);
    cls.attr("Intermediate") = int(OstrelPythonInterface::Intermediate);
    cls.attr("Output") = int(OstrelPythonInterface::Output);
    cls.attr("Baseline") = int(OstrelPythonInterface::Baseline);
    cls.attr("ReferenceMaterial") = int(OstrelPythonInterface::ReferenceMaterial);
    cls.attr("Sample") = int(OstrelPythonInterface::Sample);
    cls.attr("allTimeSeriesTypes") = int(OstrelPythonInterface::allTimeSeriesTypes);
    cls.attr("allSelectionGroupTypes") = int(OstrelPythonInterface::allSelectionGroupTypes);
    cls.def("referenceMaterialNames", [](const H& h) { return h.get()->referenceMaterialNames(); }, "referenceMaterialNames() -> list of str: the names of the known reference materials.")
        .def("referenceMaterialData", [](const H& h, const QString& name) { return h.get()->referenceMaterialData(name); },
             py::arg("name"), "referenceMaterialData(name) -> dict: the values of the reference material of that name, by element or ratio.")
        .def_property_readonly("elements", [](const H& h) { return h.get()->elements(); })
        .def("oxideToElementFactor", [](const H& h, const QString& formula) { return h.get()->oxideToElementFactor(formula); },
             py::arg("formula"), "oxideToElementFactor(formula) -> float: the factor that turns an oxide's mass fraction (e.g. \"SiO2\") into its element's.");
    bindScriptingCalls(cls);
    cls.def("pythonTypeString", [](const H& h, py::object obj) { return h.get()->pythonTypeString(obj.ptr()); },
            py::arg("obj"), "pythonTypeString(obj) -> str: the name of obj's Python type.");
    addSignals<OstrelPythonInterface>(
        cls,
        {"dataChanged", "channelCreated", "channelChanged", "channelDeleted", "selectionGroupsChanged", "logsChanged",
         "activeSelectionChanged", "activeSelectionGroupChanged", "selectionChanged", "drsFinished"},
        [](py::object self) -> QObject* { return self.cast<const H&>().get(); });
    addPythonObjectCaster(&OstrelPythonInterface::staticMetaObject, [](QObject* object) -> PyObject* {
        return py::cast(H{static_cast<OstrelPythonInterface*>(object)}).release().ptr();
    });
}

void bindDRS()
{
    using W = DRSPyInterface;
    py::class_<W, QObject> cls = wrapperClass<W>("DRSPyInterface", "A data reduction scheme made for the script: its settings and its run.");
    defineSettings(cls);
    cls.def("run", &W::run, py::call_guard<py::gil_scoped_release>(),
            "run() -> list of str: runs the scheme with its current settings and returns the warnings that\n"
            "explain a result it could not give (no internal standard for a selection, no reference value,\n"
            "a fit that failed, selections without a result), an empty list after a clean run; raises\n"
            "RuntimeError naming the scheme and every error it logged when the run fails (a run that\n"
            "logged an error has failed).");
    finishWrapperClass(cls);
}

void bindQAQC()
{
    using W = QAQCPyInterface;
    py::class_<W, QObject> cls = wrapperClass<W>("QAQCPyInterface", "A QA/QC module made for the script: its settings, its run, status, messages and report.");
    defineSettings(cls);
    cls.def("run", &W::run,
            "run(): runs the module with its current settings; raises RuntimeError naming the module and the\n"
            "reason when it could not check (no group, nothing finite to compare); a check that failed on\n"
            "its findings raises nothing: status() is \"Error\" and messages() say why.")
        .def("updateReport", &W::updateReport, "updateReport(): rebuilds the module's report from its last run.")
        .def("status", &W::status, "status() -> str: the module's result status.")
        .def("messages", &W::messages, "messages() -> list: the messages of the module's last run.")
        .def("figures", [](const W& w) {
            py::list list;
            for (const QPixmap& p : w.figures())
                list.append(variantObject(p));
            return list;
        }, "figures() -> list: the figures of the module's last report.")
        .def("html", &W::html, "html() -> str: the module's last report as HTML.");
    finishWrapperClass(cls);
}

void bindFileMetadata()
{
    using W = FileMetadataPyInterface;
    py::class_<W, QObject> cls = wrapperClass<W>("FileMetadataPyInterface", "An imported file's record: its path, times, channels and properties.");
    cls.def("filePath", &W::filePath, "filePath() -> str: the imported file's path.")
        .def("fileName", &W::fileName, "fileName() -> str: the imported file's name without its folder.")
        .def("startTime", &W::startTime, "startTime() -> datetime: when the file's or sample's data begin.")
        .def("endTime", &W::endTime, "endTime() -> datetime: when the file's or sample's data end.")
        .def("channelList", &W::channelList, "channelList() -> list of str: the channels the file gave.")
        .def("properties", &W::properties, "properties() -> dict: every property of the object by name.")
        .def("property", &W::property, py::arg("name"), "property(name) -> object: the value of the named property (None when it has none).")
        .def("setProperty", &W::setProperty, py::arg("name"), py::arg("value"), "setProperty(name, value): sets the named property.")
        .def("removeProperty", &W::removeProperty, py::arg("propertyName"), "removeProperty(propertyName): removes the named property.");
    finishWrapperClass(cls, {"propertyChanged"});
}

void bindSampleMetadata()
{
    using W = SampleMetadataPyInterface;
    py::class_<W, QObject> cls = wrapperClass<W>("SampleMetadataPyInterface", "A sample's record: its name, times and properties.");
    cls.def("sampleName", &W::sampleName, "sampleName() -> str: the sample's name.")
        .def("setSampleName", &W::setSampleName, py::arg("n"), "setSampleName(n): renames the sample.")
        .def("startTime", &W::startTime, "startTime() -> datetime: when the file's or sample's data begin.")
        .def("endTime", &W::endTime, "endTime() -> datetime: when the file's or sample's data end.")
        .def("setStartTime", &W::setStartTime, py::arg("t"), "setStartTime(t): sets when the sample begins.")
        .def("setEndTime", &W::setEndTime, py::arg("t"), "setEndTime(t): sets when the sample ends.")
        .def("properties", &W::properties, "properties() -> dict: every property of the object by name.");
    finishWrapperClass(cls);
}

} // namespace

void installCoreBindings()
{
    py::module_ ostrel = py::module_::import("ostrel");
    bindSignalClass(ostrel);
    registerValueConverters();
    bindQObject(packageNamed("QObject"));
    bindLog(ostrel);
    bindScriptingObject(ostrel);
    bindTimeSeriesData();
    bindSelectionGroup();
    bindSelection();
    bindDRS();
    bindQAQC();
    bindFileMetadata();
    bindSampleMetadata();
    installValueBindings();
    installKlbBindings();
    installHelperBindings();
}

} // namespace ostrelpy
