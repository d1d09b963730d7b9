#pragma once

#include "ostrelcore_global.h"

#include <QDate>
#include <QHash>
#include <QTime>

// Local wall-clock times of many rows turned into instants without asking the C library for the time
// zone on every row (it looks at the zone file each time, which costs more than the rest of a row):
// the offset from universal time is kept per hour of wall-clock time. An hour in which the offset
// changes, or that a change skips, is converted the full way, so the result is always what
// QDateTime(date, time).toMSecsSinceEpoch() gives. One cache serves one thread.
class OSTREL_CORE_EXPORT LocalTimeCache
{
public:
    qint64 toMSecsSinceEpoch(const QDate& date, const QTime& time);

private:
    QHash<qint64, int> m_offsets; // hour since the Julian epoch -> seconds east of UTC, or unsteady
};
