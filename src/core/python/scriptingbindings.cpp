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
            return py::reinterpret_steal<py::object>(f ? f : (Py_INCREF(Py_None), Py_None));
        },
        py::arg("selections"), py::arg("selectionProperties"), py::arg("channels"), py::arg("channelStats"),
        py::arg("channelProperties") = QStringList(), py::arg("associatedResults") = QStringList());
    cls.def(
        "frame",
        [](const H& h, const std::vector<GW*>& groups, const QStringList& selectionProperties,
           const std::vector<TSW*>& channels, const QStringList& channelStats, const QStringList& channelProperties,
           const QStringList& associatedResults) {
            PyObject* f = h.get()->frame(qlist(groups), selectionProperties, qlist(channels), channelStats,
                                         channelProperties, associatedResults);
            return py::reinterpret_steal<py::object>(f ? f : (Py_INCREF(Py_None), Py_None));
        },
        py::arg("groups"), py::arg("selectionProperties"), py::arg("channels"), py::arg("channelStats"),
        py::arg("channelProperties") = QStringList(), py::arg("associatedResults") = QStringList());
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

py::object steal(PyObject* object)
{
    if (!object)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(object);
}

void bindResults(py::class_<H>& cls)
{
    cls.def("result", [](const H& h, SW* selection, TSW* tsd) { return h.get()->result(selection, tsd); },
            py::arg("selection"), py::arg("tsd"));
    cls.def("groupResult", [](const H& h, GW* group, TSW* tsd) { return h.get()->groupResult(group, tsd); },
            py::arg("group"), py::arg("tsd"));
    cls.def(
        "associatedResult",
        [](const H& h, SW* selection, const QString& resultName) {
            return h.get()->associatedResult(selection, resultName);
        },
        py::arg("selection"), py::arg("resultName"));
    cls.def("associatedResultNames", [](const H& h) { return h.get()->associatedResultNames(); });
    cls.def(
        "registerAssociatedResult",
        [](const H& h, const QString& name, py::object obj) { h.get()->registerAssociatedResult(name, obj.ptr()); },
        py::arg("name"), py::arg("obj"));
    cls.def("removeAssociatedResult", [](const H& h, const QString& name) { h.get()->removeAssociatedResult(name); },
            py::arg("name"));
    cls.def("clearCachedResults", [](const H& h) { h.get()->clearCachedResults(); });
    cls.def("updateResults", [](const H& h) { h.get()->updateResults(); });
    cls.def(
        "propagateErrors",
        [](const H& h, const std::vector<GW*>& sglist, const std::vector<TSW*>& tlist, TSW* nonDriftCorrectedChannel,
           const QString& rmName) {
            h.get()->propagateErrors(qlist(sglist), qlist(tlist), nonDriftCorrectedChannel, rmName);
        },
        py::arg("sglist"), py::arg("tlist"), py::arg("nonDriftCorrectedChannel"), py::arg("rmName"));
    cls.def(
        "spline",
        [](const H& h, const QString& groupName, const QString& channelName) {
            return owned(h.get()->spline(groupName, channelName));
        },
        py::arg("groupName"), py::arg("channelName"));
    cls.def(
        "spline",
        [](const H& h, py::object x, py::object y, py::object w, const QString& splineTypeName, py::object sx) {
            return steal(h.get()->spline(x.ptr(), y.ptr(), w.ptr(), splineTypeName, sx.ptr()));
        },
        py::arg("x"), py::arg("y"), py::arg("w"), py::arg("splineTypeName"), py::arg("sx"));
    cls.def(
        "spline",
        [](const H& h, py::object x, py::object y, py::object w, const QString& splineTypeName) {
            return steal(h.get()->spline(x.ptr(), y.ptr(), w.ptr(), splineTypeName, nullptr));
        },
        py::arg("x"), py::arg("y"), py::arg("w"), py::arg("splineTypeName"));
    cls.def("splineOptions", [](const H& h) { return h.get()->splineOptions(); });
    cls.def("clearCachedSplines", [](const H& h) { h.get()->clearCachedSplines(); });
    cls.def(
        "csaps",
        [](const H& h, py::object x, py::object y, py::object w, py::object xx, double p) {
            return steal(h.get()->csaps(x.ptr(), y.ptr(), w.ptr(), xx.ptr(), p));
        },
        py::arg("x"), py::arg("y"), py::arg("w"), py::arg("xx"), py::arg("p") = -1.0);
    cls.def(
        "compileDownhole",
        [](const H& h, GW* group, TSW* channel, double bsMax) {
            return steal(h.get()->compileDownhole(group, channel, bsMax));
        },
        py::arg("group"), py::arg("channel"), py::arg("bsMax") = 60.0);
    cls.def(
        "timeOffset",
        [](const H& h, py::object Atime, py::object Adata, py::object Btime, py::object Bdata) {
            return h.get()->timeOffset(Atime.ptr(), Adata.ptr(), Btime.ptr(), Bdata.ptr());
        },
        py::arg("Atime"), py::arg("Adata"), py::arg("Btime"), py::arg("Bdata"));
}

void bindSession(py::class_<H>& cls)
{
    cls.def("dataReductionSchemeNames", [](const H& h) { return h.get()->dataReductionSchemeNames(); });
    cls.def("dataReductionScheme", [](const H& h, const QString& name) { return owned(h.get()->dataReductionScheme(name)); },
            py::arg("name"));
    cls.def("qaqcNames", [](const H& h) { return h.get()->qaqcNames(); });
    cls.def("qaqc", [](const H& h, const QString& name) { return owned(h.get()->qaqc(name)); }, py::arg("name"));
    cls.def("exportFavorites", [](const H& h) { return h.get()->exportFavorites(); });
    cls.def("exportFavorite", [](const H& h, int i) { return h.get()->exportFavorite(i); }, py::arg("i"));
    cls.def("exportFavorite", [](const H& h, const QString& name) { return h.get()->exportFavorite(name); },
            py::arg("name"));
    cls.def(
        "exportFile",
        [](const H& h, const QString& filePath, const QVariantMap& config) { h.get()->exportFile(filePath, config); },
        py::arg("filePath"), py::arg("config"));
    cls.def("addCitationToSession", [](const H& h, const QString& text) { h.get()->addCitationToSession(text); },
            py::arg("text"));
    cls.def("thingsToCite", [](const H& h) { return h.get()->thingsToCite(); });
    cls.def("version", [](const H& h) { return h.get()->version(); });
    cls.def("resetSession", [](const H& h) { h.get()->resetSession(); });
    cls.def("saveSession", [](const H& h, const QString& filePath) { h.get()->saveSession(filePath); },
            py::arg("filePath"));
    cls.def("sessionFilePath", [](const H& h) { return h.get()->sessionFilePath(); });
    cls.def("sessionUUID", [](const H& h) { return h.get()->sessionUUID(); });
    cls.def("globalStartTime", [](const H& h) { return h.get()->globalStartTime(); });
    cls.def("globalEndTime", [](const H& h) { return h.get()->globalEndTime(); });
}

void bindFiles(py::class_<H>& cls)
{
    cls.def("importedFiles", [](const H& h) { return ownedList(h.get()->importedFiles()); });
    cls.def("importedLogs", [](const H& h) { return ownedList(h.get()->importedLogs()); });
    cls.def("massSpecSamples", [](const H& h) { return ownedList(h.get()->massSpecSamples()); });
    cls.def("laserLogSamples", [](const H& h) { return ownedList(h.get()->laserLogSamples()); });
    // Python's datetime objects take the form that checks them (None for anything else).
    cls.def(
        "createImportedFileMetadata",
        [](const H& h, py::object fileStartTime, py::object fileEndTime, const QString& filePath,
           py::object fileImportTime, int nPoints, const QStringList& channelNames) {
            return owned(h.get()->createImportedFileMetadata(fileStartTime.ptr(), fileEndTime.ptr(), filePath,
                                                             fileImportTime.ptr(), nPoints, channelNames));
        },
        py::arg("fileStartTime"), py::arg("fileEndTime"), py::arg("filePath"), py::arg("fileImportTime"),
        py::arg("nPoints"), py::arg("channelNames"));
    cls.def(
        "createFileSampleMetadata",
        [](const H& h, const QString& sampleName, py::object fileStartTime, py::object fileEndTime,
           const QString& filePath) {
            return owned(h.get()->createFileSampleMetadata(sampleName, fileStartTime.ptr(), fileEndTime.ptr(), filePath));
        },
        py::arg("sampleName"), py::arg("fileStartTime"), py::arg("fileEndTime"), py::arg("filePath"));
    cls.def(
        "createLaserLog",
        [](const H& h, const QString& filePath, const QVariantList& data) { h.get()->createLaserLog(filePath, data); },
        py::arg("filePath"), py::arg("data"));
    cls.def(
        "setLaserLogData",
        [](const H& h, const QString& filePath, const QString& attrName, double value) {
            h.get()->setLaserLogData(filePath, attrName, value);
        },
        py::arg("filePath"), py::arg("attrName"), py::arg("value"));
    cls.def(
        "setLaserLogArray",
        [](const H& h, const QString& filePath, const QString& attrName, py::object array) {
            h.get()->setLaserLogArray(filePath, attrName, array.ptr());
        },
        py::arg("filePath"), py::arg("attrName"), py::arg("array"));
    cls.def("laserData", [](const H& h, bool onIndexTime) { return h.get()->laserData(onIndexTime); },
            py::arg("onIndexTime") = false);

    cls.def("importData", [](const H& h, const QString& filePath) { return h.get()->importData(filePath); },
            py::arg("filePath"));
    cls.def(
        "importLog",
        [](const H& h, const QString& filePath, const QString& syncChannelName) {
            return h.get()->importLog(filePath, syncChannelName);
        },
        py::arg("filePath"), py::arg("syncChannelName") = QStringLiteral("TotalBeam"));
    cls.def("importISValues", [](const H& h, const QString& filePath) { return h.get()->importISValues(filePath); },
            py::arg("filePath"));
}

void bindHdf5(py::class_<H>& cls)
{
    cls.def(
        "createH5Group",
        [](const H& h, const QString& filePath, const QString& groupPath) { h.get()->createH5Group(filePath, groupPath); },
        py::arg("filePath"), py::arg("groupPath"));
    cls.def(
        "createH5Array",
        [](const H& h, const QString& filePath, const QString& dataPath, py::object array) {
            h.get()->createH5Array(filePath, dataPath, array.ptr());
        },
        py::arg("filePath"), py::arg("dataPath"), py::arg("array"));
    cls.def(
        "createH5String",
        [](const H& h, const QString& filePath, const QString& datasetPath, const QString& value) {
            h.get()->createH5String(filePath, datasetPath, value);
        },
        py::arg("filePath"), py::arg("datasetPath"), py::arg("value"));
    cls.def(
        "createH5Attr",
        [](const H& h, const QString& filePath, const QString& target, const QString& attrName, py::object value) {
            h.get()->createH5Attr(filePath, target, attrName, value.ptr());
        },
        py::arg("filePath"), py::arg("target"), py::arg("attrName"), py::arg("value"));
    cls.def(
        "getH5Array",
        [](const H& h, const QString& filePath, const QString& dataPath) {
            return steal(h.get()->getH5Array(filePath, dataPath));
        },
        py::arg("filePath"), py::arg("dataPath"));
    cls.def(
        "getH5String",
        [](const H& h, const QString& filePath, const QString& datasetPath) {
            return steal(h.get()->getH5String(filePath, datasetPath));
        },
        py::arg("filePath"), py::arg("datasetPath"));
    cls.def(
        "getH5Attr",
        [](const H& h, const QString& filePath, const QString& target, const QString& attrName) {
            return h.get()->getH5Attr(filePath, target, attrName);
        },
        py::arg("filePath"), py::arg("target"), py::arg("attrName"));
}

} // namespace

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
