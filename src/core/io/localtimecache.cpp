/*
 * Turns local wall-clock times into epoch milliseconds by arithmetic on an offset cached per hour,
 * and leaves hours without one fixed offset to QDateTime.
 */
#include "io/localtimecache.h"

#include <QDateTime>

#include <limits>

namespace {
constexpr int unsteady = std::numeric_limits<int>::min();
}

qint64 LocalTimeCache::toMSecsSinceEpoch(const QDate& date, const QTime& time)
{
    const qint64 hour = date.toJulianDay() * 24 + time.hour();
    auto it = m_offsets.constFind(hour);
    if (it == m_offsets.constEnd()) {
        const QTime first(time.hour(), 0);
        const QTime last(time.hour(), 59, 59, 999);
        const QDateTime start(date, first);
        const QDateTime end(date, last);
        // A skipped start or end of the hour comes back invalid or moved to another time, so both
        // are compared with what was asked.
        const bool steady = start.isValid() && end.isValid() && start.time() == first && end.time() == last &&
                            start.offsetFromUtc() == end.offsetFromUtc();
        it = m_offsets.insert(hour, steady ? start.offsetFromUtc() : unsteady);
    }
    if (*it == unsteady)
        return QDateTime(date, time).toMSecsSinceEpoch();
    // One hour east of UTC, 01:00 on 1 January 1970 gives wall 3600000, less 3600 * 1000, so 0.
    const qint64 wall = (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400000LL + time.msecsSinceStartOfDay();
    return wall - qint64(*it) * 1000;
}
