#pragma once

#include "ostrelcore_global.h"

#include <QString>

#include <cstdint>

// A plain-text description of the machine: operating system, memory, displays, processor and graphics
// adapters, and the memory the program itself uses. Each call queries the system afresh.
OSTREL_CORE_EXPORT QString hardwareSummary();

// Resident memory of this process in units of 1,000,000 bytes (rounded down); the largest value when the
// query fails.
OSTREL_CORE_EXPORT std::uint64_t ostrelMemory();

// Total physical memory of the machine in bytes (0 when unknown).
OSTREL_CORE_EXPORT std::uint64_t totalMemory();
