/*
 * Starts the embedded interpreter on first use and runs code, files and calls in it for the rest
 * of the bridge. Evaluation and calls first resolve their target to a dictionary, and send every
 * Python failure through reportPendingError, so a null result means that the exception has already
 * been handled and is no longer pending. The error mark and the last error are kept per thread, so
 * a thread can run something and then ask what went wrong without seeing another thread's failure.
 * Code that touches Python objects here needs the interpreter lock, which OstrelPyGil takes after
 * making sure that the interpreter runs.
 */
#include "python/pythonruntime.h"

#include "python/ostrelpygil.h"
#include "python/pythonconversions.h"
#include "python/pythonlogging.h"

#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <mutex>
#include <stdexcept>

#ifndef OSTREL_PYTHON_EXECUTABLE
#define OSTREL_PYTHON_EXECUTABLE "python3"
#endif

namespace ostrelpy {

namespace {

// Filled once during the start and not changed afterwards, so later readers need neither a mutex
// nor the interpreter lock.
QStringList g_configuredPath;
std::atomic<unsigned long> g_mainThread{0};
thread_local bool t_errorMark = false;
// The error this thread reported last (type, value, traceback; owned references). sys.last_* is shared
// by every thread, and another thread's error may replace it while this one formats its own.
thread_local PyObject* t_lastError[3] = {nullptr, nullptr, nullptr};

// Keeps its own references to the three objects, any of which may be null; the caller's references
// stay the caller's.
void keepThreadError(PyObject* type, PyObject* value, PyObject* traceback)
{
    PyObject* kept[3] = {type, value, traceback};
    for (int i = 0; i < 3; ++i) {
        // The new reference is taken before the old one is dropped, so reporting the same object
        // twice cannot free it in between. Py_XSETREF stores the new pointer first, because
        // dropping the old object may run Python code.
        Py_XINCREF(kept[i]);
        Py_XSETREF(t_lastError[i], kept[i]);
    }
}

void startInterpreter()
{
    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    // The host owns the command line and the signals; site runs later, once the path is ours.
    config.parse_argv = 0;
    config.install_signal_handlers = 0;
    config.site_import = 0;
    // The current folder is never a place modules come from: a file beside the data or a template
    // must not be imported by name.
    config.safe_path = 1;
    // The interpreter derives its installation from its program; name the one the program was built
    // against, not whatever "python3" comes first on PATH.
    PyStatus status = PyConfig_SetBytesString(&config, &config.program_name, OSTREL_PYTHON_EXECUTABLE);
    // Skipped when the program name could not be set, so that status still holds that first
    // failure for the message below.
    if (!PyStatus_Exception(status))
        status = Py_InitializeFromConfig(&config);
    // Runs on success and on failure alike, before the throw, so the strings held by the
    // configuration are freed either way.
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status))
        throw std::runtime_error(std::string("The Python interpreter could not be started: ") +
                                 (status.err_msg ? status.err_msg : "unknown reason"));

    if (PyObject* path = PySys_GetObject("path")) {
        const Py_ssize_t n = PyList_Check(path) ? PyList_Size(path) : 0;
        for (Py_ssize_t i = 0; i < n; ++i) {
            // The list and its items are borrowed, so nothing is released here. An entry without a
            // UTF-8 form is left out, and its error is cleared so that it does not stay pending.
            const char* entry = PyUnicode_AsUTF8(PyList_GetItem(path, i));
            if (entry)
                g_configuredPath << QString::fromUtf8(entry);
            else
                PyErr_Clear();
        }
    }
    g_mainThread = PyThread_get_thread_ident();
    qCDebug(lcPython) << "Python" << Py_GetVersion() << "module path" << g_configuredPath;
    // From here on every thread, this one included, takes the lock when it enters Python.
    PyEval_SaveThread();
}

} // namespace

void ensureInterpreter()
{
    static std::once_flag once;
    // Threads that arrive during the start wait for it to end. When the start throws, the flag
    // stays unset: the caller gets the exception and the next call tries again.
    std::call_once(once, startInterpreter);
}

unsigned long mainThread()
{
    return g_mainThread.load();
}

QStringList configuredModulePath()
{
    ensureInterpreter();
    return g_configuredPath;
}

bool reportPendingError()
{
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    // Clears the pending error and hands over owned references, which are released at the end of
    // the function. Without a pending error there is nothing to record and the mark stays as it
    // was.
    PyErr_Fetch(&type, &value, &traceback);
    if (!type)
        return false;
    // An error raised from C may carry only a type and a bare message; this makes value a real
    // exception instance, which the "code" lookup and the traceback below need.
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback && value)
        PyException_SetTraceback(value, traceback);

    bool counts = true;
    if (PyErr_GivenExceptionMatches(type, PyExc_SystemExit) && value) {
        PyObject* code = PyObject_GetAttrString(value, "code");
        if (!code)
            PyErr_Clear();
        // sys.exit() gives None and sys.exit(0) gives 0, so neither counts; sys.exit(3) and
        // sys.exit("bad") do.
        counts = code && code != Py_None && !(PyLong_Check(code) && PyLong_AsLong(code) == 0);
        Py_XDECREF(code);
    }
    PySys_SetObject("last_type", type);
    PySys_SetObject("last_value", value ? value : Py_None);
    PySys_SetObject("last_traceback", traceback ? traceback : Py_None);
    // An exit that does not count still lands in sys.last_*, but leaves this thread's recorded
    // error alone.
    if (counts)
        keepThreadError(type, value, traceback);
    if (counts && PyErr_GivenExceptionMatches(type, PyExc_SystemExit)) {
        // As the interpreter does at its exit: no traceback; a code that is not a number is printed.
        PyObject* code = value ? PyObject_GetAttrString(value, "code") : nullptr;
        if (!code)
            PyErr_Clear();
        // sys.exit("bad") writes "bad" and a line end to sys.stderr, while sys.exit(3) prints
        // nothing; both set the mark.
        if (code && !PyLong_Check(code)) {
            PyObject* text = PyObject_Str(code);
            PyObject* err = PySys_GetObject("stderr");
            if (text && err && err != Py_None) {
                PyFile_WriteObject(text, err, Py_PRINT_RAW);
                PyFile_WriteString("\n", err);
            }
            Py_XDECREF(text);
            // A failing str() or write must not leave a new exception pending for the next Python
            // call.
            if (PyErr_Occurred())
                PyErr_Clear();
        }
        Py_XDECREF(code);
        t_errorMark = true;
    } else if (counts) {
        // Prints like an uncaught exception but, unlike PyErr_Print, never exits on SystemExit.
        PyErr_Display(type, value ? value : Py_None, traceback);
        if (PyErr_Occurred())
            PyErr_Clear();
        t_errorMark = true;
    }
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return counts;
}

bool takeErrorMark()
{
    // Reading clears the mark, so a caller interested in one evaluation takes it once before, to
    // drop an older error, and once after, as runScript does.
    const bool mark = t_errorMark;
    t_errorMark = false;
    return mark;
}

QString textOf(PyObject* object)
{
    if (!object)
        return QString();
    PyObject* s = PyObject_Str(object);
    if (!s) {
        PyErr_Clear();
        return QString();
    }
    // The UTF-8 buffer belongs to s, so it is copied into the QString before s is released.
    const char* utf8 = PyUnicode_AsUTF8(s);
    const QString text = utf8 ? QString::fromUtf8(utf8) : QString();
    if (!utf8)
        PyErr_Clear();
    Py_DECREF(s);
    return text;
}

QString ErrorText::summary() const
{
    // Turns the text of a class into its bare name: "<class 'ValueError'>" becomes "ValueError",
    // and a class of another module keeps its module prefix. With the value "bad data\nrow 3" the
    // summary is "ValueError: bad data"; with an empty value it is the name alone.
    static const QRegularExpression classType(QStringLiteral("^<class '(?:builtins\\.)?([^']*)'>$"));
    QString kind = type;
    kind.replace(classType, QStringLiteral("\\1"));
    const QString line = value.section(QLatin1Char('\n'), 0, 0).trimmed();
    return line.isEmpty() ? kind : kind + QStringLiteral(": ") + line;
}

ErrorText lastErrorText()
{
    ErrorText info;
    PyObject* error[3] = {t_lastError[0], t_lastError[1], t_lastError[2]};
    // The type decides for all three, so an error of this thread is never mixed with parts of the
    // shared one.
    if (!error[0]) {
        error[0] = PySys_GetObject("last_type");
        error[1] = PySys_GetObject("last_value");
        error[2] = PySys_GetObject("last_traceback");
    }
    // Held while the traceback is formatted: that runs Python code, during which other threads run.
    for (PyObject* object : error)
        Py_XINCREF(object);
    info.type = textOf(error[0]);
    info.value = textOf(error[1]);
    // A SyntaxError, for one, comes without a traceback.
    if (error[2] && error[2] != Py_None) {
        // format_tb lists the outermost frame first, so the entry taken shows where the evaluated
        // code was entered, not the innermost call that raised. When formatting fails, type and
        // value are still returned.
        try {
            py::list entries = py::module_::import("traceback").attr("format_tb")(py::handle(error[2]));
            if (!entries.empty())
                info.traceback = textOf(entries[0].ptr());
        } catch (py::error_already_set&) {
            PyErr_Clear();
        }
    }
    for (PyObject* object : error)
        Py_XDECREF(object);
    return info;
}

void forgetThreadError()
{
    // Needs the interpreter lock, since releasing the objects may run Python code. Py_CLEAR nulls
    // each slot before the release; afterwards lastErrorText on this thread falls back to
    // sys.last_*.
    for (PyObject*& object : t_lastError)
        Py_CLEAR(object);
}

py::object namespaceOf(PyObject* module)
{
    if (!module) {
        PyErr_SetString(PyExc_RuntimeError, "No module to evaluate in");
        return py::object();
    }
    if (PyDict_Check(module))
        return py::reinterpret_borrow<py::object>(module);
    if (PyModule_Check(module)) {
        // The dictionary is borrowed from the module, hence the borrow below, whereas the
        // attribute lookup at the end gives a new reference that is stolen. The built-ins are
        // added when absent, so that evaluated code finds names such as print and len.
        PyObject* dict = PyModule_GetDict(module);
        if (!PyDict_GetItemString(dict, "__builtins__"))
            PyDict_SetItemString(dict, "__builtins__", PyEval_GetBuiltins());
        return py::reinterpret_borrow<py::object>(dict);
    }
    PyObject* dict = PyObject_GetAttrString(module, "__dict__");
    return py::reinterpret_steal<py::object>(dict);
}

namespace {
std::atomic<PyObject*> g_interruptionType{nullptr};
} // namespace

PyObject* interruptionType()
{
    PyObject* type = g_interruptionType.load();
    return type ? type : PyExc_KeyboardInterrupt;
}

void setInterruptionType(PyObject* type)
{
    // Stores the bare pointer without taking a reference, so the class has to be kept alive
    // elsewhere for as long as it is set.
    g_interruptionType = type;
}

bool readFile(const QString& path, QByteArray& contents)
{
    QFile file(path);
    // On failure contents is left untouched; an empty file, by contrast, gives true and empty
    // contents.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    contents = file.readAll();
    return true;
}

namespace {

py::object runSource(PyObject* module, const QByteArray& source, int start, const QByteArray& fileName)
{
    py::object globals = namespaceOf(module);
    if (!globals) {
        reportPendingError();
        return py::object();
    }
    // The compiler gets the raw bytes, so a coding line in a script file is honoured. The file
    // name only labels the code, for instance in tracebacks; nothing is opened here.
    PyObject* code = Py_CompileStringExFlags(source.constData(), fileName.constData(), start, nullptr, -1);
    if (!code) {
        reportPendingError();
        return py::object();
    }
    // One dictionary serves as globals and locals, so functions and variables defined at top level
    // stay in the module. That is how runScript can evaluate a file and then call a function from
    // it.
    PyObject* result = PyEval_EvalCode(code, globals.ptr(), globals.ptr());
    Py_DECREF(code);
    if (!result) {
        reportPendingError();
        return py::object();
    }
    return py::reinterpret_steal<py::object>(result);
}

} // namespace

py::object evaluate(PyObject* module, const QString& code, int start, const QString& fileName)
{
    return runSource(module, code.toUtf8(), start, fileName.toUtf8());
}

py::object evaluateFile(PyObject* module, const QString& filePath)
{
    QByteArray source;
    if (!readFile(filePath, source)) {
        const QByteArray path = filePath.toUtf8();
        // Raised as a Python exception so that a file that cannot be opened is printed, recorded
        // and marked like an error of the script itself.
        PyErr_Format(PyExc_FileNotFoundError, "No such file: '%s'", path.constData());
        reportPendingError();
        return py::object();
    }
    return runSource(module, source, Py_file_input, filePath.toUtf8());
}

py::object call(PyObject* module, const QString& name, const QVariantList& args, const QVariantMap& kwargs)
{
    if (!module) {
        PyErr_SetString(PyExc_RuntimeError, "No module to call in");
        reportPendingError();
        return py::object();
    }
    try {
        // For "tools.clean.run", "tools" is looked up as a name, then "clean" and "run" as
        // attributes, one after the other.
        const QStringList parts = name.split(QLatin1Char('.'));
        py::object callable;
        py::object globals = namespaceOf(module);
        if (!globals)
            throw py::error_already_set();
        // The first name is looked up in the namespace, then in the built-ins, as code would see it.
        const QByteArray first = parts.first().toUtf8();
        PyObject* found = PyDict_GetItemString(globals.ptr(), first.constData());
        if (!found)
            found = PyDict_GetItemString(PyEval_GetBuiltins(), first.constData());
        if (!found) {
            // Each throw below a failed C call picks up the pending Python error, so failures of
            // the C functions and of pybind11 meet in the one handler at the end.
            PyErr_Format(PyExc_NameError, "name '%s' is not defined", first.constData());
            throw py::error_already_set();
        }
        callable = py::reinterpret_borrow<py::object>(found);
        for (int i = 1; i < parts.size(); ++i)
            callable = callable.attr(parts.at(i).toUtf8().constData());

        py::tuple positional(args.size());
        for (int i = 0; i < args.size(); ++i)
            positional[size_t(i)] = py::reinterpret_steal<py::object>(qVariantToPython(args.at(i)));
        py::dict keywords;
        for (auto it = kwargs.constBegin(); it != kwargs.constEnd(); ++it)
            keywords[py::str(it.key().toStdString())] = py::reinterpret_steal<py::object>(qVariantToPython(it.value()));
        PyObject* result = PyObject_Call(callable.ptr(), positional.ptr(), keywords.ptr());
        if (!result)
            throw py::error_already_set();
        return py::reinterpret_steal<py::object>(result);
    } catch (py::error_already_set& e) {
        // Makes the caught exception the pending one again, since reportPendingError works on the
        // pending error.
        e.restore();
        reportPendingError();
        return py::object();
    }
}

} // namespace ostrelpy

OstrelPyGil::OstrelPyGil()
{
    // Must come first, because the lock cannot be taken before the interpreter exists.
    // PyGILState_Ensure also serves threads that Python has not seen and may be nested on one
    // thread.
    ostrelpy::ensureInterpreter();
    m_state = int(PyGILState_Ensure());
}

OstrelPyGil::~OstrelPyGil()
{
    // Restores the state from before the matching constructor, so nested objects have to end in
    // reverse order on the thread that made them.
    PyGILState_Release(PyGILState_STATE(m_state));
}

OstrelPyGilRelease::OstrelPyGilRelease()
    : m_state(PyEval_SaveThread())
{
}

OstrelPyGilRelease::~OstrelPyGilRelease()
{
    // Waits until the lock is free again, and has to run on the thread that gave it up.
    PyEval_RestoreThread(static_cast<PyThreadState*>(m_state));
}
