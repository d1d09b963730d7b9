#pragma once

// Qt signals as scripts see them: "obj.changed.connect(fn)". An attribute named after a signal gives
// an OstrelBoundSignal of that object and signal, with connect, disconnect and emit.

#include "ostrelcore_global.h"
#include "python/pythonheaders.h"

#include <QMetaMethod>
#include <QObject>
#include <QPointer>

#include <initializer_list>

namespace ostrelpy {

class OstrelBoundSignal
{
public:
    OstrelBoundSignal(QObject* sender, int signalIndex);

    // Connects a callable: it runs on the sender's thread with the signal's arguments (as many as it
    // takes), holding the interpreter lock; an exception it raises is captured like any Python error.
    void connect(pybind11::object callable);
    // Disconnects the callable, or every callable of this signal when none is given; true when
    // something was disconnected.
    bool disconnect(pybind11::object callable);
    void emitSignal(pybind11::args args);
    QString signature() const;

private:
    QPointer<QObject> m_sender;
    int m_signalIndex;
};

// Registers the bound-signal class in the module "ostrel" (once, at start-up).
void bindSignalClass(pybind11::module_& ostrel);

// The bound signal of the named signal of the object; a runtime error when the class has none.
OSTREL_CORE_EXPORT OstrelBoundSignal boundSignal(QObject* sender, const char* name);

// Adds read-only attributes named after the signals to a bound class whose instances are QObjects
// of class T (or hold one, given by get).
template <typename T, typename Class, typename Getter>
void addSignals(Class& cls, std::initializer_list<const char*> names, Getter get)
{
    for (const char* name : names) {
        cls.def_property_readonly(name, [name, get](pybind11::object self) {
            return boundSignal(get(self), name);
        });
    }
}

template <typename T, typename Class>
void addSignals(Class& cls, std::initializer_list<const char*> names)
{
    addSignals<T>(cls, names, [](pybind11::object self) -> QObject* { return self.cast<T*>(); });
}

} // namespace ostrelpy
