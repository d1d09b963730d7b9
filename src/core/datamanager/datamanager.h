#pragma once

#include "ostrelcore_global.h"
#include "ostreltypes.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>

#include <mutex>

// The registry of a session's channels, selection groups, imported files, samples and laser logs.
class OSTREL_CORE_EXPORT DataManager : public QObject
{
    Q_OBJECT
public:
    explicit DataManager(QObject* parent = nullptr);
    ~DataManager() override;

    // Channels
    Q_INVOKABLE QSharedPointer<TimeSeriesData> timeSeries(const QString& name,
                                                          TimeSeriesData::TimeSeriesTypes types =
                                                              TimeSeriesData::AllTimeSeriesTypes) const;
    QList<QSharedPointer<TimeSeriesData>> timeSeriesList(TimeSeriesData::TimeSeriesTypes types =
                                                             TimeSeriesData::AllTimeSeriesTypes) const;
    void registerTimeSeries(QSharedPointer<TimeSeriesData> channel, TimeSeriesData::TimeSeriesType type,
                            bool silent = false);

    // Selection groups
    Q_INVOKABLE QSharedPointer<SelectionGroup> createSelectionGroup(const QString& name,
                                                                    SelectionGroup::SelectionGroupType type);
    Q_INVOKABLE void addSelectionGroup(QSharedPointer<SelectionGroup> group);
    Q_INVOKABLE void removeSelectionGroup(QSharedPointer<SelectionGroup> group);
    Q_INVOKABLE QSharedPointer<SelectionGroup> selectionGroup(const QString& name) const;
    Q_INVOKABLE QList<QSharedPointer<SelectionGroup>> selectionGroups() const;
    Q_INVOKABLE QList<QSharedPointer<SelectionGroup>> selectionGroups(SelectionGroup::SelectionGroupTypes types) const;
    Q_INVOKABLE QStringList selectionGroupNames() const;
    Q_INVOKABLE bool isSelectionGroup(const QString& name) const;
    bool containsSelectionGroup(QSharedPointer<SelectionGroup> group) const;

signals:
    void channelCreated(QString name);
    void channelDeleted(QString name);
    void channelChanged(QString name);
    void dataChanged();
    void selectionsChanged();
    void selectionChanged(QSharedPointer<Selection> selection);
    void selectionPropertiesChanged();
    void selectionGroupsChanged();
    void selectionGroupChanged(QSharedPointer<SelectionGroup> group);
    void selectionGroupDeleted(QString name);

private:
    void relayGroup(const QSharedPointer<SelectionGroup>& group);
    QList<QSharedPointer<TimeSeriesData>>& listFor(TimeSeriesData::TimeSeriesType type);
    std::mutex& mutexFor(TimeSeriesData::TimeSeriesType type) const;

    QList<QSharedPointer<TimeSeriesData>> m_inputData;
    QList<QSharedPointer<TimeSeriesData>> m_intermediateData;
    QList<QSharedPointer<TimeSeriesData>> m_outputData;
    QList<QSharedPointer<TimeSeriesData>> m_splineData;
    QList<QSharedPointer<TimeSeriesData>> m_tempData;
    QList<QSharedPointer<SelectionGroup>> m_selectionGroups;

    mutable std::mutex m_inputMutex;
    mutable std::mutex m_intermediateMutex;
    mutable std::mutex m_outputMutex;
    mutable std::mutex m_splineMutex;
    mutable std::mutex m_tempMutex;
    mutable std::mutex m_laserLogMutex;
    mutable std::mutex m_importedFilesMutex;
    mutable std::mutex m_samplesMutex;
    mutable std::mutex m_groupsMutex;
};
