#include "python/ostrelpyobject.h"

#include "python/ostrelpygil.h"
#include "python/pythonbindings.h"
#include "python/pythonconversions.h"
#include "python/pythonruntime.h"

namespace {

void release(PyObject* object)
{
    if (!object || !Py_IsInitialized())
        return;
    OstrelPyGil gil;
    Py_DECREF(object);
}

void retain(PyObject* object)
{
    if (!object)
        return;
    OstrelPyGil gil;
    Py_INCREF(object);
}

QVariant resultOf(const pybind11::object& result)
{
    if (!result)
        return QVariant();
    return pythonToQVariant(result.ptr());
}

} // namespace

OstrelPyObject::OstrelPyObject(const OstrelPyObject& other)
    : m_object(other.m_object)
{
    retain(m_object);
}

OstrelPyObject::OstrelPyObject(OstrelPyObject&& other) noexcept
    : m_object(other.m_object)
{
    other.m_object = nullptr;
}

OstrelPyObject& OstrelPyObject::operator=(const OstrelPyObject& other)
{
    if (this != &other) {
        retain(other.m_object);
        release(m_object);
        m_object = other.m_object;
    }
    return *this;
}

OstrelPyObject& OstrelPyObject::operator=(OstrelPyObject&& other) noexcept
{
    if (this != &other) {
        release(m_object);
        m_object = other.m_object;
        other.m_object = nullptr;
    }
    return *this;
}

OstrelPyObject::~OstrelPyObject()
{
    release(m_object);
}

OstrelPyObject OstrelPyObject::fromNewReference(PyObject* object)
{
    OstrelPyObject handle;
    handle.m_object = object;
    return handle;
}

OstrelPyObject OstrelPyObject::fromBorrowed(PyObject* object)
{
    OstrelPyObject handle;
    handle.m_object = object;
    retain(object);
    return handle;
}

PyObject* OstrelPyObject::newReference() const
{
    if (!m_object)
        Py_RETURN_NONE;
    Py_INCREF(m_object);
    return m_object;
}

QVariant OstrelPyObject::evalScript(const QString& code, int start) const
{
    OstrelPyGil gil;
    return resultOf(ostrelpy::evaluate(m_object, code, start, QStringLiteral("<string>")));
}

QVariant OstrelPyObject::evalFile(const QString& filePath) const
{
    OstrelPyGil gil;
    return resultOf(ostrelpy::evaluateFile(m_object, filePath));
}

QVariant OstrelPyObject::call(const QString& callable, const QVariantList& args, const QVariantMap& kwargs) const
{
    OstrelPyGil gil;
    return resultOf(ostrelpy::call(m_object, callable, args, kwargs));
}

void OstrelPyObject::addObject(const QString& name, QObject* object) const
{
    OstrelPyGil gil;
    PyObject* value = object ? castQObjectToPython(object) : nullptr;
    if (!value) {
        PyErr_Clear();
        Py_INCREF(Py_None);
        value = Py_None;
    }
    pybind11::object ns = ostrelpy::namespaceOf(m_object);
    if (ns)
        PyDict_SetItemString(ns.ptr(), name.toUtf8().constData(), value);
    else
        ostrelpy::reportPendingError();
    Py_DECREF(value);
}

void OstrelPyObject::addVariable(const QString& name, const QVariant& value) const
{
    OstrelPyGil gil;
    PyObject* object = qVariantToPython(value);
    pybind11::object ns = ostrelpy::namespaceOf(m_object);
    if (ns)
        PyDict_SetItemString(ns.ptr(), name.toUtf8().constData(), object);
    else
        ostrelpy::reportPendingError();
    Py_DECREF(object);
}

QVariant OstrelPyObject::getVariable(const QString& name) const
{
    OstrelPyGil gil;
    pybind11::object ns = ostrelpy::namespaceOf(m_object);
    if (!ns) {
        PyErr_Clear();
        return QVariant();
    }
    PyObject* value = PyDict_GetItemString(ns.ptr(), name.toUtf8().constData());
    return value ? pythonToQVariant(value) : QVariant();
}

void OstrelPyObject::removeVariable(const QString& name) const
{
    OstrelPyGil gil;
    pybind11::object ns = ostrelpy::namespaceOf(m_object);
    if (!ns) {
        PyErr_Clear();
        return;
    }
    if (PyDict_DelItemString(ns.ptr(), name.toUtf8().constData()) != 0)
        PyErr_Clear();
}

QStringList OstrelPyObject::names(bool variablesOnly) const
{
    OstrelPyGil gil;
    QStringList result;
    pybind11::object ns = ostrelpy::namespaceOf(m_object);
    if (!ns) {
        PyErr_Clear();
        return result;
    }
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(ns.ptr(), &pos, &key, &value)) {
        const char* utf8 = PyUnicode_Check(key) ? PyUnicode_AsUTF8(key) : nullptr;
        if (!utf8) {
            PyErr_Clear();
            continue;
        }
        const QString name = QString::fromUtf8(utf8);
        if (variablesOnly) {
            if (name.startsWith(QLatin1String("__")) || PyModule_Check(value) || PyType_Check(value)
                || PyCallable_Check(value))
                continue;
        }
        result << name;
    }
    return result;
}

QString OstrelPyObject::toString() const
{
    if (!m_object)
        return QString();
    OstrelPyGil gil;
    return ostrelpy::textOf(m_object);
}
