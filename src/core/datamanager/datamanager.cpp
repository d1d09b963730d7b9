#include "datamanager/datamanager.h"

#include "helpers/namenotfound.h"
#include "datamanager/datamanagerinternal.h"
#include "datamanager/selectioncheckreport.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "records/statsmethodnames.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QSettings>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

using namespace datamanagerinternal;

namespace {

TimeSeriesData::StatsMethod statsMethodSetting(const char* key, TimeSeriesData::StatsMethod fallback)
{
    bool ok = false;
    const int value = QSettings().value(QLatin1String(key), int(fallback)).toInt(&ok);
    if (!ok || value < TimeSeriesData::smMeanNoOutlierRejection || value > TimeSeriesData::Default)
        return TimeSeriesData::smMeanNoOutlierRejection;
    return TimeSeriesData::StatsMethod(value);
}

// A channel's property of the given name: a declared property through its getter, a dynamic one from
// the channel's own (locked) property map.
QVariant channelProperty(const QSharedPointer<TimeSeriesData>& channel, const QString& key)
{
    const QByteArray name = key.toLocal8Bit();
    if (channel->metaObject()->indexOfProperty(name.constData()) >= 0)
        return channel->property(name.constData());
    return channel->properties().value(key);
}

bool matchesFilter(const QSharedPointer<TimeSeriesData>& channel, const QVariantMap& filter)
{
    for (auto it = filter.begin(); it != filter.end(); ++it)
        if (!(channelProperty(channel, it.key()) == it.value()))
            return false;
    return true;
}

void registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Registering a shared pointer to a QObject also registers its conversion to QObject*.
        qRegisterMetaType<QSharedPointer<OstrelImportedFile>>("QSharedPointer<OstrelImportedFile>");
        qRegisterMetaType<QSharedPointer<LaserLogSample>>("QSharedPointer<LaserLogSample>");
        qRegisterMetaType<QList<QSharedPointer<LaserLogSample>>>("QList<QSharedPointer<LaserLogSample>>");
        qRegisterMetaType<QList<float>>("QList<float>");
        qRegisterMetaType<TimeSeriesData::StatsMethod>("TimeSeriesData::StatsMethod");
        qRegisterMetaType<QSharedPointer<TimeSeriesData>>("QSharedPointer<TimeSeriesData>");
        qRegisterMetaType<QSharedPointer<Selection>>("QSharedPointer<Selection>");
        qRegisterMetaType<QSharedPointer<SelectionGroup>>("QSharedPointer<SelectionGroup>");
    });
}

} // namespace

DataManager::DataManager(QObject* parent)
    : QObject(parent), m_indexTime(QSharedPointer<OstrelArray>::create()),
      m_totalBeam(QSharedPointer<OstrelArray>::create())
{
    registerMetaTypes();
    m_normalStatsMethod = statsMethodSetting("Stats/NormalDefault", TimeSeriesData::smMean3SDOutlierRejection);
    m_baselineStatsMethod = statsMethodSetting("Stats/BaselineDefault", TimeSeriesData::smMeanNoOutlierRejection);
}

DataManager::~DataManager()
{
    // The locks in the order every other operation takes them (imported files before laser-log
    // samples); the channels and groups are let go after they are released.
    QList<QSharedPointer<TimeSeriesData>> channels;
    QList<QSharedPointer<SelectionGroup>> groups;
    {
        std::lock_guard<std::mutex> inputs(m_inputsMutex);
        std::lock_guard<std::mutex> intermediates(m_intermediatesMutex);
        std::lock_guard<std::mutex> outputs(m_outputsMutex);
        std::lock_guard<std::mutex> splines(m_splinesMutex);
        std::lock_guard<std::mutex> temps(m_tempsMutex);
        std::lock_guard<std::mutex> files(m_importedFilesMutex);
        std::lock_guard<std::mutex> laserLogs(m_laserLogSamplesMutex);
        std::lock_guard<std::mutex> samples(m_samplesMutex);
        channels = m_inputs + m_intermediates + m_outputs + m_splines + m_temps;
        m_inputs.clear();
        m_intermediates.clear();
        m_outputs.clear();
        m_splines.clear();
        m_temps.clear();
        groups.swap(m_selectionGroups);
    }
}

// ---------------------------------------------------------------------------------------------------
// Channel lists and their locks

QList<QSharedPointer<TimeSeriesData>>& DataManager::listFor(TimeSeriesData::TimeSeriesType type)
{
    return const_cast<QList<QSharedPointer<TimeSeriesData>>&>(static_cast<const DataManager*>(this)->listFor(type));
}

const QList<QSharedPointer<TimeSeriesData>>& DataManager::listFor(TimeSeriesData::TimeSeriesType type) const
{
    switch (type) {
    case TimeSeriesData::tsInput: return m_inputs;
    case TimeSeriesData::tsIntermediate: return m_intermediates;
    case TimeSeriesData::tsOutput: return m_outputs;
    case TimeSeriesData::tsSpline: return m_splines;
    case TimeSeriesData::tsTemp: return m_temps;
    }
    throw std::runtime_error(tr("[DataManager::registerTimeSeries] unknown channel type %1").arg(int(type)).toStdString());
}

std::mutex& DataManager::mutexFor(TimeSeriesData::TimeSeriesType type) const
{
    switch (type) {
    case TimeSeriesData::tsInput: return m_inputsMutex;
    case TimeSeriesData::tsIntermediate: return m_intermediatesMutex;
    case TimeSeriesData::tsOutput: return m_outputsMutex;
    case TimeSeriesData::tsSpline: return m_splinesMutex;
    case TimeSeriesData::tsTemp: return m_tempsMutex;
    }
    throw std::runtime_error(tr("[DataManager::registerTimeSeries] unknown channel type %1").arg(int(type)).toStdString());
}

QList<QSharedPointer<TimeSeriesData>> DataManager::listWithSessionLock(TimeSeriesData::TimeSeriesTypes types,
                                                                       const QVariantMap& filter) const
{
    QList<QSharedPointer<TimeSeriesData>> result;
    for (TimeSeriesData::TimeSeriesType type : kChannelTypes) {
        if (!types.testFlag(type))
            continue;
        std::lock_guard<std::mutex> lock(mutexFor(type));
        result += listFor(type);
    }
    if (filter.isEmpty())
        return result;
    QList<QSharedPointer<TimeSeriesData>> kept;
    for (const auto& channel : result)
        if (matchesFilter(channel, filter))
            kept.append(channel);
    return kept;
}

QSharedPointer<TimeSeriesData> DataManager::findWithSessionLock(const QString& name,
                                                                TimeSeriesData::TimeSeriesTypes types) const
{
    for (const auto& channel : listWithSessionLock(types, QVariantMap()))
        if (channel->name() == name)
            return channel;
    return QSharedPointer<TimeSeriesData>();
}

QStringList DataManager::namesWithSessionLock(TimeSeriesData::TimeSeriesTypes types) const
{
    // Spline names come before Output names here; Temp channels are never listed.
    static const TimeSeriesData::TimeSeriesType order[] = {TimeSeriesData::tsInput, TimeSeriesData::tsIntermediate,
                                                           TimeSeriesData::tsSpline, TimeSeriesData::tsOutput};
    QStringList names;
    for (TimeSeriesData::TimeSeriesType type : order) {
        if (!types.testFlag(type))
            continue;
        QList<QSharedPointer<TimeSeriesData>> list;
        {
            std::lock_guard<std::mutex> lock(mutexFor(type));
            list = listFor(type);
        }
        for (const auto& channel : list)
            names.append(channel->name());
    }
    return names;
}

// ---------------------------------------------------------------------------------------------------
// Channel registry

void DataManager::registerTimeSeries(TimeSeriesData::TimeSeriesType type, QSharedPointer<TimeSeriesData> channel,
                                     bool overwrite)
{
    if (!channel)
        throw std::runtime_error(tr("[DataManager::registerTimeSeries] null channel").toStdString());
    if (!isChannelType(int(type)))
        throw std::runtime_error(
            tr("[DataManager::registerTimeSeries] unknown channel type %1").arg(int(type)).toStdString());
    const QString name = channel->name();
    const int times = int(channel->time()->n_elem);
    const int values = int(channel->data()->n_elem);
    if (times != values)
        throw std::runtime_error(tr("[DataManager::registerTimeSeries] channel %1 has %2 time points but %3 values")
                                     .arg(name)
                                     .arg(times)
                                     .arg(values)
                                     .toStdString());
    bool replaced = false;
    {
        std::lock_guard<std::mutex> session(Session().sessionDataMutex());
        std::lock_guard<std::mutex> lock(mutexFor(type));
        QList<QSharedPointer<TimeSeriesData>>& list = listFor(type);
        for (const auto& entry : list) {
            if (entry->name() != name)
                continue;
            if (!overwrite)
                throw std::runtime_error(
                    tr("[DataManager::registerTimeSeries] name %1 already exists in group").arg(name).toStdString());
            replaced = true;
        }
        if (replaced) {
            // Every entry of that name goes, every occurrence of each.
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&name](const QSharedPointer<TimeSeriesData>& e) { return e->name() == name; }),
                       list.end());
        }
        list.append(channel);
    }
    watch(channel.data());
    emitReplaced(name, replaced);
}

void DataManager::watch(const TimeSeriesData* channel)
{
    // Direct: the relay runs on the thread that changed the channel (a scheme's pool thread), and the
    // unique connection keeps a channel registered again from being relayed twice.
    const auto how = Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection);
    for (auto change : {&TimeSeriesData::dataChanged, &TimeSeriesData::timeChanged, &TimeSeriesData::nameChanged,
                        &TimeSeriesData::typeChanged, &TimeSeriesData::unitsChanged,
                        &TimeSeriesData::machineNameChanged, &TimeSeriesData::dwellTimeChanged,
                        &TimeSeriesData::propertyChanged})
        connect(channel, change, this, &DataManager::recordEdited, how);
}

void DataManager::watch(const OstrelImportedFile* file)
{
    const auto how = Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection);
    connect(file, &OstrelImportedFile::changed, this, &DataManager::recordEdited, how);
    connect(file, &OstrelImportedFile::propertyChanged, this, &DataManager::recordEdited, how);
}

void DataManager::emitReplaced(const QString& name, bool replaced)
{
    if (replaced)
        emit channelDeleted(name);
    emit channelCreated(name);
}

QSharedPointer<TimeSeriesData> DataManager::timeSeries(const QString& name, TimeSeriesData::TimeSeriesTypes types) const
{
    QSharedPointer<TimeSeriesData> found;
    {
        std::lock_guard<std::mutex> session(Session().sessionDataMutex());
        found = findWithSessionLock(name, types);
    }
    if (!found)
        throw NameNotFound(tr("[DataManager::timeSeries] no matches for %1").arg(name).toStdString());
    return found;
}

QSharedPointer<TimeSeriesData> DataManager::timeSeriesAt(int index, TimeSeriesData::TimeSeriesTypes types) const
{
    QList<QSharedPointer<TimeSeriesData>> all;
    for (TimeSeriesData::TimeSeriesType type : kChannelTypes) {
        if (!types.testFlag(type))
            continue;
        std::lock_guard<std::mutex> lock(mutexFor(type));
        all += listFor(type);
    }
    if (index < 0 || index >= all.size())
        throw std::runtime_error(tr("Requested TimeSeriesData index error.").toStdString());
    return all.at(index);
}

QSharedPointer<TimeSeriesData> DataManager::timeSeriesByElement(const QString& element) const
{
    const QVariant wanted(element);
    for (const auto& channel : timeSeriesList(TimeSeriesData::tsOutput))
        if (channel->properties().value(QStringLiteral("Element")) == wanted)
            return channel;
    throw NameNotFound(tr("[DataManager::timeSeriesByElement] no matches for %1").arg(element).toStdString());
}

QSharedPointer<TimeSeriesData> DataManager::timeSeriesByMass(TimeSeriesData::TimeSeriesType type, double mass,
                                                             double tolerance) const
{
    const auto noMatch = [&] {
        return std::runtime_error(tr("[DataManager::timeSeriesByMass] found no matches channels with for %1 of type %2")
                                      .arg(QString::number(mass))
                                      .arg(int(type))
                                      .toStdString());
    };
    struct Candidate {
        QSharedPointer<TimeSeriesData> channel;
        double distance;
        int priority;
    };
    QList<Candidate> candidates;
    for (const auto& channel : timeSeriesList(type)) {
        const QVariantMap properties = channel->properties();
        if (!properties.contains(QStringLiteral("Mass")))
            continue;
        const double m = properties.value(QStringLiteral("Mass")).toDouble();
        if (m < 0 || tolerance < std::fabs(m - mass))
            continue;
        candidates.append({channel, std::fabs(m - mass), properties.value(QStringLiteral("Priority")).toInt()});
    }
    if (candidates.isEmpty())
        throw noMatch();
    // The nearest mass wins; between equally near channels the higher priority, else the earlier one.
    const auto before = [](const Candidate& a, const Candidate& b) {
        if (std::isnormal(a.distance - b.distance))
            return a.distance < b.distance;
        if (a.priority + b.priority > 0)
            return a.priority > b.priority;
        return false;
    };
    Candidate best = candidates.first();
    for (int i = 1; i < candidates.size(); ++i)
        if (before(candidates.at(i), best))
            best = candidates.at(i);
    return best.channel;
}

int DataManager::timeSeriesCount(TimeSeriesData::TimeSeriesTypes types) const
{
    int count = 0;
    for (TimeSeriesData::TimeSeriesType type : kChannelTypes) {
        if (!types.testFlag(type))
            continue;
        std::lock_guard<std::mutex> lock(mutexFor(type));
        count += listFor(type).size();
    }
    return count;
}

bool DataManager::timeSeriesExists(const QString& name, TimeSeriesData::TimeSeriesTypes types) const
{
    return nameExists(timeSeriesList(types), name);
}

QList<QSharedPointer<TimeSeriesData>> DataManager::timeSeriesList(TimeSeriesData::TimeSeriesTypes types,
                                                                  const QVariantMap& filter) const
{
    std::lock_guard<std::mutex> session(Session().sessionDataMutex());
    return listWithSessionLock(types, filter);
}

QStringList DataManager::channelList(TimeSeriesData::TimeSeriesTypes types, const QString& filter) const
{
    QStringList names;
    {
        std::lock_guard<std::mutex> session(Session().sessionDataMutex());
        names = namesWithSessionLock(types);
    }
    if (filter.isEmpty())
        return names;
    return names.filter(filter, Qt::CaseSensitive);
}

bool DataManager::nameExists(const QList<QSharedPointer<TimeSeriesData>>& list, const QString& name)
{
    return std::any_of(list.begin(), list.end(),
                       [&name](const QSharedPointer<TimeSeriesData>& c) { return c && c->name() == name; });
}

bool DataManager::nameExists(const QList<QSharedPointer<SelectionGroup>>& list, const QString& name)
{
    return std::any_of(list.begin(), list.end(),
                       [&name](const QSharedPointer<SelectionGroup>& g) { return g && g->name() == name; });
}

void DataManager::removeTimeSeries(QSharedPointer<TimeSeriesData> channel)
{
    if (!channel)
        return;
    // The list a channel sits in was chosen by the type given at registration, which need not be the
    // channel's own type(): every list is searched.
    bool removed = false;
    for (TimeSeriesData::TimeSeriesType type : kChannelTypes) {
        std::lock_guard<std::mutex> lock(mutexFor(type));
        removed = listFor(type).removeAll(channel) > 0 || removed;
    }
    if (removed)
        emit channelDeleted(channel->name());
}

void DataManager::removeTimeSeriesByType(TimeSeriesData::TimeSeriesTypes types)
{
    const QStringList names = channelList(types, QString());
    // The lists whose names were collected; Temp channels are neither listed nor removed.
    static const TimeSeriesData::TimeSeriesType cleared[] = {TimeSeriesData::tsInput, TimeSeriesData::tsIntermediate,
                                                             TimeSeriesData::tsOutput, TimeSeriesData::tsSpline};
    for (TimeSeriesData::TimeSeriesType type : cleared) {
        if (!types.testFlag(type))
            continue;
        std::lock_guard<std::mutex> lock(mutexFor(type));
        listFor(type).clear();
    }
    for (const QString& name : names)
        emit channelDeleted(name);
    emit dataChanged();
}

bool DataManager::replaceIntermediate(const QSharedPointer<TimeSeriesData>& channel)
{
    const QString name = channel->name();
    std::lock_guard<std::mutex> session(Session().sessionDataMutex());
    std::lock_guard<std::mutex> lock(m_intermediatesMutex);
    const int before = m_intermediates.size();
    m_intermediates.erase(std::remove_if(m_intermediates.begin(), m_intermediates.end(),
                                         [&name](const QSharedPointer<TimeSeriesData>& e) { return e->name() == name; }),
                          m_intermediates.end());
    const bool replaced = m_intermediates.size() != before;
    m_intermediates.append(channel);
    watch(channel.data());
    return replaced;
}

// ---------------------------------------------------------------------------------------------------
// Statistics defaults

void DataManager::setNormalStatsMethod(TimeSeriesData::StatsMethod method)
{
    m_normalStatsMethod = method;
    if (ResultsManager* results = Session().results())
        results->pruneSelections(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample);
    OvLog().information(tr("Normal stats method set to \"%1\".").arg(statsMethodName(method)));
}

void DataManager::setBaselineStatsMethod(TimeSeriesData::StatsMethod method)
{
    m_baselineStatsMethod = method;
    if (ResultsManager* results = Session().results())
        results->pruneSelections(SelectionGroup::sgBaseline);
    OvLog().information(tr("Baseline stats method set to \"%1\".").arg(statsMethodName(method)));
}

// ---------------------------------------------------------------------------------------------------
// Selection groups

void DataManager::relayGroup(const QSharedPointer<SelectionGroup>& group)
{
    SelectionGroup* g = group.data();
    connect(g, &SelectionGroup::selectionsChanged, this, &DataManager::selectionsChanged);
    connect(g, &SelectionGroup::selectionChanged, this, &DataManager::selectionChanged);
    connect(g, &SelectionGroup::selectionPropertiesChanged, this, &DataManager::selectionPropertiesChanged);
    connect(g, &SelectionGroup::changed, this, &DataManager::selectionGroupsChanged);
    connect(g, &SelectionGroup::splineChanged, this, &DataManager::selectionGroupsChanged);
    // The relays hold the group weakly, so that a removed group can go away.
    const QWeakPointer<SelectionGroup> weak = group;
    connect(g, &SelectionGroup::changed, this, [this, weak] {
        if (const auto strong = weak.toStrongRef())
            emit selectionGroupChanged(strong);
    });
    connect(g, &SelectionGroup::splineChanged, this, [this, weak] {
        if (const auto strong = weak.toStrongRef())
            emit selectionGroupChanged(strong);
    });
}

QList<QSharedPointer<SelectionGroup>> DataManager::groupsCopy() const
{
    std::lock_guard<std::mutex> lock(m_groupsMutex);
    return m_selectionGroups;
}

QSharedPointer<SelectionGroup> DataManager::createSelectionGroup(const QString& name,
                                                                 SelectionGroup::SelectionGroupType type)
{
    if (nameExists(groupsCopy(), name))
        throw std::runtime_error(
            tr("[DataManager::createSelectionGroup] a group named %1 already exists").arg(name).toStdString());
    QSharedPointer<SelectionGroup> group(new SelectionGroup(this, name, type));
    {
        std::lock_guard<std::mutex> lock(m_groupsMutex);
        m_selectionGroups.append(group);
    }
    relayGroup(group);
    emit selectionGroupsChanged();
    return group;
}

void DataManager::addSelectionGroup(QSharedPointer<SelectionGroup> group)
{
    if (!group)
        return;
    {
        std::lock_guard<std::mutex> lock(m_groupsMutex);
        m_selectionGroups.append(group);
    }
    relayGroup(group);
    emit selectionGroupsChanged();
}

void DataManager::removeSelectionGroup(QSharedPointer<SelectionGroup> group)
{
    if (!group)
        return;
    if (group == m_activeSelectionGroup) {
        m_activeSelectionGroup.clear();
        emit activeSelectionGroupChanged();
    }
    {
        std::lock_guard<std::mutex> lock(m_groupsMutex);
        m_selectionGroups.removeOne(group);
    }
    emit selectionGroupsChanged();
    emit selectionGroupDeleted(group->name());
}

QSharedPointer<SelectionGroup> DataManager::selectionGroup(const QString& name) const
{
    for (const auto& group : groupsCopy()) {
        if (!group) {
            qCDebug(lcData) << "WARNING: null selection group encountered!";
            continue;
        }
        if (group->name() == name)
            return group;
    }
    throw NameNotFound(
        tr("[DataManager::selectionGroup] requested group '%1' doesn't exist").arg(name).toStdString());
}

QList<QSharedPointer<SelectionGroup>> DataManager::selectionGroups() const
{
    return groupsCopy();
}

QList<QSharedPointer<SelectionGroup>> DataManager::selectionGroups(SelectionGroup::SelectionGroupTypes types) const
{
    QList<QSharedPointer<SelectionGroup>> result;
    for (const auto& group : groupsCopy())
        if (group && types.testFlag(group->type()))
            result.append(group);
    return result;
}

QStringList DataManager::selectionGroupNames() const
{
    QStringList names;
    for (const auto& group : groupsCopy())
        if (group)
            names.append(group->name());
    return names;
}

bool DataManager::isSelectionGroup(const QString& name) const
{
    for (const auto& group : groupsCopy())
        if (group && group->name() == name)
            return true;
    return false;
}

bool DataManager::containsSelectionGroup(QSharedPointer<SelectionGroup> group) const
{
    std::lock_guard<std::mutex> lock(m_groupsMutex);
    return m_selectionGroups.contains(group);
}

QSharedPointer<SelectionGroup> DataManager::firstBaselineGroup() const
{
    for (const auto& group : groupsCopy())
        if (group && group->type() == SelectionGroup::sgBaseline)
            return group;
    return QSharedPointer<SelectionGroup>();
}

bool DataManager::haveBaselineGroup() const
{
    return !firstBaselineGroup().isNull();
}

void DataManager::setActiveSelection(QSharedPointer<Selection> s)
{
    m_activeSelection = s;
    emit activeSelectionChanged();
}

void DataManager::setActiveSelectionGroup(QSharedPointer<SelectionGroup> g)
{
    if (g == m_activeSelectionGroup)
        return;
    m_activeSelectionGroup = g;
    setActiveSelection(QSharedPointer<Selection>());
    emit activeSelectionGroupChanged();
}

Selection::SelectionErrorStatus DataManager::checkSelections(QList<QSharedPointer<SelectionGroup>> groups)
{
    if (groups.isEmpty())
        groups = groupsCopy();
    Selection::SelectionErrorStatus result = Selection::sesOK;
    const auto worsen = [&result](Selection::SelectionErrorStatus status) {
        if (int(status) > int(result))
            result = status;
    };
    QSharedPointer<TimeSeriesData> totalBeam;

    for (const auto& group : groups) {
        if (!group)
            continue;
        const QList<QSharedPointer<Selection>> selections = group->selections();
        // The times are read once (each read takes the selection's lock), and the neighbours that can
        // overlap a selection are found by binary search in the starts and in the ends: a group of
        // many selections costs in proportion to its size.
        struct Span {
            double start;
            double end;
        };
        std::vector<Span> spans(size_t(selections.size()), Span{0.0, 0.0});
        std::vector<int> byStart;
        std::vector<int> byEnd;
        for (int i = 0; i < selections.size(); ++i) {
            if (!selections[i])
                continue;
            spans[size_t(i)] = {selections[i]->startTimestamp(), selections[i]->endTimestamp()};
            // A time that is no number compares with nothing.
            if (!std::isnan(spans[size_t(i)].start))
                byStart.push_back(i);
            if (!std::isnan(spans[size_t(i)].end))
                byEnd.push_back(i);
        }
        std::sort(byStart.begin(), byStart.end(), [&spans](int a, int b) { return spans[size_t(a)].start < spans[size_t(b)].start; });
        std::sort(byEnd.begin(), byEnd.end(), [&spans](int a, int b) { return spans[size_t(a)].end < spans[size_t(b)].end; });
        // The indices in `order` whose key lies in the open interval (lo, hi), or equals lo when `equal`.
        const auto range = [&spans](const std::vector<int>& order, bool ends, double lo, double hi, bool equal) {
            const auto key = [&spans, ends](int i) { return ends ? spans[size_t(i)].end : spans[size_t(i)].start; };
            auto from = equal ? std::partition_point(order.begin(), order.end(), [&](int i) { return key(i) < lo; })
                              : std::partition_point(order.begin(), order.end(), [&](int i) { return key(i) <= lo; });
            auto to = equal ? std::partition_point(from, order.end(), [&](int i) { return key(i) <= lo; })
                            : std::partition_point(from, order.end(), [&](int i) { return key(i) < hi; });
            return std::make_pair(from, to);
        };

        for (int si = 0; si < selections.size(); ++si) {
            const QSharedPointer<Selection>& s = selections[si];
            if (!s || s->isLinked())
                continue;
            const double sStart = spans[size_t(si)].start;
            const double sEnd = spans[size_t(si)].end;
            // The first selection of the group, in its order, that starts inside this one, ends inside
            // it, or has its very times.
            int first = -1;
            const auto consider = [&](std::pair<std::vector<int>::const_iterator, std::vector<int>::const_iterator> r,
                                      bool exact) {
                for (auto it = r.first; it != r.second; ++it) {
                    const int o = *it;
                    if (o == si || selections[o] == s || (first >= 0 && o >= first))
                        continue;
                    if (exact && spans[size_t(o)].end != sEnd)
                        continue;
                    first = o;
                }
            };
            if (!std::isnan(sStart) && !std::isnan(sEnd)) {
                consider(range(byStart, false, sStart, sEnd, false), false);
                consider(range(byEnd, true, sStart, sEnd, false), false);
                consider(range(byStart, false, sStart, sStart, true), true);
            }
            bool overlapFound = false;
            if (first >= 0) {
                const auto& o = selections[first];
                const double oStart = spans[size_t(first)].start;
                const double oEnd = spans[size_t(first)].end;
                QString message;
                Selection::SelectionErrorStatus status = Selection::sesWARNING;
                if (oStart < sEnd && oStart > sStart) {
                    message = tr("Selection end overlaps with another selection in this group %1");
                } else if (oEnd > sStart && oEnd < sEnd) {
                    message = tr("Selection start overlaps with another selection in this group %1");
                } else {
                    message = tr("Selection overlaps exactly with another selection in this group %1");
                    status = Selection::sesERROR;
                }
                s->setErrorStatus(status);
                s->setErrorMessage(message.arg(overlapNaming(*o)));
                worsen(status);
                overlapFound = true;
            }

            if (!totalBeam)
                totalBeam = timeSeries(OstrelTotalBeamName, TimeSeriesData::AllTimeSeriesTypes);
            const int points = int(totalBeam->extractData(s)->n_elem);
            if (points == 0) {
                s->setErrorStatus(Selection::sesERROR);
                s->setErrorMessage(tr("Selection does not overlap data (based on TotalBeam)"));
                worsen(Selection::sesERROR);
            } else if (points < 5) {
                s->setErrorStatus(Selection::sesWARNING);
                s->setErrorMessage(tr("Selection encompasses only a few data points (%1)").arg(points));
                worsen(Selection::sesWARNING);
            } else if (!overlapFound) {
                s->setErrorStatus(Selection::sesOK);
                s->setErrorMessage(QString());
            }
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Imported files and samples

void DataManager::appendFileToFileList(QSharedPointer<OstrelImportedFile> file)
{
    if (!file)
        return;
    int index = -1;
    bool laserLog = false;
    watch(file.data());
    {
        std::lock_guard<std::mutex> lock(m_importedFilesMutex);
        m_importedFiles.append(file);
        if (file->fileType() != OstrelImportedFile::MassSpec) {
            laserLog = true;
            if (const auto log = file.dynamicCast<ImportedLaserLogFile>()) {
                m_laserLogFiles.append(log);
                index = m_laserLogFiles.size() - 1;
            }
        } else if (const auto ms = file.dynamicCast<ImportedMassSpecFile>()) {
            m_massSpecFiles.append(ms);
            index = m_massSpecFiles.size() - 1;
        }
    }
    if (laserLog)
        emit logFileAdded(file, index);
    else
        emit dataFileAdded(file, index);
}

void DataManager::appendSampleToSampleList(QSharedPointer<OstrelSampleMetaData> sample)
{
    std::lock_guard<std::mutex> lock(m_samplesMutex);
    m_samples.append(sample);
}

QList<QSharedPointer<ImportedMassSpecFile>> DataManager::importedMassSpecFiles() const
{
    std::lock_guard<std::mutex> lock(m_importedFilesMutex);
    return m_massSpecFiles;
}

bool DataManager::checkForFileOverlap(const QString& name, const QDateTime& start, const QDateTime& end,
                                      const QString& machineName)
{
    QStringList warnings;
    bool overlap = false;
    {
        std::lock_guard<std::mutex> lock(m_importedFilesMutex);
        for (const auto& file : m_importedFiles) {
            // Only files of the same instrument can overlap: another instrument's time is its own.
            if (!file || file->fileType() != OstrelImportedFile::MassSpec || file->machineName() != machineName)
                continue;
            const QDateTime fStart = file->startDateTime();
            const QDateTime fEnd = file->endDateTime();
            // File records leave the sample name empty; the file then goes by its path.
            const QString other = file->sampleName().isEmpty() ? file->fileName() : file->sampleName();
            if (start < fEnd && fStart < start) {
                warnings << tr("The start time for %1 overlaps with %2. No data loaded.").arg(name, other);
                overlap = true;
            }
            if (fStart <= end && end <= fEnd) {
                warnings << tr("The end time for %1 overlaps with %2. No data loaded.").arg(name, other);
                overlap = true;
            }
        }
    }
    for (const QString& w : warnings)
        OvLog().warning(w);
    return overlap;
}

bool DataManager::checkIfMSFileAlreadyLoaded(const QDir& dir)
{
    const QString path = dir.absolutePath();
    std::lock_guard<std::mutex> lock(m_importedFilesMutex);
    return std::any_of(m_importedFiles.begin(), m_importedFiles.end(),
                       [&path](const QSharedPointer<OstrelImportedFile>& f) {
                           return f && f->filePath().absolutePath() == path;
                       });
}
