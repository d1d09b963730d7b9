#pragma once

#include "ostrelcore_global.h"

#include <QEventLoop>

#include <functional>
#include <memory>

// While it lives, a long Python evaluation that the application's thread runs itself (a script of the
// workspace, a console command) leaves the window alive: every intervalMs a thread of its own asks the
// interpreter to call back between two steps of the running code, and the call-back runs beforeEvents
// and then handles the pending events, so that the window paints and its Stop (which interrupts the
// evaluation) can be pressed. Code that waits in C (time.sleep) gives no such step until it returns.
// The interpreter calls back only on the thread that started it, the application's in the program.
class OSTREL_CORE_EXPORT PythonEventPump
{
public:
    explicit PythonEventPump(std::function<void()> beforeEvents = {}, int intervalMs = 100,
                             QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
    ~PythonEventPump();
    PythonEventPump(const PythonEventPump&) = delete;
    PythonEventPump& operator=(const PythonEventPump&) = delete;

    struct Watch;

private:
    std::unique_ptr<Watch> m_watch;
};
