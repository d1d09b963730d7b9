#pragma once

#include "ostrelui_global.h"

// Starts the embedded interpreter when it is not running yet and makes the package "ostrel.ui", in
// which the user-interface classes are offered to scripts. Called by the facade; later calls do nothing.
OSTREL_UI_COMMON_EXPORT void registerUserInterfaceWithPython();
