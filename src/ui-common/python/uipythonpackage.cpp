#include "python/uipythonpackage.h"

#include "python/pythonbindings.h"
#include "python/uibindings.h"

void registerUserInterfaceWithPython()
{
    // The package is there from the interpreter's start (whenever that comes); the library's classes
    // are added to it by their binders.
    addPythonBindings(QStringLiteral("ui"), [](PyObject* package) { bindUserInterfaceClasses(package); });
}
