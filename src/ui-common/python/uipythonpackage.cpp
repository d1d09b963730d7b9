#include "python/uipythonpackage.h"

#include "python/ostrelpython.h"
#include "python/pythonbindings.h"

void registerUserInterfaceWithPython()
{
    OvPy();
    // The package exists from the start; the library's classes are added to it by their binders.
    addPythonBindings(QStringLiteral("ui"), [](PyObject*) {});
}
