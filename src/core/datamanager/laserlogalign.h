#pragma once

#include "ostrelcore_global.h"
#include "ostreltypes.h"

#include <QSharedPointer>

class DataManager;
class ImportedLaserLogFile;

namespace laserlog {

// Lines a laser log up with a signal (its times and values; values that are no number count as 0):
// the shift that best fits the log's laser state to the signal moves the log's laser-time array in
// place and the log's samples with it, and the log's time offset becomes the shift in force against
// the log's own times. Every import that aligns a log by itself goes through here (the Python call,
// the template step's automatic sync, the laser-log archive), so the log is left as the
// synchronisation window expects it. The samples are the record's own, registered in `data` or not
// yet; their list lock of `data` is held while they move. Returns the offset; NaN, with nothing
// moved, when no shift can be found (an empty signal or log, lengths that differ).
OSTREL_CORE_EXPORT double alignToSignal(DataManager& data, const QSharedPointer<ImportedLaserLogFile>& log,
                                        const OstrelArray& time, const OstrelArray& signal);

} // namespace laserlog
