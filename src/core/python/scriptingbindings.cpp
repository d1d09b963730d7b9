// The calls of the scripting object "data" as Python sees them: parameter names as scripts write
// them, and every optional trailing parameter also as a shorter signature of its own.

#include "python/pybindqt.h"
#include "python/pyinterfaces/drspyinterface.h"
#include "python/pyinterfaces/filemetadatapyinterface.h"
#include "python/pyinterfaces/samplemetadatapyinterface.h"
#include "python/pyinterfaces/qaqcpyinterface.h"
#include "python/pyinterfaces/selectiongrouppyinterface.h"
#include "python/pyinterfaces/selectionpyinterface.h"
#include "python/pyinterfaces/timeseriesdatapyinterface.h"
#include "python/scriptinghandle.h"
#include "results/result.h"

#pragma push_macro("slots")
#undef slots
#include <pybind11/stl.h>
#pragma pop_macro("slots")

#include <cmath>
#include <vector>

namespace ostrelpy {

namespace {

using H = ScriptingObjectHandle;
using TSW = TimeSeriesDataPyInterface;
using SW = SelectionPyInterface;
using GW = SelectionGroupPyInterface;

// Copies the pointers, not the objects, because the interface takes QList while pybind11 fills a
// std::vector from a Python sequence. The objects stay owned by their Python wrappers, so the list
// is good for the length of the call. A None in the sequence comes through as a null pointer.
template <typename T>
QList<T*> qlist(const std::vector<T*>& v)
{
    return QList<T*>(v.begin(), v.end());
}

// 7 is 1 + 2 + 4, the three type numbers that the help of timeSeriesList gives. By the same sum, 5
// asks for input and output channels.
const int kAllTypes = 7;

// Registers the calls that read, make and remove channels. The interface object is fetched from
// the handle inside each lambda and not captured, so a script that keeps the handle has it looked
// up afresh at every call.
void bindChannels(py::class_<H>& cls)
{
    cls.def("timeSeries", [](const H& h, const QString& name) { return owned(h.get()->timeSeries(name)); },
            py::arg("name"), "timeSeries(name) -> TimeSeriesData: the channel of that name.");
    // pybind11 turns default values into Python objects while def runs, so the conversion for
    // QVariantMap must be available at registration, not just when a script calls. Each call then
    // converts its criteria into a fresh map.
    cls.def(
        "timeSeriesList",
        [](const H& h, int types, const QVariantMap& criteria) {
            return ownedList(h.get()->timeSeriesList(types, criteria));
        },
        py::arg("types") = kAllTypes, py::arg("criteria") = QVariantMap(), "timeSeriesList(types=7, criteria={}) -> list of TimeSeriesData: the channels of the given types (1 input, 2 intermediate, 4 output) matching criteria.");
    // Takes the same filter as timeSeriesList but returns plain texts, so no channel objects are
    // wrapped for Python.
    cls.def(
        "timeSeriesNames",
        [](const H& h, int types, const QVariantMap& criteria) { return h.get()->timeSeriesNames(types, criteria); },
        py::arg("types") = kAllTypes, py::arg("criteria") = QVariantMap(), "timeSeriesNames(types=7, criteria={}) -> list of str: the names of those channels.");
    // Unlike the list calls, this one has no default for type: one kind of channel must be named,
    // along with the mass and its tolerance.
    cls.def(
        "timeSeriesByMass",
        [](const H& h, int type, double mass, double tol) { return owned(h.get()->timeSeriesByMass(type, mass, tol)); },
        py::arg("type"), py::arg("mass"), py::arg("tol"), "timeSeriesByMass(type, mass, tol) -> TimeSeriesData: the channel of that type whose mass lies within tol of mass.");

    // createTimeSeries: a left-out array is a null object, which the conversion refuses.
    cls.def(
        "createTimeSeries",
        [](const H& h, const QString& name, int type, py::object timeObj, py::object dataObj,
           const QVariantMap& properties) {
            // ptr() lends the pointers without adding references. The py::object parameters hold
            // the arrays until the lambda returns, so code that wants to keep an array longer must
            // take a reference of its own. Properties can be given only in this form, together
            // with both arrays.
            return owned(h.get()->createTimeSeries(name, type, timeObj.ptr(), dataObj.ptr(), properties));
        },
        py::arg("name"), py::arg("type"), py::arg("timeObj"), py::arg("dataObj"), py::arg("properties"), "createTimeSeries(name, type, timeObj, dataObj=None, properties={}) -> TimeSeriesData: makes (or replaces) a channel from numpy arrays of times and values.");
    // The help text is attached to the first overload alone; pybind11 adds the signature of this
    // one below it. The empty braces stand for an empty property map.
    cls.def(
        "createTimeSeries",
        [](const H& h, const QString& name, int type, py::object timeObj, py::object dataObj) {
            return owned(h.get()->createTimeSeries(name, type, timeObj.ptr(), dataObj.ptr(), {}));
        },
        py::arg("name"), py::arg("type"), py::arg("timeObj"), py::arg("dataObj"));
    cls.def(
        "createTimeSeries",
        [](const H& h, const QString& name, int type, py::object timeObj) {
            // Leaving out dataObj gives a null pointer, while passing None in the four-argument
            // form gives the address of Python's None object. The two cases stay distinct, which a
            // default of None would not allow.
            return owned(h.get()->createTimeSeries(name, type, timeObj.ptr(), nullptr, {}));
        },
        py::arg("name"), py::arg("type"), py::arg("timeObj"));
    cls.def(
        "createTimeSeries",
        [](const H& h, const QString& name, int type) {
            // With just a name and a type, both arrays go on as null pointers.
            return owned(h.get()->createTimeSeries(name, type, nullptr, nullptr, {}));
        },
        py::arg("name"), py::arg("type"));

    cls.def(
        "createTimeSeriesFromMetadata",
        [](const H& h, const QString& name, const QString& propertyName, const std::vector<SW*>& selections,
           double defaultValue, double missingValue) {
            // Without selections the call passes an empty list and leaves its meaning to the
            // interface. Both fill values default to NaN, which is unequal even to itself, so a
            // script must look for it with isnan and not with ==.
            return owned(h.get()->createTimeSeriesFromMetadata(name, propertyName, qlist(selections), defaultValue,
                                                               missingValue));
        },
        py::arg("name"), py::arg("propertyName"), py::arg("selections") = std::vector<SW*>(),
        py::arg("defaultValue") = NAN, py::arg("missingValue") = NAN, "createTimeSeriesFromMetadata(name, propertyName, selections=[], defaultValue=nan, missingValue=nan) -> TimeSeriesData: a channel holding each selection's value of a property over its time span.");
    cls.def(
        "createTimeSeriesFromResults",
        [](const H& h, const QString& name, TSW* channel, const std::vector<SW*>& selections, double defaultValue) {
            // The channel is a plain pointer, so a script's None arrives as null and is passed on.
            // There is one fill value here, where the metadata form has two.
            return owned(h.get()->createTimeSeriesFromResults(name, channel, qlist(selections), defaultValue));
        },
        py::arg("name"), py::arg("channel"), py::arg("selections") = std::vector<SW*>(),
        py::arg("defaultValue") = NAN, "createTimeSeriesFromResults(name, channel, selections=[], defaultValue=nan) -> TimeSeriesData: a channel holding each selection's result of channel over its time span.");
    cls.def(
        "createTimeSeriesFromSums",
        [](const H& h, const QString& name, TSW* baseChannel, const std::vector<SW*>& selections, double interval,
           double gap, bool overwrite, const QString& interpMethod) {
            // Selections and interval have no defaults and must be given, while gap, overwrite and
            // interpMethod may be left out: a call with the first four arguments passes 0.0, false
            // and "none".
            return owned(h.get()->createTimeSeriesFromSums(name, baseChannel, qlist(selections), interval, gap,
                                                           overwrite, interpMethod));
        },
        py::arg("name"), py::arg("baseChannel"), py::arg("selections"), py::arg("interval"), py::arg("gap") = 0.0,
        py::arg("overwrite") = false, py::arg("interpMethod") = QStringLiteral("none"), "createTimeSeriesFromSums(name, baseChannel, selections, interval, gap=0.0, overwrite=False, interpMethod=\"none\") -> TimeSeriesData: sums of baseChannel over intervals of the selections.");
    cls.def(
        "createBeamSeconds",
        [](const H& h, const QString& method, const QVariantMap& methodParams) {
            // The settings travel as a map because they depend on the method: a new method can
            // read keys of its own without a change to this signature.
            return owned(h.get()->createBeamSeconds(method, methodParams));
        },
        py::arg("method"), py::arg("methodParams") = QVariantMap(), "createBeamSeconds(method, methodParams={}) -> TimeSeriesData: makes the \"BeamSeconds\" channel by the named method (\"log\", \"cutoff\", ...).");
    // The lambda has no return statement, so the script gets None whatever the interface call
    // returns.
    cls.def("removeTimeSeries", [](const H& h, const QString& name) { h.get()->removeTimeSeries(name); },
            py::arg("name"), "removeTimeSeries(name): removes the channel of that name.");
    cls.def("clearIndexTime", [](const H& h) { h.get()->clearIndexTime(); }, "clearIndexTime(): forgets the index time (the shared time axis of the channels).");
    cls.def("calculateTotalBeam", [](const H& h) {
        // The pointer is fetched before the lock is given up, since the handle is a Python-owned
        // object. From the release to the end of the lambda nothing may touch Python objects
        // without taking the lock again. Other Python threads can run meanwhile, and a signal
        // receiver that waits for the lock can get it. The guard takes the lock back on leaving,
        // also when an exception passes through.
        OstrelPythonInterface* o = h.get();
        py::gil_scoped_release release;
        o->calculateTotalBeam();
    }, "calculateTotalBeam(): recomputes the \"TotalBeam\" channel from the input channels.");
    cls.def("emitDataChanged", [](const H& h) { h.get()->emitDataChanged(); }, "emitDataChanged(): tells the program's views that the data changed.");

    cls.def(
        "addDataToInput",
        [](const H& h, const QString& channelName, py::object inputTime, py::object inputData, py::object options) {
            // All four arguments are required, so a script without options has to pass something
            // for them, such as None, which arrives as Python's None object and not as a null
            // pointer.
            return h.get()->addDataToInput(channelName, inputTime.ptr(), inputData.ptr(), options.ptr());
        },
        py::arg("channelName"), py::arg("inputTime"), py::arg("inputData"), py::arg("options"), "addDataToInput(channelName, inputTime, inputData, options) -> bool: appends time/value arrays to an input channel (made when missing); True when stored.");
    // The keywords given to py::arg are part of the script interface. A script that passes the
    // array by name writes intputData, so renaming it here would break that call.
    cls.def(
        "addManyDataToInput",
        [](const H& h, const QStringList& channelNames, py::object inputTime, py::object intputData,
           py::object options) {
            return h.get()->addManyDataToInput(channelNames, inputTime.ptr(), intputData.ptr(), options.ptr());
        },
        py::arg("channelNames"), py::arg("inputTime"), py::arg("intputData"), py::arg("options"), "addManyDataToInput(channelNames, inputTime, inputData, options) -> bool: addDataToInput for several channels sharing one time array (one data column each).");
}

void bindFrame(py::class_<H>& cls)
{
    // The selection form first: an empty list is an empty list of selections.
    cls.def(
        "frame",
        [](const H& h, const std::vector<SW*>& selections, const QStringList& selectionProperties,
           const std::vector<TSW*>& channels, const QStringList& channelStats, const QStringList& channelProperties,
           const QStringList& associatedResults) {
            PyObject* f = h.get()->frame(qlist(selections), selectionProperties, qlist(channels), channelStats,
                                         channelProperties, associatedResults);
            // reinterpret_steal takes over one reference. A frame brings its own; for a null
            // result None is returned, and its count is raised first because the script will later
            // drop that reference.
            return py::reinterpret_steal<py::object>(f ? f : (Py_INCREF(Py_None), Py_None));
        },
        py::arg("selections"), py::arg("selectionProperties"), py::arg("channels"), py::arg("channelStats"),
        py::arg("channelProperties") = QStringList(), py::arg("associatedResults") = QStringList(), "frame(selections, selectionProperties, channels, channelStats, channelProperties=[], associatedResults=[]) -> pandas.DataFrame: one row per selection with the asked properties and statistics.");
    // pybind11 tries overloads in the order of registration. A list of groups fails to convert to
    // selections and so falls through to this form, while an empty positional list stops at the
    // first. Writing groups=[] as a keyword selects this form even then, because the first has no
    // argument of that name.
    cls.def(
        "frame",
        [](const H& h, const std::vector<GW*>& groups, const QStringList& selectionProperties,
           const std::vector<TSW*>& channels, const QStringList& channelStats, const QStringList& channelProperties,
           const QStringList& associatedResults) {
            PyObject* f = h.get()->frame(qlist(groups), selectionProperties, qlist(channels), channelStats,
                                         channelProperties, associatedResults);
            // As in the selection form, a null result becomes None with a reference of its own.
            return py::reinterpret_steal<py::object>(f ? f : (Py_INCREF(Py_None), Py_None));
        },
        py::arg("groups"), py::arg("selectionProperties"), py::arg("channels"), py::arg("channelStats"),
        py::arg("channelProperties") = QStringList(), py::arg("associatedResults") = QStringList());
}

// Registers the calls on groups and selections. The types filter uses the same default of 7 as the
// channel calls, so leaving it out asks for all three kinds.
void bindSelections(py::class_<H>& cls)
{
    cls.def("selectionGroup", [](const H& h, const QString& name) { return owned(h.get()->selectionGroup(name)); },
            py::arg("name"), "selectionGroup(name) -> SelectionGroup: the group of that name.");
    cls.def(
        "selectionGroupList",
        [](const H& h, int types, const QVariantMap& criteria) {
            return ownedList(h.get()->selectionGroupList(types, criteria));
        },
        py::arg("types") = kAllTypes, py::arg("criteria") = QVariantMap(), "selectionGroupList(types=7, criteria={}) -> list of SelectionGroup: the groups of the given types matching criteria.");
    cls.def(
        "selectionGroupNames",
        [](const H& h, int types, const QVariantMap& criteria) {
            return h.get()->selectionGroupNames(types, criteria);
        },
        py::arg("types") = kAllTypes, py::arg("criteria") = QVariantMap(), "selectionGroupNames(types=7, criteria={}) -> list of str: the names of those groups.");
    cls.def(
        "createSelectionGroup",
        [](const H& h, const QString& name, int type, bool replace) {
            // replace is false unless the script says otherwise, so asking twice for the same
            // group does not request a replacement by accident.
            return owned(h.get()->createSelectionGroup(name, type, replace));
        },
        py::arg("name"), py::arg("type"), py::arg("replace") = false, "createSelectionGroup(name, type, replace=False) -> SelectionGroup: the group of that name and type, made when missing (replaced when replace is True).");
    cls.def("removeSelectionGroup", [](const H& h, const QString& name) { h.get()->removeSelectionGroup(name); },
            py::arg("name"), "removeSelectionGroup(name): removes the selection group of that name.");
    cls.def(
        "createSelection",
        [](const H& h, GW* group, const QDateTime& startTime, const QDateTime& endTime, const QString& name) {
            // The times are declared as QDateTime, so pybind11 converts them before the lambda
            // runs, and an argument it cannot convert ends in a TypeError without reaching the
            // interface. A group given as None does get through, as a null pointer.
            return owned(h.get()->createSelection(group, startTime, endTime, name));
        },
        py::arg("group"), py::arg("startTime"), py::arg("endTime"), py::arg("name"), "createSelection(group, startTime, endTime, name) -> Selection: adds a selection from startTime to endTime (datetimes) to the group.");
    cls.def(
        "createSelections",
        [](const H& h, GW* group, const std::vector<QDateTime>& startTimes, const std::vector<QDateTime>& endTimes,
           const QStringList& names) {
            // The times are copied from vectors into the QList type the interface takes. The
            // lengths of the three lists are not compared here: two starts with one end and three
            // names go on just as given.
            return ownedList(h.get()->createSelections(group, QList<QDateTime>(startTimes.begin(), startTimes.end()),
                                                       QList<QDateTime>(endTimes.begin(), endTimes.end()), names));
        },
        py::arg("group"), py::arg("startTimes"), py::arg("endTimes"), py::arg("names"), "createSelections(group, startTimes, endTimes, names) -> list of Selection: createSelection for each start, end and name.");
    // The group pointers are borrowed from the Python list, which the caller holds until the check
    // has returned.
    cls.def(
        "checkSelections",
        [](const H& h, const std::vector<GW*>& groups) { h.get()->checkSelections(qlist(groups)); },
        py::arg("groups"), "checkSelections(groups): checks the selections of the groups against the data and marks those in error.");
    cls.def("activeSelectionGroup", [](const H& h) { return owned(h.get()->activeSelectionGroup()); }, "activeSelectionGroup() -> SelectionGroup: the group active in the program, or None.");
    // None is accepted for the group and reaches the interface as a null pointer;
    // setActiveSelection treats its argument in the same way.
    cls.def("setActiveSelectionGroup", [](const H& h, GW* group) { h.get()->setActiveSelectionGroup(group); },
            py::arg("group"), "setActiveSelectionGroup(group): makes the group the active one.");
    cls.def("activeSelection", [](const H& h) { return owned(h.get()->activeSelection()); }, "activeSelection() -> Selection: the selection active in the program, or None.");
    cls.def("setActiveSelection", [](const H& h, SW* selection) { h.get()->setActiveSelection(selection); },
            py::arg("selection"), "setActiveSelection(selection): makes the selection the active one.");
}

// Takes over a new reference from an interface call. Null must mean that a Python error is
// pending: error_already_set picks that error up and the script sees it as the exception. A
// borrowed reference must not be passed, since it would be released once too often.
py::object steal(PyObject* object)
{
    if (!object)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(object);
}

// Registers the calls on results, splines and fits. Those that return a raw PyObject pointer go
// through steal(), so a failure reaches the script as the Python error that was set; the others
// rely on pybind11's conversion of their return type.
void bindResults(py::class_<H>& cls)
{
    // A script receives a Result, the class that installValueBindings registers, so that function
    // must have run before this or the next two calls are used. The class is looked up when the
    // value is converted, not while the method is being defined.
    cls.def("result", [](const H& h, SW* selection, TSW* tsd) { return h.get()->result(selection, tsd); },
            py::arg("selection"), py::arg("tsd"), "result(selection, tsd) -> Result: the selection's result of the channel tsd.");
    cls.def("groupResult", [](const H& h, GW* group, TSW* tsd) { return h.get()->groupResult(group, tsd); },
            py::arg("group"), py::arg("tsd"), "groupResult(group, tsd) -> Result: the group's statistic of the channel tsd.");
    cls.def(
        "associatedResult",
        [](const H& h, SW* selection, const QString& resultName) {
            return h.get()->associatedResult(selection, resultName);
        },
        py::arg("selection"), py::arg("resultName"), "associatedResult(selection, resultName) -> Result: the associated result of that name for the selection; raises NameNotFound for a name no function is registered under.");
    cls.def("associatedResultNames", [](const H& h) { return h.get()->associatedResultNames(); }, "associatedResultNames() -> list of str: the names of the registered associated results.");
    // The pointer is lent for this call only. A registered function is needed long after it, so
    // the code that stores it must hold a reference of its own.
    cls.def(
        "registerAssociatedResult",
        [](const H& h, const QString& name, py::object obj) { h.get()->registerAssociatedResult(name, obj.ptr()); },
        py::arg("name"), py::arg("obj"), "registerAssociatedResult(name, obj): registers a function that gives a result for each selection under that name.");
    cls.def("removeAssociatedResult", [](const H& h, const QString& name) { h.get()->removeAssociatedResult(name); },
            py::arg("name"), "removeAssociatedResult(name): removes the associated result of that name.");
    cls.def("clearCachedResults", [](const H& h) { h.get()->clearCachedResults(); }, "clearCachedResults(): forgets every cached result so that the next request computes it again; the registered associated results stay registered.");
    cls.def("updateResults", [](const H& h) { h.get()->updateResults(); }, "updateResults(): recomputes the results of every selection.");
    cls.def(
        "propagateErrors",
        [](const H& h, const std::vector<GW*>& sglist, const std::vector<TSW*>& tlist, TSW* nonDriftCorrectedChannel,
           const QString& rmName) {
            // Both lists are converted separately and keep the script's order. The channel without
            // drift correction is a single pointer, so None arrives there as null.
            h.get()->propagateErrors(qlist(sglist), qlist(tlist), nonDriftCorrectedChannel, rmName);
        },
        py::arg("sglist"), py::arg("tlist"), py::arg("nonDriftCorrectedChannel"), py::arg("rmName"), "propagateErrors(sglist, tlist, nonDriftCorrectedChannel, rmName): propagates the reference material's excess uncertainty into the channels of tlist.");
    // The three overloads of spline are told apart by their arguments: two texts select this one,
    // four arguments the form without sx and five the form with it. The help text here describes
    // them together because the other two carry none.
    cls.def(
        "spline",
        [](const H& h, const QString& groupName, const QString& channelName) {
            return owned(h.get()->spline(groupName, channelName));
        },
        py::arg("groupName"), py::arg("channelName"), "spline(groupName, channelName) or spline(x, y, w, splineTypeName, sx, ...) -> numpy array: the group's spline of a channel on the index time, or a spline of the kind named through (x, y) at sx.");
    cls.def(
        "spline",
        [](const H& h, py::object x, py::object y, py::object w, const QString& splineTypeName, py::object sx) {
            // The weights have no default. A script that has none can pass None, which goes on as
            // Python's None object for the interface to interpret.
            return steal(h.get()->spline(x.ptr(), y.ptr(), w.ptr(), splineTypeName, sx.ptr()));
        },
        py::arg("x"), py::arg("y"), py::arg("w"), py::arg("splineTypeName"), py::arg("sx"));
    cls.def(
        "spline",
        [](const H& h, py::object x, py::object y, py::object w, const QString& splineTypeName) {
            // A left-out sx is sent as a null pointer, so the interface can tell it from an array
            // and also from an explicit None.
            return steal(h.get()->spline(x.ptr(), y.ptr(), w.ptr(), splineTypeName, nullptr));
        },
        py::arg("x"), py::arg("y"), py::arg("w"), py::arg("splineTypeName"));
    cls.def("splineOptions", [](const H& h) { return h.get()->splineOptions(); }, "splineOptions() -> list of str: the names of the spline kinds.");
    cls.def("clearCachedSplines", [](const H& h) { h.get()->clearCachedSplines(); }, "clearCachedSplines(): forgets every cached spline.");
    cls.def(
        "csaps",
        [](const H& h, py::object x, py::object y, py::object w, py::object xx, double p) {
            // A call without p sends -1.0, and by the help text any negative value asks for the
            // smoothing to be chosen. A script that wants to set it passes zero or more.
            return steal(h.get()->csaps(x.ptr(), y.ptr(), w.ptr(), xx.ptr(), p));
        },
        py::arg("x"), py::arg("y"), py::arg("w"), py::arg("xx"), py::arg("p") = -1.0, "csaps(x, y, w, xx, p=-1.0) -> numpy array: the cubic smoothing spline of (x, y) with weights w evaluated at xx (p < 0 chooses the smoothing).");
    cls.def(
        "compileDownhole",
        [](const H& h, GW* group, TSW* channel, double bsMax) {
            // bsMax is in seconds and is 60 unless given. The dictionary comes back as a new
            // reference, which steal() takes over.
            return steal(h.get()->compileDownhole(group, channel, bsMax));
        },
        py::arg("group"), py::arg("channel"), py::arg("bsMax") = 60.0, "compileDownhole(group, channel, bsMax=60.0) -> dict: the channel's values against beam seconds over the group's selections, up to bsMax seconds.");
    cls.def(
        "timeOffset",
        [](const H& h, py::object Atime, py::object Adata, py::object Btime, py::object Bdata) {
            // The offset is a plain number, so pybind11 converts it and steal() is not involved.
            // The four arrays are lent for the call and stay with the script.
            return h.get()->timeOffset(Atime.ptr(), Adata.ptr(), Btime.ptr(), Bdata.ptr());
        },
        py::arg("Atime"), py::arg("Adata"), py::arg("Btime"), py::arg("Bdata"), "timeOffset(Atime, Adata, Btime, Bdata) -> float: the time shift (s) that best aligns signal B with signal A.");
}

// Registers the calls on schemes, QA/QC modules, exports and the session as a whole. Most of them
// pass straight through: arguments are converted by type, and C++ exceptions from the interface
// are turned into Python ones by pybind11.
void bindSession(py::class_<H>& cls)
{
    cls.def("dataReductionSchemeNames", [](const H& h) { return h.get()->dataReductionSchemeNames(); }, "dataReductionSchemeNames() -> list of str: the names of the loaded data reduction schemes.");
    // The scheme is handed out as an object, unlike dataReductionSchemeNames, which gives texts. A
    // script usually takes a name from that list and passes it here.
    cls.def("dataReductionScheme", [](const H& h, const QString& name) { return owned(h.get()->dataReductionScheme(name)); },
            py::arg("name"), "dataReductionScheme(name) -> object: the data reduction scheme of that name.");
    cls.def("qaqcNames", [](const H& h) { return h.get()->qaqcNames(); }, "qaqcNames() -> list of str: the names of the loaded QA/QC modules.");
    cls.def("qaqc", [](const H& h, const QString& name) { return owned(h.get()->qaqc(name)); }, py::arg("name"), "qaqc(name) -> object: the QA/QC module of that name.");
    cls.def("exportFavorites", [](const H& h) { return h.get()->exportFavorites(); }, "exportFavorites() -> list of dict: the saved export settings.");
    // The index form is registered first, but a Python text does not convert to int, so it falls
    // through to the name form: exportFavorite(3) asks by index and exportFavorite("3") by name.
    // The index is not checked here, so a negative or too large one reaches the interface.
    cls.def("exportFavorite", [](const H& h, int i) { return h.get()->exportFavorite(i); }, py::arg("i"), "exportFavorite(i or name) -> dict: the saved export setting by index or name.");
    cls.def("exportFavorite", [](const H& h, const QString& name) { return h.get()->exportFavorite(name); },
            py::arg("name"));
    // The configuration is converted to a QVariantMap before the export starts, so the exporter
    // works on a copy and changes nothing in the script's dictionary. The lambda returns nothing,
    // so success shows as None and failure as an exception.
    cls.def(
        "exportFile",
        [](const H& h, const QString& filePath, const QVariantMap& config) { h.get()->exportFile(filePath, config); },
        py::arg("filePath"), py::arg("config"), "exportFile(filePath, config) -> None: exports the session to filePath with the exporter settings in config; raises when the export fails or when its \"groups\" or \"channels\" name only what the session lacks (some such names are left out with a warning).");
    cls.def("addCitationToSession", [](const H& h, const QString& text) { h.get()->addCitationToSession(text); },
            py::arg("text"), "addCitationToSession(text): adds a reference that work done in this session should cite.");
    cls.def("thingsToCite", [](const H& h) { return h.get()->thingsToCite(); }, "thingsToCite() -> list of str: the references this session's work should cite.");
    cls.def("version", [](const H& h) { return h.get()->version(); }, "version() -> list: the program's version.");
    cls.def("resetSession", [](const H& h) { h.get()->resetSession(); }, "resetSession(): empties the session (data, selections, results).");
    // The path goes on exactly as the script wrote it; nothing here makes a relative path absolute
    // or adds a file extension.
    cls.def("saveSession", [](const H& h, const QString& filePath) { h.get()->saveSession(filePath); },
            py::arg("filePath"), "saveSession(filePath): saves the session to a session file.");
    cls.def("sessionFilePath", [](const H& h) { return h.get()->sessionFilePath(); }, "sessionFilePath() -> str: the file the session was saved to or opened from (\"\" when none).");
    cls.def("sessionUUID", [](const H& h) { return h.get()->sessionUUID(); }, "sessionUUID() -> str: the session's identifier.");
    cls.def("globalStartTime", [](const H& h) { return h.get()->globalStartTime(); }, "globalStartTime() -> datetime: the start of the session's data.");
    cls.def("globalEndTime", [](const H& h) { return h.get()->globalEndTime(); }, "globalEndTime() -> datetime: the end of the session's data.");
}

// Registers the calls on imported files, laser logs and samples. Lists of metadata objects go
// through ownedList, as those of channels and groups do, while plain values such as the import
// results are converted directly.
void bindFiles(py::class_<H>& cls)
{
    cls.def("importedFiles", [](const H& h) { return ownedList(h.get()->importedFiles()); }, "importedFiles() -> list of FileMetadata: the imported data files.");
    cls.def("importedLogs", [](const H& h) { return ownedList(h.get()->importedLogs()); }, "importedLogs() -> list: the imported laser logs.");
    cls.def("massSpecSamples", [](const H& h) { return ownedList(h.get()->massSpecSamples()); }, "massSpecSamples() -> list of SampleMetadata: the samples of the mass-spectrometer files.");
    cls.def("laserLogSamples", [](const H& h) { return ownedList(h.get()->laserLogSamples()); }, "laserLogSamples() -> list of SampleMetadata: the samples of the laser logs.");
    // Python's datetime objects take the form that checks them (None for anything else).
    cls.def(
        "createImportedFileMetadata",
        [](const H& h, py::object fileStartTime, py::object fileEndTime, const QString& filePath,
           py::object fileImportTime, int nPoints, const QStringList& channelNames) {
            // The three times are passed as raw objects, unlike in createSelection, so a wrong
            // type does not stop the call at the conversion but is seen by the interface's own
            // check. The keyword order differs from the usual start, end: the file path comes
            // before the import time.
            return owned(h.get()->createImportedFileMetadata(fileStartTime.ptr(), fileEndTime.ptr(), filePath,
                                                             fileImportTime.ptr(), nPoints, channelNames));
        },
        py::arg("fileStartTime"), py::arg("fileEndTime"), py::arg("filePath"), py::arg("fileImportTime"),
        py::arg("nPoints"), py::arg("channelNames"), "createImportedFileMetadata(fileStartTime, fileEndTime, filePath, fileImportTime, nPoints, channelNames) -> FileMetadata: records an imported file.");
    cls.def(
        "createFileSampleMetadata",
        [](const H& h, const QString& sampleName, py::object fileStartTime, py::object fileEndTime,
           const QString& filePath) {
            // The sample name comes first here, whereas createImportedFileMetadata starts with the
            // times, so positional calls cannot be copied from one to the other.
            return owned(h.get()->createFileSampleMetadata(sampleName, fileStartTime.ptr(), fileEndTime.ptr(), filePath));
        },
        py::arg("sampleName"), py::arg("fileStartTime"), py::arg("fileEndTime"), py::arg("filePath"), "createFileSampleMetadata(sampleName, fileStartTime, fileEndTime, filePath) -> SampleMetadata: records a sample of an imported file.");
    // The rows become a QVariantList before the interface sees them, so the log is recorded from
    // converted copies and not from the script's own list.
    cls.def(
        "createLaserLog",
        [](const H& h, const QString& filePath, const QVariantList& data) { h.get()->createLaserLog(filePath, data); },
        py::arg("filePath"), py::arg("data"), "createLaserLog(filePath, data): records a laser log from a list of rows.");
    cls.def(
        "setLaserLogData",
        [](const H& h, const QString& filePath, const QString& attrName, double value) {
            // The value is a double: Python integers are accepted and converted, while a text such
            // as "3.5" is refused with a TypeError.
            h.get()->setLaserLogData(filePath, attrName, value);
        },
        py::arg("filePath"), py::arg("attrName"), py::arg("value"), "setLaserLogData(filePath, attrName, value): stores a number with the laser log of that file.");
    cls.def(
        "setLaserLogArray",
        [](const H& h, const QString& filePath, const QString& attrName, py::object array) {
            // Arrays have a method of their own because they must arrive as raw objects, without
            // being forced into a double. The pointer is valid during the call; data to be kept
            // has to be copied or referenced.
            h.get()->setLaserLogArray(filePath, attrName, array.ptr());
        },
        py::arg("filePath"), py::arg("attrName"), py::arg("array"), "setLaserLogArray(filePath, attrName, array): stores an array with the laser log of that file.");
    cls.def("laserData", [](const H& h, bool onIndexTime) { return h.get()->laserData(onIndexTime); },
            py::arg("onIndexTime") = false, "laserData(onIndexTime=False) -> dict: per laser-log file path, a dict of its channels (\"state\", \"x\", \"y\", \"z\", \"shape\", \"height\", \"width\", \"angle\", \"reprate\") as channel objects whose data() and time() are numpy arrays (on the index time when asked).");

    // The interpreter lock is not given up here, unlike in calculateTotalBeam, so code that the
    // import runs on this thread can use Python objects at once. Releasing it around this call
    // would need every such place to take the lock first.
    cls.def("importData", [](const H& h, const QString& filePath) { return h.get()->importData(filePath); },
            py::arg("filePath"), "importData(filePath) -> bool: imports a data file (or a folder) with the first importer that accepts it and leaves the index time and the \"TotalBeam\" channel as an import from the Data page does; True when imported with nothing left out, False when nothing new was imported (a missing, empty or unreadable file, one loaded already, one no importer reads, an empty folder) or when a folder or archive left files out, each named in the log.");
    cls.def(
        "importLog",
        [](const H& h, const QString& filePath, const QString& syncChannelName) {
            // Leaving out the second argument aligns with "TotalBeam", the channel that
            // calculateTotalBeam recomputes. A script that wants another channel names it; whether
            // that channel exists is not tested here.
            return h.get()->importLog(filePath, syncChannelName);
        },
        py::arg("filePath"), py::arg("syncChannelName") = QStringLiteral("TotalBeam"), "importLog(filePath, syncChannelName=\"TotalBeam\") -> bool: imports a laser log and aligns it with the named channel.");
    cls.def("importISValues", [](const H& h, const QString& filePath) { return h.get()->importISValues(filePath); },
            py::arg("filePath"), "importISValues(filePath) -> dict: reads internal-standard values from a file, by sample name.");
}

// Registers the calls on HDF5 files. Each one names its file by path, so a script holds no open
// file between calls and has nothing to close. Writers return nothing; the readers for arrays and
// texts raise the pending Python error when they fail.
void bindHdf5(py::class_<H>& cls)
{
    cls.def(
        "createH5Group",
        [](const H& h, const QString& filePath, const QString& groupPath) { h.get()->createH5Group(filePath, groupPath); },
        py::arg("filePath"), py::arg("groupPath"), "createH5Group(filePath, groupPath): makes a group (and its parents) in an HDF5 file.");
    cls.def(
        "createH5Array",
        [](const H& h, const QString& filePath, const QString& dataPath, py::object array) {
            // The array is passed on unconverted, so its shape and element type are for the
            // interface to read from the object. A list is therefore not refused by pybind11 at
            // this point.
            h.get()->createH5Array(filePath, dataPath, array.ptr());
        },
        py::arg("filePath"), py::arg("dataPath"), py::arg("array"), "createH5Array(filePath, dataPath, array): writes a numpy array as a dataset of an HDF5 file.");
    cls.def(
        "createH5String",
        [](const H& h, const QString& filePath, const QString& datasetPath, const QString& value) {
            h.get()->createH5String(filePath, datasetPath, value);
        },
        py::arg("filePath"), py::arg("datasetPath"), py::arg("value"), "createH5String(filePath, datasetPath, value): writes a text dataset in an HDF5 file.");
    cls.def(
        "createH5Attr",
        [](const H& h, const QString& filePath, const QString& target, const QString& attrName, py::object value) {
            // The value may be any Python object, because no conversion takes place before the
            // interface receives it. target names the group or dataset that carries the attribute.
            h.get()->createH5Attr(filePath, target, attrName, value.ptr());
        },
        py::arg("filePath"), py::arg("target"), py::arg("attrName"), py::arg("value"), "createH5Attr(filePath, target, attrName, value): writes an attribute on a group or dataset of an HDF5 file.");
    cls.def(
        "getH5Array",
        [](const H& h, const QString& filePath, const QString& dataPath) {
            // A dataset that cannot be read has to come back as null with a Python error set;
            // steal() then raises that error in the script instead of returning None.
            return steal(h.get()->getH5Array(filePath, dataPath));
        },
        py::arg("filePath"), py::arg("dataPath"), "getH5Array(filePath, dataPath) -> numpy array: a dataset of an HDF5 file.");
    cls.def(
        "getH5String",
        [](const H& h, const QString& filePath, const QString& datasetPath) {
            // The text arrives as a ready Python object and not as a QString, so it takes the same
            // route through steal() as an array does.
            return steal(h.get()->getH5String(filePath, datasetPath));
        },
        py::arg("filePath"), py::arg("datasetPath"), "getH5String(filePath, datasetPath) -> str: a text dataset of an HDF5 file.");
    cls.def(
        "getH5Attr",
        [](const H& h, const QString& filePath, const QString& target, const QString& attrName) {
            // This result is converted by pybind11 from the interface's return type and does not
            // pass through steal(), so the rule about null and a pending error does not apply to
            // it.
            return h.get()->getH5Attr(filePath, target, attrName);
        },
        py::arg("filePath"), py::arg("target"), py::arg("attrName"), "getH5Attr(filePath, target, attrName) -> object: an attribute of a group or dataset of an HDF5 file.");
}

} // namespace

// The order of these calls does not affect which overload is chosen, because all overloads of a
// name are registered inside one function; within such a function the order does matter. pybind11
// writes the signatures in the help while def runs, so the interface classes should be registered
// beforehand, or their C++ names appear there.
void bindScriptingCalls(py::class_<ScriptingObjectHandle>& cls)
{
    bindChannels(cls);
    bindFrame(cls);
    bindSelections(cls);
    bindResults(cls);
    bindSession(cls);
    bindFiles(cls);
    bindHdf5(cls);
}

} // namespace ostrelpy
