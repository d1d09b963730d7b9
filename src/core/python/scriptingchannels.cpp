// The scripting object's calls on channels, raw input data, selections and groups.

#include "python/ostrelpythoninterface.h"
#include "python/scriptingsupport.h"

#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "io/importtable.h"
#include "python/numpyexchange.h"
#include "python/ostrelpygil.h"
#include "python/pyinterfaces/selectiongrouppyinterface.h"
#include "python/pyinterfaces/selectionpyinterface.h"
#include "python/pyinterfaces/timeseriesdatapyinterface.h"
#include "python/pythonconversions.h"
#include "python/pythonheaders.h"
#include "python/pythonlogging.h"
#include "records/epochtime.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QSet>

#include <cmath>
#include <stdexcept>

namespace {

using ostrelscripting::fail;
using ostrelscripting::required;

// Fetches the manager from the session on every call, so no pointer is kept between script calls.
// Because a null manager ends in fail, callers use the result without testing it.
DataManager* dataManager()
{
    DataManager* dm = Session().data();
    if (!dm)
        fail(QStringLiteral("The session has no data manager."));
    return dm;
}

// Turns the script's integer into one concrete channel type. Just the single values 1, 2 and 4
// pass; a combination such as 3, which the list calls accept as a mask, is refused here because a
// channel is created or looked up under one type.
TimeSeriesData::TimeSeriesType channelType(int type, const char* parameter)
{
    if (type != 1 && type != 2 && type != 4)
        fail(QStringLiteral("%1: invalid channel type %2; use data.Input, data.Intermediate or data.Output.")
                 .arg(QLatin1String(parameter))
                 .arg(type));
    return OstrelPythonInterface::actualTimeSeriesType(OstrelPythonInterface::TimeSeriesDataType(type));
}

// The selections of the list, or every selection of every group when it is empty.
QList<QSharedPointer<Selection>> selectionsOf(const QList<SelectionPyInterface*>& wrappers)
{
    QList<QSharedPointer<Selection>> list;
    // An empty list widens to everything, so a method for which "no selections" must not mean "all
    // selections" has to refuse the empty list before calling this, as createTimeSeriesFromSums
    // does.
    if (wrappers.isEmpty()) {
        for (const QSharedPointer<SelectionGroup>& g : dataManager()->selectionGroups())
            list += g->selections();
        return list;
    }
    for (SelectionPyInterface* w : wrappers)
        list << required(w, "selections");
    return list;
}

// A time array handed over by a script keeps the rule of the readers' rows: every time a finite number,
// a date of the years 1 to 9999, none earlier than the one before it. A time that breaks it is named by
// its index in the array (the row of the data), as a reader names its line.
void refuseBadTimes(const OstrelArray& time, const char* parameter)
{
    // The element at fault.index is read for the message before the kind of fault is looked at, so
    // the array must hold at least one value. Both callers turn an empty array away first.
    const ImportTable::TimeFault fault = ImportTable::firstTimeFault(time.memptr(), size_t(time.n_elem));
    // Seventeen significant digits identify a double exactly. With Qt's default of six,
    // 1600000000.5 would be shown as 1.6e+09 and two neighbouring times could look equal in the
    // message.
    const auto number = [](double t) { return QString::number(t, 'g', 17); };
    const QString at = QStringLiteral("%1: the time %2 at index %3")
                           .arg(QLatin1String(parameter))
                           .arg(number(time[fault.index]))
                           .arg(fault.index);
    // The failing cases have no break: they rely on fail not returning, otherwise control would
    // run on into the next case.
    switch (fault.kind) {
    case ImportTable::TimeFault::None:
        return;
    case ImportTable::TimeFault::NotFinite:
        fail(QStringLiteral("%1 is not a finite number.").arg(at));
    case ImportTable::TimeFault::OutOfRange:
        fail(QStringLiteral("%1 lies outside the years 1 to 9999 (seconds since 1970-01-01).").arg(at));
    case ImportTable::TimeFault::Backwards:
        // A backwards time has a row before it, so index - 1 is valid here. For the times 10, 12,
        // 11 the message names 11 at index 2 and 12 at index 1.
        fail(QStringLiteral("%1 is earlier than the time of the row before it (%2 at index %3).")
                 .arg(at, number(time[fault.index - 1]))
                 .arg(fault.index - 1));
    }
}

QDateTime dateTimeOfSeconds(double seconds)
{
    // Milliseconds toward zero: a time 0.9 ms past a whole millisecond starts at that millisecond.
    return epochtime::toDateTime(seconds);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Channels

TimeSeriesDataPyInterface* OstrelPythonInterface::timeSeries(const QString& name) const
{
    // The wrapper is allocated here around the channel the data manager returned, and nothing in
    // this method deletes it; the caller takes it over. The other methods that return wrappers
    // work the same way.
    return new TimeSeriesDataPyInterface(dataManager()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes));
}

QList<TimeSeriesDataPyInterface*> OstrelPythonInterface::timeSeriesList(int types, const QVariantMap& criteria) const
{
    QList<TimeSeriesDataPyInterface*> list;
    // The types are bits that may be combined: 5 asks for the types of bits 1 and 4 together.
    // Masking with 7 drops any higher bit a script passes, so 9 is treated as 1.
    for (const auto& c : dataManager()->timeSeriesList(TimeSeriesData::TimeSeriesTypes(types & 7), criteria))
        list << new TimeSeriesDataPyInterface(c);
    return list;
}

QStringList OstrelPythonInterface::timeSeriesNames(int types, const QVariantMap& criteria) const
{
    QStringList names;
    // Uses the same mask and criteria as timeSeriesList, so both calls describe the same channels
    // in the same order as long as the data manager does not change between them.
    for (const auto& c : dataManager()->timeSeriesList(TimeSeriesData::TimeSeriesTypes(types & 7), criteria))
        names << c->name();
    return names;
}

TimeSeriesDataPyInterface* OstrelPythonInterface::timeSeriesByMass(int type, double mass, double tol) const
{
    // Unlike the list calls, this takes exactly one type; a combined mask fails in channelType
    // before the lookup by mass starts.
    return new TimeSeriesDataPyInterface(dataManager()->timeSeriesByMass(channelType(type, "type"), mass, tol));
}

// Builds a channel from numpy arrays and registers it. With None for the time the values are laid
// on the data manager's index time; otherwise the script's own time array is checked and used.
// Everything that can be refused is tested before the channel is created, so a bad array leaves
// the data manager as it was.
TimeSeriesDataPyInterface* OstrelPythonInterface::createTimeSeries(const QString& name, int type, PyObject* timeObj,
                                                                   PyObject* dataObj, const QVariantMap& properties)
{
    DataManager* dm = dataManager();
    const TimeSeriesData::TimeSeriesType t = channelType(type, "type");
    // Only a new input channel may take the name of an existing input channel. The test comes
    // before the arrays are converted, so this refusal does not depend on their contents.
    if (t != TimeSeriesData::tsInput && dm->timeSeriesExists(name, TimeSeriesData::tsInput)) {
        qCDebug(lcPython).noquote() << "Tried to overwrite an input channel " + name
                                           + " with an intermediate or output channel of the same name.";
        fail(QStringLiteral("Cannot overwrite an input channel with an intermediate or output channel: %1").arg(name));
    }
    QSharedPointer<OstrelArray> time;
    QSharedPointer<OstrelArray> values;
    if (timeObj == Py_None) {
        values = numpyToOstrelArray(dataObj);
        // This is the manager's shared index time, not a copy, and it is passed on to the new
        // channel. Writing to it here would change the time axis of everything else that holds it.
        time = dm->indexTime();
        if (!time)
            fail(QStringLiteral("[DataManager::indexTime] index time is null"));
        if (values->n_elem != time->n_elem)
            fail(QStringLiteral("The data array (%1 values) is not as long as the index time (%2 values).")
                     .arg(values->n_elem)
                     .arg(time->n_elem));
    } else {
        // For a time array from the script the order matters: the empty test has to precede
        // refuseBadTimes, which reads an element. The lengths are compared last, since each value
        // belongs to the time at the same index.
        values = numpyToOstrelArray(dataObj);
        time = numpyToOstrelArray(timeObj);
        if (time->is_empty())
            fail(QStringLiteral("The time array is empty."));
        refuseBadTimes(*time, "timeObj");
        if (values->n_elem != time->n_elem)
            fail(QStringLiteral("The time and data arrays differ in length (%1 and %2 values).")
                     .arg(time->n_elem)
                     .arg(values->n_elem));
    }
    // Properties are set before registration and before dataChanged, so whoever reacts to the
    // signal finds the channel complete.
    auto channel = QSharedPointer<TimeSeriesData>::create(name, t, time, values);
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
        channel->setProperty(it.key().toLocal8Bit().constData(), it.value());
    dm->registerTimeSeries(t, channel, true);
    emit dm->dataChanged();
    return new TimeSeriesDataPyInterface(channel);
}

TimeSeriesDataPyInterface* OstrelPythonInterface::createTimeSeriesFromMetadata(
    const QString& name, const QString& propertyName, const QList<SelectionPyInterface*>& selections,
    double defaultValue, double missingValue)
{
    DataManager* dm = dataManager();
    const QList<QSharedPointer<Selection>> list = selectionsOf(selections);
    // The result is fetched back by name below, so the call and the lookup must use the same name.
    // An empty selections argument has already been widened to all selections of all groups.
    dm->createTimeSeriesFromMetaData(propertyName, list, name, defaultValue, missingValue);
    emit dm->dataChanged();
    return new TimeSeriesDataPyInterface(dm->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes));
}

// Makes a step-like channel on the index time: each selection's samples get the one result value
// computed for the source channel in that selection, and samples outside the selections keep
// defaultValue.
TimeSeriesDataPyInterface* OstrelPythonInterface::createTimeSeriesFromResults(
    const QString& name, TimeSeriesDataPyInterface* channel, const QList<SelectionPyInterface*>& selections,
    double defaultValue)
{
    DataManager* dm = dataManager();
    const QSharedPointer<TimeSeriesData> source = required(channel, "channel");
    const QList<QSharedPointer<Selection>> list = selectionsOf(selections);
    const QSharedPointer<OstrelArray> index = dm->indexTime();
    if (!index)
        fail(QStringLiteral("[DataManager::indexTime] index time is null"));
    // This channel serves only to translate a selection into a range of sample indices; its values
    // are not used. The range is then applied to an array as long as the index time, which is why
    // it is checked against that length below.
    const QSharedPointer<TimeSeriesData> beam = dm->timeSeries(QStringLiteral("TotalBeam"),
                                                               TimeSeriesData::AllTimeSeriesTypes);
    auto values = QSharedPointer<OstrelArray>::create(index->n_elem);
    // Filling first means the loop touches covered samples only. Where selections overlap, the one
    // later in the list wins, because its fill overwrites the earlier one.
    values->fill(defaultValue);
    for (const QSharedPointer<Selection>& s : list) {
        const size_t first = beam->startIndex(s);
        const size_t last = beam->endIndex(s);
        // Both ends are inclusive. With 100 index times, a range of 10 to 19 sets ten samples and
        // a last index of 99 is still accepted, while 100 is refused. Without this test subvec
        // would be asked for a range that is reversed or past the end.
        if (last < first || arma::uword(last) >= values->n_elem)
            fail(QStringLiteral("Selection %1 lies outside the index time.").arg(s->name()));
        const double value = Session().results()->result(s, source).value();
        values->subvec(arma::uword(first), arma::uword(last)).fill(value);
    }
    // The new channel shares the index time array with the data manager, and values was created
    // with its length, so times and values match one to one.
    auto made = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsIntermediate, index, values);
    dm->registerTimeSeries(TimeSeriesData::tsIntermediate, made, true);
    return new TimeSeriesDataPyInterface(made);
}

TimeSeriesDataPyInterface* OstrelPythonInterface::createTimeSeriesFromSums(
    const QString& name, TimeSeriesDataPyInterface* baseChannel, const QList<SelectionPyInterface*>& selections,
    double interval, double gap, bool overwrite, const QString& interpMethod)
{
    const QString signature = QString::fromLatin1(Q_FUNC_INFO);
    if (name.isEmpty())
        fail(QStringLiteral("%1: Cannot have empty name for output channel.").arg(signature));
    // The empty list is refused here because selectionsOf would otherwise turn it into every
    // selection of every group.
    if (selections.isEmpty())
        fail(QStringLiteral("%1: Cannot have empty list of selections.").arg(signature));
    // Written as a negated comparison so that NaN is refused too: every comparison with NaN is
    // false, so a plain "interval < 1e-6" would let it through. Exactly 1e-6 is accepted.
    if (!(interval >= 1e-6))
        fail(QStringLiteral("%1: Cannot have interval of less than 1 microsecond.").arg(signature));
    if (interpMethod != QLatin1String("none") && interpMethod != QLatin1String("fill")
        && interpMethod != QLatin1String("interpolate"))
        fail(QStringLiteral("interpMethod must be one of \"none\", \"fill\", \"interpolate\" (case sensitive). "
                            "Received \"%1\" instead")
                 .arg(interpMethod));
    DataManager* dm = dataManager();
    const QSharedPointer<TimeSeriesData> base = required(baseChannel, "baseChannel");
    dm->createTimeSeriesFromSums(base, name, selectionsOf(selections), interval, gap, overwrite, interpMethod);
    // Looks the result up among the intermediate channels only, so an input or output channel of
    // the same name is not asked for here.
    return new TimeSeriesDataPyInterface(dm->timeSeries(name, TimeSeriesData::tsIntermediate));
}

TimeSeriesDataPyInterface* OstrelPythonInterface::createBeamSeconds(const QString& method,
                                                                    const QVariantMap& methodParams)
{
    DataManager* dm = dataManager();
    // Shared by the cutoff and jump branches, which need a source channel. The log branch does not
    // call it, so "channel_name" may be left out there.
    const auto channelNamed = [&](const char* methodName) {
        const QString channelName = methodParams.value(QStringLiteral("channel_name")).toString();
        // Without the option an older "BeamSeconds" would be handed back as if just computed.
        if (channelName.isEmpty())
            fail(QStringLiteral("The %1 method of createBeamSeconds needs the option \"channel_name\".")
                     .arg(QLatin1String(methodName)));
        return dm->timeSeries(channelName, TimeSeriesData::AllTimeSeriesTypes);
    };
    // The method is recognised by a part of its name in any letter case, and the first match wins:
    // a name containing both "log" and "jump" takes the log branch. A new method name must
    // therefore not contain one of the words tested before it. Missing parameters fall back to 0
    // for trim and cutoff and 10000 for jump.
    if (method.contains(QLatin1String("log"), Qt::CaseInsensitive)) {
        DataReductionScheme::createBeamSecondsFromLaserLog(methodParams.value(QStringLiteral("trim"), 0.0).toDouble());
    } else if (method.contains(QLatin1String("cutoff"), Qt::CaseInsensitive)) {
        const auto channel = channelNamed("cutoff");
        DataReductionScheme::createBeamSecondsFromCutoff(channel,
                                                         methodParams.value(QStringLiteral("cutoff"), 0.0).toDouble());
    } else if (method.contains(QLatin1String("jump"), Qt::CaseInsensitive)) {
        const auto channel = channelNamed("jump");
        DataReductionScheme::createBeamSecondsFromJump(channel,
                                                       methodParams.value(QStringLiteral("jump"), 10000.0).toDouble());
    } else {
        fail(QStringLiteral("Invalid beam seconds method specified."));
    }
    // The three createBeamSeconds functions are used without a return value, so the channel is
    // fetched by its fixed name afterwards.
    return new TimeSeriesDataPyInterface(dm->timeSeries(QStringLiteral("BeamSeconds"),
                                                        TimeSeriesData::AllTimeSeriesTypes));
}

void OstrelPythonInterface::removeTimeSeries(const QString& name)
{
    DataManager* dm = dataManager();
    // The name is searched among all channel types, so this can remove an input channel as well as
    // a computed one.
    dm->removeTimeSeries(dm->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes));
    emit dm->dataChanged();
}

void OstrelPythonInterface::clearIndexTime()
{
    dataManager()->clearIndexTime();
}

void OstrelPythonInterface::calculateTotalBeam()
{
    dataManager()->calculateTotalBeam();
}

void OstrelPythonInterface::emitDataChanged()
{
    emit dataManager()->dataChanged();
}

// ---------------------------------------------------------------------------------------------------
// Raw input data

namespace {

namespace py = pybind11;

// What a script may say about a block of raw data besides the arrays. The defaults apply to each
// option left out; dwellTime is in seconds, while the script gives milliseconds.
struct InputBlock
{
    QString sampleName = QStringLiteral("Undefined");
    QString machineName = QStringLiteral("Undefined");
    float dwellTime = 0.0f;
    QList<QPair<QString, QString>> massShifts;
    QStringList collectorNames;
};

QString textOf(py::handle value)
{
    // Goes through QVariant, so a mass given as a number and one given as a string both arrive as
    // text.
    return pythonToQVariant(value.ptr()).toString();
}

// The options of a block; "massShifts" keeps the dict's own order, so the i-th entry belongs to the
// i-th channel name as the script wrote them.
InputBlock readOptions(PyObject* options, const QStringList& names)
{
    InputBlock block;
    // Missing options and None both mean "all defaults"; any other object that is not a dict is
    // refused below.
    if (!options || options == Py_None)
        return block;
    if (!PyDict_Check(options))
        fail(QStringLiteral("options: a dict is needed."));
    py::dict dict = py::reinterpret_borrow<py::dict>(options);
    if (dict.contains("sampleName"))
        block.sampleName = textOf(dict["sampleName"]);
    if (dict.contains("machineName"))
        block.machineName = textOf(dict["machineName"]);
    // A script value of 10 ms is stored as 0.01 s.
    if (dict.contains("dwellTimeInMS"))
        block.dwellTime = float(pythonToQVariant(dict["dwellTimeInMS"].ptr()).toDouble() / 1000.0);
    if (dict.contains("massShifts")) {
        py::object shifts = dict["massShifts"];
        if (!PyDict_Check(shifts.ptr()))
            fail(QStringLiteral("massShifts: a dict of pre-shift to post-shift masses is needed."));
        for (auto item : py::reinterpret_borrow<py::dict>(shifts))
            block.massShifts << qMakePair(textOf(item.first), textOf(item.second));
        // Since entries are matched to channels by position, too few would leave channels without
        // a shift. Surplus entries are accepted: three shifts for two names pass.
        if (block.massShifts.size() < names.size())
            fail(QStringLiteral("massShifts: %1 entries for %2 channel names.")
                     .arg(block.massShifts.size())
                     .arg(names.size()));
    }
    if (dict.contains("collectorNames")) {
        // Follows the same rule as the mass shifts: at least one collector name for each channel
        // name, extra ones allowed.
        block.collectorNames = pythonToQVariant(dict["collectorNames"].ptr()).toStringList();
        if (block.collectorNames.size() < names.size())
            fail(QStringLiteral("collectorNames: %1 entries for %2 channel names.")
                     .arg(block.collectorNames.size())
                     .arg(names.size()));
    }
    return block;
}

// Common end of both input calls: checks the time axis and every channel against it, then passes
// the block to the data manager in a single call. The arrays list must have at least as many
// entries as names, as it is indexed by the position of the name.
bool handOver(const QStringList& names, const QSharedPointer<OstrelArray>& time,
              const QList<QSharedPointer<OstrelArray>>& arrays, const InputBlock& block)
{
    if (time->is_empty())
        fail(QStringLiteral("The time array is empty."));
    refuseBadTimes(*time, "inputTime");
    // The arrays go into a hash keyed by channel name, where a second entry of the same name would
    // replace the first and silently lose its data. Names "a", "b", "a" are therefore refused at
    // the third.
    QSet<QString> seen;
    for (int i = 0; i < names.size(); ++i) {
        if (seen.contains(names.at(i)))
            fail(QStringLiteral("The channel name %1 is given twice.").arg(names.at(i)));
        seen.insert(names.at(i));
        if (arrays.at(i)->n_elem != time->n_elem)
            fail(QStringLiteral("The data of %1 (%2 values) is not as long as the time array (%3 values).")
                     .arg(names.at(i))
                     .arg(arrays.at(i)->n_elem)
                     .arg(time->n_elem));
    }
    QHash<QString, OstrelArray*> data;
    // The hash holds bare pointers; the shared pointers in arrays and time keep the data alive
    // until this function returns. Anything that shortens their life before the call below ends
    // would leave these pointers dangling.
    for (int i = 0; i < names.size(); ++i)
        data.insert(names.at(i), arrays.at(i).data());
    // One dwell time applies to the whole block, so it is repeated to give one entry for each
    // channel name.
    QList<float> dwell;
    for (int i = 0; i < names.size(); ++i)
        dwell << block.dwellTime;
    DataManager* dm = dataManager();
    // Declared outside the inner block because the result is needed after the release object has
    // gone. No Python object may be touched inside that block; the options and arrays were
    // converted to Qt and Armadillo types beforehand for this reason.
    bool taken = false;
    {
        // The data manager may wait on other threads; they may need the interpreter meanwhile.
        OstrelPyGilRelease release;
        taken = dm->addRawDataToInputData(block.sampleName, names, data, time.data(),
                                          dateTimeOfSeconds(time->front()), dateTimeOfSeconds(time->back()),
                                          int(time->n_elem), block.machineName, dwell, block.massShifts,
                                          block.collectorNames);
    }
    emit dm->dataChanged();
    return taken;
}

} // namespace

bool OstrelPythonInterface::addDataToInput(const QString& channelName, PyObject* inputTime, PyObject* inputData,
                                           PyObject* options)
{
    // A single channel is handled as a list of one, so massShifts or collectorNames, if given,
    // need just one entry.
    const QStringList names{channelName};
    const InputBlock block = readOptions(options, names);
    const auto data = numpyToOstrelArray(inputData);
    const auto time = numpyToOstrelArray(inputTime);
    return handOver(names, time, {data}, block);
}

bool OstrelPythonInterface::addManyDataToInput(const QStringList& channelNames, PyObject* inputTime,
                                               PyObject* intputData, PyObject* options)
{
    // Only a plain list passes, not a tuple or a subclass of list. The PyList_GET_SIZE and
    // PyList_GET_ITEM macros used below do no type check of their own, so this test must stay in
    // front of them.
    if (!intputData || !PyList_CheckExact(intputData))
        fail(QStringLiteral("inputData should be a list of numpy arrays"));
    // handOver pairs names and arrays by position, so the counts must agree before anything is
    // converted.
    if (PyList_GET_SIZE(intputData) != channelNames.size())
        fail(QStringLiteral("The number of provided channel names does not match the number of provided data arrays"));
    const InputBlock block = readOptions(options, channelNames);
    const auto time = numpyToOstrelArray(inputTime);
    QList<QSharedPointer<OstrelArray>> arrays;
    // The items are borrowed references, so nothing is released here; the list keeps them alive.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(intputData); ++i)
        arrays << numpyToOstrelArray(PyList_GET_ITEM(intputData, i));
    return handOver(channelNames, time, arrays, block);
}

// ---------------------------------------------------------------------------------------------------
// Selections and groups

SelectionGroupPyInterface* OstrelPythonInterface::selectionGroup(const QString& name) const
{
    return new SelectionGroupPyInterface(dataManager()->selectionGroup(name));
}

QList<SelectionGroupPyInterface*> OstrelPythonInterface::selectionGroupList(int types, const QVariantMap&) const
{
    QList<SelectionGroupPyInterface*> list;
    // Group types are a bit mask like the channel types. The second argument is left unnamed:
    // criteria do not narrow the list of groups.
    for (const auto& g : dataManager()->selectionGroups(SelectionGroup::SelectionGroupTypes(types & 7)))
        list << new SelectionGroupPyInterface(g);
    return list;
}

QStringList OstrelPythonInterface::selectionGroupNames(int types, const QVariantMap&) const
{
    QStringList names;
    for (const auto& g : dataManager()->selectionGroups(SelectionGroup::SelectionGroupTypes(types & 7)))
        names << g->name();
    return names;
}

SelectionGroupPyInterface* OstrelPythonInterface::createSelectionGroup(const QString& name, int type, bool replace)
{
    DataManager* dm = dataManager();
    // The name is checked first so that replace also works when no such group exists yet; nothing
    // is removed then and the group is simply created.
    if (replace && dm->selectionGroupNames().contains(name))
        dm->removeSelectionGroup(dm->selectionGroup(name));
    const auto groupType = actualSelectionGroupType(SelectionGroupType(type));
    return new SelectionGroupPyInterface(dm->createSelectionGroup(name, groupType));
}

void OstrelPythonInterface::removeSelectionGroup(const QString& name)
{
    DataManager* dm = dataManager();
    dm->removeSelectionGroup(dm->selectionGroup(name));
}

namespace {

// Checks the times and builds a named selection without adding it to the group; the caller does
// that. Invalid dates are refused first, since comparing or printing them would tell the script
// nothing useful.
QSharedPointer<Selection> newSelection(const QSharedPointer<SelectionGroup>& group, const QDateTime& start,
                                       const QDateTime& end, const QString& name)
{
    if (!start.isValid() || !end.isValid())
        fail(QStringLiteral("A selection needs a valid start and end time."));
    // A selection reversed in time holds no point: it would be kept with a negative duration and only
    // be refused later, far from the call that made it.
    if (end <= start)
        fail(QStringLiteral("The selection \"%1\" must end after it starts: it starts at %2 and ends at %3.")
                 .arg(name, start.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                      end.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))));
    // Selection takes seconds since 1970 as doubles. Dividing by 1000.0 keeps the milliseconds:
    // 1500 ms becomes 1.5, where an integer division would give 1.
    auto s = QSharedPointer<Selection>::create(group, double(start.toMSecsSinceEpoch()) / 1000.0,
                                               double(end.toMSecsSinceEpoch()) / 1000.0, false);
    s->setName(name);
    return s;
}

} // namespace

SelectionPyInterface* OstrelPythonInterface::createSelection(SelectionGroupPyInterface* group,
                                                             const QDateTime& startTime, const QDateTime& endTime,
                                                             const QString& name)
{
    const auto g = required(group, "group");
    const auto s = newSelection(g, startTime, endTime, name);
    g->addSelection(s, false);
    return new SelectionPyInterface(s);
}

QList<SelectionPyInterface*> OstrelPythonInterface::createSelections(SelectionGroupPyInterface* group,
                                                                     const QList<QDateTime>& startTimes,
                                                                     const QList<QDateTime>& endTimes,
                                                                     const QStringList& names)
{
    const auto g = required(group, "group");
    // All three lists are read with the same index below, so they must be equally long.
    if (startTimes.size() != endTimes.size() || startTimes.size() != names.size())
        fail(QStringLiteral("List lengths are not equal"));
    // All selections are built before any is added: if the third pair of times is bad,
    // addSelections is never reached and the first two are not added either. Adding them inside
    // the loop would lose this.
    QList<QSharedPointer<Selection>> made;
    for (int i = 0; i < startTimes.size(); ++i)
        made << newSelection(g, startTimes.at(i), endTimes.at(i), names.at(i));
    g->addSelections(made, false);
    QList<SelectionPyInterface*> wrappers;
    for (const auto& s : made)
        wrappers << new SelectionPyInterface(s);
    return wrappers;
}

void OstrelPythonInterface::checkSelections(const QList<SelectionGroupPyInterface*>& groups)
{
    // The wrappers are unpacked completely before the check starts, so one unusable entry stops
    // the call before any group is checked. An empty list is passed on as it is.
    QList<QSharedPointer<SelectionGroup>> list;
    for (SelectionGroupPyInterface* g : groups)
        list << required(g, "groups");
    dataManager()->checkSelections(list);
}

SelectionGroupPyInterface* OstrelPythonInterface::activeSelectionGroup() const
{
    const auto g = dataManager()->activeSelectionGroup();
    // Having no active group is a normal state, so it gives a null pointer instead of an error;
    // callers must test for it.
    return g ? new SelectionGroupPyInterface(g) : nullptr;
}

void OstrelPythonInterface::setActiveSelectionGroup(SelectionGroupPyInterface* group)
{
    dataManager()->setActiveSelectionGroup(required(group, "group"));
}

SelectionPyInterface* OstrelPythonInterface::activeSelection() const
{
    const auto s = dataManager()->activeSelection();
    // As with the active group, null stands for "nothing is active".
    return s ? new SelectionPyInterface(s) : nullptr;
}

void OstrelPythonInterface::setActiveSelection(SelectionPyInterface* selection)
{
    dataManager()->setActiveSelection(required(selection, "selection"));
}
