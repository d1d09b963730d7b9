// Times become dates only within the years 1 to 9999; beyond them, and for NaN and the infinities,
// the date is invalid instead of an overflowing cast.

#include "records/epochtime.h"
#include "records/selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(EpochTime, OnlyMomentsOfTheYears1To9999BecomeDates)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The bounds: (1969 × 365 + 477 leap days) × 86400 = 62135596800 s before 1970, and 9999-12-31
    // 23:59:59 = (8030 × 365 + 1947 leap days) × 86400 − 1 = 253402300799 s after it.
    const struct
    {
        double seconds;
        const char* utc; // null: no date
    } cases[] = {
        {0.0, "1970-01-01T00:00:00.000"},
        {1552387692.351, "2019-03-12T10:48:12.351"},
        {-62135596800.0, "0001-01-01T00:00:00.000"},
        {253402300799.0, "9999-12-31T23:59:59.000"},
        {-62135596800.5, nullptr},
        {253402300799.5, nullptr},
        {3e202, nullptr},
        {-1e300, nullptr},
        {inf, nullptr},
        {-inf, nullptr},
        {std::nan(""), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(epochtime::isDate(c.seconds), c.utc != nullptr);
        const QDateTime keeping = epochtime::toDateTimeKeepingMilliseconds(c.seconds, Qt::UTC);
        EXPECT_EQ(keeping.isValid(), c.utc != nullptr);
        EXPECT_EQ(Selection::dateTimeFromSeconds(c.seconds).isValid(), c.utc != nullptr);
        if (c.utc) { EXPECT_EQ(keeping.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")), QLatin1String(c.utc)); }
    }
    // 1.001 × 1000 is 1000.9999999999999 in doubles (Python gives the same): cut toward zero it is
    // 1000 ms, the microsecond's allowance keeps 1001.
    EXPECT_EQ(epochtime::toDateTime(1.001, Qt::UTC).toMSecsSinceEpoch(), 1000);
    EXPECT_EQ(epochtime::toDateTimeKeepingMilliseconds(1.001, Qt::UTC).toMSecsSinceEpoch(), 1001);
    // Times before 1970 are cut toward zero too: −0.0015 s is −1 ms.
    EXPECT_EQ(epochtime::toDateTime(-0.0015, Qt::UTC).toMSecsSinceEpoch(), -1);
}

TEST(EpochTime, MillisecondsHeldInDoublesBecomeDatesWithinTheSameYears)
{
    const struct
    {
        double milliseconds;
        qint64 expected; // -1: no date
    } cases[] = {
        {0.0, 0},
        {1552387692351.0, 1552387692351},
        {253402300799999.0, 253402300799999},
        {253402300800000.0, -1},
        {-62135596800000.0, -62135596800000},
        {-62135596800001.0, -1},
        {1e300, -1},
        {std::nan(""), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        const QDateTime d = epochtime::fromMilliseconds(c.milliseconds, Qt::UTC);
        EXPECT_EQ(d.isValid(), c.expected != -1);
        if (c.expected != -1) { EXPECT_EQ(d.toMSecsSinceEpoch(), c.expected); }
    }
}
