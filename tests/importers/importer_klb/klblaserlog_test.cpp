// The laser-log tables of KLB archives: columns and cells as read, the event pass, the samples and the
// state steps.

#include "klblaserlog.h"

#include "records/samplemetadata.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const char kHeader[] = "Timestamp,Seq,Sub,Vertex,Name,X,Y,TX,TY,Speed,State,Rep,Type,Spot,a,b,c,d,Z\n";

// A row at `seconds` after 2020-03-01 10:00:00 local time.
QByteArray row(double seconds, const char* state, const char* name = "", const char* spot = "50",
               const char* z = "7", const char* x = "100")
{
    const QDateTime t = QDateTime(QDate(2020, 3, 1), QTime(10, 0)).addMSecs(qint64(std::llround(seconds * 1000)));
    QByteArray r = t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
    r += ",1,2,3,";
    r += name;
    r += ",";
    r += x;
    r += ",200,101,201,10,";
    r += state;
    r += ",20,Spot,";
    r += spot;
    r += ",0,0,0,0";
    if (z) {
        r += ",";
        r += z;
    }
    return r + "\n";
}

double base()
{
    return QDateTime(QDate(2020, 3, 1), QTime(10, 0)).toMSecsSinceEpoch() / 1000.0;
}

std::vector<double> relative(const OstrelArray& t)
{
    std::vector<double> out;
    for (double v : t)
        out.push_back(v - base());
    return out;
}

std::vector<double> asVector(const OstrelArray& a)
{
    return std::vector<double>(a.begin(), a.end());
}

} // namespace

TEST(KLBLaserLog, TheWorkedExampleSkipsOneEventAndStepsEveryStateChange)
{
    KLBLaserLog log;
    const QByteArray csv = QByteArray(kHeader) + row(10.0, "Off", "A") + row(10.5, "On") + row(11.0, "Off") +
                           row(12.0, "On") + row(15.0, "Off");
    EXPECT_TRUE(log.append(csv, QStringLiteral("log.csv")).isEmpty());
    KLBLaserLog::Settings settings;
    settings.minimumOnDuration = 1.0;
    EXPECT_EQ(log.filterEvents(settings), 1);

    const auto samples = log.samples(QStringLiteral("/data/run.klb"));
    ASSERT_EQ(samples.size(), 1);
    EXPECT_DOUBLE_EQ(samples.first()->startTimestamp() - base(), 12.0);
    EXPECT_DOUBLE_EQ(samples.first()->endTimestamp() - base(), 15.0);
    EXPECT_EQ(samples.first()->sampleName(), QStringLiteral("A"));
    EXPECT_EQ(samples.first()->spotShape(), QStringLiteral("circle"));
    EXPECT_EQ(samples.first()->sourceFileName(), QStringLiteral("/data/run.klb"));

    // By hand: a row of the old state 5e-7 s before each change.
    const auto arrays = log.steppedArrays();
    EXPECT_EQ(arrays.size(), 16);
    EXPECT_EQ(asVector(arrays.value(QStringLiteral("LaserState"))), (std::vector<double>{0, 0, 0, 0, 1, 1, 0}));
    const std::vector<double> t = relative(arrays.value(QStringLiteral("laserLogTime")));
    const std::vector<double> expected{10.0, 10.5, 11.0, 12.0 - 5e-7, 12.0, 15.0 - 5e-7, 15.0};
    ASSERT_EQ(t.size(), expected.size());
    for (size_t i = 0; i < t.size(); ++i)
        EXPECT_NEAR(t[i], expected[i], 1e-6) << i;
    for (const QString& name : arrays.keys())
        EXPECT_EQ(arrays.value(name).n_elem, 7u) << name.toStdString();
}

TEST(KLBLaserLog, TheKeepRuleActsOnRunsOfOneSampleName)
{
    // Three events under A, then one under B, then A again: a new group.
    const QByteArray csv = QByteArray(kHeader) + row(0, "Off", "A") + row(1, "On") + row(2, "Off") + row(3, "On") +
                           row(4, "Off") + row(5, "On") + row(6, "Off") + row(7, "On", "B") + row(8, "Off") +
                           row(9, "On", "A") + row(10, "Off");
    struct Case
    {
        int keep;
        std::vector<double> starts;
    };
    const Case cases[] = {
        {0, {1, 3, 5, 7, 9}},
        {1, {1, 7, 9}},
        {2, {5, 7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        KLBLaserLog log;
        log.append(csv, QStringLiteral("log.csv"));
        KLBLaserLog::Settings settings;
        settings.eventsToKeep = c.keep;
        EXPECT_EQ(log.filterEvents(settings), 0);
        std::vector<double> starts;
        for (const auto& s : log.samples(QStringLiteral("a.klb")))
            starts.push_back(s->startTimestamp() - base());
        EXPECT_EQ(starts, c.starts);
    }
}

TEST(KLBLaserLog, CellsAreReadByPositionWithTheirOwnRules)
{
    struct Case
    {
        const char* spot;
        double width;
        double height;
    };
    const Case spots[] = {{"50x30", 50, 30}, {"50", 50, 50}, {"50X30", 0, 0}, {"x", 0, 0}, {" 40x20x9", 40, 20}};
    for (const Case& c : spots) {
        const auto size = KLBLaserLog::spotSize(c.spot);
        EXPECT_EQ(size.first, c.width) << c.spot;
        EXPECT_EQ(size.second, c.height) << c.spot;
    }
    EXPECT_EQ(KLBLaserLog::number("  12.5um"), 12.5);
    EXPECT_TRUE(std::isnan(KLBLaserLog::number("n/a")));
    EXPECT_TRUE(std::isnan(KLBLaserLog::number("")));

    // Two tables: the first lacks column 18 on one row, so its Z is 0 throughout; the second keeps it.
    // Text in a number column reads NaN; the rows come out in time order; names carry down.
    KLBLaserLog log;
    log.append(QByteArray(kHeader) + row(5, "On", "P1", "50", "7") + row(6, "Off", "", "50", nullptr),
               QStringLiteral("one.csv"));
    log.append(QByteArray(kHeader) + row(2, "On", "", "50", "9", "abc") + row(3, "Off", "P2", "50", "9"),
               QStringLiteral("two.csv"));
    ASSERT_EQ(log.rowCount(), 4);
    log.filterEvents(KLBLaserLog::Settings());
    EXPECT_EQ(relative(OstrelArray(log.array(KLBLaserLog::Time))), (std::vector<double>{2, 3, 5, 6}));
    EXPECT_EQ(log.array(KLBLaserLog::Z), (std::vector<double>{9, 9, 0, 0}));
    EXPECT_TRUE(std::isnan(log.array(KLBLaserLog::X)[0]));
    EXPECT_EQ(log.array(KLBLaserLog::X)[1], 100.0);
    EXPECT_EQ(log.names(), (QStringList{QStringLiteral("-"), QStringLiteral("P2"), QStringLiteral("P1"),
                                       QStringLiteral("P1")}));
    EXPECT_EQ(log.samples(QStringLiteral("a.klb")).size(), 2);
}

TEST(KLBLaserLog, ShortBlankAndUndatedRowsAreSkippedWithAWarning)
{
    KLBLaserLog log;
    const QByteArray csv = "\xEF\xBB\xBF" + QByteArray(kHeader) + row(1, "On", "A") + "\n" + "2020-03-01 10:00:01.500,1,2\n" +
                           "yesterday,1,2,3,A,1,2,3,4,5,On,6,Spot,50\n" + row(2, "Off") + "\r\n";
    const QStringList warnings = log.append(csv, QStringLiteral("AlmanacData/LaserLog/x.csv"));
    ASSERT_EQ(warnings.size(), 2) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings.at(0).contains(QLatin1String("Skipped 3 rows of the laser log AlmanacData/LaserLog/x.csv")));
    EXPECT_TRUE(warnings.at(1).contains(QLatin1String("Skipped 1 rows")));
    EXPECT_EQ(log.rowCount(), 2);
    log.filterEvents(KLBLaserLog::Settings());
    EXPECT_EQ(log.samples(QStringLiteral("a.klb")).size(), 1);

    KLBLaserLog empty;
    EXPECT_TRUE(empty.append(QByteArray(kHeader), QStringLiteral("h.csv")).isEmpty());
    EXPECT_TRUE(empty.append(QByteArray(), QStringLiteral("e.csv")).isEmpty());
    EXPECT_EQ(empty.rowCount(), 0);
}
