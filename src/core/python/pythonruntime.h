#pragma once

// The embedded interpreter's process-wide plumbing, used by the bridge's own sources only.

#include "python/pythonheaders.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace ostrelpy {

namespace py = pybind11;

// Starts the interpreter once per process (on whichever thread asks first) and gives the lock up
// again; everything that enters Python afterwards takes the lock through OstrelPyGil.
void ensureInterpreter();
// Python's identifier of the thread that started the interpreter: its main thread, the only one that
// runs calls queued with Py_AddPendingCall. 0 before the start.
unsigned long mainThread();

// The module search path the interpreter computed from its own configuration at start, in order.
QStringList configuredModulePath();

// Handles the pending Python exception the way the interpreter does for an uncaught one: prints it
// to sys.stderr and records it in sys.last_type, sys.last_value and sys.last_traceback. A SystemExit
// never ends the process and prints no traceback (a code that is no number is printed, as the
// interpreter does at exit); with a code of None or 0 it does not count as an error. Returns whether it
// counted; the calling thread's error mark (takeErrorMark) is set then.
bool reportPendingError();
// Whether an error was reported on this thread since the last call; clears the mark.
bool takeErrorMark();

// str() of the object as text; empty for a null object or when str() fails (the failure is cleared).
// Needs the interpreter lock.
QString textOf(PyObject* object);

// The error this thread last recorded with reportPendingError (sys.last_type, sys.last_value and the
// first entry of sys.last_traceback when it recorded none), as text. Needs the interpreter lock.
struct ErrorText
{
    QString type;
    QString value;
    QString traceback;
    // "ValueError: bad data", as the last line of Python's own traceback reads.
    QString summary() const;
};
ErrorText lastErrorText();
// Lets go of the error this thread recorded (a thread that ends, so its frames are not kept).
void forgetThreadError();

// The dictionary in which code evaluated "in" the object runs: a module's namespace, or the object
// itself when it is a dictionary. New reference, or null with a Python error set.
py::object namespaceOf(PyObject* module);

// Runs code or a file in the namespace of the module; start is Python's start symbol (256 single
// statement, 257 file, 258 expression). Returns the result, or a null object after reporting an error.
py::object evaluate(PyObject* module, const QString& code, int start, const QString& fileName);
py::object evaluateFile(PyObject* module, const QString& filePath);
// Looks up a (dotted) callable in the module and calls it; null object after reporting an error.
py::object call(PyObject* module, const QString& name, const QVariantList& args, const QVariantMap& kwargs);

// The contents of a file, read through QFile so that resource paths (":/...") work like any other.
bool readFile(const QString& path, QByteArray& contents);

} // namespace ostrelpy

namespace ostrelpy {

// Python's standard output and error, handed to the interpreter object's signals.
void relayPythonOutput(const QString& text, bool error);

// The class of the stop raised into running code, ostrel.Interrupted (a KeyboardInterrupt); the
// interpreter's KeyboardInterrupt until the module "ostrel" has made it. Set once by the module.
PyObject* interruptionType();
void setInterruptionType(PyObject* type);

// Binds the core's classes into the module "ostrel" and its packages (once, at start-up).
void installCoreBindings();
// Result (package "types") and System; part of installCoreBindings.
void installValueBindings();

} // namespace ostrelpy
