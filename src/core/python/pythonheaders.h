#pragma once

// Python's and pybind11's headers, safe to include after Qt's: Python's object.h has a member called
// "slots", which Qt defines as a keyword macro.

#pragma push_macro("slots")
#undef slots
#include <Python.h>
#include <datetime.h>
#include <pybind11/embed.h>
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#pragma pop_macro("slots")
