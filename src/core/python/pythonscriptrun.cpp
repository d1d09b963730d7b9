#include "python/pythonscriptrun.h"

#include "python/ostrelpygil.h"
#include "python/ostrelpython.h"
#include "python/pythonconversions.h"
#include "python/pythonlogging.h"
#include "python/pythonruntime.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include <pthread.h>

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What the waiting side and the script's thread share; the script's thread keeps it alive for as long
// as it runs, also after an abandonment. Lock order: the interpreter lock before the mutex, never the
// other way round.
struct PythonScriptRun::State
{
    std::mutex mutex;
    std::condition_variable changed;
    OstrelPyObject module;
    QString scriptFile;
    QString function;
    // Python's identifier of the script's thread once it runs there; 0 before.
    unsigned long thread = 0;
    // The thread that waits in run(); set before the run is registered, not changed after.
    std::thread::id caller;
    bool stopAsked = false;
    bool timedOut = false;
    Clock::time_point stopTime;
    bool done = false;
    // What the script's thread found.
    Outcome outcome = Outcome::Returned;
    QVariant value;
    bool inScriptFile = false;
    ostrelpy::ErrorText error;
};

namespace {

using StatePtr = std::shared_ptr<PythonScriptRun::State>;

std::mutex g_runningMutex;
std::set<StatePtr> g_running;

// Asks the script to stop: ostrel.Interrupted raised in its thread. The raising is done from a thread
// of its own, since it needs the interpreter lock, which a script in a long C call may hold: the
// caller never waits for that.
void askToStop(const StatePtr& state, bool timedOut)
{
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->done || state->stopAsked)
            return;
        state->stopAsked = true;
        state->timedOut = timedOut;
        state->stopTime = Clock::now();
    }
    state->changed.notify_all();
    try {
        std::thread([state] {
            pthread_setname_np(pthread_self(), "python stop");
            OstrelPyGil gil;
            std::lock_guard<std::mutex> lock(state->mutex);
            // A script that has not registered its thread yet sees the request when it does.
            if (!state->done && state->thread)
                PyThreadState_SetAsyncExc(state->thread, ostrelpy::interruptionType());
        }).detach();
    } catch (const std::system_error& e) {
        qCWarning(lcPython) << "No thread to stop a script:" << e.what();
    }
}

// The script's thread: evaluates the file, then calls the function, holding the interpreter lock
// (which Python hands to other threads between its steps and in its waits).
void runScript(const StatePtr& state)
{
    pthread_setname_np(pthread_self(), "python script");
    OstrelPyGil gil;
    OstrelPyObject module;
    QString file;
    QString function;
    bool skip = false;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->thread = PyThread_get_thread_ident();
        skip = state->stopAsked;
        module = state->module;
        file = state->scriptFile;
        function = state->function;
    }
    PythonScriptRun::Outcome outcome = PythonScriptRun::Outcome::Stopped;
    QVariant value;
    bool inScriptFile = false;
    ostrelpy::ErrorText error;
    if (!skip) {
        outcome = PythonScriptRun::Outcome::Returned;
        ostrelpy::takeErrorMark();
        pybind11::object result;
        // A null result: the script raised, or ended itself with sys.exit().
        bool ended = false;
        if (!file.isEmpty()) {
            result = ostrelpy::evaluateFile(module.object(), file);
            ended = inScriptFile = !result;
        }
        if (!ended && !function.isEmpty()) {
            result = ostrelpy::call(module.object(), function, {}, {});
            if (result)
                value = pythonToQVariant(result.ptr());
        }
        if (ostrelpy::takeErrorMark()) {
            outcome = PythonScriptRun::Outcome::Raised;
            error = ostrelpy::lastErrorText();
            value = QVariant();
        }
        result = pybind11::object();
    }
    ostrelpy::forgetThreadError();
    // An interruption that arrived after the end must not reach code this thread runs later.
    PyThreadState_SetAsyncExc(PyThread_get_thread_ident(), nullptr);
    module = OstrelPyObject();
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->module = OstrelPyObject();
        state->outcome = outcome;
        state->value = value;
        state->inScriptFile = inScriptFile;
        state->error = error;
        state->done = true;
    }
    state->changed.notify_all();
}

bool onApplicationThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

PythonScriptRun::PythonScriptRun(OstrelPyObject module, const QString& scriptFile, const QString& function)
    : m_state(std::make_shared<State>())
{
    m_state->module = std::move(module);
    m_state->scriptFile = scriptFile;
    m_state->function = function;
}

PythonScriptRun::~PythonScriptRun() = default;

void PythonScriptRun::stop()
{
    askToStop(m_state, false);
}

void PythonScriptRun::stopAll()
{
    std::set<StatePtr> running;
    {
        std::lock_guard<std::mutex> lock(g_runningMutex);
        running = g_running;
    }
    for (const StatePtr& state : running)
        askToStop(state, false);
}

void PythonScriptRun::stopRunsWaitedForHere()
{
    const std::thread::id here = std::this_thread::get_id();
    std::set<StatePtr> waited;
    {
        std::lock_guard<std::mutex> lock(g_runningMutex);
        for (const StatePtr& state : g_running)
            if (state->caller == here)
                waited.insert(state);
    }
    for (const StatePtr& state : waited)
        askToStop(state, false);
}

PythonScriptRun::Result PythonScriptRun::run()
{
    Result result;
    if (!OvPy().isEnabled())
        return result;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->stopAsked) {
            result.outcome = Outcome::Stopped;
            return result;
        }
    }
    m_state->caller = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> lock(g_runningMutex);
        g_running.insert(m_state);
    }
    struct Unregister
    {
        const StatePtr& state;
        ~Unregister()
        {
            std::lock_guard<std::mutex> lock(g_runningMutex);
            g_running.erase(state);
        }
    } unregister{m_state};
    try {
        std::thread(runScript, m_state).detach();
    } catch (const std::system_error& e) {
        result.error = QString::fromLocal8Bit(e.what());
        return result;
    }

    // A caller inside Python (a script that imports a file) holds the lock the script needs.
    PyThreadState* saved = PyGILState_Check() ? PyEval_SaveThread() : nullptr;
    const bool pumpEvents = onApplicationThread();
    const Clock::time_point start = Clock::now();
    const milliseconds limit(m_timeLimitMs);
    const milliseconds grace(qMax(0, m_graceMs));
    bool abandoned = false;
    std::unique_lock<std::mutex> lock(m_state->mutex);
    while (!m_state->done) {
        const Clock::time_point now = Clock::now();
        if (!m_state->stopAsked && m_timeLimitMs > 0 && now - start >= limit) {
            lock.unlock();
            askToStop(m_state, true);
            lock.lock();
            continue;
        }
        if (m_state->stopAsked && now - m_state->stopTime >= grace) {
            abandoned = true;
            break;
        }
        Clock::time_point wake = now + milliseconds(pumpEvents ? 10 : 100);
        if (m_state->stopAsked)
            wake = std::min(wake, m_state->stopTime + grace);
        else if (m_timeLimitMs > 0)
            wake = std::min(wake, start + limit);
        m_state->changed.wait_until(lock, wake);
        if (pumpEvents && !m_state->done) {
            lock.unlock();
            QCoreApplication::processEvents(m_events);
            lock.lock();
        }
    }
    result.timedOut = m_state->timedOut;
    if (abandoned) {
        result.outcome = Outcome::Abandoned;
    } else {
        result.inScriptFile = m_state->inScriptFile;
        result.outcome = m_state->stopAsked && m_state->outcome != Outcome::Returned ? Outcome::Stopped
                                                                                     : m_state->outcome;
        result.value = m_state->value;
        if (result.outcome == Outcome::Raised)
            result.error = m_state->error.summary();
    }
    const ostrelpy::ErrorText error = m_state->error;
    lock.unlock();
    if (saved)
        PyEval_RestoreThread(saved);
    // The error is logged as every Python error is; the shared error flag of the interpreter object is
    // left alone: the error is this run's, answered to its caller.
    if (result.outcome == Outcome::Raised)
        emit OvPy().pythonError(error.type, error.value, error.traceback);
    return result;
}
