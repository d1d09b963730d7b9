// The "pt" package of the embedded Python module: templates read from files, their steps with their
// settings, and runs on the script's thread.
#include "ptpython.h"

#include "processingtemplate.h"
#include "ptaction.h"
#include "ptrunner.h"
#include "actions/ptactions.h"

#include "log/log.h"
#include "python/ostrelpygil.h"
#include "python/ostrelpython.h"
#include "python/pybindqt.h"
#include "python/pythonbindings.h"
#include "sessionmanager.h"
#include "system/unattended.h"

#include <QFileInfo>
#include <QJsonValue>

#include <mutex>
#include <stdexcept>

namespace py = pybind11;

PYBIND11_DECLARE_HOLDER_TYPE(T, QSharedPointer<T>)

PTStepFailure::PTStepFailure(const QString& step, const QString& reason)
    : std::runtime_error(QStringLiteral("The step \"%1\" failed: %2").arg(step, reason).toStdString())
    , m_step(step)
    , m_reason(reason)
{
}

PTRunInterrupted::PTRunInterrupted(const QString& what)
    : std::runtime_error(what.toStdString())
{
}

PTPyInterface::PTPyInterface(const QString& filePath)
    : m_template(std::make_unique<ProcessingTemplate>(Session().data()))
    , m_file(QFileInfo(filePath).absoluteFilePath())
{
    m_template->read(filePath);
}

PTPyInterface::~PTPyInterface() = default;

QStringList PTPyInterface::run()
{
    // A batch run says each fault once, as a --template run does: what a step logs is held and shown
    // at the step's end unless its reason carries it; the reason of a failed step comes with the
    // StepFailed raised, that of a step that ended with warnings as one line here.
    const bool batch = unattended::isUnattended();
    ptrunner::RunWatch watch(*m_template, false, batch);
    // A run that goes on after a Pause step: the steps before it ended in the run that paused.
    watch.resumeFrom(m_template->startIndex());
    {
        const ptrunner::RunScope scope(*m_template, m_file, watch);
        m_template->run();
    }
    // A run that paused ended where it should, as one that went through its last step did.
    const bool paused = m_template->startIndex() > 0;
    const ptrunner::RunProgress progress = watch.progress();
    // A step whose Python code caught the stop and went on ended, but the run was stopped in it.
    const bool wentToItsEnd = !watch.failed() && (paused || progress.reachedEnd()) && progress.wentOnPastStop.isEmpty();
    const auto sentence = [](QString text) {
        text[0] = text[0].toUpper();
        return text;
    };
    const bool interrupted = ptrunner::runInterrupted();
    if (interrupted && !wentToItsEnd) throw PTRunInterrupted(sentence(ptrunner::stoppedRunText(m_file, progress)));
    QStringList said = watch.warnings();
    if (!watch.failed() && m_template->n_actions() == 0) said << ptrunner::noStepText(m_file);
    // A run that paused ended before the steps after the pause: the script hears where it stopped.
    if (!watch.failed() && paused) {
        const int next = m_template->startIndex();
        said << ptrunner::pauseText(m_template->action(next - 1)->name(), false,
                                    next < m_template->n_actions() ? m_template->action(next)->name() : QString());
    }
    if (batch)
        for (const QString& warning : qAsConst(said))
            OvLog().warningWithOrigin(warning, QStringLiteral("Template run"));
    if (watch.failed()) throw PTStepFailure(watch.failedStep(), watch.reason());
    if (interrupted) {
        const QString ended = paused ? QStringLiteral("the processing template %1 ran to its Pause step \"%2\", which ended the run.")
                                           .arg(m_file, progress.ended.isEmpty() ? QString() : progress.ended.last())
                                     : ptrunner::endedRunText(m_file, progress);
        ptrunner::reportLateInterruption(ended);
        // The template went to its end; the script that runs it goes no further.
        QString text = sentence(ended);
        text.chop(1);
        throw PTRunInterrupted(text + QStringLiteral(": the signal came during its last step, too late to stop it."));
    }
    return said;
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

bool takesCriteria(const PTAction& a)
{
    return a.type() == PTAction::CreateSelections || a.type() == PTAction::AdjustSelections;
}

// A script sees a step's criteria as the template file stores them (a dict of "Criteria 1", ...),
// never as the objects behind them.
QVariant scriptForm(const PTAction& a, const QString& key, const QVariant& value)
{
    if (key != QLatin1String("Criteria") || !takesCriteria(a)) return value;
    return PTCreateSelectionsAction::criteriaToJson(criteriaFromVariant(value)).toVariantMap();
}

QVariantMap scriptForm(const PTAction& a, QVariantMap settings)
{
    if (settings.contains(QStringLiteral("Criteria")))
        settings.insert(QStringLiteral("Criteria"), scriptForm(a, QStringLiteral("Criteria"), settings.value(QStringLiteral("Criteria"))));
    return settings;
}

// What a script gives for a step's criteria, in the file's form, as the step holds them; the new
// criteria belong to the step. Criteria a template file would not hold are refused: values of
// another type (a text where a number is wanted) raise TypeError, unknown keys and comparators
// ValueError, naming the criterion, the key, the value and the kind wanted.
QVariant stepForm(PTAction& a, const QString& key, const QVariant& value)
{
    if (key != QLatin1String("Criteria") || !takesCriteria(a)) return value;
    if (value.userType() == qMetaTypeId<AutoselectCriteria>()) return value;
    // An absent value (None) is one of another type here: a script that means no criteria gives {}.
    const QJsonValue given = value.isValid() ? QJsonValue::fromVariant(value) : QJsonValue(QJsonValue::Null);
    PTCreateSelectionsAction::CriteriaReading reading = PTCreateSelectionsAction::readCriteria(given);
    if (reading.refused()) {
        qDeleteAll(reading.criteria);
        const std::string text = QStringLiteral("The criteria given to the step \"%1\" are refused: %2.")
                                     .arg(a.name(), reading.refusal())
                                     .toStdString();
        if (!reading.wrongTypes.isEmpty()) throw py::type_error(text);
        throw py::value_error(text);
    }
    const AutoselectCriteria& criteria = reading.criteria;
    for (AutoselectCriterion* c : criteria) {
        if (c->thread() != a.thread()) c->moveToThread(a.thread());
        c->setParent(&a);
    }
    return QVariant::fromValue(criteria);
}

QVariantMap stepForm(PTAction& a, QVariantMap settings)
{
    if (settings.contains(QStringLiteral("Criteria")))
        settings.insert(QStringLiteral("Criteria"), stepForm(a, QStringLiteral("Criteria"), settings.value(QStringLiteral("Criteria"))));
    return settings;
}

// A step handed to Python shares ownership with the template, so a script may keep it past the
// template's life.
QSharedPointer<PTAction> stepAt(const PTPyInterface& t, int i)
{
    t.action(i); // the bounds check
    return t.processingTemplate()->action(i);
}

// The class of the error a failed template run raises (ostrel.pt.StepFailed); one for the life of the
// interpreter.
PyObject* g_stepFailed = nullptr;

// Raises StepFailed with the failure's text and its step and reason as attributes.
[[noreturn]] void raiseStepFailed(const PTStepFailure& failure)
{
    py::object error = py::reinterpret_borrow<py::object>(g_stepFailed)(py::str(failure.what()));
    error.attr("step") = failure.step();
    error.attr("reason") = failure.reason();
    PyErr_SetObject(g_stepFailed, error.ptr());
    throw py::error_already_set();
}

void bindPackage(PyObject* package)
{
    py::module_ m = py::reinterpret_borrow<py::module_>(package);
    m.doc() = "Processing templates from scripts: PTPyInterface(filePath) reads a template file; its steps\n"
              "(PTAction) are read and changed by index, and run() runs them in order, raising StepFailed\n"
              "when a step fails.";
    py::dict members;
    members["__doc__"] = "A step of a template run failed: 'step' is its name, 'reason' what it said; the run stopped there.";
    g_stepFailed = PyErr_NewException("ostrel.pt.StepFailed", PyExc_RuntimeError, members.ptr());
    if (!g_stepFailed)
        throw py::error_already_set();
    m.add_object("StepFailed", py::handle(g_stepFailed));
    py::class_<PTAction, QSharedPointer<PTAction>>(m, "PTAction", "A step of a template: its name, kind, settings and status.")
        .def("name", &PTAction::name, "name() -> str: the step's name.")
        .def("actionType", [](const PTAction& a) { return PTAction::typeAsString(a.type()); }, "actionType() -> str: the kind of step.")
        .def("settings", [](const PTAction& a) { return scriptForm(a, a.settings()); },
             "settings() -> dict: the step's settings by name, criteria in the template file's form.")
        .def("setSettings", [](PTAction& a, const QVariantMap& settings) { a.setSettings(stepForm(a, settings)); },
             py::arg("settings"), "setSettings(settings): sets the step's settings from the dict (criteria in the template file's form).")
        .def("setting", [](const PTAction& a, const QString& key) { return scriptForm(a, key, a.settings().value(key)); },
             py::arg("name"), "setting(name) -> object: one of the step's settings (criteria in the template file's form).")
        .def("setSetting", [](PTAction& a, const QString& key, const QVariant& value) { a.setSetting(key, stepForm(a, key, value)); },
             py::arg("name"), py::arg("value"), "setSetting(name, value): sets one of the step's settings (criteria in the template file's form).")
        .def("valid", &PTAction::settingsValid, "valid() -> bool: whether the step can run with its settings.")
        .def("status", [](const PTAction& a) { return int(a.status()); }, "status() -> int: the step's state after its last run.")
        .def("statusMessage", &PTAction::statusMessage, "statusMessage() -> str: what the step's last run reported.")
        // The step's own work, on this thread; the template's status handling is not involved.
        .def("run", [](PTAction& a) {
            OstrelPyGilRelease release;
            a.runStep();
        }, "run(): runs the step (or, on the template, every step in order).");
    py::class_<PTPyInterface>(m, "PTPyInterface", "A processing template read from a file, run from the script.")
        .def(py::init([](const QString& path) {
                 try {
                     return new PTPyInterface(path);
                 } catch (const std::runtime_error& e) {
                     throw py::value_error(e.what());
                 }
             }),
             py::arg("filePath"), "PTPyInterface(filePath): reads the template file; raises ValueError when it cannot.")
        // The steps may run Python code of their own (and pool work): the lock is released meanwhile.
        .def("run",
             [](PTPyInterface& t) {
                 QStringList warnings;
                 try {
                     OstrelPyGilRelease release;
                     warnings = t.run();
                 } catch (const PTStepFailure& failure) {
                     raiseStepFailed(failure);
                 } catch (const PTRunInterrupted& interrupted) {
                     // The stop is told here, once: an interruption of the interpreter the same stop
                     // asked for, still pending on this thread, would raise it a second time.
                     OstrelPython::forgetInterruption();
                     OstrelPython::raiseInterruption(QString::fromUtf8(interrupted.what()));
                     throw py::error_already_set();
                 }
                 return warnings;
             },
             "run() -> list of str: runs the steps in order, to the end or the next Pause step (the next run\n"
             "goes on after it), and returns one line per step that ended with warnings ('The step \"...\"\n"
             "ended with warnings: ...', as a batch run reports them), a line when the run paused (the steps\n"
             "after the Pause step did not run) or the template has no step, an empty list otherwise; raises\n"
             "ostrel.pt.StepFailed, with the step's name and the reason, when a step fails, and\n"
             "ostrel.Interrupted (a KeyboardInterrupt, which 'except Exception' lets through), saying how far\n"
             "the run got, when a signal met the batch run.")
        .def("action",
             [](const PTPyInterface& t, int i) {
                 try {
                     return stepAt(t, i);
                 } catch (const std::out_of_range& e) {
                     throw py::index_error(e.what());
                 }
             }, py::arg("index"), "action(index) -> PTAction: the template's step at index; raises IndexError past the last.")
        .def("actionCount", &PTPyInterface::actionCount, "actionCount() -> int: the number of steps.");
}

} // namespace

void registerProcessingTemplatesWithPython()
{
    // Once per process, whoever asks: a class or exception bound twice is refused by pybind11.
    static std::once_flag once;
    std::call_once(once, [] { addPythonBindings(QStringLiteral("pt"), bindPackage); });
}
