#pragma once

// A guard for tests of operations that once hung. While the guard lives, a watchdog thread waits for
// it a limited time; when the time runs out first, the test fails at once and the program ends (the
// hung thread may hold locks that the rest of the run would wait for). So a hang is reported by the
// test itself, never by a time limit around it.
//
//     {
//         ostreltest::HangGuard guard(2000, "clearSelections");
//         group->clearSelections();
//     }

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace ostreltest {

class HangGuard
{
public:
    HangGuard(int timeoutMs, std::string what) : m_what(std::move(what))
    {
        m_watchdog = std::thread([this, timeoutMs]() {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_finished; })) {
                std::fprintf(stderr, "FAILED: %s did not return within %d ms (hang)\n", m_what.c_str(), timeoutMs);
                std::fflush(stderr);
                std::_Exit(EXIT_FAILURE);
            }
        });
    }
    ~HangGuard()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_watchdog.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_watchdog;
};

} // namespace ostreltest
