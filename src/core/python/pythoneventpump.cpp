#include "python/pythoneventpump.h"

#include "python/pythonheaders.h"

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct PythonEventPump::Watch
{
    std::function<void()> beforeEvents;
    QEventLoop::ProcessEventsFlags flags;
    // The pump that was current when this one started (pumps nest: a script run from a console command).
    Watch* previous = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::thread thread;
};

namespace {

// The innermost pump; read and written on the application's thread only (the call-back runs there).
PythonEventPump::Watch* g_current = nullptr;
std::atomic<bool> g_callPending{false};

int answerEvents(void*)
{
    g_callPending = false;
    if (PythonEventPump::Watch* watch = g_current) {
        if (watch->beforeEvents)
            watch->beforeEvents();
        QCoreApplication::processEvents(watch->flags);
    }
    return 0;
}

} // namespace

PythonEventPump::PythonEventPump(std::function<void()> beforeEvents, int intervalMs,
                                 QEventLoop::ProcessEventsFlags flags)
    : m_watch(std::make_unique<Watch>())
{
    Watch* watch = m_watch.get();
    watch->beforeEvents = std::move(beforeEvents);
    watch->flags = flags;
    watch->previous = g_current;
    g_current = watch;
    watch->thread = std::thread([watch, intervalMs]() {
        std::unique_lock<std::mutex> lock(watch->mutex);
        while (!watch->changed.wait_for(lock, std::chrono::milliseconds(intervalMs), [watch]() { return watch->done; })) {
            if (g_callPending.exchange(true))
                continue;
            Py_AddPendingCall(answerEvents, nullptr);
            // Python 3.11 only notices a call added from another thread once the running thread looks
            // at its flags again: taking the lock for a moment makes it hand the lock over and look.
            lock.unlock();
            const PyGILState_STATE state = PyGILState_Ensure();
            PyGILState_Release(state);
            lock.lock();
        }
    });
}

PythonEventPump::~PythonEventPump()
{
    Watch* watch = m_watch.get();
    {
        std::lock_guard<std::mutex> lock(watch->mutex);
        watch->done = true;
    }
    watch->changed.notify_all();
    // The watch may be waiting for the interpreter lock: a caller holding it lets it go meanwhile.
    if (PyGILState_Check()) {
        PyThreadState* state = PyEval_SaveThread();
        watch->thread.join();
        PyEval_RestoreThread(state);
    } else {
        watch->thread.join();
    }
    g_current = watch->previous;
}
