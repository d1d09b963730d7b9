#pragma once

#include "ostrelcore_global.h"

#include <QString>
#include <QStringList>

// The module path of the embedded interpreter: the entries of "Paths/PythonPath" (folders and zip
// archives, separated by ";"), then the program's helper folder "Paths/PythonHelpersPath".

// The interpreter's own module path (as its configuration computed it at start), entries joined and
// ended by ";", so that splitting it gives an empty last entry (the current directory).
OSTREL_CORE_EXPORT QString defaultPythonPath();

// Whether the configured module path can hold a Python installation: some entry, folder or zip
// archive, holds the start-up module "site.py" (a folder entry matches "site.py*", so a lone site.pyc
// counts; an entry is a zip archive when its name ends in "zip", case-sensitively).
OSTREL_CORE_EXPORT bool pythonPathIsValid();

// The reset done before the interpreter's path is set up: when the check fails, logs the information
// "The python path was invalid and was therefore reset to the default." and stores the default in
// "Paths/PythonPath". Returns whether the path was valid.
OSTREL_CORE_EXPORT bool resetInvalidPythonPath();

// The entry paths of a zip archive (empty when it cannot be read).
OSTREL_CORE_EXPORT QStringList zipEntryNames(const QString& archivePath);
