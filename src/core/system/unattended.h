#pragma once

#include "ostrelcore_global.h"

// Whether the process runs unattended (the command line's batch modes): nobody is there to answer a
// dialog, so no code of the program opens one; errors go to standard error instead, and code that a
// template file carries runs only when the command line allowed it.
namespace unattended {
OSTREL_CORE_EXPORT bool isUnattended();
OSTREL_CORE_EXPORT void setUnattended(bool on);

// Whether an unattended run may execute the Python code that comes with a template file.
OSTREL_CORE_EXPORT bool templateCodeAllowed();
OSTREL_CORE_EXPORT void setTemplateCodeAllowed(bool allowed);

// Whether the user asked for the developers' diagnostics on the console (--verbose).
OSTREL_CORE_EXPORT bool verbose();
OSTREL_CORE_EXPORT void setVerbose(bool on);
} // namespace unattended
