#pragma once

#include "ostrelcore_global.h"

#include <QDateTime>
#include <QVariant>

#include <functional>

struct _object;
typedef _object PyObject;

// Conversion of values between Qt's variants and Python objects, for arguments and results that cross
// the bridge. Every function here needs the interpreter lock (OstrelPyGil).
//
// Variant to Python: invalid is None; numbers, texts, bytes, lists, maps, date-times and dates become
// their Python counterparts; an OstrelPyObject gives its object; QObject pointers go through the object
// casters of pythonbindings.h; other types through the converters registered below.
// Python to variant: the reverse; an object with no Qt counterpart travels as an OstrelPyObject.

// A new reference; never null (None for what cannot be converted).
OSTREL_CORE_EXPORT PyObject* qVariantToPython(const QVariant& value);
OSTREL_CORE_EXPORT QVariant pythonToQVariant(PyObject* object);

// Converter for variants of one meta-type; returns a new reference, or null with a Python error set.
using OstrelToPythonConverter = std::function<PyObject*(const QVariant&)>;
OSTREL_CORE_EXPORT void registerToPythonConverter(int metaTypeId, OstrelToPythonConverter converter);

// Converter tried on Python objects before the generic fallback; returns true when it took the object.
using OstrelFromPythonConverter = std::function<bool(PyObject*, QVariant&)>;
OSTREL_CORE_EXPORT void registerFromPythonConverter(OstrelFromPythonConverter converter);

// datetime.datetime from a date-time (its local time; naive); None for an invalid date-time.
OSTREL_CORE_EXPORT PyObject* qDateTimeToPython(const QDateTime& dateTime);
// Whether the object is a datetime.datetime (or subclass).
OSTREL_CORE_EXPORT bool isPyDateTime(PyObject* object);
// The fields of a datetime.datetime as a local date-time, microseconds cut to whole milliseconds; the
// time zone of an aware date-time is ignored.
OSTREL_CORE_EXPORT QDateTime pyDateTimeToQDateTime(PyObject* object);
