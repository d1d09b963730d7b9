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

// Python holds copies of this handle, never the scheme itself: dropping one in a script frees only
// the pointer. Qt clears the QPointer when the scheme is destroyed.
struct DRSHandle
{
    QPointer<PythonDRS> drs;

    // The raw pointer is meant for the one call that asked for it; the bindings call get() afresh
    // each time and keep nothing. pybind11 turns the std::runtime_error thrown here into a Python
    // RuntimeError.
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
    // Ownership is released only once a widget was really obtained; with a null result the Python
    // object keeps what it owned.
    if (w)
        Shiboken::Object::releaseOwnership(object.ptr());
    return w;
}

// Reads a Python object as a channel by way of QVariant. QVariant::value() gives a null pointer
// for any other type, so the one null test covers None and wrong objects alike. The shared pointer
// returned keeps the channel alive after the GIL is released. The text in what names the argument
// in the error, as in "tsd must be a channel of data".
QSharedPointer<TimeSeriesData> channelOf(const py::handle& object, const char* what)
{
    const QVariant v = pythonToQVariant(object.ptr());
    const auto channel = v.value<QSharedPointer<TimeSeriesData>>();
    if (!channel)
        throw std::runtime_error(std::string(what) + " must be a channel of data (a TimeSeriesData object).");
    return channel;
}

// Works as channelOf() does, for selection groups.
QSharedPointer<SelectionGroup> groupOf(const py::handle& object, const char* what)
{
    const QVariant v = pythonToQVariant(object.ptr());
    const auto group = v.value<QSharedPointer<SelectionGroup>>();
    if (!group)
        throw std::runtime_error(std::string(what) + " must be a selection group.");
    return group;
}

// Hands an array to Python; a null pointer becomes an empty numpy array, so a script gets an array
// and not None. It creates Python objects, so the GIL must be held by the caller.
py::object arrayOf(const QSharedPointer<OstrelArray>& values)
{
    PyObject* array = ostrelArrayToNumpy(values ? values : QSharedPointer<OstrelArray>::create(), false);
    // A null result means that a Python error is already set; error_already_set picks that one up
    // and carries it to the script.
    if (!array)
        throw py::error_already_set();
    // The array arrives as a new reference, so it is stolen: borrowing would add a second count
    // and leak the array.
    return py::reinterpret_steal<py::object>(array);
}

// The mask a script passes: None, or a float64 numpy array of the index time's length. Reversed or
// strided views are read through a contiguous copy.
QSharedPointer<OstrelArray> maskOf(const py::object& mask)
{
    // A null pointer means that no mask applies. An empty array is something else: it goes through
    // the checks below and must have the index time's length.
    if (mask.is_none())
        return QSharedPointer<OstrelArray>();
    py::module_ numpy = py::module_::import("numpy");
    if (!py::isinstance(mask, numpy.attr("ndarray")))
        throw std::runtime_error("The provided mask is not a numpy array of doubles.");
    const py::object dtype = mask.attr("dtype");
    const py::object float64 = numpy.attr("dtype")(py::str("float64"));
    // The type must match exactly and nothing is converted: a float32, integer or boolean mask
    // raises, and so does a plain list at the test above.
    if (!dtype.equal(float64))
        throw std::runtime_error("The provided mask is not a numpy array of doubles.");
    // For a view such as m[::-1] this makes a copy in memory order; an array that is contiguous
    // already is passed through without one.
    const py::object contiguous = numpy.attr("ascontiguousarray")(mask, py::arg("dtype") = numpy.attr("float64"));
    // An array of shape (1, 500) is refused here although it holds 500 values.
    if (contiguous.attr("ndim").cast<int>() != 1)
        throw std::runtime_error("The provided mask must be a one-dimensional array.");
    const QSharedPointer<OstrelArray> values = numpyToOstrelArray(contiguous.ptr());
    const QSharedPointer<OstrelArray> index = Session().data()->indexTime();
    // The length is compared with the session's index time as it stands at this call, so a script
    // that changes the index channel has to build its mask afterwards. A mask of 5 points on an
    // index time of 1000 raises with both numbers in the message.
    if (values->n_elem != index->n_elem)
        throw std::runtime_error("The provided mask has " + std::to_string(values->n_elem) +
                                 " points, the index time " + std::to_string(index->n_elem) + ".");
    return values;
}

// Adds the class behind "drs" to the package module. No constructor is bound, so a script cannot
// make a handle itself; it gets one through the caster in registerPythonDRSBindings(). Bindings
// that compute on channels release the GIL while they do so, and the arguments are converted
// before that, since conversion reads Python objects.
void bind(PyObject* packageObject)
{
    using H = DRSHandle;
    // Borrowed, because the caller keeps its own reference to the package.
    py::module_ package = py::reinterpret_borrow<py::module_>(packageObject);
    py::class_<H> cls(package, "PythonDRS");
    cls.def("progress", [](const H& h, double percent) { h.get()->emitProgress(percent); }, py::arg("percent"), "progress(percent): reports how far the scheme's run has got (0 to 100).")
        .def("message", [](const H& h, const QString& text) { h.get()->emitMessage(text); }, py::arg("message"), "message(text): shows a message about the run.")
        .def("finished", [](const H& h) { h.get()->scriptFinished(); }, "finished(): says that the run has ended.")
        .def("settingsChanged", [](const H& h) { h.get()->emitSettingsChanged(); }, "settingsChanged(): tells the program that the scheme's settings changed.")
        .def("runDRS", [](const H& h) {
            PythonDRS* drs = h.get();
            // A script that calls drs.runDRS() from inside its own run gets an error here instead
            // of starting a nested run.
            if (drs->isRunningScript())
                throw std::runtime_error("The scheme is running already.");
            drs->runDRS();
        }, "runDRS(): runs the scheme's Python runDRS function.")
        .def("interrupt", [](const H& h) { h.get()->interrupt(); }, "interrupt(): asks the running scheme to stop.")
        .def("settings", [](const H& h) { return h.get()->settings(); }, "settings() -> dict: the current settings by name.")
        .def("restoreSettings", [](const H& h, const QVariantMap& s) { h.get()->restoreSettings(s); },
             py::arg("settings"), "restoreSettings(s): replaces the settings with those of the dict s.")
        .def("setSetting", [](const H& h, const QString& name, const QVariant& value) { h.get()->setSetting(name, value); },
             py::arg("name"), py::arg("value"), "setSetting(name, value): sets one setting.")
        .def("setDefaultSetting",
             [](const H& h, const QString& name, const QVariant& value) { h.get()->setDefaultSetting(name, value); },
             py::arg("name"), py::arg("value"), "setDefaultSetting(name, value): sets a setting unless it already has a value.")
        .def("setting", [](const H& h, const QString& key) { return h.get()->setting(key); }, py::arg("s"), "setting(s) -> object: the setting named s.")
        .def("clearSelectionProperties",
             [](const H& h, const QStringList& names) { h.get()->clearSelectionProperties(names); },
             py::arg("propNames"), "clearSelectionProperties(propNames): removes the named properties from every selection.")
        .def("storeExternalSensitivities", [](const H& h) { h.get()->storeExternalSensitivities(); }, "storeExternalSensitivities(): keeps the sensitivities of the external standard for the results.")
        .def("calculateYield", [](const H& h) { h.get()->calculateYieldForScript(); }, "calculateYield(): computes the ablation yield channels.")
        .def("externalsInUse", [](const H& h) { return h.get()->externalsInUse(); }, "externalsInUse() -> list: the external standards the run uses.")
        .def("isPTAction", [](const H& h) { return h.get()->isPTAction(); }, "isPTAction() -> bool: whether the scheme runs as a processing-template step.")
        .def("name", [](const H& h) { return h.get()->name(); }, "name() -> str: the plug-in's name.")
        .def("setSettingsWidget", [](const H& h, py::object w) { h.get()->setSettingsWidget(takeWidget(w, "setSettingsWidget")); },
             py::arg("w"), "setSettingsWidget(w): shows the widget w as the plug-in's settings page.")
        .def("setPTSettingsWidget",
             [](const H& h, py::object w) { h.get()->setPTSettingsWidget(takeWidget(w, "setPTSettingsWidget")); },
             py::arg("w"), "setPTSettingsWidget(w): shows the widget w as the scheme's settings in a template step.")
        .def("createMaskFromCutoff",
             [](const H& h, py::object channel, double cutoff, double trim) {
                 PythonDRS* drs = h.get();
                 const auto c = channelOf(channel, "channel");
                 QSharedPointer<OstrelArray> mask;
                 {
                     // The release has a block of its own because arrayOf() below needs the GIL
                     // again. Inside the block no Python object may be touched; other Python
                     // threads can run meanwhile.
                     py::gil_scoped_release release;
                     mask = drs->createMaskFromCutoff(c, cutoff, trim);
                 }
                 return arrayOf(mask);
             },
             py::arg("channel"), py::arg("cutoff"), py::arg("trim"), "createMaskFromCutoff(channel, cutoff, trim) -> numpy array: the mask, on the index time, of where channel is above cutoff, trim seconds taken off each edge.")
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
             py::arg("trim") = 0.0, "createMaskFromLaserLog(trim=0.0) -> numpy array: the mask, on the index time, of where the laser log says the laser fired, trim seconds taken off each edge.")
        .def("createBeamSecondsFromLaserLog", [](const H& h, double trim) {
                 // The step is static and needs no scheme, so the result of get() is not used; the
                 // call is there to raise when the scheme is gone.
                 h.get();
                 py::gil_scoped_release release;
                 DataReductionScheme::createBeamSecondsFromLaserLog(trim);
             }, py::arg("trim") = 0.0, "createBeamSecondsFromLaserLog(trim=0.0): makes the \"BeamSeconds\" channel from the laser log.")
        .def("createBeamSecondsFromSamples", [](const H& h, double trim) {
                 h.get();
                 py::gil_scoped_release release;
                 DataReductionScheme::createBeamSecondsFromSamples(trim);
             }, py::arg("trim") = 0.0, "createBeamSecondsFromSamples(trim=0.0): makes the \"BeamSeconds\" channel from the samples' start times.")
        .def("createBeamSecondsFromCutoff", [](const H& h, py::object tsd, double cutoff) {
                 h.get();
                 const auto c = channelOf(tsd, "tsd");
                 // Declared after the conversion and destroyed first on return, so the GIL is back
                 // before the Python arguments are let go, also when the step throws.
                 py::gil_scoped_release release;
                 DataReductionScheme::createBeamSecondsFromCutoff(c, cutoff);
             }, py::arg("tsd"), py::arg("cutoff"), "createBeamSecondsFromCutoff(tsd, cutoff): makes the \"BeamSeconds\" channel from where tsd rises above cutoff.")
        .def("createBeamSecondsFromJump", [](const H& h, py::object tsd, double j) {
                 h.get();
                 const auto c = channelOf(tsd, "tsd");
                 py::gil_scoped_release release;
                 DataReductionScheme::createBeamSecondsFromJump(c, j);
             }, py::arg("tsd"), py::arg("j"), "createBeamSecondsFromJump(tsd, j): makes the \"BeamSeconds\" channel from jumps of tsd larger than j.")
        .def("baselineSubtract",
             [](const H& h, py::object group, py::list inputs, py::object mask, int startProgress, int endProgress) {
                 PythonDRS* drs = h.get();
                 QList<QSharedPointer<TimeSeriesData>> channels;
                 // The whole list is converted before the subtraction starts: one item that is not
                 // a channel raises and no channel is processed.
                 for (const py::handle item : inputs) channels << channelOf(item, "each of inputsList");
                 const QSharedPointer<OstrelArray> values = maskOf(mask);
                 // Stays null when the script passes None, which is logged and accepted;
                 // TraceElements::runStages() calls the same step with a null group. An object
                 // that is not None and not a group raises.
                 QSharedPointer<SelectionGroup> g;
                 if (group.is_none())
                     qDebug().noquote() << Q_FUNC_INFO << ": Was passed a null BL group";
                 else
                     g = groupOf(group, "baselineGroup");
                 py::gil_scoped_release release;
                 drs->baselineSubtract(g, channels, values, startProgress, endProgress);
             },
             py::arg("baselineGroup"), py::arg("inputsList"), py::arg("mask") = py::none(),
             py::arg("startProgress") = 0, py::arg("endProgress") = 100, "baselineSubtract(baselineGroup, inputsList, mask=None, startProgress=0, endProgress=100): makes the baseline-subtracted channels of the inputs.")
        .def("setIndexChannel", [](const H& h, py::object channel) {
                 h.get();
                 const auto c = channelOf(channel, "channel");
                 // The step takes a raw pointer; c holds the channel for the length of the call.
                 h.get()->setIndexChannel(c.data());
             }, py::arg("channel"), "setIndexChannel(channel): makes the channel's time the index time.")
        .def("updateSplines", [](const H& h, py::list groups, py::list channels) {
                 h.get();
                 QList<QSharedPointer<SelectionGroup>> g;
                 QList<QSharedPointer<TimeSeriesData>> c;
                 // Both lists are converted completely before the update, so a wrong item raises
                 // without any spline having been recomputed.
                 for (const py::handle item : groups) g << groupOf(item, "each of _groups");
                 for (const py::handle item : channels) c << channelOf(item, "each of _channels");
                 py::gil_scoped_release release;
                 Session().splines()->update(g, c);
             }, py::arg("_groups"), py::arg("_channels"), "updateSplines(groups, channels): recomputes the groups' splines of the channels.");
}

} // namespace

// May be called repeatedly and from several threads: the first call that completes registers the
// bindings and later ones do nothing. If the registration throws, std::call_once lets the next
// call try again.
void registerPythonDRSBindings()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Teaches the object conversion to wrap a PythonDRS. The static_cast makes no check of its
        // own and relies on the caster being used for objects of this meta-object only.
        addPythonObjectCaster(&PythonDRS::staticMetaObject, [](QObject* object) -> PyObject* {
            // Every conversion makes a new handle, so two Python objects can stand for one scheme.
            // release() passes the new reference to the caller, who has to drop it. py::cast knows
            // DRSHandle only after bind() has run.
            return py::cast(DRSHandle{static_cast<PythonDRS*>(object)}).release().ptr();
        });
        addPythonBindings(QStringLiteral("drshost"), bind);
    });
}
