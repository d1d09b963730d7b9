/*
 * Checks how sample records hold their times and survive a trip through JSON. Times are kept as
 * seconds since the epoch, with milliseconds in the fraction, and are built from text, numbers or
 * QDateTime values. Tests whose results depend on local time use a fixture that pins the time zone
 * and restores it afterwards; the others use plain instants. The round trips write one record,
 * read it into a default one and compare field by field.
 */
#include "records/samplemetadata.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Local time is pinned to UTC+10 without daylight saving, so that "local" readings differ from UTC.
class FixedTimeZone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        // Copied into a QByteArray because the pointer from getenv may no longer be valid once
        // setenv changes the variable.
        m_saved = tz ? QByteArray(tz) : QByteArray();
        m_hadTz = tz != nullptr;
        // In a TZ string the sign tells what to add to local time to reach UTC, so -10 means ten
        // hours ahead of it.
        setenv("TZ", "AEST-10", 1);
        // Makes the C library take up the changed variable.
        tzset();
    }
    void TearDown() override
    {
        // An unset TZ and an empty one mean different things, so the variable is removed again if
        // it was not there before.
        if (m_hadTz)
            setenv("TZ", m_saved.constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_saved;
    bool m_hadTz = false;
};

struct TimestampCase {
    const char* what;
    QJsonValue value;
    double expected;
};

// Expected instants from Python's datetime with a fixed +10:00 zone:
// 2019-06-01 12:00:00+10:00 is 1559354400 s; 1990-01-01 00:00:00+10:00 is 631116000 s.
TEST_F(FixedTimeZone, TimestampFromJsonReadsTextNumbersAndMilliseconds)
{
    // Numbers above 631116000000, which is 1990-01-01 local time in milliseconds, are divided by
    // 1000; others count as seconds. So 1559354400123 becomes 1559354400.123, while 1559354400.5
    // stays as it is. Missing values and unreadable text give 0. The limit is a local time, hence
    // the pinned zone.
    const TimestampCase cases[] = {
        {"local text", QJsonValue(QStringLiteral("2019-06-01 12:00:00")), 1559354400.0},
        {"milliseconds of 2019", QJsonValue(1559354400123.0), 1559354400.123},
        {"seconds of 2019 with a fraction", QJsonValue(1559354400.5), 1559354400.5},
        {"missing", QJsonValue(QJsonValue::Undefined), 0.0},
        {"text that is no date", QJsonValue(QStringLiteral("yesterday")), 0.0},
        {"milliseconds exactly at 1990-01-01 local are seconds", QJsonValue(631116000000.0), 631116000000.0},
        {"one millisecond later they are milliseconds", QJsonValue(631116000001.0), 631116000.001},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(timestampFromJson(c.value), c.expected) << c.what;
}

TEST_F(FixedTimeZone, StartDateTimeOfDefaultRecordIsTheEpochInLocalTime)
{
    const SampleMetaData sample;
    EXPECT_EQ(sample.duration(), 0.0);
    EXPECT_EQ(sample.startDateTime().toMSecsSinceEpoch(), 0);
    EXPECT_EQ(sample.startDateTime().timeSpec(), Qt::LocalTime);
    // Instant 0 is midnight UTC, which reads as 10 o'clock in the pinned zone.
    EXPECT_EQ(sample.startDateTime().time().hour(), 10);
}

TEST(SampleMetaData, DynamicPropertiesAreListed)
{
    SampleMetaData sample(QStringLiteral("S1"), 100.0, 110.0);
    sample.setProperty("Comment", QStringLiteral("spot 3"));
    const auto props = sample.properties();
    // Just the property added at run time is listed; the name and times given to the constructor
    // are not.
    ASSERT_EQ(props.size(), 1);
    EXPECT_EQ(props.value(QStringLiteral("Comment")).toString(), QStringLiteral("spot 3"));
    EXPECT_EQ(sample.duration(), 10.0);
}

TEST(OstrelSampleMetaData, JsonRoundTripAndDateTimeConstructor)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1559354400123);
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(1559354460000);
    const OstrelSampleMetaData sample(QStringLiteral("Zircon 1"), start, end, QDir(QStringLiteral("/data/run1.csv")));
    // The constructor turns milliseconds into seconds and must keep the fraction: 1559354400123
    // becomes 1559354400.123.
    EXPECT_DOUBLE_EQ(sample.startTimestamp(), 1559354400.123);
    EXPECT_EQ(sample.sourceFileName(), QStringLiteral("/data/run1.csv"));

    QJsonObject json;
    sample.write(json);
    EXPECT_EQ(json.value("File Path").toString(), QStringLiteral("/data/run1.csv"));
    OstrelSampleMetaData back;
    back.read(json);
    EXPECT_EQ(back.sampleName(), QStringLiteral("Zircon 1"));
    EXPECT_DOUBLE_EQ(back.startTimestamp(), 1559354400.123);
    EXPECT_DOUBLE_EQ(back.endTimestamp(), 1559354460.0);
    EXPECT_EQ(back.sourceFilePath(), QDir(QStringLiteral("/data/run1.csv")));
}

TEST(LaserLogSample, JsonRoundTripRestoresEverythingButZAndSequence)
{
    LaserLogSample s(QStringLiteral("Spot 7"), 1559354400.0, 1559354430.0, QDir(QStringLiteral("/logs/run.csv")),
                     QStringLiteral("Circle"), 20.0, 25.0, 10.0, 5.0, 45.0, 1.5);
    // Each position gets a different number, so that two fields swapped in write or read would be
    // noticed.
    s.setStartX(1.0);
    s.setStartY(2.0);
    s.setStartZ(3.0);
    s.setEndX(4.0);
    s.setEndY(5.0);
    s.setEndZ(6.0);
    s.setSequenceNumber(9);
    s.setImageFileName(QStringLiteral("spot7.png"));
    QJsonObject json;
    s.write(json);

    // Starts from defaults, so whatever matches below came out of the JSON.
    LaserLogSample back;
    back.read(json);
    EXPECT_EQ(back.sampleName(), QStringLiteral("Spot 7"));
    EXPECT_DOUBLE_EQ(back.startTimestamp(), 1559354400.0);
    EXPECT_DOUBLE_EQ(back.endTimestamp(), 1559354430.0);
    EXPECT_EQ(back.sourceFileDir(), QDir(QStringLiteral("/logs/run.csv")));
    EXPECT_EQ(back.sourceFileName(), QStringLiteral("/logs/run.csv"));
    EXPECT_EQ(back.spotShape(), QStringLiteral("Circle"));
    EXPECT_EQ(back.spotHeight(), 20.0);
    EXPECT_EQ(back.spotWidth(), 25.0);
    EXPECT_EQ(back.repRate(), 10.0);
    EXPECT_EQ(back.scanSpeed(), 5.0);
    EXPECT_EQ(back.angle(), 45.0);
    // The offset returns as a plain value: the times above are still those given to the
    // constructor, not moved by 1.5 as setOffset would do.
    EXPECT_EQ(back.offset(), 1.5);
    EXPECT_EQ(back.imageFileName(), QStringLiteral("spot7.png"));
    EXPECT_EQ(back.startX(), 1.0);
    EXPECT_EQ(back.startY(), 2.0);
    EXPECT_EQ(back.endX(), 4.0);
    EXPECT_EQ(back.endY(), 5.0);
    // Z positions and the sequence number do not make the trip, so the new record keeps its
    // defaults of 0.
    EXPECT_EQ(back.startZ(), 0.0);
    EXPECT_EQ(back.endZ(), 0.0);
    EXPECT_EQ(back.sequenceNumber(), 0);
}

TEST(LaserLogSample, MissingStagePositionKeepsTheEarlierValue)
{
    LaserLogSample s;
    s.setStartX(42.0);
    QJsonObject json;
    json["StartY"] = 7.0;
    s.read(json);
    // read changes a stage position only if its key is present, so reading into a used record can
    // leave older positions in place.
    EXPECT_EQ(s.startX(), 42.0);
    EXPECT_EQ(s.startY(), 7.0);
}

TEST(LaserLogSample, OffsetShiftsByTheWholeValueEachTime)
{
    LaserLogSample s(QStringLiteral("a"), 100.0, 110.0, QDir());
    s.setOffset(5.0);
    EXPECT_EQ(s.startTimestamp(), 105.0);
    EXPECT_EQ(s.endTimestamp(), 115.0);
    // The same value again is not a no-op: setOffset adds it to the current times without taking
    // the earlier offset back, so the start goes from 100 to 105 to 110, while offset() holds just
    // the last value.
    s.setOffset(5.0);
    EXPECT_EQ(s.startTimestamp(), 110.0);
    EXPECT_EQ(s.endTimestamp(), 120.0);
    EXPECT_EQ(s.offset(), 5.0);

    // The meta-object property goes through the same setter.
    ASSERT_TRUE(s.QObject::setProperty("offset", 2.0));
    // QObject::setProperty returns true for declared properties only, so the setter has run: 110
    // plus 2 gives 112.
    EXPECT_EQ(s.startTimestamp(), 112.0);
    EXPECT_EQ(s.endTimestamp(), 122.0);
    EXPECT_EQ(s.offset(), 2.0);
}

} // namespace
