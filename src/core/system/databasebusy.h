#pragma once

#include "ostrelcore_global.h"

#include <QString>

// How long a connection to a results database waits for the lock that another run holds before it
// gives up: the setting "Database/BusyTimeout" in seconds (60 when unset; 0 does not wait), in
// milliseconds. Runs at the same time that write one database take their turns within it.
OSTREL_CORE_EXPORT int databaseBusyTimeoutMs();

// The key of that setting.
OSTREL_CORE_EXPORT QString databaseBusyTimeoutKey();
