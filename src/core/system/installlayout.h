#pragma once

#include "ostrelcore_global.h"

#include <QString>

// Where the program finds the plug-ins and resources it ships, from its own location. In the build tree
// they lie beside the executables (bin/plugins, bin/ReferenceMaterials); an installation keeps them
// where a Linux installation does (<prefix>/lib/ostrel4/plugins, <prefix>/share/ostrel4), reached from
// <prefix>/bin by the relative paths the build was configured with, so an installed tree can be moved.
namespace installlayout {
// Whether the running program is an installed one (its plug-ins are not beside it but in the library
// folder of its prefix).
OSTREL_CORE_EXPORT bool isInstalled();

// The folder of the binary plug-ins.
OSTREL_CORE_EXPORT QString pluginFolder();

// The folder of the shipped resources: the reference materials ("ReferenceMaterials"), the Python
// plug-in folders, the manual. The executables' folder in the build tree.
OSTREL_CORE_EXPORT QString dataFolder();
} // namespace installlayout
