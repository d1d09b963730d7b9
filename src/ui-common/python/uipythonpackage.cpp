#include "python/uipythonpackage.h"

#include "python/ostrelpython.h"
#include "python/pythonbindings.h"
#include "python/uibindings.h"

void registerUserInterfaceWithPython()
{
    OvPy();
    // The package exists from the start; the library's classes are added to it by their binders.
    addPythonBindings(QStringLiteral("ui"), [](PyObject* package) { bindUserInterfaceClasses(package); });
}
