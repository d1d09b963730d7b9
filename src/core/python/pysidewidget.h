#pragma once

#include "ostrelcore_global.h"

class QWidget;
struct _object;
typedef _object PyObject;

// The QWidget behind a PySide2 widget that a script hands to a host plug-in (a settings panel, say):
// null for None. Throws std::runtime_error naming the function when the object is no QWidget or its
// widget has been deleted. Needs the interpreter lock.
OSTREL_CORE_EXPORT QWidget* pysideWidget(PyObject* object, const char* function);
