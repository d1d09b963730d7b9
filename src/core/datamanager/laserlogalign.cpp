/*
 * Shifts a laser log in time so that its laser state fits a measured signal. All checks and the
 * search for the shift come before the first change, so a NaN result leaves the log as it was.
 * After that the time array, the log's offset and its samples move together.
 */
#include "datamanager/laserlogalign.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "helpers/timeoffset.h"
#include "log/log.h"
#include "records/samplemetadata.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

double laserlog::alignToSignal(DataManager& data, const QSharedPointer<ImportedLaserLogFile>& log,
                               const OstrelArray& time, const OstrelArray& signal)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    if (!log)
        return kNaN;
    const QSharedPointer<OstrelArray> laserTime = log->laserData(ImportedLaserLogFile::lasertime);
    const QSharedPointer<OstrelArray> laserState = log->laserData(ImportedLaserLogFile::laserstate);
    if (time.is_empty() || time.n_elem != signal.n_elem || laserTime->is_empty() ||
        laserTime->n_elem != laserState->n_elem)
        return kNaN;
    // The caller's signal is const, so the non-finite values are zeroed in a copy.
    OstrelArray cleaned = signal;
    cleaned.elem(arma::find_nonfinite(cleaned)).zeros();
    const double shift = OstrelHelpers::timeOffset(time, cleaned, *laserTime, *laserState);
    if (!std::isfinite(shift))
        return kNaN;
    // The array keeps the offset in force: the shift found now comes on top of the one it carries.
    const double before = (*laserTime)[0];
    *laserTime += shift;
    // The offset grows by what the first time really moved, which rounding can make slightly
    // different from the shift. A log at 2.0 s that moves by 0.5 s ends at 2.5 s.
    const double offset = log->timeOffset() + ((*laserTime)[0] - before);
    log->setTimeOffset(offset);
    int count = 0;
    data.lockImportedLaserLogsList();
    // Each sample is put at the offset against its own times, whatever offset it had.
    for (const auto& sample : log->samples()) {
        if (!sample)
            continue;
        // Read before setOffset() replaces it: a start of 102 with a previous offset of 2 is set
        // back to 100.
        const double previous = sample->offset();
        sample->setStartTimestamp(sample->startTimestamp() - previous);
        sample->setEndTimestamp(sample->endTimestamp() - previous);
        sample->setOffset(offset);
        ++count;
    }
    data.unlockImportedLaserLogsList();
    OvLog().information(QCoreApplication::translate("DataManager", "Adjusted the time of %1 laser samples by %2 s")
                            .arg(count)
                            .arg(QString::number(offset)));
    return offset;
}
