// The Python form of a script-hosted QA/QC module: what a script reaches through its global "qaqc".
// Scripts hold a guarded handle, so a function kept by the script and called after the module is gone
// raises RuntimeError instead of touching freed memory.

#include "pythonqaqc.h"

#include "python/ostrelpygil.h"
#include "python/pybindqt.h"
#include "python/pysidewidget.h"
#include "python/pythonbindings.h"
#include "python/pythonsignal.h"

#include <QImage>
#include <QMetaEnum>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <mutex>
#include <stdexcept>

namespace py = pybind11;

namespace {

struct QAQCHandle
{
    QPointer<PythonQAQC> module;

    PythonQAQC* get() const
    {
        if (!module)
            throw std::runtime_error("This QA/QC module no longer exists.");
        return module.data();
    }
};

QImage imageOf(const QVariant& value)
{
    if (value.canConvert<QImage>() && value.userType() == QMetaType::QImage)
        return value.value<QImage>();
    if (value.userType() == QMetaType::QPixmap)
        return value.value<QPixmap>().toImage();
    throw std::runtime_error("Expected a QImage or a QPixmap.");
}

void bind(PyObject* packageObject)
{
    using H = QAQCHandle;
    py::module_ package = py::reinterpret_borrow<py::module_>(packageObject);
    py::class_<H> cls(package, "PythonQAQC");
    const QMetaEnum status = QMetaEnum::fromType<QAQCModule::Status>();
    for (int i = 0; i < status.keyCount(); ++i)
        cls.attr(status.key(i)) = status.value(i);
    const QMetaEnum level = QMetaEnum::fromType<QAQCModule::MessageLevel>();
    for (int i = 0; i < level.keyCount(); ++i)
        cls.attr(level.key(i)) = level.value(i);
    cls.def("settings", [](const H& h) { return h.get()->settings(); }, "settings() -> dict: the current settings by name.")
        .def("setSetting", [](const H& h, const QString& name, const QVariant& value) { h.get()->setSetting(name, value); },
             py::arg("name"), py::arg("value"), "setSetting(name, value): sets one setting.")
        .def("setSettings", [](const H& h, const QVariantMap& s) { h.get()->setSettings(s); }, py::arg("settings"), "setSettings(s): sets every setting of the dict s.")
        .def("setDefaultSetting",
             [](const H& h, const QString& name, const QVariant& value) { h.get()->setDefaultSetting(name, value); },
             py::arg("name"), py::arg("value"), "setDefaultSetting(name, value): sets a setting unless it already has a value.")
        .def("clearReport", [](const H& h) { h.get()->clearReport(); }, "clearReport(): empties the module's report.")
        .def("clearMessages", [](const H& h) { h.get()->clearMessages(); }, "clearMessages(): removes the module's messages.")
        .def("invalidateReport", [](const H& h) { h.get()->invalidateReport(); }, "invalidateReport(): marks the report as out of date.")
        .def("pushHtml", [](const H& h, const QString& html) { h.get()->pushHtml(html); }, py::arg("html"), "pushHtml(html): appends HTML to the report.")
        .def("pushText", [](const H& h, const QString& text) { h.get()->pushText(text); }, py::arg("text"), "pushText(text): appends a paragraph of text to the report.")
        .def("pushImage", [](const H& h, const QVariant& image) { h.get()->pushImage(imageOf(image)); }, py::arg("img"), "pushImage(image): appends an image (a QImage or QPixmap) to the report.")
        .def("pushFigure", [](const H& h, const QVariant& image) {
            h.get()->pushFigure(QPixmap::fromImage(imageOf(image)));
        }, py::arg("fig"), "pushFigure(fig): appends a figure (an image) to the report.")
        .def("html", [](const H& h) { return h.get()->html(); }, "html() -> str: the report as HTML.")
        .def("status", [](const H& h) { return int(h.get()->status()); }, "status() -> int: the module's result status.")
        .def_property("name", [](const H& h) { return h.get()->name(); },
                      [](const H& h, const QString& name) { h.get()->setName(name); })
        .def("setName", [](const H& h, const QString& name) { h.get()->setName(name); }, py::arg("name"), "setName(name): renames the module.")
        .def("setSettingsWidget", [](const H& h, py::object widget) {
            PythonQAQC* module = h.get();
            module->takeSettingsWidget(pysideWidget(widget.ptr(), "setSettingsWidget"),
                                       OstrelPyObject::fromBorrowed(widget.ptr()));
        }, py::arg("w"), "setSettingsWidget(widget): shows the widget as the module's settings page.")
        .def("run", [](const H& h) { h.get()->run(); }, "run(): runs the module's Python run function.")
        .def("updateReport", [](const H& h) { h.get()->updateReport(); }, "updateReport(): rebuilds the report from the last run.");
    ostrelpy::addSignals<PythonQAQC>(cls, {"finished", "reportChanged"},
                                     [](py::object self) -> QObject* { return self.cast<const H&>().get(); });
}

} // namespace

void registerPythonQAQCBindings()
{
    static std::once_flag once;
    std::call_once(once, [] {
        addPythonObjectCaster(&PythonQAQC::staticMetaObject, [](QObject* object) -> PyObject* {
            return py::cast(QAQCHandle{static_cast<PythonQAQC*>(object)}).release().ptr();
        });
        addPythonBindings(QStringLiteral("qaqc"), bind);
    });
}
