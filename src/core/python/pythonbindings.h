#pragma once

#include "ostrelcore_global.h"

#include <QString>

#include <functional>

class QObject;
struct QMetaObject;
struct _object;
typedef _object PyObject;

// Where the libraries of the program put the classes that scripts see. Everything lives in one
// embedded module "ostrel"; a package is a sub-module of it ("types" is ostrel.types, the empty name
// is ostrel itself), importable as "ostrel.<package>".
//
// A binder receives the package's module (a borrowed reference) with the interpreter lock held and
// adds its pybind11 classes and functions to it. Binders added before the interpreter runs are applied
// at its start, in the order they were added; later ones at once.
using OstrelPythonBinder = std::function<void(PyObject* package)>;
OSTREL_CORE_EXPORT void addPythonBindings(const QString& package, OstrelPythonBinder binder);

// The package's module (borrowed), created on first use; needs the interpreter lock.
OSTREL_CORE_EXPORT PyObject* pythonPackage(const QString& package);

// How a QObject of a class (or of a class derived from it) is handed to Python when it is placed in a
// module or travels in a variant: the caster returns a new reference, or null with a Python error set.
// The most derived registered class of an object's meta-object chain wins; QObject itself is
// registered by the core. The caster must not take ownership: the object stays the caller's.
using OstrelObjectCaster = std::function<PyObject*(QObject*)>;
OSTREL_CORE_EXPORT void addPythonObjectCaster(const QMetaObject* metaObject, OstrelObjectCaster caster);
// A new reference to the Python form of the object (None for null); null with a Python error set when
// no caster takes it. Needs the interpreter lock.
OSTREL_CORE_EXPORT PyObject* castQObjectToPython(QObject* object);

// Whether the Python object stands over a QObject that the program has deleted since (it raises an
// error on every use). Needs the interpreter lock.
OSTREL_CORE_EXPORT bool pythonObjectIsDetached(PyObject* self);

// Applies the binders that are waiting; the interpreter calls it once at start-up.
void applyPendingPythonBindings();
