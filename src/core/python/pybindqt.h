/*
 * Teaches pybind11 to pass Qt values in both directions. For an argument it calls load, which
 * checks the Python type, fills the value member that PYBIND11_TYPE_CASTER declares and returns
 * true; false makes pybind11 try the next overload and, with none left, raise TypeError. For a
 * return value it calls cast, which hands over a new Python object. Both touch Python objects, so
 * the interpreter lock must be held.
 */
#pragma once

// pybind11 conversions of the Qt value types that bound functions take and return: texts are str,
// byte arrays bytes, variants and their lists and maps whatever pythonconversions.h makes of them,
// date-times datetime.datetime. Include in every source that binds functions with these types.

#include "python/pythonconversions.h"
#include "python/pythonheaders.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace pybind11 {
namespace detail {

template <>
struct type_caster<QString>
{
    PYBIND11_TYPE_CASTER(QString, const_name("str"));

    bool load(handle src, bool)
    {
        if (!src || !PyUnicode_Check(src.ptr()))
            return false;
        Py_ssize_t size = 0;
        // The buffer belongs to the str object, so fromUtf8 copies it. Taking the size in bytes
        // keeps text after an embedded null character.
        const char* utf8 = PyUnicode_AsUTF8AndSize(src.ptr(), &size);
        if (!utf8) {
            // A str with a lone surrogate has no UTF-8 form and raises; the error is cleared
            // because false already reports the refusal.
            PyErr_Clear();
            return false;
        }
        value = QString::fromUtf8(utf8, int(size));
        return true;
    }

    static handle cast(const QString& s, return_value_policy, handle)
    {
        // The length must be that of the UTF-8 bytes, not of the QString: "é" is one QChar but two
        // bytes.
        const QByteArray utf8 = s.toUtf8();
        return PyUnicode_FromStringAndSize(utf8.constData(), utf8.size());
    }
};

template <>
struct type_caster<QByteArray>
{
    PYBIND11_TYPE_CASTER(QByteArray, const_name("bytes"));

    bool load(handle src, bool)
    {
        if (!src)
            return false;
        if (PyBytes_Check(src.ptr())) {
            value = QByteArray(PyBytes_AsString(src.ptr()), int(PyBytes_Size(src.ptr())));
            return true;
        }
        // A bytearray can change later, so its content is copied; it goes back to Python as bytes.
        if (PyByteArray_Check(src.ptr())) {
            value = QByteArray(PyByteArray_AsString(src.ptr()), int(PyByteArray_Size(src.ptr())));
            return true;
        }
        return false;
    }

    static handle cast(const QByteArray& b, return_value_policy, handle)
    {
        return PyBytes_FromStringAndSize(b.constData(), b.size());
    }
};

template <>
struct type_caster<QVariant>
{
    PYBIND11_TYPE_CASTER(QVariant, const_name("object"));

    // Takes any object, even without implicit conversion, so an overload with a QVariant parameter
    // hides those registered after it that differ only there.
    bool load(handle src, bool)
    {
        if (!src)
            return false;
        value = pythonToQVariant(src.ptr());
        return true;
    }

    static handle cast(const QVariant& v, return_value_policy, handle) { return qVariantToPython(v); }
};

template <>
struct type_caster<QVariantMap>
{
    PYBIND11_TYPE_CASTER(QVariantMap, const_name("dict"));

    bool load(handle src, bool)
    {
        // Checked first because toMap() turns a variant that is no map into an empty one, and a
        // wrong argument would pass as an empty dict.
        if (!src || !PyDict_Check(src.ptr()))
            return false;
        value = pythonToQVariant(src.ptr()).toMap();
        return true;
    }

    static handle cast(const QVariantMap& m, return_value_policy, handle) { return qVariantToPython(QVariant(m)); }
};

template <>
struct type_caster<QVariantList>
{
    PYBIND11_TYPE_CASTER(QVariantList, const_name("list"));

    bool load(handle src, bool)
    {
        if (!src || !(PyList_Check(src.ptr()) || PyTuple_Check(src.ptr())))
            return false;
        value = pythonToQVariant(src.ptr()).toList();
        return true;
    }

    static handle cast(const QVariantList& l, return_value_policy, handle) { return qVariantToPython(QVariant(l)); }
};

template <>
struct type_caster<QStringList>
{
    PYBIND11_TYPE_CASTER(QStringList, const_name("list[str]"));

    bool load(handle src, bool)
    {
        if (!src || !(PyList_Check(src.ptr()) || PyTuple_Check(src.ptr())))
            return false;
        QStringList list;
        // These unchecked macros need a real list or tuple, which the test above ensures. The
        // items are borrowed, so none is released.
        const Py_ssize_t n = PySequence_Fast_GET_SIZE(src.ptr());
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject* item = PySequence_Fast_GET_ITEM(src.ptr(), i);
            // One item that is no str refuses the whole list: ["a", 1] does not load, and value
            // stays untouched.
            if (!PyUnicode_Check(item))
                return false;
            list << QString::fromUtf8(PyUnicode_AsUTF8(item));
        }
        value = list;
        return true;
    }

    static handle cast(const QStringList& l, return_value_policy, handle) { return qVariantToPython(QVariant(l)); }
};

template <>
struct type_caster<QDateTime>
{
    PYBIND11_TYPE_CASTER(QDateTime, const_name("datetime.datetime"));

    bool load(handle src, bool)
    {
        if (!src || !isPyDateTime(src.ptr()))
            return false;
        value = pyDateTimeToQDateTime(src.ptr());
        return true;
    }

    static handle cast(const QDateTime& d, return_value_policy, handle) { return qDateTimeToPython(d); }
};

} // namespace detail
} // namespace pybind11
