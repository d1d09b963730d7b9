#include "python/pythonbindings.h"

#include "python/ostrelpygil.h"
#include "python/pythonheaders.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QPair>

#include <atomic>

namespace py = pybind11;

namespace {

struct BindingRegistry
{
    QMutex mutex;
    QList<QPair<QString, OstrelPythonBinder>> pending;
    bool applied = false;
    QHash<const QMetaObject*, OstrelObjectCaster> casters;
};

BindingRegistry& registry()
{
    static BindingRegistry r;
    return r;
}

void applyBinder(const QString& package, const OstrelPythonBinder& binder)
{
    PyObject* module = pythonPackage(package);
    if (!module) {
        PyErr_Print();
        return;
    }
    try {
        binder(module);
    } catch (py::error_already_set& e) {
        e.restore();
        PyErr_Print();
    }
}

} // namespace

PyObject* pythonPackage(const QString& package)
{
    try {
        py::module_ ostrel = py::module_::import("ostrel");
        if (package.isEmpty())
            return ostrel.ptr();
        py::module_ module = ostrel;
        QString fullName = QStringLiteral("ostrel");
        for (const QString& part : package.split(QLatin1Char('.'))) {
            fullName += QLatin1Char('.') + part;
            const std::string name = part.toStdString();
            if (py::hasattr(module, name.c_str()) && PyModule_Check(module.attr(name.c_str()).ptr())) {
                module = module.attr(name.c_str());
                continue;
            }
            py::module_ sub = module.def_submodule(name.c_str());
            // Importable by its dotted name, and itself a package that may hold packages.
            sub.attr("__path__") = py::list();
            py::module_::import("sys").attr("modules")[py::str(fullName.toStdString())] = sub;
            module = sub;
        }
        return module.ptr();
    } catch (py::error_already_set& e) {
        e.restore();
        return nullptr;
    }
}

void addPythonBindings(const QString& package, OstrelPythonBinder binder)
{
    BindingRegistry& r = registry();
    {
        QMutexLocker lock(&r.mutex);
        if (!r.applied) {
            r.pending.append({package, std::move(binder)});
            return;
        }
    }
    OstrelPyGil gil;
    applyBinder(package, binder);
}

void applyPendingPythonBindings()
{
    BindingRegistry& r = registry();
    QList<QPair<QString, OstrelPythonBinder>> pending;
    {
        QMutexLocker lock(&r.mutex);
        pending.swap(r.pending);
        r.applied = true;
    }
    for (const auto& entry : pending)
        applyBinder(entry.first, entry.second);
}

void addPythonObjectCaster(const QMetaObject* metaObject, OstrelObjectCaster caster)
{
    BindingRegistry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.casters.insert(metaObject, std::move(caster));
}

PyObject* castQObjectToPython(QObject* object)
{
    if (!object)
        Py_RETURN_NONE;
    OstrelObjectCaster caster;
    {
        BindingRegistry& r = registry();
        QMutexLocker lock(&r.mutex);
        for (const QMetaObject* mo = object->metaObject(); mo && !caster; mo = mo->superClass())
            caster = r.casters.value(mo);
    }
    if (!caster) {
        PyErr_Format(PyExc_TypeError, "No Python form for objects of class %s", object->metaObject()->className());
        return nullptr;
    }
    return caster(object);
}
