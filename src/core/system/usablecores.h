#pragma once

#include "ostrelcore_global.h"

// The processors this process may run on (its affinity mask, which `taskset` or a batch system may
// narrow to fewer than the machine has), at least 1. Code that splits work over threads sizes its
// threads by it: more threads than processors only take turns.
OSTREL_CORE_EXPORT unsigned usableCores();
