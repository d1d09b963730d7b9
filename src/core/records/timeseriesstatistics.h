#pragma once

#include "ostrelcore_global.h"
#include "records/timeseriesdata.h"

#include <armadillo>

#include <QList>
#include <QPair>
#include <QSharedPointer>

#include <cstddef>
#include <limits>

class Selection;

// The points of a channel inside one selection: one (first, last) index pair per range, both included,
// as startIndex and endIndex give them (one range, or one per component of a linked selection), with
// the statistics method to apply. A pair with last < first holds no point.
class OSTREL_CORE_EXPORT TimeSeriesSegment
{
public:
    QList<QPair<size_t, size_t>> ranges;
    TimeSeriesData::StatsMethod method = TimeSeriesData::Default;
    QSharedPointer<Selection> selection;

    // Every index of every range, in list order.
    arma::Col<unsigned long long> asuvec() const;
    // The sum over the ranges of (last − first): one less per range than the number of its indices.
    int points() const;

    // Number of indices of one pair; 0 when last < first (also when last is the "one before zero" that
    // endIndex gives when every timestamp is later).
    static size_t rangeLength(const QPair<size_t, size_t>& range);
};

// The result of a statistics operation: the central value, twice the spread, the point counts and the
// sum of the values the central value was computed from.
class OSTREL_CORE_EXPORT TimeSeriesStats
{
public:
    double mean = std::numeric_limits<double>::quiet_NaN();
    double uncertainty = std::numeric_limits<double>::quiet_NaN();
    int numberOfPoints = 0;
    int numberOfFinitePoints = 0;
    int numberOfOutliers = 0;
    double sum = std::numeric_limits<double>::quiet_NaN();
};
