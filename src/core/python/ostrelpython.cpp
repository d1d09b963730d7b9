/*
 * Starts the embedded interpreter and runs strings, files and functions in a module, turning the
 * results and errors into Qt signals. A request that passes its checks goes through
 * beginEvaluation, then runs under the interpreter lock on the calling thread, or on the pool
 * through runThreaded, whose outcome completeThreaded handles in this object's thread. Both ways
 * end with doneEvaluating, and both drop an interruption that came too late, so that it cannot hit
 * the next run. The interpreter lock guards the thread identifiers, the pending interruption and
 * the count of main-module runs; a mutex of its own guards the map of modules.
 */
#include "python/ostrelpython.h"

#include "log/log.h"
#include "python/ostrelpygil.h"
#include "python/ostrelpythoninterface.h"
#include "python/pythonbindings.h"
#include "python/pythonconversions.h"
#include "python/pythoninstallation.h"
#include "python/pythonlogging.h"
#include "python/pythonruntime.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QMetaMethod>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>
#include <QtConcurrent>

#include <cstdio>
#include <optional>

namespace py = pybind11;

namespace {

// Set at the start of the constructor and cleared at the start of the destructor, so it is already
// non-null while the start is still under way. Code that must not start Python by asking tests
// this pointer instead of calling OvPy().
OstrelPython* s_instance = nullptr;

const char* const kHelpersImport = "from ostrel_helpers import *";

// The module path goes in through the API; this code then adds the installation's site folders (the
// interpreter skipped site at start, so that they come after the program's own entries).
const char* const kInitCode = "import sys\n"
                              "import os\n"
                              "import site\n"
                              "if sys.flags.no_site:\n"
                              "    site.ENABLE_USER_SITE = site.check_enableusersite()\n"
                              "    _known = {os.path.normcase(os.path.abspath(p)) for p in sys.path if p and not p.startswith(':/')}\n"
                              "    if site.ENABLE_USER_SITE:\n"
                              "        site.addusersitepackages(_known)\n"
                              "    site.addsitepackages(_known)\n"
                              "    site.setquit()\n"
                              "    site.setcopyright()\n"
                              "    site.sethelper()\n"
                              "    site.execsitecustomize()\n"
                              "    if site.ENABLE_USER_SITE:\n"
                              "        site.execusercustomize()\n"
                              "    del _known\n";

QString pyText(const py::handle& object)
{
    return ostrelpy::textOf(object.ptr());
}

// A new, empty module under the name, importable by it (replacing a module of that name in
// sys.modules). Needs the interpreter lock.
OstrelPyObject newModule(const QByteArray& name)
{
    // PyModule_New gives a new reference and the entry in sys.modules adds a second one. The
    // module therefore has two owners, the table and the returned handle, and dropping the handle
    // alone does not free it: resetForNewSession removes the entry as well.
    PyObject* m = PyModule_New(name.constData());
    if (!m || PyDict_SetItemString(PyImport_GetModuleDict(), name.constData(), m) != 0) {
        Py_XDECREF(m);
        ostrelpy::reportPendingError();
        return OstrelPyObject();
    }
    ostrelpy::namespaceOf(m);
    return OstrelPyObject::fromNewReference(m);
}

unsigned long currentPythonThread()
{
    // The same kind of identifier that PyThreadState_SetAsyncExc expects; the members that store
    // it use 0 for "no thread".
    return PyThread_get_thread_ident();
}

// An interruption of the evaluation on the interpreter's main thread, not yet raised. An exception
// set for a thread from outside is raised only between two steps of its code, never in a wait; a
// pending call is run in both: when a signal ends a wait on one of Python's locks, the lock runs
// the pending calls before it waits again, and the exception raised there ends the wait.
std::atomic<bool> g_mainInterruption{false};
std::atomic<int> g_interruptionsRaised{0};

// Runs as a pending call, which cannot be taken back once queued. The exchange makes a withdrawn
// request a no-op and lets one request raise once: if two calls are queued before either runs, the
// first takes the flag and raises, and the second finds false and returns 0. Returning -1 with an
// exception set is how a pending call reports an error to the interpreter.
int raiseMainInterruption(void*)
{
    if (!g_mainInterruption.exchange(false))
        return 0;
    ++g_interruptionsRaised;
    PyErr_SetNone(ostrelpy::interruptionType());
    return -1;
}

} // namespace

// The friend through which the free function relayPythonOutput reaches the private relayOutput.
class OstrelPythonPrivate
{
public:
    static void relay(OstrelPython* python, const QString& text, bool error) { python->relayOutput(text, error); }
};

// Without a live OstrelPython the text goes straight to the process's own streams, so output
// written before the start or after the end is not lost.
void ostrelpy::relayPythonOutput(const QString& text, bool error)
{
    if (OstrelPython* python = s_instance) {
        OstrelPythonPrivate::relay(python, text, error);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), error ? stderr : stdout);
}

OstrelPython& OvPy()
{
    // A function-local static: the first caller runs the whole constructor and other threads
    // calling meanwhile wait for it. Code that the constructor runs must not call OvPy() itself,
    // as the initialisation would be entered again.
    static OstrelPython python;
    return python;
}

void OstrelPython::forgetInterruption()
{
    const unsigned long here = currentPythonThread();
    // A null exception withdraws one already set for the thread. On the main thread the request
    // sits in the flag instead, so both places are cleared; the call still queued then finds the
    // flag false.
    PyThreadState_SetAsyncExc(here, nullptr);
    if (here == ostrelpy::mainThread())
        g_mainInterruption = false;
}

bool OstrelPython::mainInterruptionPending()
{
    return g_mainInterruption.load();
}

void OstrelPython::raiseInterruption(const QString& text)
{
    ++g_interruptionsRaised;
    if (text.isEmpty()) {
        PyErr_SetNone(ostrelpy::interruptionType());
        return;
    }
    PyErr_SetString(ostrelpy::interruptionType(), text.toUtf8().constData());
}

int OstrelPython::interruptionsRaised()
{
    return g_interruptionsRaised.load();
}

bool OstrelPython::isStarted()
{
    return s_instance != nullptr;
}

QString OstrelPython::compileProblem(const QString& filePath)
{
    QByteArray source;
    if (!ostrelpy::readFile(filePath, source))
        return QStringLiteral("the file cannot be read");
    OstrelPyGil gil;
    // Compiles only; the file path is passed as the name that the error reports. The -1 selects
    // the interpreter's own optimisation level.
    PyObject* code = Py_CompileStringExFlags(source.constData(), filePath.toUtf8().constData(), Py_file_input,
                                             nullptr, -1);
    if (code) {
        Py_DECREF(code);
        return QString();
    }
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    // Fetching clears the error and passes three references to this function, released at the end.
    // Normalising then makes value an exception instance, without which msg and lineno could not
    // be read from it.
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    QString problem;
    // Subclasses such as IndentationError match too. The line number can be None, hence the
    // integer check before the prefix is added; the message then stands alone.
    if (value && PyErr_GivenExceptionMatches(type, PyExc_SyntaxError)) {
        PyObject* message = PyObject_GetAttrString(value, "msg");
        PyObject* line = PyObject_GetAttrString(value, "lineno");
        problem = pyText(message);
        if (line && PyLong_Check(line))
            problem = QStringLiteral("line %1: %2").arg(PyLong_AsLong(line)).arg(problem);
        Py_XDECREF(message);
        Py_XDECREF(line);
    } else {
        problem = pyText(value);
    }
    // A failed attribute lookup above sets an error of its own, which must not stay pending for
    // the next Python call of this thread.
    PyErr_Clear();
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    // An empty string means "compiles" to the caller, so an error without text still needs words.
    return problem.isEmpty() ? QStringLiteral("it does not compile") : problem;
}

OstrelPython::OstrelPython()
    : QObject(nullptr)
{
    s_instance = this;
    // Has to come before the first lock guard and the first pybind11 call, as both need an
    // initialised interpreter.
    ostrelpy::ensureInterpreter();

    resetInvalidPythonPath();

    // The compiled forms of modules in the user's folders go to the program's cache folder. Those of
    // the installation (the standard library, numpy, ...) are the ones it ships beside its modules:
    // a cache prefix for every module would compile them all again in every new home.
    const QString cacheRoot = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString cache = cacheRoot + QStringLiteral("/python");
    // The root is tested first: with none, the path built above would be "/python", a folder at
    // the top of the file system.
    const bool cacheReady = !cacheRoot.isEmpty() && QDir().mkpath(cache);
    if (cacheReady) {
        qCDebug(lcPython).noquote() << "Using python cache path: " + cache;
        OvLog().debugWithOrigin(QStringLiteral("Python cache path: ") + cache, QString::fromLatin1(Q_FUNC_INFO));
    }

    OstrelPyGil gil;
    try {
        py::module_ sys = py::module_::import("sys");
        // The imported module_ is a temporary that gives up its reference at the end of the
        // statement, so the handle takes one of its own.
        m_mainModule = OstrelPyObject::fromBorrowed(py::module_::import("__main__").ptr());

        ostrelpy::installCoreBindings();

        QByteArray bootstrap;
        if (ostrelpy::readFile(QStringLiteral(":/ostrel/bootstrap.py"), bootstrap)) {
            // The bootstrap runs in a dictionary of its own, so its names do not end up in the
            // main module. PyEval_GetBuiltins returns a borrowed reference, which is why it is
            // wrapped with reinterpret_borrow.
            py::dict ns;
            ns["__name__"] = "ostrel._bootstrap";
            ns["__builtins__"] = py::reinterpret_borrow<py::object>(PyEval_GetBuiltins());
            ns["_user_bytecode_folder"] = py::str(cacheReady ? cache.toStdString() : std::string());
            ostrelpy::evaluate(ns.ptr(), QString::fromUtf8(bootstrap), Py_file_input,
                               QStringLiteral(":/ostrel/bootstrap.py"));
        }

        QSettings settings;
        // The setting holds folders separated by semicolons: "/a;;/b" splits into "/a", an empty
        // entry and "/b", and the loop below keeps the first and the last. The helpers path is
        // added after them as a single entry, without splitting.
        QStringList entries = settings.value(QStringLiteral("Paths/PythonPath"), defaultPythonPath())
                                  .toString()
                                  .split(QLatin1Char(';'));
        entries << settings.value(QStringLiteral("Paths/PythonHelpersPath"), QStringLiteral(":/site-packages")).toString();
        py::list path;
        for (const QString& entry : entries) {
            // An empty entry would be the current folder: modules are never taken from there.
            if (entry.trimmed().isEmpty())
                continue;
            qCDebug(lcPython).noquote() << "**** Adding to path: " + entry;
            path.append(py::str(QDir::fromNativeSeparators(entry).toStdString()));
        }
        // Replaces the whole search path, including what the interpreter started with. The site
        // folders must therefore be added after this, by the init code below.
        sys.attr("path") = path;
    } catch (py::error_already_set& e) {
        // Puts the C++ exception back as Python's pending error, so that it is reported in the
        // same way as any other. The start goes on with the remaining steps.
        e.restore();
        ostrelpy::reportPendingError();
    }

    const QString initCode = QString::fromLatin1(kInitCode);
    ostrelpy::evaluate(m_mainModule.object(), initCode, Py_file_input, QStringLiteral("<init>"));
    // Drops the mark of an error in the init code, so that it is not taken for a failure of a
    // later run.
    ostrelpy::takeErrorMark();

    // The libraries' packages, registered before the start, are filled once the module path and the
    // site folders are in place: their binders may import PySide2 and shiboken2 from there.
    {
        OstrelPyGil gil;
        applyPendingPythonBindings();
    }

    installScriptNames();

    // From here on output becomes signals; what the steps above printed went to the process's own
    // streams, as relayOutput does while this is false.
    m_relayOutput = true;
    connect(this, &OstrelPython::pythonError, this, [this](QString type, QString value, QString traceback) {
        // sys.exit is the script's own ending, not a fault to warn about.
        if (type == QLatin1String("<class 'SystemExit'>")) {
            OvLog().debug(QStringLiteral("The script called sys.exit(%1).").arg(value));
            return;
        }
        // The interpreter has printed the traceback on its standard error, which reaches the console
        // (or a window that shows it): the log keeps the error without printing it a second time.
        const bool shown = !m_relayOutput || isSignalConnected(QMetaMethod::fromSignal(&OstrelPython::pythonStdErr));
        // The optional silences the console only when the error is already shown there, and lasts
        // until the lambda ends, after the warning has been logged.
        std::optional<LogConsoleSilence> quiet;
        if (shown)
            quiet.emplace();
        OvLog().warning(QStringLiteral("Error Type: %1\nError Value: %2\nError Traceback: %3").arg(type, value, traceback));
    });
    connect(&Session(), &SessionManager::beginSessionReset, this, &OstrelPython::resetForNewSession);

    // The first use may come from a worker (a template step or a plug-in run on the pool): the
    // object and the scripting object still belong to the application's thread, where their queued
    // calls, the session-reset slot and the deletion of wrappers run.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Qt lets an object be moved only from the thread it lives in, so this must happen here,
        // on the constructing thread. The scripting object is not a child of this one and would
        // not move along with it.
        if (thread() != app->thread()) {
            if (m_scriptingObject)
                m_scriptingObject->moveToThread(app->thread());
            moveToThread(app->thread());
        }
    }
}

OstrelPython::~OstrelPython()
{
    s_instance = nullptr;
    delete m_scriptingObject.data();
    // The interpreter outlives this object; its handles are left to it.
    m_mainModule.leak();
    QMutexLocker lock(&m_modulesMutex);
    for (auto& module : m_modules)
        module.leak();
}

void OstrelPython::installScriptNames()
{
    // Only the pointer is replaced: a caller that has an earlier scripting object must have
    // arranged its deletion first, as resetForNewSession does.
    m_scriptingObject = new OstrelPythonInterface();
    addScriptNames();
}

// Kept apart from installScriptNames so that the names can be put back after the main module was
// cleared, with the same scripting object. The helpers run through ostrelpy::evaluate directly, so
// no evaluation signals are emitted and the error flag stays as it is.
void OstrelPython::addScriptNames()
{
    m_mainModule.addObject(QStringLiteral("data"), m_scriptingObject);
    m_mainModule.addObject(QStringLiteral("OvLog"), &OvLog());
    OstrelPyGil gil;
    ostrelpy::evaluate(m_mainModule.object(), QString::fromLatin1(kHelpersImport), Py_file_input,
                       QStringLiteral("<string>"));
    ostrelpy::takeErrorMark();
}

void OstrelPython::addSysPath(const QString& path)
{
    OstrelPyGil gil;
    try {
        // Appended at the end, so a module of the same name in an earlier folder is found first.
        // Adding a folder twice lists it twice.
        py::module_::import("sys").attr("path").attr("append")(py::str(QDir::fromNativeSeparators(path).toStdString()));
    } catch (py::error_already_set& e) {
        e.restore();
        ostrelpy::reportPendingError();
    }
}

void OstrelPython::relayOutput(const QString& text, bool error)
{
    if (!m_relayOutput) {
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), error ? stderr : stdout);
        return;
    }
    if (error)
        emit pythonStdErr(text);
    else
        emit pythonStdOut(text);
}

bool OstrelPython::isEnabled() const
{
    const QVariant enabled = QSettings().value(QStringLiteral("PythonEnabled"));
    return enabled.isValid() && enabled.toBool();
}

OstrelPyObject OstrelPython::beginEvaluation(OstrelPyObject module)
{
    // Emitted before the error flag is reset, so a directly connected slot still sees the outcome
    // of the previous run. Callers come here only after their checks: a refused request emits
    // neither this nor doneEvaluating.
    emit aboutToEvaluate();
    m_error = false;
    return module.isNull() ? m_mainModule : module;
}

OstrelPython::ErrorInfo OstrelPython::captureLastError() const
{
    OstrelPyGil gil;
    const ostrelpy::ErrorText text = ostrelpy::lastErrorText();
    return ErrorInfo{text.type, text.value, text.traceback};
}

QString OstrelPython::getError(OstrelPyObject)
{
    const ErrorInfo info = captureLastError();
    // The module argument plays no part, as the last error belongs to the interpreter. One arg
    // call fills all three places in a single pass, so a "%1" inside the error text stays as it
    // is.
    return QStringLiteral("%1: %2\n%3").arg(info.type, info.value, info.traceback);
}

void OstrelPython::processError(OstrelPyObject)
{
    const ErrorInfo info = captureLastError();
    // Set before the signal, so that its slots already see hasError() as true.
    m_error = true;
    emit pythonError(info.type, info.value, info.traceback);
}

void OstrelPython::finishInline()
{
    // Evaluations nest: a script that leads to another inline one brings the depth to 2, and the
    // end of the inner one leaves it at 1 with the thread still registered. Only the outermost end
    // clears the interruption, while doneEvaluating is emitted for the inner one too.
    if (--m_inlineDepth == 0) {
        OstrelPyGil gil;
        // An interruption that arrived too late to stop the evaluation must not hit the next one.
        if (m_inlineThread)
            PyThreadState_SetAsyncExc(m_inlineThread, nullptr);
        if (m_inlineThread == ostrelpy::mainThread())
            g_mainInterruption = false;
        m_inlineThread = 0;
    }
    emit doneEvaluating();
}

void OstrelPython::evalString(const QString& code, OstrelPyObject module, int mode)
{
    if (!isEnabled())
        return;
    if (code.isEmpty()) {
        OvLog().debugWithOrigin(QStringLiteral("Python evaluate requested, but script is empty."),
                                QString::fromLatin1(Q_FUNC_INFO));
        return;
    }
    // The request is dropped, not queued. Without the threaded switch a nested evaluation goes
    // ahead.
    if (isEvaluating() && m_threaded) {
        OvLog().debugWithOrigin(QStringLiteral("Python evaluate requested, but python is busy."),
                                QString::fromLatin1(Q_FUNC_INFO));
        return;
    }
    OstrelPyObject target = beginEvaluation(module);
    if (m_threaded) {
        runThreaded(Job::String, code, target, {}, {});
        return;
    }
    // The mode counts only for an inline run; a threaded one compiles the string as file input.
    runInline(Job::String, code, target, mode);
}

bool OstrelPython::runInline(Job job, const QString& text, OstrelPyObject target, int mode)
{
    QString output;
    bool hasOutput = false;
    bool failed = false;
    {
        OstrelPyGil gil;
        // Only the outermost evaluation registers its thread; nested ones keep that registration.
        if (m_inlineDepth++ == 0)
            m_inlineThread = currentPythonThread();
        // Clears a mark left by earlier work, so that the one read after the run can only come
        // from this run.
        ostrelpy::takeErrorMark();
        const bool inMain = target.object() == m_mainModule.object();
        if (inMain)
            ++m_mainModuleRuns;
        // Declared after the lock guard, so the result is released before the lock is given up.
        py::object result = job == Job::File
                                ? ostrelpy::evaluateFile(target.object(), text)
                                : ostrelpy::evaluate(target.object(), text, mode, QStringLiteral("<string>"));
        failed = !result && ostrelpy::takeErrorMark();
        if (inMain)
            --m_mainModuleRuns;
        // Like an interactive prompt, shows the value of a string unless it is None; the value of
        // a file is not shown. The text is made here because reading the object needs the lock,
        // while the signals are emitted after the block.
        if (job == Job::String && result && !result.is_none()) {
            hasOutput = true;
            output = pyText(result);
        }
    }
    if (failed)
        processError(target);
    if (hasOutput)
        emit pythonStdOut(output);
    // Comes before finishInline, so that slots of doneEvaluating find the main module already
    // cleared.
    clearMainModuleIfPending();
    finishInline();
    return !failed;
}

bool OstrelPython::evalStringInline(const QString& code, OstrelPyObject module, int mode)
{
    if (!isEnabled())
        return true;
    if (code.isEmpty()) {
        OvLog().debugWithOrigin(QStringLiteral("Python evaluate requested, but script is empty."),
                                QString::fromLatin1(Q_FUNC_INFO));
        return true;
    }
    // There is no busy check on this way: the code shares the interpreter lock with a threaded run
    // in progress instead of being turned away.
    return runInline(Job::String, code, beginEvaluation(module), mode);
}

bool OstrelPython::evalFileInline(const QString& filePath, OstrelPyObject module)
{
    if (!isEnabled())
        return true;
    return runInline(Job::File, filePath, beginEvaluation(module), Py_file_input);
}

void OstrelPython::evalFile(const QString& filePath, OstrelPyObject module)
{
    if (!isEnabled())
        return;
    if (m_threaded && m_threadedRunning) {
        OvLog().debugWithOrigin(QStringLiteral("Python evaluate requested, but python is busy."),
                                QString::fromLatin1(Q_FUNC_INFO));
        return;
    }
    OstrelPyObject target = beginEvaluation(module);
    if (m_threaded) {
        runThreaded(Job::File, filePath, target, {}, {});
        return;
    }
    runInline(Job::File, filePath, target, Py_file_input);
}

QVariant OstrelPython::call(const QString& methodName, OstrelPyObject module, QVariantList args, QVariantMap kwargs)
{
    if (!isEnabled())
        return QVariant();
    if (methodName.isEmpty()) {
        OvLog().debugWithOrigin(QStringLiteral("Python call requested without a name."), QString::fromLatin1(Q_FUNC_INFO));
        return QVariant();
    }
    if (m_threaded && m_threadedRunning) {
        OvLog().debugWithOrigin(QStringLiteral("Python evaluate requested, but python is busy."),
                                QString::fromLatin1(Q_FUNC_INFO));
        return QVariant();
    }
    OstrelPyObject target = beginEvaluation(module);
    if (m_threaded) {
        runThreaded(Job::Call, methodName, target, args, kwargs);
        // Says only that the call was started, in contrast to the invalid variant of a refused
        // one. The function's own value is not delivered later: completeThreaded passes on text
        // for strings alone.
        return QVariant(0);
    }
    QVariant value;
    bool failed = false;
    {
        OstrelPyGil gil;
        if (m_inlineDepth++ == 0)
            m_inlineThread = currentPythonThread();
        ostrelpy::takeErrorMark();
        py::object result = ostrelpy::call(target.object(), methodName, args, kwargs);
        failed = !result && ostrelpy::takeErrorMark();
        if (result)
            value = pythonToQVariant(result.ptr());
    }
    if (failed)
        processError(target);
    finishInline();
    return value;
}

void OstrelPython::runThreaded(Job job, const QString& text, OstrelPyObject module, const QVariantList& args,
                               const QVariantMap& kwargs)
{
    // Set before the job is queued, so that the time until the pool thread starts already counts
    // as busy and an interruption in it is kept as pending.
    m_threadedRunning = true;
    auto* watcher = new QFutureWatcher<Outcome>(this);
    // Connected before setFuture, so that even a job that ends at once is noticed. The watcher is
    // a child of this object and delivers its signal in this object's thread.
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher, job] {
        completeThreaded(job, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([this, job, text, module, args, kwargs]() {
        Outcome outcome;
        // This pool thread gets a thread state of its own for the run, dropped again at the end.
        OstrelPyGil gil;
        // Registered under the lock that interruptPython also takes: it sees either no thread, and
        // leaves the request as pending, or this one, and aims at it.
        m_computeThread = currentPythonThread();
        const bool inMain = module.object() == m_mainModule.object();
        if (inMain)
            ++m_mainModuleRuns;
        // An interruption asked for before this thread could register is raised now.
        if (m_interruptPending) {
            m_interruptPending = false;
            PyThreadState_SetAsyncExc(m_computeThread, ostrelpy::interruptionType());
        }
        ostrelpy::takeErrorMark();
        py::object result;
        switch (job) {
        case Job::String:
            result = ostrelpy::evaluate(module.object(), text, Py_file_input, QStringLiteral("<string>"));
            break;
        case Job::File:
            result = ostrelpy::evaluateFile(module.object(), text);
            break;
        case Job::Call:
            result = ostrelpy::call(module.object(), text, args, kwargs);
            break;
        }
        if (inMain)
            --m_mainModuleRuns;
        // Unregistered first, then any interruption already set is withdrawn: the pool reuses this
        // thread, and a late one would otherwise strike unrelated code.
        m_computeThread = 0;
        m_interruptPending = false;
        PyThreadState_SetAsyncExc(currentPythonThread(), nullptr);
        // The error text is copied into the outcome at once, since another evaluation may replace
        // the interpreter's last error before completeThreaded runs.
        outcome.error = !result && ostrelpy::takeErrorMark();
        if (outcome.error)
            outcome.errorInfo = captureLastError();
        // Converted here, so that no Python object has to pass to the other thread.
        if (result && !result.is_none())
            outcome.text = pyText(result);
        return outcome;
    }));
}

void OstrelPython::completeThreaded(Job job, const Outcome& outcome)
{
    if (outcome.error) {
        m_error = true;
        emit pythonError(outcome.errorInfo.type, outcome.errorInfo.value, outcome.errorInfo.traceback);
    }
    if (job == Job::String)
        emit pythonStdOut(outcome.text);
    {
        // Between the end of the pool run and this point the run still counts as running but has
        // no registered thread, so an interruption would have been stored as pending. Left there,
        // it would stop the next threaded run.
        OstrelPyGil gil;
        m_interruptPending = false;
    }
    clearMainModuleIfPending();
    // Cleared only after the output and the main module are dealt with: a slot of the earlier
    // signals that asks for another threaded run is turned away as busy, one of doneEvaluating is
    // not.
    m_threadedRunning = false;
    emit doneEvaluating();
}

void OstrelPython::interruptPython(const QString& message)
{
    Q_UNUSED(message)
    emit aboutToInterrupt();
    {
        OstrelPyGil gil;
        // Aimed only at an evaluation that runs: the pool thread of a threaded one, else the thread of
        // the inline one (an inline evaluation that keeps the interface alive by processing events).
        const unsigned long target = m_computeThread ? m_computeThread : m_inlineThread;
        // Tested first, because target may then hold the thread of an inline evaluation, which is
        // not the one meant.
        if (m_threadedRunning && !m_computeThread) {
            m_interruptPending = true; // the pool thread raises it once it has registered
        } else if (target && isEvaluating() && target == ostrelpy::mainThread()) {
            // The flag goes up before the call is queued, as raiseMainInterruption does nothing
            // when it finds it false.
            g_mainInterruption = true;
            Py_AddPendingCall(raiseMainInterruption, nullptr);
        } else if (target && isEvaluating()) {
            PyThreadState_SetAsyncExc(target, ostrelpy::interruptionType());
        }
    }
    emit doneInterrupting();
}

OstrelPyObject OstrelPython::createNamedModule(const QString& name)
{
    OstrelPyObject module;
    {
        OstrelPyGil gil;
        module = newModule(name.toUtf8());
        if (!module)
            return OstrelPyObject();
    }
    for (auto it = m_defaultObjects.constBegin(); it != m_defaultObjects.constEnd(); ++it)
        module.addObject(it.key(), it.value());
    QMutexLocker lock(&m_modulesMutex);
    // A second module of the same name takes the place of the first here and in sys.modules;
    // handles given out earlier keep the old module alive.
    m_modules.insert(name, module);
    return module;
}

OstrelPyObject OstrelPython::createUniqueModule()
{
    const QString key = QUuid::createUuid().toString();
    OstrelPyObject module;
    {
        OstrelPyGil gil;
        // The module has two names: Python knows it as "ostrel_module_1", "ostrel_module_2" and so
        // on, while the map uses the UUID. namedModule therefore does not find it by its Python
        // name.
        const QByteArray name = QStringLiteral("ostrel_module_%1").arg(++m_moduleCounter).toUtf8();
        module = newModule(name);
        if (!module)
            return OstrelPyObject();
    }
    for (auto it = m_defaultObjects.constBegin(); it != m_defaultObjects.constEnd(); ++it)
        module.addObject(it.key(), it.value());
    QMutexLocker lock(&m_modulesMutex);
    m_modules.insert(key, module);
    return module;
}

OstrelPyObject OstrelPython::namedModule(const QString& name) const
{
    QMutexLocker lock(&m_modulesMutex);
    // An unknown name gives a null handle and adds nothing to the map.
    return m_modules.value(name);
}

QMap<QString, OstrelPyObject> OstrelPython::modules() const
{
    QMutexLocker lock(&m_modulesMutex);
    return m_modules;
}

void OstrelPython::addDefaultObject(const QString& name, QObject* object)
{
    if (object)
        object->setParent(this);
    m_defaultObjects.insert(name, object);
    // A copy of the map, so the mutex is not held while the objects are placed, which needs the
    // interpreter.
    const auto all = modules();
    for (const auto& module : all)
        module.addObject(name, object);
    m_mainModule.addObject(name, object);
}

void OstrelPython::clearMainModuleIfPending()
{
    {
        OstrelPyGil gil;
        // With a nested run in the main module the count falls from 2 to 1 when the inner one
        // ends, so the request waits for the outer script. The return leaves the whole function,
        // not only the block.
        if (!m_mainModuleClearPending || m_mainModuleRuns > 0)
            return;
        m_mainModuleClearPending = false;
    }
    for (const QString& name : m_mainModule.names(true))
        m_mainModule.removeVariable(name);
    // The removed plain values can include the script names themselves, so they are put back.
    addScriptNames();
}

void OstrelPython::resetForNewSession()
{
    QMap<QString, OstrelPyObject> old;
    {
        QMutexLocker lock(&m_modulesMutex);
        // Empties the map under the mutex but releases the handles later, at clear(), when the
        // mutex is free: releasing them takes the interpreter lock.
        old.swap(m_modules);
    }
    {
        OstrelPyGil gil;
        PyObject* sysModules = PyImport_GetModuleDict();
        for (const auto& module : qAsConst(old)) {
            PyObject* name = PyModule_GetNameObject(module.object());
            // The entry goes only if it still refers to this very module; one that has since taken
            // over the name stays importable.
            if (name && PyDict_GetItem(sysModules, name) == module.object())
                PyDict_DelItem(sysModules, name);
            Py_XDECREF(name);
            // A module without a usable name leaves an error pending, which must not reach the
            // next lookup.
            PyErr_Clear();
        }
    }
    old.clear();
    bool running = false;
    {
        OstrelPyGil gil;
        running = m_mainModuleRuns > 0;
        // A script of the main module that asked for the reset goes on to its end with its variables;
        // they are removed when it ends.
        m_mainModuleClearPending = running;
    }
    if (!running)
        for (const QString& name : m_mainModule.names(true))
            m_mainModule.removeVariable(name);
    // Deleted by the event loop rather than here, since the script that asked for the reset may
    // still be using the object.
    if (m_scriptingObject)
        m_scriptingObject->deleteLater();
    // Done even while a main-module script runs: it sees the new "data" at once, and the later
    // clearing puts the same object back.
    installScriptNames();
}
