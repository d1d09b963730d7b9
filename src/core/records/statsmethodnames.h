#pragma once

#include "ostrelcore_global.h"
#include "records/timeseriesdata.h"

#include <QString>

// What the user reads for a statistics method ("Mean with 3 S.D. outlier reject"), in the log and in
// the preferences alike; the method's number for a value without a name.
OSTREL_CORE_EXPORT QString statsMethodName(TimeSeriesData::StatsMethod method);
