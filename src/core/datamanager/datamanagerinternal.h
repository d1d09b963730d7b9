#pragma once

// Helpers shared by the data manager's source files; not part of the library's interface.

#include "records/timeseriesdata.h"

namespace datamanagerinternal {

// The five channel lists in lookup order.
constexpr TimeSeriesData::TimeSeriesType kChannelTypes[] = {TimeSeriesData::tsInput, TimeSeriesData::tsIntermediate,
                                                            TimeSeriesData::tsOutput, TimeSeriesData::tsSpline,
                                                            TimeSeriesData::tsTemp};

inline bool isChannelType(int type)
{
    for (TimeSeriesData::TimeSeriesType t : kChannelTypes)
        if (int(t) == type)
            return true;
    return false;
}

} // namespace datamanagerinternal
