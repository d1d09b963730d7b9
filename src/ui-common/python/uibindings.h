#pragma once

struct _object;
typedef _object PyObject;

// Adds the user-interface classes to the package "ostrel.ui" (interpreter lock held).
void bindUserInterfaceClasses(PyObject* package);
