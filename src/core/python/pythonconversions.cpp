#include "python/pythonconversions.h"

#include "python/ostrelpyobject.h"
#include "python/pythonbindings.h"
#include "python/pythonheaders.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QStringList>
#include <QTime>
#include <QVector>

#include <cmath>
#include <limits>

namespace {

struct Registry
{
    QMutex mutex;
    QHash<int, OstrelToPythonConverter> toPython;
    QList<OstrelFromPythonConverter> fromPython;
};

Registry& registry()
{
    static Registry r;
    return r;
}

bool datetimeApi()
{
    if (!PyDateTimeAPI) {
        PyDateTime_IMPORT;
        if (!PyDateTimeAPI) {
            PyErr_Clear();
            return false;
        }
    }
    return true;
}

PyObject* text(const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    return PyUnicode_FromStringAndSize(utf8.constData(), utf8.size());
}

PyObject* none()
{
    Py_RETURN_NONE;
}

PyObject* listOf(const QVariantList& values)
{
    PyObject* list = PyList_New(values.size());
    for (int i = 0; i < values.size(); ++i)
        PyList_SET_ITEM(list, i, qVariantToPython(values.at(i)));
    return list;
}

template <typename Map>
PyObject* dictOf(const Map& map)
{
    PyObject* dict = PyDict_New();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        PyObject* key = text(it.key());
        PyObject* value = qVariantToPython(it.value());
        PyDict_SetItem(dict, key, value);
        Py_DECREF(key);
        Py_DECREF(value);
    }
    return dict;
}

QString fromText(PyObject* object)
{
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
    if (!utf8) {
        PyErr_Clear();
        return QString();
    }
    return QString::fromUtf8(utf8, int(size));
}

PyObject* convertBuiltIn(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Bool:
        return PyBool_FromLong(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
        return PyLong_FromLongLong(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return PyLong_FromUnsignedLongLong(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return PyFloat_FromDouble(value.toDouble());
    case QMetaType::QString:
        return text(value.toString());
    case QMetaType::QChar:
        return text(QString(value.toChar()));
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return PyBytes_FromStringAndSize(bytes.constData(), bytes.size());
    }
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        PyObject* result = PyList_New(list.size());
        for (int i = 0; i < list.size(); ++i)
            PyList_SET_ITEM(result, i, text(list.at(i)));
        return result;
    }
    case QMetaType::QVariantList:
        return listOf(value.toList());
    case QMetaType::QVariantMap:
        return dictOf(value.toMap());
    case QMetaType::QVariantHash:
        return dictOf(value.toHash());
    case QMetaType::QDateTime:
        return qDateTimeToPython(value.toDateTime());
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        if (!d.isValid() || !datetimeApi())
            return none();
        return PyDate_FromDate(d.year(), d.month(), d.day());
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        if (!t.isValid() || !datetimeApi())
            return none();
        return PyTime_FromTime(t.hour(), t.minute(), t.second(), t.msec() * 1000);
    }
    default:
        break;
    }
    if (value.userType() == qMetaTypeId<OstrelPyObject>())
        return value.value<OstrelPyObject>().newReference();
    if (value.userType() == qMetaTypeId<QList<double>>()) {
        const auto list = value.value<QList<double>>();
        PyObject* result = PyList_New(list.size());
        for (int i = 0; i < list.size(); ++i)
            PyList_SET_ITEM(result, i, PyFloat_FromDouble(list.at(i)));
        return result;
    }
    if (value.userType() == qMetaTypeId<QVector<double>>()) {
        const auto list = value.value<QVector<double>>();
        PyObject* result = PyList_New(list.size());
        for (int i = 0; i < list.size(); ++i)
            PyList_SET_ITEM(result, i, PyFloat_FromDouble(list.at(i)));
        return result;
    }
    return nullptr;
}

} // namespace

PyObject* qDateTimeToPython(const QDateTime& dateTime)
{
    if (!dateTime.isValid() || !datetimeApi())
        return none();
    const QDateTime local = dateTime.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return PyDateTime_FromDateAndTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(),
                                      t.msec() * 1000);
}

bool isPyDateTime(PyObject* object)
{
    return object && datetimeApi() && PyDateTime_Check(object);
}

QDateTime pyDateTimeToQDateTime(PyObject* object)
{
    if (!isPyDateTime(object))
        return QDateTime();
    const QDate date(PyDateTime_GET_YEAR(object), PyDateTime_GET_MONTH(object), PyDateTime_GET_DAY(object));
    const QTime time(PyDateTime_DATE_GET_HOUR(object), PyDateTime_DATE_GET_MINUTE(object),
                     PyDateTime_DATE_GET_SECOND(object), PyDateTime_DATE_GET_MICROSECOND(object) / 1000);
    return QDateTime(date, time, Qt::LocalTime);
}

void registerToPythonConverter(int metaTypeId, OstrelToPythonConverter converter)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.toPython.insert(metaTypeId, std::move(converter));
}

void registerFromPythonConverter(OstrelFromPythonConverter converter)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.fromPython.append(std::move(converter));
}

PyObject* qVariantToPython(const QVariant& value)
{
    if (!value.isValid())
        return none();
    OstrelToPythonConverter custom;
    {
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        custom = r.toPython.value(value.userType());
    }
    if (custom) {
        if (PyObject* result = custom(value))
            return result;
        PyErr_Clear();
        return none();
    }
    if (PyObject* result = convertBuiltIn(value))
        return result;

    const QMetaType::TypeFlags flags = QMetaType::typeFlags(value.userType());
    if (flags & QMetaType::PointerToQObject) {
        QObject* object = value.value<QObject*>();
        if (!object)
            return none();
        if (PyObject* result = castQObjectToPython(object))
            return result;
        PyErr_Clear();
        return none();
    }
    if (value.canConvert<QVariantList>())
        return listOf(value.value<QVariantList>());
    if (value.canConvert<QVariantMap>())
        return dictOf(value.value<QVariantMap>());
    if (value.canConvert<QString>())
        return text(value.toString());
    return none();
}

QVariant pythonToQVariant(PyObject* object)
{
    if (!object || object == Py_None)
        return QVariant();
    if (PyBool_Check(object))
        return QVariant(object == Py_True);
    if (PyLong_Check(object)) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(object, &overflow);
        if (overflow == 0) {
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                return QVariant(int(v));
            return QVariant(v);
        }
        if (overflow > 0) {
            const unsigned long long u = PyLong_AsUnsignedLongLong(object);
            if (!PyErr_Occurred())
                return QVariant(u);
            PyErr_Clear();
        }
        return QVariant(PyLong_AsDouble(object));
    }
    if (PyFloat_Check(object))
        return QVariant(PyFloat_AsDouble(object));
    if (PyUnicode_Check(object))
        return QVariant(fromText(object));
    if (PyBytes_Check(object))
        return QVariant(QByteArray(PyBytes_AsString(object), int(PyBytes_Size(object))));
    if (PyByteArray_Check(object))
        return QVariant(QByteArray(PyByteArray_AsString(object), int(PyByteArray_Size(object))));
    if (datetimeApi()) {
        if (PyDateTime_Check(object))
            return QVariant(pyDateTimeToQDateTime(object));
        if (PyDate_Check(object))
            return QVariant(QDate(PyDateTime_GET_YEAR(object), PyDateTime_GET_MONTH(object),
                                  PyDateTime_GET_DAY(object)));
        if (PyTime_Check(object))
            return QVariant(QTime(PyDateTime_TIME_GET_HOUR(object), PyDateTime_TIME_GET_MINUTE(object),
                                  PyDateTime_TIME_GET_SECOND(object),
                                  PyDateTime_TIME_GET_MICROSECOND(object) / 1000));
    }
    if (PyList_Check(object) || PyTuple_Check(object)) {
        QVariantList list;
        const Py_ssize_t n = PySequence_Fast_GET_SIZE(object);
        list.reserve(int(n));
        for (Py_ssize_t i = 0; i < n; ++i)
            list << pythonToQVariant(PySequence_Fast_GET_ITEM(object, i));
        return list;
    }
    if (PyDict_Check(object)) {
        QVariantMap map;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        Py_ssize_t pos = 0;
        while (PyDict_Next(object, &pos, &key, &value)) {
            QString name;
            if (PyUnicode_Check(key)) {
                name = fromText(key);
            } else {
                PyObject* s = PyObject_Str(key);
                if (s) {
                    name = fromText(s);
                    Py_DECREF(s);
                } else {
                    PyErr_Clear();
                }
            }
            map.insert(name, pythonToQVariant(value));
        }
        return map;
    }

    QList<OstrelFromPythonConverter> converters;
    {
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        converters = r.fromPython;
    }
    for (const auto& converter : converters) {
        QVariant result;
        if (converter(object, result))
            return result;
    }

    // Numbers of other kinds (numpy scalars, for instance) travel as numbers.
    if (PyIndex_Check(object)) {
        const long long v = PyLong_AsLongLong(object);
        if (!PyErr_Occurred())
            return QVariant(v);
        PyErr_Clear();
    }
    if (Py_TYPE(object)->tp_as_number && Py_TYPE(object)->tp_as_number->nb_float
        && !PySequence_Check(object)) {
        const double v = PyFloat_AsDouble(object);
        if (!PyErr_Occurred())
            return QVariant(v);
        PyErr_Clear();
    }
    return QVariant::fromValue(OstrelPyObject::fromBorrowed(object));
}
