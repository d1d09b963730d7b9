/*
 * Connects, disconnects and emits Qt signals for Python code by their index in the meta-object.
 * boundSignal turns a name into that index and pairs it with a guarded pointer to the sender,
 * which each later call tests before use. connect leaves a receiver object among the sender's
 * children and disconnect looks for it there, so the child list is the only record of what is
 * connected. On emission Qt enters the receiver through qt_metacall, and deliver converts the
 * arguments and calls the callable under the interpreter lock.
 */
#include "python/pythonsignal.h"

#include "python/ostrelpygil.h"
#include "python/ostrelpython.h"
#include "python/pybindqt.h"
#include "python/pythonruntime.h"

#include <QThread>
#include <QVarLengthArray>

#include <stdexcept>

namespace py = pybind11;

namespace ostrelpy {

namespace {

// Receives one signal of one sender for one Python callable. It lives on the sender's thread as the
// sender's child, so it goes when the sender goes; the slot is the one extra method index answered
// by qt_metacall, the way dynamic connections are made without moc.
class SignalReceiver : public QObject
{
public:
    SignalReceiver(QObject* sender, int signalIndex, py::object callable)
        : m_signal(sender->metaObject()->method(signalIndex))
        , m_signalIndex(signalIndex)
        , m_callable(std::move(callable))
    {
        // This reads attributes of a Python object, so the constructor must run with the
        // interpreter lock held. The count is settled once and every delivery reuses it.
        m_argumentCount = acceptedArguments();
        // The move comes before the parenting: Qt does not move an object that has a parent, nor
        // accept a parent living on another thread.
        moveToThread(sender->thread());
        setParent(sender);
        // The slot index is the first one past QObject's own methods. With an automatic
        // connection, an emission from a thread other than the receiver's is queued, which needs
        // argument types registered with QMetaType.
        QMetaObject::connect(sender, signalIndex, this, QObject::staticMetaObject.methodCount(),
                             Qt::AutoConnection);
    }

    ~SignalReceiver() override
    {
        // Members are destroyed after this body, when the lock is already given back, so the
        // callable is emptied here while the lock is held.
        OstrelPyGil gil;
        m_callable = py::object();
    }

    int signalIndex() const { return m_signalIndex; }
    bool holds(const py::object& callable) const
    {
        // A null object or None matches any receiver. Otherwise Python's == decides, not identity,
        // because obj.method gives a new bound-method object at each access.
        return !callable || callable.is_none() || m_callable.equal(callable);
    }

    int qt_metacall(QMetaObject::Call call, int id, void** args) override
    {
        // QObject takes its own method count off the id. If that count were 5, the slot connected
        // at index 5 would arrive below as 0.
        id = QObject::qt_metacall(call, id, args);
        if (id < 0 || call != QMetaObject::InvokeMetaMethod)
            return id;
        if (id == 0)
            deliver(args);
        return id - 1;
    }

private:
    // How many of the signal's arguments the callable takes (all of them when that cannot be told).
    int acceptedArguments() const
    {
        const int available = m_signal.parameterCount();
        try {
            py::object function = m_callable;
            int bound = 0;
            // co_argcount of a bound method includes self, which Python supplies: def f(self, x)
            // counts 2, less 1 bound, so it is given one signal argument.
            if (py::hasattr(function, "__func__")) {
                function = function.attr("__func__");
                bound = 1;
            }
            // Callables without Python code, such as built-in functions, cannot be measured this
            // way and get all the arguments.
            if (!py::hasattr(function, "__code__"))
                return available;
            py::object code = function.attr("__code__");
            const int flags = code.attr("co_flags").cast<int>();
            if (flags & 0x04) // CO_VARARGS
                return available;
            const int count = code.attr("co_argcount").cast<int>() - bound;
            // For a signal with two arguments, a function without parameters gives 0 and one with
            // three gives 2. Parameters with defaults are counted too, so they are filled from the
            // signal where it has enough arguments.
            return qBound(0, count, available);
        } catch (py::error_already_set&) {
            return available;
        }
    }

    void deliver(void** args)
    {
        OstrelPyGil gil;
        auto arguments = py::tuple(size_t(m_argumentCount));
        for (int i = 0; i < m_argumentCount; ++i) {
            // args[0] is the place for a return value, so the signal's argument i is at i + 1.
            const QVariant value(m_signal.parameterType(i), args[i + 1]);
            arguments[size_t(i)] = py::reinterpret_steal<py::object>(qVariantToPython(value));
        }
        // The C call reports a Python error by returning null, so no C++ exception from the
        // callable travels through Qt's emission code.
        PyObject* result = PyObject_Call(m_callable.ptr(), arguments.ptr(), nullptr);
        if (result) {
            Py_DECREF(result);
            return;
        }
        if (reportPendingError())
            OvPy().processError(OstrelPyObject());
    }

    QMetaMethod m_signal;
    int m_signalIndex;
    py::object m_callable;
    int m_argumentCount = 0;
};

QObject* checkedSender(const QPointer<QObject>& sender)
{
    if (!sender)
        throw std::runtime_error("The object of this signal no longer exists.");
    return sender.data();
}

} // namespace

OstrelBoundSignal::OstrelBoundSignal(QObject* sender, int signalIndex)
    : m_sender(sender)
    , m_signalIndex(signalIndex)
{
}

void OstrelBoundSignal::connect(py::object callable)
{
    QObject* sender = checkedSender(m_sender);
    if (!PyCallable_Check(callable.ptr()))
        throw py::type_error("connect() needs a callable");
    // No pointer is kept: the constructor makes the receiver a child of the sender, which then
    // owns it. Connecting the same callable twice makes two receivers and so two calls per
    // emission.
    new SignalReceiver(sender, m_signalIndex, std::move(callable));
}

bool OstrelBoundSignal::disconnect(py::object callable)
{
    QObject* sender = checkedSender(m_sender);
    bool any = false;
    for (QObject* child : sender->children()) {
        auto* receiver = dynamic_cast<SignalReceiver*>(child);
        if (!receiver || receiver->signalIndex() != m_signalIndex || !receiver->holds(callable))
            continue;
        QMetaObject::disconnect(sender, m_signalIndex, receiver, QObject::staticMetaObject.methodCount());
        receiver->setParent(nullptr);
        if (receiver->thread() == QThread::currentThread())
            delete receiver;
        else
            receiver->deleteLater();
        any = true;
    }
    return any;
}

void OstrelBoundSignal::emitSignal(py::args args)
{
    QObject* sender = checkedSender(m_sender);
    const QMetaMethod method = sender->metaObject()->method(m_signalIndex);
    const int count = method.parameterCount();
    if (int(args.size()) != count)
        throw py::type_error(QStringLiteral("%1 takes %2 argument(s), %3 given")
                                 .arg(QString::fromLatin1(method.methodSignature()))
                                 .arg(count)
                                 .arg(args.size())
                                 .toStdString());
    // QGenericArgument holds only pointers, so the converted values must live until invoke
    // returns. Ten is the largest number of arguments invoke takes.
    QVarLengthArray<QVariant, 10> values;
    QVarLengthArray<QGenericArgument, 10> generic;
    for (int i = 0; i < 10; ++i) {
        if (i < count) {
            QVariant v = pythonToQVariant(args[size_t(i)].ptr());
            const int type = method.parameterType(i);
            if (type != QMetaType::QVariant && !v.convert(type))
                throw py::type_error(QStringLiteral("argument %1 cannot be converted to %2")
                                         .arg(i + 1)
                                         .arg(QString::fromLatin1(QMetaType::typeName(type)))
                                         .toStdString());
            values.append(v);
        }
    }
    for (int i = 0; i < 10; ++i) {
        if (i < count) {
            const int type = method.parameterType(i);
            // A parameter declared as QVariant needs the address of the variant itself; other
            // types need the address of the data inside it.
            generic.append(QGenericArgument(QMetaType::typeName(type),
                                            type == QMetaType::QVariant ? static_cast<const void*>(&values[i])
                                                                        : values[i].constData()));
        } else {
            generic.append(QGenericArgument());
        }
    }
    method.invoke(sender, Qt::DirectConnection, generic[0], generic[1], generic[2], generic[3], generic[4],
                  generic[5], generic[6], generic[7], generic[8], generic[9]);
}

QString OstrelBoundSignal::signature() const
{
    // Returns an empty text for a vanished sender instead of throwing, so __repr__ still works
    // then.
    if (!m_sender)
        return QString();
    return QString::fromLatin1(m_sender->metaObject()->method(m_signalIndex).methodSignature());
}

OstrelBoundSignal boundSignal(QObject* sender, const char* name)
{
    if (!sender)
        throw std::runtime_error("The object of this signal no longer exists.");
    const QMetaObject* mo = sender->metaObject();
    // Counting down meets a derived class's signal before one of the same name in its base class;
    // among overloads, the one with the highest index is taken.
    for (int i = mo->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() == QMetaMethod::Signal && m.name() == name)
            return OstrelBoundSignal(sender, i);
    }
    throw std::runtime_error(QStringLiteral("%1 has no signal %2")
                                 .arg(QString::fromLatin1(mo->className()), QString::fromLatin1(name))
                                 .toStdString());
}

void bindSignalClass(py::module_& ostrel)
{
    py::class_<OstrelBoundSignal>(ostrel, "BoundSignal",
                                  "A signal of one of the program's objects: connect a Python callable to it, or emit it.")
        .def("connect", &OstrelBoundSignal::connect, py::arg("slot"), "connect(slot): calls slot (a Python callable) whenever the signal is emitted.")
        .def("disconnect", &OstrelBoundSignal::disconnect, py::arg("slot") = py::none(), "disconnect(slot=None) -> bool: stops calling slot (every slot when None); True when one was connected.")
        .def("emit", &OstrelBoundSignal::emitSignal, "emit(arguments...): emits the signal with the arguments given.")
        .def("__repr__", [](const OstrelBoundSignal& s) {
            return QStringLiteral("<bound signal %1>").arg(s.signature());
        });
}

} // namespace ostrelpy
