#include "python/uipythonpackage.h"

#include "python/pythonbindings.h"
#include "python/uibindings.h"

#include <mutex>

void registerUserInterfaceWithPython()
{
    // The package is there from the interpreter's start (whenever that comes); the library's classes
    // are added to it by their binders, once per process: a class registered twice would be refused
    // by pybind11.
    static std::once_flag once;
    std::call_once(once, [] {
        addPythonBindings(QStringLiteral("ui"), [](PyObject* package) { bindUserInterfaceClasses(package); });
    });
}
