#pragma once

#include "ostrelcore_global.h"
#include "python/ostrelpyobject.h"

#include <QEventLoop>
#include <QString>
#include <QVariant>

#include <memory>

// Runs a user's script on a thread of its own, so that whoever waits for it can give up waiting: the
// script file is evaluated in the module, then the script's function is called without arguments
// (either step may be left out). The caller waits with the interpreter lock given up; on the
// application's thread it keeps handling events meanwhile, so the window stays alive. When the time
// limit passes, or stop() is called, the script is asked to stop: ostrel.Interrupted (a
// KeyboardInterrupt, which `except Exception` lets through) is raised in its thread, which ends Python
// code at its next step. A script that has not stopped when the grace time is over (it waits in C:
// time.sleep, a call into a library) is abandoned: the caller gets its answer at once, and the script
// goes on alone, its result dropped when it ends.
class OSTREL_CORE_EXPORT PythonScriptRun
{
public:
    enum class Outcome {
        Returned,  // the script ran to its end
        Raised,    // the script raised an error (error says which)
        Stopped,   // the script was asked to stop and did
        Abandoned, // the script was asked to stop and did not
        NotRun     // Python is switched off, or no thread could be started
    };
    struct Result
    {
        Outcome outcome = Outcome::NotRun;
        // What the function returned (invalid for None, and when no function was called).
        QVariant value;
        // The run ended in the script file, before its function was called.
        bool inScriptFile = false;
        // The stop came from the time limit, not from stop().
        bool timedOut = false;
        // The error that ended a Raised run: "ValueError: bad data".
        QString error;
        bool ok() const { return outcome == Outcome::Returned; }
    };

    PythonScriptRun(OstrelPyObject module, const QString& scriptFile, const QString& function);
    ~PythonScriptRun();
    PythonScriptRun(const PythonScriptRun&) = delete;
    PythonScriptRun& operator=(const PythonScriptRun&) = delete;

    // Milliseconds from the start after which the script is asked to stop; 0 or less: no limit.
    void setTimeLimit(int ms) { m_timeLimitMs = ms; }
    // Milliseconds a script that was asked to stop is given before it is abandoned.
    void setGraceTime(int ms) { m_graceMs = ms; }
    // The events handled while the caller waits on the application's thread.
    void setEventsWhileWaiting(QEventLoop::ProcessEventsFlags flags) { m_events = flags; }

    // Runs the script and waits for its end, its stop or its abandonment. Once only.
    Result run();
    // From any thread: asks the script to stop as if its time had run out (before run(), the script
    // is then not started at all).
    void stop();
    // Asks every script that runs this way to stop (a batch run that is interrupted).
    static void stopAll();
    // Asks the scripts whose callers wait for them on this thread to stop: code that is stopped on the
    // application's thread (a console command, a workspace script) stops the importers and schemes it
    // runs with it, and leaves those of other threads alone.
    static void stopRunsWaitedForHere();

    struct State;

private:
    std::shared_ptr<State> m_state;
    int m_timeLimitMs = 0;
    int m_graceMs = 3000;
    QEventLoop::ProcessEventsFlags m_events = QEventLoop::AllEvents;
};
