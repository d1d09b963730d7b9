#include "datamanager/datamanager.h"

#include "ostrellogging.h"
#include "sessionmanager.h"

#include <stdexcept>

namespace {
constexpr TimeSeriesData::TimeSeriesType kTypes[] = {TimeSeriesData::tsInput, TimeSeriesData::tsIntermediate,
                                                     TimeSeriesData::tsOutput, TimeSeriesData::tsSpline,
                                                     TimeSeriesData::tsTemp};
}

DataManager::DataManager(QObject* parent) : QObject(parent)
{
}

DataManager::~DataManager() = default;

QList<QSharedPointer<TimeSeriesData>>& DataManager::listFor(TimeSeriesData::TimeSeriesType type)
{
    switch (type) {
    case TimeSeriesData::tsInput: return m_inputData;
    case TimeSeriesData::tsIntermediate: return m_intermediateData;
    case TimeSeriesData::tsOutput: return m_outputData;
    case TimeSeriesData::tsSpline: return m_splineData;
    case TimeSeriesData::tsTemp: return m_tempData;
    }
    throw std::runtime_error(tr("[DataManager::registerTimeSeries] unknown channel type %1").arg(int(type)).toStdString());
}

std::mutex& DataManager::mutexFor(TimeSeriesData::TimeSeriesType type) const
{
    switch (type) {
    case TimeSeriesData::tsInput: return m_inputMutex;
    case TimeSeriesData::tsIntermediate: return m_intermediateMutex;
    case TimeSeriesData::tsOutput: return m_outputMutex;
    case TimeSeriesData::tsSpline: return m_splineMutex;
    case TimeSeriesData::tsTemp: return m_tempMutex;
    }
    throw std::runtime_error(tr("[DataManager::registerTimeSeries] unknown channel type %1").arg(int(type)).toStdString());
}

void DataManager::registerTimeSeries(QSharedPointer<TimeSeriesData> channel, TimeSeriesData::TimeSeriesType type,
                                     bool silent)
{
    if (!channel)
        throw std::runtime_error(tr("[DataManager::registerTimeSeries] null channel").toStdString());
    {
        std::lock_guard<std::mutex> session(Session().sessionDataMutex());
        std::lock_guard<std::mutex> lock(mutexFor(type));
        listFor(type).append(channel);
    }
    if (!silent)
        emit channelCreated(channel->name());
}

QList<QSharedPointer<TimeSeriesData>> DataManager::timeSeriesList(TimeSeriesData::TimeSeriesTypes types) const
{
    QList<QSharedPointer<TimeSeriesData>> result;
    std::lock_guard<std::mutex> session(Session().sessionDataMutex());
    for (TimeSeriesData::TimeSeriesType type : kTypes) {
        if (!types.testFlag(type))
            continue;
        std::lock_guard<std::mutex> lock(mutexFor(type));
        result += const_cast<DataManager*>(this)->listFor(type);
    }
    return result;
}

QSharedPointer<TimeSeriesData> DataManager::timeSeries(const QString& name, TimeSeriesData::TimeSeriesTypes types) const
{
    for (const auto& channel : timeSeriesList(types))
        if (channel->name() == name)
            return channel;
    throw std::runtime_error(tr("[DataManager::timeSeries] no matches for %1").arg(name).toStdString());
}

void DataManager::relayGroup(const QSharedPointer<SelectionGroup>& group)
{
    SelectionGroup* g = group.data();
    connect(g, &SelectionGroup::selectionsChanged, this, &DataManager::selectionsChanged);
    connect(g, &SelectionGroup::selectionChanged, this, &DataManager::selectionChanged);
    connect(g, &SelectionGroup::selectionPropertiesChanged, this, &DataManager::selectionPropertiesChanged);
    connect(g, &SelectionGroup::changed, this, &DataManager::selectionGroupsChanged);
    connect(g, &SelectionGroup::splineChanged, this, &DataManager::selectionGroupsChanged);
    // The group is held weakly by its relays so that a removed group can go away.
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

QSharedPointer<SelectionGroup> DataManager::createSelectionGroup(const QString& name,
                                                                 SelectionGroup::SelectionGroupType type)
{
    if (isSelectionGroup(name))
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
    {
        std::lock_guard<std::mutex> lock(m_groupsMutex);
        m_selectionGroups.removeOne(group);
    }
    emit selectionGroupsChanged();
    emit selectionGroupDeleted(group->name());
}

QSharedPointer<SelectionGroup> DataManager::selectionGroup(const QString& name) const
{
    QList<QSharedPointer<SelectionGroup>> groups;
    {
        std::lock_guard<std::mutex> lock(m_groupsMutex);
        groups = m_selectionGroups;
    }
    for (const auto& group : groups) {
        if (!group) {
            qCDebug(lcData) << "WARNING: null selection group encountered!";
            continue;
        }
        if (group->name() == name)
            return group;
    }
    throw std::runtime_error(
        tr("[DataManager::selectionGroup] requested group '%1' doesn't exist").arg(name).toStdString());
}

QList<QSharedPointer<SelectionGroup>> DataManager::selectionGroups() const
{
    std::lock_guard<std::mutex> lock(m_groupsMutex);
    return m_selectionGroups;
}

QList<QSharedPointer<SelectionGroup>> DataManager::selectionGroups(SelectionGroup::SelectionGroupTypes types) const
{
    QList<QSharedPointer<SelectionGroup>> result;
    std::lock_guard<std::mutex> lock(m_groupsMutex);
    for (const auto& group : m_selectionGroups)
        if (group && types.testFlag(group->type()))
            result.append(group);
    return result;
}

QStringList DataManager::selectionGroupNames() const
{
    QStringList names;
    std::lock_guard<std::mutex> lock(m_groupsMutex);
    for (const auto& group : m_selectionGroups)
        if (group)
            names.append(group->name());
    return names;
}

bool DataManager::isSelectionGroup(const QString& name) const
{
    std::lock_guard<std::mutex> lock(m_groupsMutex);
    for (const auto& group : m_selectionGroups)
        if (group && group->name() == name)
            return true;
    return false;
}

bool DataManager::containsSelectionGroup(QSharedPointer<SelectionGroup> group) const
{
    std::lock_guard<std::mutex> lock(m_groupsMutex);
    return m_selectionGroups.contains(group);
}
