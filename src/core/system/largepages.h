#pragma once

#include "ostrelcore_global.h"

#include <cstddef>

// Asks the kernel to back the whole 2 MiB pages inside [begin, begin + bytes) of fresh anonymous memory
// with large pages, before anything is written there: a buffer of a hundred megabytes then costs some
// fifty page faults instead of some twenty-five thousand. Only advice; nothing changes when the system
// does not offer large pages, and ranges below 4 MiB are left alone.
OSTREL_CORE_EXPORT void preferLargePages(void* begin, std::size_t bytes);
