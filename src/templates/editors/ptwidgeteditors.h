#pragma once

#include "../ptglobal.h"

// The widget settings editors of every step kind, made for steps created on the GUI thread.
namespace PTWidgetEditors {
// Registers the widget editors with the template engine (once; later calls do nothing).
OSTREL_PT_EXPORT void install();
} // namespace PTWidgetEditors
