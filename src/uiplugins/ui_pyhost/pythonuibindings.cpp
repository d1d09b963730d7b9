// The Python form of a Python UI host: what a script reaches through its globals "ui" and "widget".
// Scripts hold a guarded handle, so a function kept by the script and called after the host is gone
// raises RuntimeError instead of touching freed memory.

#include "pythonui.h"

#include "python/ostrelpygil.h"
#include "python/pybindqt.h"
#include "python/pythonbindings.h"

#include <QAction>
#include <QDockWidget>
#include <QPointer>
#include <QWidget>

#include <mutex>
#include <stdexcept>

namespace py = pybind11;

namespace {

struct UIHostHandle
{
    QPointer<PythonUI> host;

    PythonUI* get() const
    {
        if (!host)
            throw std::runtime_error("This Python UI plug-in no longer exists.");
        return host.data();
    }
};

// The C++ object behind a PySide2 object of the class (from PySide2.QtWidgets); null for None.
template <class T>
T* cppObject(const py::object& object, const char* className, const char* method)
{
    if (object.is_none())
        return nullptr;
    py::object type = py::module_::import("PySide2.QtWidgets").attr(className);
    if (!py::isinstance(object, type))
        throw std::runtime_error(std::string(method) + " takes a " + className + ", not " +
                                 std::string(py::str(py::type::of(object).attr("__name__"))));
    py::module_ shiboken = py::module_::import("shiboken2");
    if (!shiboken.attr("isValid")(object).cast<bool>())
        throw std::runtime_error(std::string("The object handed to ") + method + " no longer exists.");
    const py::tuple pointers = shiboken.attr("getCppPointer")(object);
    return reinterpret_cast<T*>(pointers[0].cast<std::uintptr_t>());
}

QStringList menuPath(const py::object& name)
{
    QStringList path;
    if (py::isinstance<py::str>(name)) {
        path << QString::fromStdString(name.cast<std::string>());
        return path;
    }
    for (py::handle part : name)
        path << QString::fromStdString(py::str(part).cast<std::string>());
    return path;
}

void bind(PyObject* packageObject)
{
    using H = UIHostHandle;
    py::module_ package = py::reinterpret_borrow<py::module_>(packageObject);
    py::class_<H>(package, "PythonUI")
        .def("setMenuName", [](const H& h, py::object name) { h.get()->setMenuName(menuPath(name)); }, py::arg("name"))
        .def("setAction", [](const H& h, py::object action) {
            h.get()->setAction(cppObject<QAction>(action, "QAction", "setAction"), OstrelPyObject::fromBorrowed(action.ptr()));
        }, py::arg("action"))
        .def("setWidget", [](const H& h, py::object widget) {
            h.get()->setWidget(cppObject<QWidget>(widget, "QWidget", "setWidget"), OstrelPyObject::fromBorrowed(widget.ptr()));
        }, py::arg("widget"))
        .def("setDock", [](const H& h, py::object dock) {
            h.get()->setDock(cppObject<QDockWidget>(dock, "QDockWidget", "setDock"), OstrelPyObject::fromBorrowed(dock.ptr()));
        }, py::arg("dock"));
}

} // namespace

void registerPythonUIBindings()
{
    static std::once_flag once;
    std::call_once(once, [] {
        addPythonObjectCaster(&PythonUI::staticMetaObject, [](QObject* object) -> PyObject* {
            return py::cast(UIHostHandle{static_cast<PythonUI*>(object)}).release().ptr();
        });
        addPythonBindings(QStringLiteral("uihost"), bind);
    });
}
