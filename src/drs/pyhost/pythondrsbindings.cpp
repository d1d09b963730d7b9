// The Python form of a script-hosted scheme: what a script reaches through its global "drs". Scripts
// hold a guarded handle, so a function kept by the script and called after the scheme is gone raises
// RuntimeError instead of touching freed memory. Failures of the shared steps reach the script as
// RuntimeError with the step's message.

#include "pythondrs.h"

#include "datamanager/datamanager.h"
#include "python/numpyexchange.h"
#include "python/pybindqt.h"
#include "python/pysidewidget.h"
#include "python/pythonbindings.h"
#include "python/pythonconversions.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"

#include <shiboken.h>

#include <QPointer>
#include <QWidget>

#include <mutex>
#include <stdexcept>

namespace py = pybind11;

namespace {

struct DRSHandle
{
    QPointer<PythonDRS> drs;

    PythonDRS* get() const
    {
        if (!drs)
            throw std::runtime_error("This data reduction scheme no longer exists.");
        return drs.data();
    }
};

// The widget of a PySide2 object handed over by the script. Python lets go of its ownership, so the
// garbage collector never deletes a widget the program shows; whoever places the widget owns it.
QWidget* takeWidget(const py::object& object, const char* function)
{
    QWidget* w = pysideWidget(object.ptr(), function);
    if (w)
        Shiboken::Object::releaseOwnership(object.ptr());
    return w;
}

QSharedPointer<TimeSeriesData> channelOf(const py::handle& object, const char* what)
{
    const QVariant v = pythonToQVariant(object.ptr());
    const auto channel = v.value<QSharedPointer<TimeSeriesData>>();
    if (!channel)
        throw std::runtime_error(std::string(what) + " must be a channel of data (a TimeSeriesData object).");
    return channel;
}

QSharedPointer<SelectionGroup> groupOf(const py::handle& object, const char* what)
{
    const QVariant v = pythonToQVariant(object.ptr());
    const auto group = v.value<QSharedPointer<SelectionGroup>>();
    if (!group)
        throw std::runtime_error(std::string(what) + " must be a selection group.");
    return group;
}

py::object arrayOf(const QSharedPointer<OstrelArray>& values)
{
    PyObject* array = ostrelArrayToNumpy(values ? values : QSharedPointer<OstrelArray>::create(), false);
    if (!array)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(array);
}

// The mask a script passes: None, or a float64 numpy array of the index time's length. Reversed or
// strided views are read through a contiguous copy.
QSharedPointer<OstrelArray> maskOf(const py::object& mask)
{
    if (mask.is_none())
        return QSharedPointer<OstrelArray>();
    py::module_ numpy = py::module_::import("numpy");
    if (!py::isinstance(mask, numpy.attr("ndarray")))
        throw std::runtime_error("The provided mask is not a numpy array of doubles.");
    const py::object dtype = mask.attr("dtype");
    const py::object float64 = numpy.attr("dtype")(py::str("float64"));
    if (!dtype.equal(float64))
        throw std::runtime_error("The provided mask is not a numpy array of doubles.");
    const py::object contiguous = numpy.attr("ascontiguousarray")(mask, py::arg("dtype") = numpy.attr("float64"));
    if (contiguous.attr("ndim").cast<int>() != 1)
        throw std::runtime_error("The provided mask must be a one-dimensional array.");
    const QSharedPointer<OstrelArray> values = numpyToOstrelArray(contiguous.ptr());
    const QSharedPointer<OstrelArray> index = Session().data()->indexTime();
    if (values->n_elem != index->n_elem)
        throw std::runtime_error("The provided mask has " + std::to_string(values->n_elem) +
                                 " points, the index time " + std::to_string(index->n_elem) + ".");
    return values;
}

void bind(PyObject* packageObject)
{
    using H = DRSHandle;
    py::module_ package = py::reinterpret_borrow<py::module_>(packageObject);
    py::class_<H> cls(package, "PythonDRS");
    cls.def("progress", [](const H& h, double percent) { h.get()->emitProgress(percent); }, py::arg("percent"))
        .def("message", [](const H& h, const QString& text) { h.get()->emitMessage(text); }, py::arg("message"))
        .def("finished", [](const H& h) { h.get()->scriptFinished(); })
        .def("settingsChanged", [](const H& h) { h.get()->emitSettingsChanged(); })
        .def("runDRS", [](const H& h) {
            PythonDRS* drs = h.get();
            if (drs->isRunningScript())
                throw std::runtime_error("The scheme is running already.");
            drs->runDRS();
        })
        .def("interrupt", [](const H& h) { h.get()->interrupt(); })
        .def("settings", [](const H& h) { return h.get()->settings(); })
        .def("restoreSettings", [](const H& h, const QVariantMap& s) { h.get()->restoreSettings(s); },
             py::arg("settings"))
        .def("setSetting", [](const H& h, const QString& name, const QVariant& value) { h.get()->setSetting(name, value); },
             py::arg("name"), py::arg("value"))
        .def("setDefaultSetting",
             [](const H& h, const QString& name, const QVariant& value) { h.get()->setDefaultSetting(name, value); },
             py::arg("name"), py::arg("value"))
        .def("setting", [](const H& h, const QString& key) { return h.get()->setting(key); }, py::arg("s"))
        .def("clearSelectionProperties",
             [](const H& h, const QStringList& names) { h.get()->clearSelectionProperties(names); },
             py::arg("propNames"))
        .def("storeExternalSensitivities", [](const H& h) { h.get()->storeExternalSensitivities(); })
        .def("calculateYield", [](const H& h) { h.get()->calculateYield(); })
        .def("externalsInUse", [](const H& h) { return h.get()->externalsInUse(); })
        .def("isPTAction", [](const H& h) { return h.get()->isPTAction(); })
        .def("name", [](const H& h) { return h.get()->name(); })
        .def("setSettingsWidget", [](const H& h, py::object w) { h.get()->setSettingsWidget(takeWidget(w, "setSettingsWidget")); },
             py::arg("w"))
        .def("setPTSettingsWidget",
             [](const H& h, py::object w) { h.get()->setPTSettingsWidget(takeWidget(w, "setPTSettingsWidget")); },
             py::arg("w"))
        .def("createMaskFromCutoff",
             [](const H& h, py::object channel, double cutoff, double trim) {
                 PythonDRS* drs = h.get();
                 const auto c = channelOf(channel, "channel");
                 QSharedPointer<OstrelArray> mask;
                 {
                     py::gil_scoped_release release;
                     mask = drs->createMaskFromCutoff(c, cutoff, trim);
                 }
                 return arrayOf(mask);
             },
             py::arg("channel"), py::arg("cutoff"), py::arg("trim"))
        .def("createMaskFromLaserLog",
             [](const H& h, double trim) {
                 PythonDRS* drs = h.get();
                 QSharedPointer<OstrelArray> mask;
                 {
                     py::gil_scoped_release release;
                     mask = drs->createMaskFromLaserLog(trim);
                 }
                 return arrayOf(mask);
             },
             py::arg("trim") = 0.0)
        .def("createBeamSecondsFromLaserLog", [](const H& h, double trim) {
                 h.get();
                 py::gil_scoped_release release;
                 DataReductionScheme::createBeamSecondsFromLaserLog(trim);
             }, py::arg("trim") = 0.0)
        .def("createBeamSecondsFromSamples", [](const H& h, double trim) {
                 h.get();
                 py::gil_scoped_release release;
                 DataReductionScheme::createBeamSecondsFromSamples(trim);
             }, py::arg("trim") = 0.0)
        .def("createBeamSecondsFromCutoff", [](const H& h, py::object tsd, double cutoff) {
                 h.get();
                 const auto c = channelOf(tsd, "tsd");
                 py::gil_scoped_release release;
                 DataReductionScheme::createBeamSecondsFromCutoff(c, cutoff);
             }, py::arg("tsd"), py::arg("cutoff"))
        .def("createBeamSecondsFromJump", [](const H& h, py::object tsd, double j) {
                 h.get();
                 const auto c = channelOf(tsd, "tsd");
                 py::gil_scoped_release release;
                 DataReductionScheme::createBeamSecondsFromJump(c, j);
             }, py::arg("tsd"), py::arg("j"))
        .def("baselineSubtract",
             [](const H& h, py::object group, py::list inputs, py::object mask, int startProgress, int endProgress) {
                 PythonDRS* drs = h.get();
                 QList<QSharedPointer<TimeSeriesData>> channels;
                 for (const py::handle item : inputs) channels << channelOf(item, "each of inputsList");
                 const QSharedPointer<OstrelArray> values = maskOf(mask);
                 QSharedPointer<SelectionGroup> g;
                 if (group.is_none())
                     qDebug().noquote() << Q_FUNC_INFO << ": Was passed a null BL group";
                 else
                     g = groupOf(group, "baselineGroup");
                 py::gil_scoped_release release;
                 drs->baselineSubtract(g, channels, values, startProgress, endProgress);
             },
             py::arg("baselineGroup"), py::arg("inputsList"), py::arg("mask") = py::none(),
             py::arg("startProgress") = 0, py::arg("endProgress") = 100)
        .def("setIndexChannel", [](const H& h, py::object channel) {
                 h.get();
                 const auto c = channelOf(channel, "channel");
                 h.get()->setIndexChannel(c.data());
             }, py::arg("channel"))
        .def("updateSplines", [](const H& h, py::list groups, py::list channels) {
                 h.get();
                 QList<QSharedPointer<SelectionGroup>> g;
                 QList<QSharedPointer<TimeSeriesData>> c;
                 for (const py::handle item : groups) g << groupOf(item, "each of _groups");
                 for (const py::handle item : channels) c << channelOf(item, "each of _channels");
                 py::gil_scoped_release release;
                 Session().splines()->update(g, c);
             }, py::arg("_groups"), py::arg("_channels"));
}

} // namespace

void registerPythonDRSBindings()
{
    static std::once_flag once;
    std::call_once(once, [] {
        addPythonObjectCaster(&PythonDRS::staticMetaObject, [](QObject* object) -> PyObject* {
            return py::cast(DRSHandle{static_cast<PythonDRS*>(object)}).release().ptr();
        });
        addPythonBindings(QStringLiteral("drshost"), bind);
    });
}
