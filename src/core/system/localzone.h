#pragma once

#include "ostrelcore_global.h"

// Local-time conversions at the speed of a table look-up. With TZ unset, glibc looks at the zone
// file again at every conversion (a stat and often a read per mktime or localtime), which costs more
// than the rest of a selection made, a time exported or a row read. Naming the system's own zone
// file (":/etc/localtime", which glibc and Qt both take as the system's zone) lets glibc read it once.
namespace localzone {
// Sets TZ to ":/etc/localtime" when it is not set; a zone the user set (even an empty one) is kept.
// Called once at program start, before any thread converts times.
OSTREL_CORE_EXPORT void readSystemZoneOnce();
} // namespace localzone
