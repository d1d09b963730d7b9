#pragma once

#include "ostrelcore_global.h"

// Where a stop asked from another thread (a signal's watcher, the desktop's Stop) meets the run it
// stops, the two threads' work may interleave at any instruction; stress tests widen that window so
// a fault in the guarding shows within a few hundred runs. With the environment variable
// OSTREL_RACE_WINDOW_US set to n > 0 (or setWidest(n) in a test's own process), each call sleeps a
// random time of up to n microseconds; unset, as in every real run, a call costs one load.
namespace racewindow {
OSTREL_CORE_EXPORT void widen();
OSTREL_CORE_EXPORT void setWidest(int microseconds);
} // namespace racewindow
