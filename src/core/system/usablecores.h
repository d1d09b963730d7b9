#pragma once

#include "ostrelcore_global.h"

#include <cstddef>
#include <functional>

// The processors this process may run on (its affinity mask, which `taskset` or a batch system may
// narrow to fewer than the machine has), at least 1. Code that splits work over threads sizes its
// threads by it: more threads than processors only take turns.
OSTREL_CORE_EXPORT unsigned usableCores();

// Runs work(0), work(1), … work(threads - 1) side by side: work(0) on the calling thread, each other
// on a thread of its own, and returns when all have returned. Fewer than 2 threads run work(0) alone.
OSTREL_CORE_EXPORT void runOnThreads(std::size_t threads, const std::function<void(std::size_t)>& work);
