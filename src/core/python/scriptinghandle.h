#pragma once

// What the bindings of the scripting object share: the guarded handle Python holds of it, and the
// hand-over of new wrappers to Python. Included only by binding sources (needs pybind11).

#include "python/ostrelpythoninterface.h"
#include "python/pythonheaders.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <stdexcept>

namespace ostrelpy {

namespace py = pybind11;

// The scripting object as Python holds it: through a guard, because the interpreter replaces its
// object at a session reset and a script may still hold the old one.
struct ScriptingObjectHandle
{
    QPointer<OstrelPythonInterface> object;

    OstrelPythonInterface* get() const
    {
        if (!object)
            throw std::runtime_error("This scripting object no longer exists (the session was reset); use data.");
        return object.data();
    }
};

// A wrapper made on a pool thread (a threaded evaluation) would belong to that thread, which runs no
// event loop, so its relayed signals would never arrive: wrappers live in the application's thread.
inline void adoptApplicationThread(QObject* wrapper)
{
    QThread* home = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    if (home && wrapper->thread() != home && wrapper->thread() == QThread::currentThread())
        wrapper->moveToThread(home);
}

template <typename T>
py::object owned(T* wrapper)
{
    if (!wrapper)
        return py::none();
    adoptApplicationThread(wrapper);
    return py::cast(wrapper, py::return_value_policy::take_ownership);
}

template <typename T>
inline py::list ownedList(const QList<T*>& wrappers)
{
    py::list list;
    for (T* w : wrappers)
        list.append(owned(w));
    return list;
}


// The calls of the scripting object, bound on its class.
void bindScriptingCalls(py::class_<ScriptingObjectHandle>& cls);

} // namespace ostrelpy
