// The "pt" package of the embedded Python module: templates read from files, their steps with their
// settings, and runs on the script's thread.
#include "ptpython.h"

#include "processingtemplate.h"
#include "ptaction.h"

#include "python/ostrelpygil.h"
#include "python/pybindqt.h"
#include "python/pythonbindings.h"
#include "sessionmanager.h"

#include <stdexcept>

namespace py = pybind11;

PYBIND11_DECLARE_HOLDER_TYPE(T, QSharedPointer<T>)

PTPyInterface::PTPyInterface(const QString& filePath)
    : m_template(std::make_unique<ProcessingTemplate>(Session().data()))
{
    m_template->read(filePath);
}

PTPyInterface::~PTPyInterface() = default;

void PTPyInterface::run()
{
    m_template->run();
}

PTAction* PTPyInterface::action(int i) const
{
    if (i < 0 || i >= m_template->n_actions()) throw std::out_of_range("Specified index is out of bounds");
    return m_template->action(i).data();
}

int PTPyInterface::actionCount() const
{
    return m_template->n_actions();
}

namespace {

// A step handed to Python shares ownership with the template, so a script may keep it past the
// template's life.
QSharedPointer<PTAction> stepAt(const PTPyInterface& t, int i)
{
    t.action(i); // the bounds check
    return t.processingTemplate()->action(i);
}

void bindPackage(PyObject* package)
{
    py::module_ m = py::reinterpret_borrow<py::module_>(package);
    py::class_<PTAction, QSharedPointer<PTAction>>(m, "PTAction")
        .def("name", &PTAction::name, "name() -> str: the step's name.")
        .def("actionType", [](const PTAction& a) { return PTAction::typeAsString(a.type()); }, "actionType() -> str: the kind of step.")
        .def("settings", &PTAction::settings, "settings() -> dict: the step's settings by name.")
        .def("setSettings", &PTAction::setSettings, "setSettings(settings): sets the step's settings from the dict.")
        .def("setting", [](const PTAction& a, const QString& key) { return a.settings().value(key); }, "setting(name) -> object: one of the step's settings.")
        .def("setSetting", &PTAction::setSetting, "setSetting(name, value): sets one of the step's settings.")
        .def("valid", &PTAction::settingsValid, "valid() -> bool: whether the step can run with its settings.")
        .def("status", [](const PTAction& a) { return int(a.status()); }, "status() -> int: the step's state after its last run.")
        .def("statusMessage", &PTAction::statusMessage, "statusMessage() -> str: what the step's last run reported.")
        // The step's own work, on this thread; the template's status handling is not involved.
        .def("run", [](PTAction& a) {
            OstrelPyGilRelease release;
            a.execute();
        }, "run(): runs the step (or, on the template, every step in order).");
    py::class_<PTPyInterface>(m, "PTPyInterface")
        .def(py::init([](const QString& path) {
                 try {
                     return new PTPyInterface(path);
                 } catch (const std::runtime_error& e) {
                     throw py::value_error(e.what());
                 }
             }),
             py::arg("filePath"))
        // The steps may run Python code of their own (and pool work): the lock is released meanwhile.
        .def("run",
             [](PTPyInterface& t) {
                 OstrelPyGilRelease release;
                 t.run();
             }, "run(): runs the step (or, on the template, every step in order).")
        .def("action",
             [](const PTPyInterface& t, int i) {
                 try {
                     return stepAt(t, i);
                 } catch (const std::out_of_range& e) {
                     throw py::index_error(e.what());
                 }
             }, "action(index) -> PTAction: the template's step at index.")
        .def("actionCount", &PTPyInterface::actionCount, "actionCount() -> int: the number of steps.");
}

} // namespace

void registerProcessingTemplatesWithPython()
{
    addPythonBindings(QStringLiteral("pt"), bindPackage);
}
