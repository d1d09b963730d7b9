#pragma once

#include "ostrelcore_global.h"
#include "python/pythonbindings.h"

// Classes the core can offer to scripts but does not install itself: a caller adds them to a package
// of its choice with addPythonBindings.

// Isotope records of the element database: mass(), abundance(), massNumber().
OSTREL_CORE_EXPORT OstrelPythonBinder isotopeBinder();
// ReferenceMaterial(): a new, empty reference material owned by Python.
OSTREL_CORE_EXPORT OstrelPythonBinder referenceMaterialBinder();
