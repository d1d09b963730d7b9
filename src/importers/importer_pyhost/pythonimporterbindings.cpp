// The Python form of a script-hosted importer: what a script reaches through its global "importer".
// Scripts hold a guarded handle, so a function kept by the script and called after the importer is gone
// raises RuntimeError instead of touching freed memory. The signals are plain methods: calling
// importer.finished() emits finished().

#include "pythonimporter.h"

#include "python/ostrelpygil.h"
#include "python/pybindqt.h"
#include "python/pythonbindings.h"

#include <QPointer>

#include <mutex>
#include <stdexcept>

namespace py = pybind11;

namespace {

struct ImporterHandle
{
    QPointer<PythonImporter> importer;

    PythonImporter* get() const
    {
        if (!importer) throw std::runtime_error("This importer no longer exists.");
        return importer.data();
    }
};

// A folder as scripts pass it: a text, or an object with absolutePath() or path() (a QDir of PySide2).
QDir folderOf(const py::object& value)
{
    if (py::isinstance<py::str>(value)) return QDir(value.cast<QString>());
    for (const char* name : {"absolutePath", "path"})
        if (py::hasattr(value, name)) return QDir(value.attr(name)().cast<QString>());
    return QDir(py::str(value).cast<QString>());
}

void bind(PyObject* packageObject)
{
    using H = ImporterHandle;
    py::module_ package = py::reinterpret_borrow<py::module_>(packageObject);
    py::class_<H>(package, "PythonImporter")
        .def_property("fileName", [](const H& h) { return h.get()->fileName(); },
                      [](const H& h, const QString& name) { h.get()->setFileName(name); })
        .def("task", [](const H& h, const QString& title) { emit h.get()->task(title); }, py::arg("title"))
        .def("message", [](const H& h, const QString& text) { emit h.get()->message(text); }, py::arg("message"))
        .def("progress", [](const H& h, double percent) { emit h.get()->progress(percent); }, py::arg("progress"))
        .def("finished", [](const H& h) { h.get()->finishFromScript(); })
        .def("addImportedMassSpecFile",
             [](const H& h, const QDateTime& start, const QDateTime& end, const py::object& path,
                const QDateTime& loaded, int points, const QStringList& isotopes, const QString& machine) {
                 h.get()->addImportedMassSpecFile(start, end, folderOf(path), loaded, points, isotopes, machine);
             },
             py::arg("startTime"), py::arg("endTime"), py::arg("filePath"), py::arg("timeLoaded"),
             py::arg("numDataPoints"), py::arg("listOfIsotopes"), py::arg("machineName") = QString());
}

} // namespace

void registerPythonImporterBindings()
{
    static std::once_flag once;
    std::call_once(once, [] {
        addPythonObjectCaster(&PythonImporter::staticMetaObject, [](QObject* object) -> PyObject* {
            return py::cast(ImporterHandle{static_cast<PythonImporter*>(object)}).release().ptr();
        });
        addPythonBindings(QStringLiteral("importers"), bind);
    });
}
