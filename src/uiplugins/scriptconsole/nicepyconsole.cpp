#include "nicepyconsole.h"

#include "commonui/frontdialogs.h"
#include "editors/pythoncompleter.h"
#include "editors/pythonsyntaxhighlighter.h"
#include "log/log.h"
#include "python/ostrelpygil.h"
#include "python/ostrelpython.h"
#include "python/pythoneventpump.h"
#include "python/pythonscriptrun.h"
#include "writers/outputfile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QThread>

#include "python/pythonheaders.h"

namespace py = pybind11;

namespace {

// The helper module's text, kept beside this file as consolehelpers.py.
const char* const kHelpers =
#include "consolehelpers.py.inc"
    ;

const QString kHistoryKey = QStringLiteral("Scriptconsole/History");

// Highlights what the user types; printed output stays plain (and costs no highlighting).
class ConsoleHighlighter : public PythonSyntaxHighlighter
{
public:
    ConsoleHighlighter(SimpleConsole* console)
        : PythonSyntaxHighlighter(console->document())
        , m_console(console)
    {
    }

protected:
    void highlightBlock(const QString& text) override
    {
        if (m_console->isInsertingOutput()) {
            setCurrentBlockState(-1);
            return;
        }
        PythonSyntaxHighlighter::highlightBlock(text);
    }

private:
    SimpleConsole* m_console;
};

} // namespace

NicePyConsole::NicePyConsole(QWidget* parent, OstrelPyObject module)
    : SimpleConsole(parent)
    , m_module(std::move(module))
{
    connect(&OvPy(), &OstrelPython::pythonStdOut, this, &SimpleConsole::output);
    connect(&OvPy(), &OstrelPython::pythonStdErr, this, &SimpleConsole::output);
    connect(this, &SimpleConsole::execute, this, &NicePyConsole::executePythonCommand);
    // The command, and the scripts of importers and schemes it waits for; the command's traceback
    // ends with what stopped it.
    connect(this, &SimpleConsole::interruptRequested, this, [this] {
        setStopReason(tr("stopped in the console (Ctrl+C or Stop)"), true);
        OvPy().interruptPython(QStringLiteral("Interrupted by user."));
        PythonScriptRun::stopRunsWaitedForHere();
    });
    // Every other stop of Python code that reaches a command: the window's Stop Running Work.
    connect(&OvPy(), &OstrelPython::aboutToInterrupt, this, [this] {
        if (state() == Running || state() == ReadingInput)
            setStopReason(tr("stopped by Stop Running Work (Ctrl+.)"), false);
    });

    m_helpers = OvPy().createUniqueModule();
    if (m_helpers) {
        m_helpers.evalScript(QString::fromUtf8(kHelpers), 257);
        OstrelPyGil gil;
        try {
            py::object helpers = py::reinterpret_borrow<py::object>(m_helpers.object());
            py::object target = m_module ? py::reinterpret_borrow<py::object>(m_module.object())
                                         : py::module_::import("__main__");
            helpers.attr("_namespace") = target.attr("__dict__");
        } catch (py::error_already_set& e) {
            e.restore();
            PyErr_Print();
        }
    }
    installInput();

    m_highlighter = new ConsoleHighlighter(this);
    m_pythonCompleter = new PythonCompleter(this, m_module);
    setCompleter(m_pythonCompleter);
    insertPrompt(true);

    const QStringList stored = QSettings().value(kHistoryKey).toStringList();
    setMaximumHistorySize(qMax(maximumHistorySize(), stored.size()));
    setHistory(stored);
}

NicePyConsole::~NicePyConsole()
{
    restoreInput();
    QSettings().setValue(kHistoryKey, history());
}

void NicePyConsole::installInput()
{
    if (!m_helpers)
        return;
    QPointer<NicePyConsole> self(this);
    OstrelPyGil gil;
    try {
        py::module_ sys = py::module_::import("sys");
        m_previousStdin = OstrelPyObject::fromBorrowed(sys.attr("stdin").ptr());
        py::cpp_function readLine([self]() -> std::string {
            if (!self || QThread::currentThread() != self->thread())
                return std::string();
            QString line;
            {
                // Other threads may run Python while the user types.
                OstrelPyGilRelease release;
                line = self->readInput();
            }
            return line.toStdString();
        });
        py::object helpers = py::reinterpret_borrow<py::object>(m_helpers.object());
        py::object input = helpers.attr("ConsoleInput")(readLine);
        sys.attr("stdin") = input;
        helpers.attr("_input") = input;
        // A command waiting in time.sleep leaves the window answering and can be stopped.
        helpers.attr("install_sleep")();
    } catch (py::error_already_set& e) {
        e.restore();
        PyErr_Print();
    }
}

void NicePyConsole::restoreInput()
{
    if (!m_helpers || !Py_IsInitialized())
        return;
    OstrelPyGil gil;
    try {
        py::module_ sys = py::module_::import("sys");
        py::object helpers = py::reinterpret_borrow<py::object>(m_helpers.object());
        // Only this console's own input is taken back; a console built later keeps its own.
        helpers.attr("restore_sleep")();
        if (py::hasattr(helpers, "_input") && sys.attr("stdin").is(helpers.attr("_input"))) {
            if (m_previousStdin)
                sys.attr("stdin") = py::reinterpret_borrow<py::object>(m_previousStdin.object());
            else
                sys.attr("stdin") = py::none();
        }
    } catch (py::error_already_set& e) {
        e.restore();
        PyErr_Clear();
    }
}

void NicePyConsole::setStopReason(const QString& reason, bool replace)
{
    if (!m_helpers || !Py_IsInitialized())
        return;
    OstrelPyGil gil;
    try {
        py::object helpers = py::reinterpret_borrow<py::object>(m_helpers.object());
        if (replace || helpers.attr("_stop_reason").is_none())
            helpers.attr("_stop_reason") = py::str(reason.toStdString());
    } catch (py::error_already_set& e) {
        e.restore();
        PyErr_Clear();
    }
}

bool NicePyConsole::isCompleteCommand(const QString& command) const
{
    if (!m_helpers || command.trimmed().isEmpty())
        return true;
    const QVariant complete = m_helpers.call(QStringLiteral("is_complete"), {command});
    return !complete.isValid() || complete.toBool();
}

int NicePyConsole::executePythonCommand(QString cmd)
{
    if (cmd.trimmed().isEmpty() || !m_helpers)
        return 0;
    {
        OstrelPyGil gil;
        py::reinterpret_borrow<py::object>(m_helpers.object()).attr("_pending") = py::str(cmd.toStdString());
    }
    // The window answers while the command runs: a command that never ends can be stopped.
    QPointer<NicePyConsole> self(this);
    PythonEventPump pump([self] {
        if (self)
            self->flushOutput();
    });
    OvPy().evalStringInline(QStringLiteral("run(_pending, _namespace)\n"), m_helpers, 257);
    return 0;
}

bool NicePyConsole::saveTranscript(const QString& fileName)
{
    flushOutput();
    SafeSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(toPlainText().toUtf8()) < 0 || !file.commit()) {
        OvLog().error(tr("Could not save python console contents to file %1").arg(fileName));
        return false;
    }
    return true;
}

QMenu* NicePyConsole::createContextMenu()
{
    QMenu* menu = createStandardContextMenu();
    menu->addSeparator();
    const bool running = state() == Running || state() == ReadingInput;
    menu->addAction(tr("Stop"), this, &SimpleConsole::stopCommand)->setEnabled(running);
    menu->addAction(tr("Clear"), this, [this]() {
        flushOutput();
        clear();
        insertPrompt(true);
    })->setEnabled(!running);
    menu->addAction(tr("Save"), this, [this]() {
        const QString name = frontdialogs::getSaveFileName(this, tr("Save python console contents"), QDir::homePath(),
                                                          tr("Text (*.txt)"));
        if (!name.isEmpty())
            saveTranscript(name);
    });
    return menu;
}
