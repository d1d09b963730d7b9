#pragma once

#include "ostrelcore_global.h"
#include "ostreltypes.h"

#include <QString>

#include <limits>
#include <vector>

// Statistics of one channel over the selections of one group. Every field starts at the value it
// keeps when no statistics can be formed.
struct OSTREL_CORE_EXPORT GroupStatsStruct
{
    double mean = std::numeric_limits<double>::quiet_NaN();
    double median = std::numeric_limits<double>::quiet_NaN();
    double uncertainty = std::numeric_limits<double>::quiet_NaN();
    qint32 totalResults = 0;
    qint32 outliers = 0;
    double min = std::numeric_limits<double>::quiet_NaN();
    double max = std::numeric_limits<double>::quiet_NaN();
    double q1 = std::numeric_limits<double>::quiet_NaN();
    double q3 = std::numeric_limits<double>::quiet_NaN();
    double iqr = std::numeric_limits<double>::quiet_NaN();
    OstrelArray bwOutliers;
    // Positions of the rejected selections among the group's counted selections.
    std::vector<quint64> outlierIndices;
    QString tidyMean = QStringLiteral("");
    QString tidyUncert = QStringLiteral("");
    double MSWD = std::numeric_limits<double>::quiet_NaN();
};
