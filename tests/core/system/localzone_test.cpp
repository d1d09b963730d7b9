// The zone named once at start: the same local times as before, and a zone the user set is kept.

#include "system/localzone.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// TZ as it was before a test, put back after it.
class LocalZone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_wasSet = qEnvironmentVariableIsSet("TZ");
        m_was = qgetenv("TZ");
    }
    void TearDown() override
    {
        if (m_wasSet)
            qputenv("TZ", m_was);
        else
            qunsetenv("TZ");
        tzset();
    }
    bool m_wasSet = false;
    QByteArray m_was;
};

// The local offsets (seconds east of UTC, from glibc) at instants across both halves of a year.
QList<long> offsets()
{
    QList<long> list;
    for (std::time_t t : {std::time_t(0), std::time_t(1446130000), std::time_t(1467000000), std::time_t(1700000000)}) {
        std::tm local{};
        localtime_r(&t, &local);
        list << local.tm_gmtoff;
    }
    return list;
}

} // namespace

TEST_F(LocalZone, AnUnsetZoneBecomesTheSystemsZoneFileWithTheSameLocalTimes)
{
    qunsetenv("TZ");
    tzset();
    const QList<long> before = offsets();
    const QByteArray zoneBefore = QTimeZone::systemTimeZoneId();
    localzone::readSystemZoneOnce();
    EXPECT_EQ(qgetenv("TZ"), QByteArray(":/etc/localtime"));
    EXPECT_EQ(offsets(), before);
    // Qt takes the file's name as the system's zone, not as a zone of its own.
    EXPECT_EQ(QTimeZone::systemTimeZoneId(), zoneBefore);
}

TEST_F(LocalZone, AZoneTheUserSetIsKept)
{
    for (const QByteArray& zone : {QByteArray("Europe/Berlin"), QByteArray(""), QByteArray(":/usr/share/zoneinfo/Asia/Tokyo")}) {
        SCOPED_TRACE(zone.constData());
        qputenv("TZ", zone);
        localzone::readSystemZoneOnce();
        EXPECT_TRUE(qEnvironmentVariableIsSet("TZ"));
        EXPECT_EQ(qgetenv("TZ"), zone);
    }
    // The user's zone is the one conversions use: Berlin is CET (+1 h) in January and October 2015
    // and November 2023, CEST (+2 h) in June 2016.
    qputenv("TZ", "Europe/Berlin");
    localzone::readSystemZoneOnce();
    EXPECT_EQ(offsets(), (QList<long>{3600, 3600, 7200, 3600}));
}
