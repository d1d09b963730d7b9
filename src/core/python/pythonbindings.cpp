#include "python/pythonbindings.h"

#include "python/ostrelpygil.h"
#include "python/pythonheaders.h"

#include <QDebug>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSet>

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
    } catch (const std::exception& e) {
        // pybind11 refuses a class registered twice with a C++ exception: the package goes without
        // what that binder adds, the program goes on.
        qWarning().noquote() << QStringLiteral("The Python package \"%1\" is incomplete: %2")
                                    .arg(package, QString::fromUtf8(e.what()));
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

namespace {

// QObjects that Python holds without owning them (the program deletes them): when one is deleted, the
// Python objects over it are cut loose, so that a later use raises an error instead of touching freed
// memory (the QObject class's attribute guard checks for this).
struct DeletionGuards
{
    QMutex mutex;
    QSet<QObject*> watched;
};

// Never destroyed: objects with static storage (the log) are deleted at exit after the function
// statics of this file, and their destroyed signals still arrive here.
DeletionGuards& deletionGuards()
{
    static DeletionGuards* g = new DeletionGuards;
    return *g;
}

void detachPythonObjects(QObject* object)
{
    {
        DeletionGuards& g = deletionGuards();
        QMutexLocker lock(&g.mutex);
        g.watched.remove(object);
    }
    // At exit the interpreter may be gone, or going, before the last watched objects.
    if (!Py_IsInitialized() || _Py_IsFinalizing())
        return;
    OstrelPyGil gil;
    auto& instances = py::detail::get_internals().registered_instances;
    std::vector<py::detail::instance*> found;
    const auto range = instances.equal_range(object);
    for (auto it = range.first; it != range.second; ++it)
        found.push_back(it->second);
    for (py::detail::instance* inst : found) {
        if (inst->owned)
            continue; // an object Python owns is deleted only by Python
        for (auto& vh : py::detail::values_and_holders(inst)) {
            if (vh.value_ptr() && vh.instance_registered()) {
                py::detail::deregister_instance(inst, vh.value_ptr(), vh.type);
                vh.set_instance_registered(false);
            }
            vh.value_ptr() = nullptr;
        }
    }
}

void watchForDeletion(QObject* object, PyObject* pythonForm)
{
    if (!pythonForm || !py::detail::get_type_info(Py_TYPE(pythonForm)))
        return;
    if (reinterpret_cast<py::detail::instance*>(pythonForm)->owned)
        return;
    DeletionGuards& g = deletionGuards();
    QMutexLocker lock(&g.mutex);
    if (g.watched.contains(object))
        return;
    g.watched.insert(object);
    QObject::connect(object, &QObject::destroyed, [](QObject* gone) { detachPythonObjects(gone); });
}

} // namespace

bool pythonObjectIsDetached(PyObject* self)
{
    if (!self || !py::detail::get_type_info(Py_TYPE(self)))
        return false;
    py::detail::values_and_holders vhs(reinterpret_cast<py::detail::instance*>(self));
    auto it = vhs.begin();
    return it == vhs.end() || !it->value_ptr();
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
    PyObject* result = caster(object);
    watchForDeletion(object, result);
    return result;
}
