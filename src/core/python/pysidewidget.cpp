#include "python/pysidewidget.h"

#include "python/pythonheaders.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace py = pybind11;

QWidget* pysideWidget(PyObject* object, const char* function)
{
    const py::handle h(object);
    if (!object || h.is_none())
        return nullptr;
    py::object widgetType = py::module_::import("PySide2.QtWidgets").attr("QWidget");
    if (!py::isinstance(h, widgetType))
        throw std::runtime_error(std::string(function) + " takes a QWidget, not " +
                                 std::string(py::str(py::type::handle_of(h).attr("__name__"))));
    py::module_ shiboken = py::module_::import("shiboken2");
    if (!shiboken.attr("isValid")(h).cast<bool>())
        throw std::runtime_error("The widget handed to " + std::string(function) + " no longer exists.");
    const py::tuple pointers = shiboken.attr("getCppPointer")(h);
    return reinterpret_cast<QWidget*>(pointers[0].cast<std::uintptr_t>());
}
