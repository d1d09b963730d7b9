#pragma once

#include "ostrelcore_global.h"
#include "python/ostrelpyobject.h"
#include "python/ostrelpythoninterface.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <atomic>

class OstrelPythonInterface;

// The one embedded Python interpreter of the process (OvPy()): started by the first call of OvPy()
// (a script, a template's Python step, a Python plug-in, an editor's completion), never before, so
// runs that use no Python never pay for it. It starts with the configured module path, installs what
// scripts see, and runs code, files and functions in the main module or in
// modules made for plug-ins and templates, inline or on the global thread pool. Python errors become
// pythonError signals and log warnings; Python's output is relayed as signals. Whether Python may run
// is read from the setting "PythonEnabled" at every evaluation.
class OSTREL_CORE_EXPORT OstrelPython : public QObject
{
    Q_OBJECT
public:
    OstrelPython();
    ~OstrelPython() override;

    // Whether OvPy() has started the interpreter; asks nothing of Python and starts nothing.
    static bool isStarted();
    // Drops an interruption asked of the code this thread runs and not yet raised there, for a caller
    // that reports the stop in its own words. Needs the interpreter lock.
    static void forgetInterruption();
    // Whether an interruption of the evaluation on the interpreter's main thread is asked for and not
    // yet raised there.
    static bool mainInterruptionPending();
    // Sets the stop, ostrel.Interrupted with the text (none when empty), as this thread's pending
    // Python error, for a call that tells the stop in its own words (a template run that a batch
    // run's signal met). Needs the interpreter lock.
    static void raiseInterruption(const QString& text);
    // How many stops have been raised into the code the program runs on the interpreter's main thread
    // (a --python script, a template's Python step) or by raiseInterruption: a batch run that a
    // signal met tells from it a script that was stopped, whatever the script did after, from one the
    // signal came too late for. The stops of plug-ins' scripts (PythonScriptRun) are not counted.
    static int interruptionsRaised();
    // Why the script file does not compile ("line 3: invalid syntax"); empty when it does. Nothing of
    // the script runs, and only the bare interpreter is started for it (not OvPy()).
    static QString compileProblem(const QString& filePath);

    // The last Python error, "type: value\nfirst traceback entry"; changes no flag.
    QString getError(OstrelPyObject module = OstrelPyObject());
    // Captures the last Python error, sets the error flag and emits pythonError.
    void processError(OstrelPyObject module = OstrelPyObject());

    OstrelPyObject createNamedModule(const QString& name);
    OstrelPyObject createUniqueModule();
    OstrelPyObject namedModule(const QString& name) const;
    QMap<QString, OstrelPyObject> modules() const;
    OstrelPyObject mainModule() const { return m_mainModule; }

    // Adds the object to every module made here and to the main module, now and later; this object
    // becomes its parent.
    void addDefaultObject(const QString& name, QObject* object);

    void setThreaded(bool threaded) { m_threaded = threaded; }
    bool isThreaded() const { return m_threaded; }
    bool isEvaluating() const { return m_inlineDepth > 0 || m_threadedRunning; }
    bool hasError() const { return m_error; }
    void clearError() { m_error = false; }

    // Appends a folder to the interpreter's module search path; the path is handed over as data,
    // never as Python text.
    void addSysPath(const QString& path);
    // Whether Python may run now: the setting "PythonEnabled" is present and true.
    bool isEnabled() const;

    // Evaluate on the calling thread whatever the threaded switch says, for callers that read the
    // outcome as soon as the call returns (template steps, script exports). An error is captured as
    // by evalString; the result is false when the code raised, so a caller does not depend on the
    // shared error flag that another evaluation may change meanwhile. Nothing runs while Python is
    // switched off or when the code is empty (true: nothing failed).
    bool evalStringInline(const QString& code, OstrelPyObject module, int mode = 257);
    bool evalFileInline(const QString& filePath, OstrelPyObject module);

    // The scripting object of the main module ("data").
    OstrelPythonInterface* scriptingObject() const { return m_scriptingObject; }

public slots:
    void evalFile(const QString& filePath, OstrelPyObject module = OstrelPyObject());
    void evalString(const QString& code, OstrelPyObject module = OstrelPyObject(), int mode = 256);
    QVariant call(const QString& methodName, OstrelPyObject module = OstrelPyObject(),
                  QVariantList args = QVariantList(), QVariantMap kwargs = QVariantMap());
    // Raises ostrel.Interrupted in the evaluation that is running, on the thread that runs it; nothing
    // when none runs. An evaluation on the interpreter's main thread also stops in a wait of
    // Python's own (a lock, a queue, a pool's map) once a signal handled without restarting
    // the wait reaches that thread.
    void interruptPython(const QString& message = QString());

signals:
    void aboutToEvaluate();
    void doneEvaluating();
    void aboutToInterrupt();
    void doneInterrupting();
    void pythonStdErr(QString text);
    void pythonStdOut(QString text);
    void pythonError(QString errorType, QString errorValue, QString errorTraceback);

private slots:
    // At the start of a session reset: modules forgotten, main-module variables removed, a new
    // scripting object installed.
    void resetForNewSession();

private:
    enum class Job { String, File, Call };
    struct ErrorInfo
    {
        QString type;
        QString value;
        QString traceback;
    };
    struct Outcome
    {
        bool error = false;
        ErrorInfo errorInfo;
        QString text;
    };
    friend class OstrelPythonPrivate;

    OstrelPyObject beginEvaluation(OstrelPyObject module);
    void finishInline();
    // The inline evaluation of a string or file in target, from beginEvaluation on; true on success.
    bool runInline(Job job, const QString& text, OstrelPyObject target, int mode);
    void runThreaded(Job job, const QString& text, OstrelPyObject module, const QVariantList& args,
                     const QVariantMap& kwargs);
    void completeThreaded(Job job, const Outcome& outcome);
    ErrorInfo captureLastError() const;
    void installScriptNames();
    // The scripting object, the log and the helpers placed in the main module.
    void addScriptNames();
    void clearMainModuleIfPending();
    void relayOutput(const QString& text, bool error);

    std::atomic<bool> m_error{false};
    std::atomic<bool> m_threaded{false};
    std::atomic<int> m_inlineDepth{0};
    std::atomic<bool> m_threadedRunning{false};
    std::atomic<bool> m_relayOutput{false};
    // Python's identifiers of the threads that run the current inline and threaded evaluations
    // (0 when none); written and read with the interpreter lock held.
    unsigned long m_inlineThread = 0;
    unsigned long m_computeThread = 0;
    // An interruption asked for while a threaded evaluation has not yet registered its thread.
    bool m_interruptPending = false;
    // Evaluations running in the main module, and whether a session reset during one left the
    // module's variables to be removed when it ends (both under the interpreter lock).
    int m_mainModuleRuns = 0;
    bool m_mainModuleClearPending = false;

    QPointer<OstrelPythonInterface> m_scriptingObject;
    OstrelPyObject m_mainModule;
    mutable QMutex m_modulesMutex;
    QMap<QString, OstrelPyObject> m_modules;
    QMap<QString, QObject*> m_defaultObjects;
    int m_moduleCounter = 0;
};

OSTREL_CORE_EXPORT OstrelPython& OvPy();
