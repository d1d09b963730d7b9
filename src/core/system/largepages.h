#pragma once

#include "ostrelcore_global.h"

#include <cstddef>

// Asks the kernel to back the whole 2 MiB pages inside [begin, begin + bytes) of fresh anonymous memory
// with large pages, before anything is written there: a buffer of a hundred megabytes then costs some
// fifty page faults instead of some twenty-five thousand. Only advice; nothing changes when the system
// does not offer large pages, and ranges below 4 MiB are left alone.
OSTREL_CORE_EXPORT void preferLargePages(void* begin, std::size_t bytes);

// Maps the whole pages inside [begin, begin + bytes) of fresh anonymous memory at once, writable, before
// they are written: one call instead of a page fault for every 4 KiB, which costs several times as much
// (most in a virtual machine). Only advice as well; ranges below 64 KiB are left to fault as usual.
OSTREL_CORE_EXPORT void prefaultPages(void* begin, std::size_t bytes);
