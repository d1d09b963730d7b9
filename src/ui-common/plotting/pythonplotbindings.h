#pragma once

#include "python/pythonheaders.h"

// Adds the script plots and the plotting-library objects they hand out to the package "ostrel.ui"
// (interpreter lock held); cpp is the package's C++ helper module.
void bindPlotClasses(pybind11::module_ ui, pybind11::module_ cpp);

// The Python side of the plot factories, run in the package after the helpers exist.
extern const char* const kPlotPythonSide;
