/*
 * Turns stored seconds or milliseconds into date-times, testing the range first so that the cast
 * to a 64-bit count cannot overflow.
 */
#include "records/epochtime.h"

#include <cmath>

namespace epochtime {

QDateTime toDateTime(double seconds, Qt::TimeSpec zone)
{
    if (!isDate(seconds)) return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(seconds * 1000.0)), zone);
}

QDateTime toDateTimeKeepingMilliseconds(double seconds, Qt::TimeSpec zone)
{
    if (!isDate(seconds)) return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(seconds * 1000.0 + 1e-3)), zone);
}

QDateTime fromMilliseconds(double milliseconds, Qt::TimeSpec zone)
{
    // Written as a negation so that NaN is rejected too; the exclusive upper bound admits
    // 253402300799999.
    if (!(milliseconds >= earliest * 1000.0 && milliseconds < (latest + 1.0) * 1000.0)) return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), zone);
}

} // namespace epochtime
