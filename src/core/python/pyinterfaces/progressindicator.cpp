#include "python/pyinterfaces/progressindicator.h"

#include "python/pybindqt.h"
#include "python/pythonlogging.h"
#include "python/pythonsignal.h"
#include "sessionmanager.h"

#include <QCoreApplication>

ProgressIndicator::ProgressIndicator(const QString& title)
    : QObject(nullptr)
{
    QObject::setProperty("task_title", title);
    Session().registerTask(this);
    QCoreApplication::processEvents();
    SessionManager* session = &Session();
    connect(this, &ProgressIndicator::progressChanged, session, [this](int progress) {
        Session().updateTaskProgress(progress, this);
        QCoreApplication::processEvents();
    });
    connect(this, &ProgressIndicator::messageChanged, session, [this](const QString& message) {
        Session().updateTaskMessage(message, this);
        QCoreApplication::processEvents();
    });
    connect(this, &ProgressIndicator::finished, session, [this] { Session().clearTask(this); });
    connect(this, &QObject::destroyed, session, [this] {
        qCDebug(lcPython) << "ProgressIndicator destroyed...";
        Session().clearTask(this);
    });
}

void ProgressIndicator::setProgress(int progress)
{
    m_progress = progress;
    emit progressChanged(progress);
}

void ProgressIndicator::setMessage(const QString& message)
{
    m_message = message;
    emit messageChanged(message);
}

OstrelPythonBinder progressIndicatorBinder()
{
    return [](PyObject* package) {
        namespace py = pybind11;
        py::module_ m = py::reinterpret_borrow<py::module_>(package);
        py::class_<ProgressIndicator, QObject> cls(m, "ProgressIndicator");
        cls.def(py::init<const QString&>(), py::arg("title"))
            .def_property("progress", &ProgressIndicator::progress, &ProgressIndicator::setProgress)
            .def_property("message", &ProgressIndicator::message, &ProgressIndicator::setMessage)
            .def("setProgress", &ProgressIndicator::setProgress, py::arg("progress"), "setProgress(progress): sets the indicator's progress (0 to 100).")
            .def("setMessage", &ProgressIndicator::setMessage, py::arg("message"), "setMessage(message): sets the indicator's message.");
        ostrelpy::addSignals<ProgressIndicator>(cls, {"progressChanged", "messageChanged", "finished"});
    };
}
