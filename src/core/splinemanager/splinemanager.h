#pragma once

#include "interpolators/interpolator.h"
#include "ostrelcore_global.h"
#include "ostreltypes.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QString>

// The session's cache of splines. The spline of a channel through a selection group has one point
// per selection of the group (its time, the channel's result on it and that result's standard
// error), fitted with the group's spline type and evaluated on the index time; it is kept as a
// spline channel and computed again when the group or the channel has changed since (the
// "SplineHash" stamp). Safe to use from several threads: the cache is guarded by the session's
// spline-cache mutex, which is held only around lookups and stores.
class OSTREL_CORE_EXPORT SplineManager : public QObject
{
    Q_OBJECT
public:
    explicit SplineManager(QObject* parent = nullptr);
    ~SplineManager() override;

    // The spline of the channel through the group, computed first when missing or stale; null for a
    // channel that never gets one (its name holds "InternalStandard"). Throws std::runtime_error for
    // a null group or channel.
    QSharedPointer<TimeSeriesData> spline(QSharedPointer<SelectionGroup> group, QSharedPointer<TimeSeriesData> channel);

    // Fits an interpolator of the type through (x, y) with the standard errors w and evaluates it at
    // t (null: the index time).
    QSharedPointer<OstrelArray> calculateSpline(const OstrelArray& x, const OstrelArray& y, const OstrelArray& w,
                                                Interpolator::InterpolatorType type,
                                                QSharedPointer<OstrelArray> t = QSharedPointer<OstrelArray>());

    // The type to fit when only n points are available: simpler types where the requested one needs
    // more points.
    static Interpolator::InterpolatorType interpolatorAdjustedForAvailableData(int n,
                                                                              Interpolator::InterpolatorType type);

    // Drop the splines of every channel whose name ends with the text, of every group whose name
    // begins with it.
    void pruneChannel(const QString& name);
    void pruneGroup(const QString& name);

    // The number of cached splines; for tests and diagnostics.
    int count() const;

signals:
    void updateStart();
    void updateFinished();

public slots:
    void clear();
    // Computes the spline of one pair and caches it.
    void updateSpline(QSharedPointer<SelectionGroup> g, QSharedPointer<TimeSeriesData> t);
    // Computes the splines of every pair; empty lists mean every group and every channel.
    void update(QList<QSharedPointer<SelectionGroup>> sglist,
                QList<QSharedPointer<TimeSeriesData>> tlist = QList<QSharedPointer<TimeSeriesData>>());

private:
    // Group name and channel name: the pair a spline belongs to.
    using Key = QPair<QString, QString>;

    // Computes, caches and returns the spline of the pair.
    QSharedPointer<TimeSeriesData> computeSpline(const QSharedPointer<SelectionGroup>& g,
                                                 const QSharedPointer<TimeSeriesData>& t);

    QHash<Key, QSharedPointer<TimeSeriesData>> m_cache;
};
