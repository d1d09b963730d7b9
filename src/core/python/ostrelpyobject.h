#pragma once

#include "ostrelcore_global.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

class QObject;
struct _object;
typedef _object PyObject;

// A counted reference to a Python object, most often a module: the handle through which the rest of
// the program evaluates code, calls functions and places objects and values in a module. Copying and
// destroying take the interpreter lock themselves. A Python error raised by an operation is printed to
// Python's standard error and recorded as the interpreter's last error; the operation then returns an
// invalid variant (see OstrelPython for the capture that turns it into a signal and a log entry).
class OSTREL_CORE_EXPORT OstrelPyObject
{
public:
    OstrelPyObject() = default;
    OstrelPyObject(const OstrelPyObject& other);
    OstrelPyObject(OstrelPyObject&& other) noexcept;
    OstrelPyObject& operator=(const OstrelPyObject& other);
    OstrelPyObject& operator=(OstrelPyObject&& other) noexcept;
    ~OstrelPyObject();

    // Takes over a new reference (the caller's reference passes to the handle).
    static OstrelPyObject fromNewReference(PyObject* object);
    // Adds a reference of its own.
    static OstrelPyObject fromBorrowed(PyObject* object);

    bool isNull() const { return m_object == nullptr; }
    explicit operator bool() const { return m_object != nullptr; }
    // The object itself, without a new reference.
    PyObject* object() const { return m_object; }
    // A new reference for the caller (the caller must hold the interpreter lock).
    PyObject* newReference() const;
    // Forgets the object without releasing it: for handles still held when the process ends.
    void leak() { m_object = nullptr; }

    bool operator==(const OstrelPyObject& other) const { return m_object == other.m_object; }
    bool operator!=(const OstrelPyObject& other) const { return m_object != other.m_object; }

    // Module operations. start is Python's start symbol: 256 one statement, 257 a file, 258 an expression.
    QVariant evalScript(const QString& code, int start = 257) const;
    QVariant evalFile(const QString& filePath) const;
    QVariant call(const QString& callable, const QVariantList& args = QVariantList(),
                  const QVariantMap& kwargs = QVariantMap()) const;
    // Places a QObject in the module under the name; the object stays owned by the caller.
    void addObject(const QString& name, QObject* object) const;
    void addVariable(const QString& name, const QVariant& value) const;
    QVariant getVariable(const QString& name) const;
    void removeVariable(const QString& name) const;
    // Names of the module's namespace, optionally only those that hold plain values (not modules,
    // classes, functions or other callables) and do not start with "__".
    QStringList names(bool variablesOnly = false) const;
    // str() of the object.
    QString toString() const;

private:
    PyObject* m_object = nullptr;
};

Q_DECLARE_METATYPE(OstrelPyObject)
