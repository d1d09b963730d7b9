// The calls of the scripting object "data" as Python sees them: parameter names as scripts write
// them, and every optional trailing parameter also as a shorter signature of its own.

#include "python/pybindqt.h"
#include "python/pyinterfaces/selectiongrouppyinterface.h"
#include "python/pyinterfaces/selectionpyinterface.h"
#include "python/pyinterfaces/timeseriesdatapyinterface.h"
#include "python/scriptinghandle.h"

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

template <typename T>
QList<T*> qlist(const std::vector<T*>& v)
{
    return QList<T*>(v.begin(), v.end());
}

const int kAllTypes = 7;

void bindChannels(py::class_<H>& cls)
{
    cls.def("timeSeries", [](const H& h, const QString& name) { return owned(h.get()->timeSeries(name)); },
            py::arg("name"));
    cls.def(
        "timeSeriesList",
        [](const H& h, int types, const QVariantMap& criteria) {
            return ownedList(h.get()->timeSeriesList(types, criteria));
        },
        py::arg("types") = kAllTypes, py::arg("criteria") = QVariantMap());
    cls.def(
        "timeSeriesNames",
        [](const H& h, int types, const QVariantMap& criteria) { return h.get()->timeSeriesNames(types, criteria); },
        py::arg("types") = kAllTypes, py::arg("criteria") = QVariantMap());
    cls.def(
        "timeSeriesByMass",
        [](const H& h, int type, double mass, double tol) { return owned(h.get()->timeSeriesByMass(type, mass, tol)); },
        py::arg("type"), py::arg("mass"), py::arg("tol"));

    // createTimeSeries: a left-out array is a null object, which the conversion refuses.
    cls.def(
        "createTimeSeries",
        [](const H& h, const QString& name, int type, py::object timeObj, py::object dataObj,
           const QVariantMap& properties) {
            return owned(h.get()->createTimeSeries(name, type, timeObj.ptr(), dataObj.ptr(), properties));
        },
        py::arg("name"), py::arg("type"), py::arg("timeObj"), py::arg("dataObj"), py::arg("properties"));
    cls.def(
        "createTimeSeries",
        [](const H& h, const QString& name, int type, py::object timeObj, py::object dataObj) {
            return owned(h.get()->createTimeSeries(name, type, timeObj.ptr(), dataObj.ptr(), {}));
        },
        py::arg("name"), py::arg("type"), py::arg("timeObj"), py::arg("dataObj"));
    cls.def(
        "createTimeSeries",
        [](const H& h, const QString& name, int type, py::object timeObj) {
            return owned(h.get()->createTimeSeries(name, type, timeObj.ptr(), nullptr, {}));
        },
        py::arg("name"), py::arg("type"), py::arg("timeObj"));
    cls.def(
        "createTimeSeries",
        [](const H& h, const QString& name, int type) {
            return owned(h.get()->createTimeSeries(name, type, nullptr, nullptr, {}));
        },
        py::arg("name"), py::arg("type"));

    cls.def(
        "createTimeSeriesFromMetadata",
        [](const H& h, const QString& name, const QString& propertyName, const std::vector<SW*>& selections,
           double defaultValue, double missingValue) {
            return owned(h.get()->createTimeSeriesFromMetadata(name, propertyName, qlist(selections), defaultValue,
                                                               missingValue));
        },
        py::arg("name"), py::arg("propertyName"), py::arg("selections") = std::vector<SW*>(),
        py::arg("defaultValue") = NAN, py::arg("missingValue") = NAN);
    cls.def(
        "createTimeSeriesFromResults",
        [](const H& h, const QString& name, TSW* channel, const std::vector<SW*>& selections, double defaultValue) {
            return owned(h.get()->createTimeSeriesFromResults(name, channel, qlist(selections), defaultValue));
        },
        py::arg("name"), py::arg("channel"), py::arg("selections") = std::vector<SW*>(),
        py::arg("defaultValue") = NAN);
    cls.def(
        "createTimeSeriesFromSums",
        [](const H& h, const QString& name, TSW* baseChannel, const std::vector<SW*>& selections, double interval,
           double gap, bool overwrite, const QString& interpMethod) {
            return owned(h.get()->createTimeSeriesFromSums(name, baseChannel, qlist(selections), interval, gap,
                                                           overwrite, interpMethod));
        },
        py::arg("name"), py::arg("baseChannel"), py::arg("selections"), py::arg("interval"), py::arg("gap") = 0.0,
        py::arg("overwrite") = false, py::arg("interpMethod") = QStringLiteral("none"));
    cls.def(
        "createBeamSeconds",
        [](const H& h, const QString& method, const QVariantMap& methodParams) {
            return owned(h.get()->createBeamSeconds(method, methodParams));
        },
        py::arg("method"), py::arg("methodParams") = QVariantMap());
    cls.def("removeTimeSeries", [](const H& h, const QString& name) { h.get()->removeTimeSeries(name); },
            py::arg("name"));
    cls.def("clearIndexTime", [](const H& h) { h.get()->clearIndexTime(); });
    cls.def("calculateTotalBeam", [](const H& h) {
        OstrelPythonInterface* o = h.get();
        py::gil_scoped_release release;
        o->calculateTotalBeam();
    });
    cls.def("emitDataChanged", [](const H& h) { h.get()->emitDataChanged(); });

    cls.def(
        "addDataToInput",
        [](const H& h, const QString& channelName, py::object inputTime, py::object inputData, py::object options) {
            return h.get()->addDataToInput(channelName, inputTime.ptr(), inputData.ptr(), options.ptr());
        },
        py::arg("channelName"), py::arg("inputTime"), py::arg("inputData"), py::arg("options"));
    cls.def(
        "addManyDataToInput",
        [](const H& h, const QStringList& channelNames, py::object inputTime, py::object intputData,
           py::object options) {
            return h.get()->addManyDataToInput(channelNames, inputTime.ptr(), intputData.ptr(), options.ptr());
        },
        py::arg("channelNames"), py::arg("inputTime"), py::arg("intputData"), py::arg("options"));
}

void bindSelections(py::class_<H>& cls)
{
    cls.def("selectionGroup", [](const H& h, const QString& name) { return owned(h.get()->selectionGroup(name)); },
            py::arg("name"));
    cls.def(
        "selectionGroupList",
        [](const H& h, int types, const QVariantMap& criteria) {
            return ownedList(h.get()->selectionGroupList(types, criteria));
        },
        py::arg("types") = kAllTypes, py::arg("criteria") = QVariantMap());
    cls.def(
        "selectionGroupNames",
        [](const H& h, int types, const QVariantMap& criteria) {
            return h.get()->selectionGroupNames(types, criteria);
        },
        py::arg("types") = kAllTypes, py::arg("criteria") = QVariantMap());
    cls.def(
        "createSelectionGroup",
        [](const H& h, const QString& name, int type, bool replace) {
            return owned(h.get()->createSelectionGroup(name, type, replace));
        },
        py::arg("name"), py::arg("type"), py::arg("replace") = false);
    cls.def("removeSelectionGroup", [](const H& h, const QString& name) { h.get()->removeSelectionGroup(name); },
            py::arg("name"));
    cls.def(
        "createSelection",
        [](const H& h, GW* group, const QDateTime& startTime, const QDateTime& endTime, const QString& name) {
            return owned(h.get()->createSelection(group, startTime, endTime, name));
        },
        py::arg("group"), py::arg("startTime"), py::arg("endTime"), py::arg("name"));
    cls.def(
        "createSelections",
        [](const H& h, GW* group, const std::vector<QDateTime>& startTimes, const std::vector<QDateTime>& endTimes,
           const QStringList& names) {
            return ownedList(h.get()->createSelections(group, QList<QDateTime>(startTimes.begin(), startTimes.end()),
                                                       QList<QDateTime>(endTimes.begin(), endTimes.end()), names));
        },
        py::arg("group"), py::arg("startTimes"), py::arg("endTimes"), py::arg("names"));
    cls.def(
        "checkSelections",
        [](const H& h, const std::vector<GW*>& groups) { h.get()->checkSelections(qlist(groups)); },
        py::arg("groups"));
    cls.def("activeSelectionGroup", [](const H& h) { return owned(h.get()->activeSelectionGroup()); });
    cls.def("setActiveSelectionGroup", [](const H& h, GW* group) { h.get()->setActiveSelectionGroup(group); },
            py::arg("group"));
    cls.def("activeSelection", [](const H& h) { return owned(h.get()->activeSelection()); });
    cls.def("setActiveSelection", [](const H& h, SW* selection) { h.get()->setActiveSelection(selection); },
            py::arg("selection"));
}

} // namespace

void bindScriptingCalls(py::class_<ScriptingObjectHandle>& cls)
{
    bindChannels(cls);
    bindSelections(cls);
}

} // namespace ostrelpy
