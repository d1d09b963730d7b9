#pragma once

#include "ostrelcore_global.h"

#include <QDateTime>

// Times as seconds since 1970-01-01 UTC (doubles), the form every record of the session keeps, and
// the dates they become. Only the moments of the years 1 to 9999 become dates: a double beyond them
// (or NaN, or an infinity) has no millisecond count a date can hold, and converting it would overflow.
namespace epochtime {

// 0001-01-01T00:00:00 and 9999-12-31T23:59:59 UTC.
constexpr double earliest = -62135596800.0;
constexpr double latest = 253402300799.0;

// Whether the seconds name a moment of the years 1 to 9999 (false for NaN and the infinities).
constexpr bool isDate(double seconds)
{
    return seconds >= earliest && seconds <= latest;
}

// The date-time of the seconds, cut toward zero to whole milliseconds; an invalid date-time for
// seconds that are no date (isDate false).
OSTREL_CORE_EXPORT QDateTime toDateTime(double seconds, Qt::TimeSpec zone = Qt::LocalTime);

// The same with the seconds first moved a microsecond up and then cut down to the millisecond: a time
// that is a whole millisecond can come out of the multiplication a hair below it (1.001 × 1000 gives
// 1000.9999999999999), and keeps its own millisecond this way.
OSTREL_CORE_EXPORT QDateTime toDateTimeKeepingMilliseconds(double seconds, Qt::TimeSpec zone = Qt::LocalTime);

// Milliseconds since the epoch held in a double (stored records, result tables) as a date-time, cut
// toward zero; an invalid date-time when they name no moment of the years 1 to 9999.
OSTREL_CORE_EXPORT QDateTime fromMilliseconds(double milliseconds, Qt::TimeSpec zone = Qt::LocalTime);

} // namespace epochtime
