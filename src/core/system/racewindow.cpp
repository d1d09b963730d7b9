#include "racewindow.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace racewindow {

namespace {

std::atomic<int>& widest()
{
    static std::atomic<int> microseconds{qMax(0, qEnvironmentVariableIntValue("OSTREL_RACE_WINDOW_US"))};
    return microseconds;
}

} // namespace

void setWidest(int microseconds)
{
    widest() = qMax(0, microseconds);
}

void widen()
{
    const int widest = racewindow::widest().load(std::memory_order_relaxed);
    if (widest <= 0)
        return;
    // One generator per thread, seeded apart, so that the threads' sleeps do not fall into step.
    thread_local std::minstd_rand random(std::random_device{}());
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, widest)(random)));
}

} // namespace racewindow
