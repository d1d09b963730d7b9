#pragma once

#include "ostrelcore_global.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "results/result.h"
#include "resultsmanager/groupstatsstruct.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <QWeakPointer>

#include <atomic>
#include <mutex>
#include <unordered_map>

// The session's cache of results: one Result per selection and channel, computed on demand from the
// channel's statistics over the selection (with units, propagated uncertainty and detection limits)
// and kept until the cache is cleared or pruned. Also forms the statistics of a channel over a
// selection group and the JSON snapshot of every selection's statistics.
//
// A selection's entries belong to that selection object: they are dropped when it is destroyed, and
// a later selection that happens to occupy the same memory never sees them. A channel's entries
// follow its name.
class OSTREL_CORE_EXPORT ResultsManager : public QObject
{
    Q_OBJECT
public:
    enum OutlierRejectionType { None = 0, TwoSDRejection = 1, ThreeSDRejection = 2 };
    Q_ENUM(OutlierRejectionType)
    enum AverageType { Mean = 0, Median = 1, WeightedMean = 2 };
    Q_ENUM(AverageType)
    enum UncertaintyType {
        TwoSDabsolute = 0,
        TwoSDpercent = 1,
        TwoSDppm = 2,
        TwoSEabsolute = 3,
        TwoSEpercent = 4,
        TwoSEppm = 5
    };
    Q_ENUM(UncertaintyType)

    // What the group statistics take from one selection's result.
    struct GroupStatsInput
    {
        double value;
        double uncertainty; // two standard errors, or the propagated uncertainty when preferred
        int finitePoints;
    };

    explicit ResultsManager(QObject* parent = nullptr);
    ~ResultsManager() override;

    // The statistics over figures already fetched, one per counted selection in the group's order.
    static GroupStatsStruct groupStats(const QVector<GroupStatsInput>& inputs, OutlierRejectionType rejection,
                                       AverageType average, UncertaintyType uncertaintyType);

public slots:
    void update(QList<QSharedPointer<SelectionGroup>> groups, QList<QSharedPointer<TimeSeriesData>> channels);
    void update(QList<QSharedPointer<Selection>> selections, QList<QSharedPointer<TimeSeriesData>> channels);
    void pruneSelections(SelectionGroup::SelectionGroupTypes types);
    void pruneChannel(const QString& name);
};
