/*
 * Checks the statistics a channel computes over a selection against values worked out by other
 * means. The table test calls stats() with an explicit method and compares figures and counts;
 * other tests cover mean(), the quick path that takes its method from the session's data manager.
 * Groups belong to a data manager owned by the fixture, but the statistics methods are
 * session-wide, so they are saved before a test and put back after it. Channels have whole-second
 * times starting at 0, so the index of a point equals its time.
 */
#include "dmtesthelpers.h"

#include "datamanager/datamanager.h"
#include "records/timeseriesstatistics.h"
#include "sessionmanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using dmtest::vec;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A channel on times 0, 1, 2, ... and a selection group to put selections in. The session's own
// statistics methods are restored after each test.
class Statistics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_normal = Session().data()->normalStatsMethod();
        m_baseline = Session().data()->baselineStatsMethod();
        m_samples = m_dm.createSelectionGroup(QStringLiteral("Samples"), SelectionGroup::sgSample);
        m_baselines = m_dm.createSelectionGroup(QStringLiteral("Baselines"), SelectionGroup::sgBaseline);
    }
    void TearDown() override
    {
        Session().data()->setNormalStatsMethod(m_normal);
        Session().data()->setBaselineStatsMethod(m_baseline);
    }

    static QSharedPointer<TimeSeriesData> channelOf(const std::vector<double>& values, const QString& name = "Ch")
    {
        // Needs at least one value: for an empty vector the range would run from 0 to -1, and
        // regspace counts down, giving two times.
        const OstrelArray data(values);
        return dmtest::channel(name, arma::regspace<OstrelArray>(0, double(values.size()) - 1), data);
    }

    // A selection over the points first..last (inclusive) of a channel on times 0, 1, 2, ...
    QSharedPointer<Selection> over(double first, double last, QSharedPointer<SelectionGroup> group = {})
    {
        // Without a group the selection goes to the sample group, so mean() and the Default method
        // then follow the session's normal method, not the baseline one.
        if (!group)
            group = m_samples;
        // The margin keeps the end points clear of the interval's bounds while their neighbours, a
        // full second away, stay out. over(4, 5) spans 3.75 to 5.25 and holds points 4 and 5.
        auto s = QSharedPointer<Selection>::create(group, first - 0.25, last + 0.25);
        group->addSelection(s);
        return s;
    }

    DataManager m_dm;
    QSharedPointer<SelectionGroup> m_samples;
    QSharedPointer<SelectionGroup> m_baselines;

private:
    // Private, so the test bodies, which are derived classes, cannot change what TearDown writes
    // back.
    TimeSeriesData::StatsMethod m_normal = TimeSeriesData::smMeanNoOutlierRejection;
    TimeSeriesData::StatsMethod m_baseline = TimeSeriesData::smMeanNoOutlierRejection;
};

// One table row: a data set name, a method number that the test casts to StatsMethod, and the
// expected result. The uncertainty is twice the median absolute deviation (MAD) of the kept points
// for methods 3 to 5 and twice their sample SD for the others. That holds for the geometric means
// too: "decades" with method 6 has 2 x 54.74 = 109.49 beside a mean of 10.
struct StatsCase {
    const char* data;
    int method;
    double mean;
    double uncertainty;
    int outliers;
    // Covers the points left after rejection: "outlier" sums to 110 without rejection and to 9
    // with method 4.
    double sum;
};

// Worked out independently with numpy (np.std(ddof=1), np.median) from the definitions of each method;
// NaN in the table means "no value".
const StatsCase kCases[] = {
    {"outlier", 0, 22.0, 87.23531395025755, 0, 110.0},
    {"outlier", 1, 22.0, 87.23531395025755, 0, 110.0},
    {"outlier", 2, 22.0, 87.23531395025755, 0, 110.0},
    {"outlier", 3, 3.0, 2.0, 0, 110.0},
    {"outlier", 4, 3.0, 2.0, 2, 9.0},
    {"outlier", 5, 2.5, 2.0, 1, 10.0},
    {"outlier", 6, 4.742881219558623, 87.23531395025755, 0, 110.0},
    {"outlier", 7, 4.742881219558623, 87.23531395025755, 0, 110.0},
    {"outlier", 8, 4.742881219558623, 87.23531395025755, 0, 110.0},
    {"withNaN", 0, 3.0, 2.8284271247461903, 0, 6.0},
    {"withNaN", 3, 3.0, 2.0, 0, 6.0},
    {"withNaN", 6, 2.82842712474619, 2.8284271247461903, 0, 6.0},
    {"decades", 3, 10.0, 18.0, 0, 111.0},
    {"decades", 4, 5.5, 9.0, 1, 11.0},
    {"decades", 6, 9.999999999999998, 109.48972554536796, 0, 111.0},
    {"zero", 0, 5.0, 14.142135623730951, 0, 10.0},
    {"zero", 6, NaN, NaN, 0, NaN},
    {"zero", 7, NaN, NaN, 0, NaN},
    {"zero", 8, NaN, NaN, 0, NaN},
    {"constant", 1, 5.0, 0.0, 0, 20.0},
    {"constant", 4, 5.0, 0.0, 0, 20.0},
    {"constant", 7, 5.0, 0.0, 0, 20.0},
    {"noisy", 0, 9.955, 3.559790880250006, 0, 99.55},
    {"noisy", 1, 10.394444444444444, 2.3592607128316936, 1, 93.55},
    {"noisy", 2, 9.955, 3.559790880250006, 0, 99.55},
    {"noisy", 3, 10.025, 0.3999999999999986, 0, 99.55},
    {"noisy", 4, 10.025, 0.29999999999999893, 2, 80.05000000000001},
    {"noisy", 5, 10.025, 0.29999999999999893, 2, 80.05000000000001},
    {"noisy", 6, 9.794996508970515, 3.559790880250006, 0, 99.55},
    {"noisy", 7, 10.3431928632164, 2.3592607128316936, 1, 93.55},
    {"noisy", 8, 9.794996508970515, 3.559790880250006, 0, 99.55},
    {"skewed", 0, 3.2666666666666666, 3.9462513858090693, 0, 29.4},
    {"skewed", 1, 2.675, 1.8424827969733821, 1, 21.4},
    {"skewed", 2, 3.2666666666666666, 3.9462513858090693, 0, 29.4},
    {"skewed", 3, 3.0, 0.09999999999999964, 0, 29.4},
    {"skewed", 4, 3.0, 0.040000000000000036, 4, 15.0},
    {"skewed", 5, 3.0, 0.09999999999999964, 2, 21.0},
    {"skewed", 6, 2.673947569825694, 3.9462513858090693, 0, 29.4},
    {"skewed", 7, 3.3907010399668778, 3.537618246383131, 1, 29.0},
    {"skewed", 8, 2.673947569825694, 3.9462513858090693, 0, 29.4},
};

// A name that matches no branch gets the skewed set, so a new data set needs its own branch before
// the last return.
std::vector<double> dataSet(const std::string& name)
{
    // The median is 3 and the MAD 1. Method 4 keeps what lies strictly inside 3 ± 2, so 1 goes
    // along with 100 and 2 + 3 + 4 = 9 remains; method 5 allows 3 ± 3 and drops just 100. Method 1
    // keeps 100, which itself raises the SD to 43.6, so the limit is 22 + 87.2 = 109.2.
    if (name == "outlier")
        return {1, 2, 3, 4, 100};
    if (name == "withNaN")
        return {2, NaN, 4};
    if (name == "decades")
        return {1, 10, 100};
    // The logarithm of 0 is not finite, so the geometric methods 6 to 8 expect no value, not even
    // a sum.
    if (name == "zero")
        return {0, 10};
    // The spread is 0, and strict bounds of 5 ± 0 would hold no point; the rejecting methods are
    // still expected to keep all four.
    if (name == "constant")
        return {5, 5, 5, 5};
    // Method 1 allows 9.955 ± 3.560, that is 6.395 to 13.515, so 6.0 goes and 13.5 just stays. The
    // other nine have 10.394 ± 2.359, where a second pass would drop 13.5 as well; the table
    // expects a single pass.
    if (name == "noisy")
        return {10.2, 9.8, 10.1, 10.0, 9.9, 13.5, 10.3, 9.7, 10.05, 6.0};
    // Separates arithmetic from geometric rejection. Method 1 drops 8.0, which is above 3.267 +
    // 3.946 = 7.213; method 7 sets its bounds on logarithms, where 8.0 lies within two SD and 0.4
    // does not.
    return {3.1, 2.9, 3.05, 2.95, 3.0, 3.02, 2.98, 8.0, 0.4}; // skewed
}

void expectSame(double actual, double expected, const std::string& what)
{
    // Takes the actual value first. The tolerance grows with the expected value but is at least
    // 1e-12, so an expected 0 does not demand an exact match.
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual;
    else
        EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << what;
}

TEST_F(Statistics, EveryMethodOverASelectionMatchesIndependentValues)
{
    for (const StatsCase& c : kCases) {
        const std::vector<double> values = dataSet(c.data);
        const auto ch = channelOf(values);
        const auto s = over(0, double(values.size()) - 1);
        const TimeSeriesStats st = ch->stats(s, TimeSeriesData::StatsMethod(c.method));
        const std::string what = std::string(c.data) + " method " + std::to_string(c.method);
        expectSame(st.mean, c.mean, what + " mean");
        expectSame(st.uncertainty, c.uncertainty, what + " uncertainty");
        expectSame(st.sum, c.sum, what + " sum");
        EXPECT_EQ(st.numberOfOutliers, c.outliers) << what;
        // NaN points count here but not as finite points: "withNaN" has three points, two of them
        // finite.
        EXPECT_EQ(st.numberOfPoints, int(values.size())) << what;
        EXPECT_EQ(st.numberOfFinitePoints, int(std::count_if(values.begin(), values.end(),
                                                             [](double x) { return std::isfinite(x); })))
            << what;
        m_samples->removeSelection(s);
    }
}

TEST_F(Statistics, AllNaNRangeHasNoValueAndNoOutliers)
{
    const auto ch = channelOf({NaN, NaN, NaN});
    const TimeSeriesStats st = ch->stats(over(0, 2), TimeSeriesData::smMean2SDOutlierRejection);
    EXPECT_TRUE(std::isnan(st.mean));
    EXPECT_TRUE(std::isnan(st.uncertainty));
    EXPECT_TRUE(std::isnan(st.sum));
    EXPECT_EQ(st.numberOfPoints, 3);
    EXPECT_EQ(st.numberOfFinitePoints, 0);
    EXPECT_EQ(st.numberOfOutliers, 0);
}

TEST_F(Statistics, SelectionWithoutPointsHasNoPointsAndNoValue)
{
    // Times 0..4; a selection from 1.2 to 1.8 holds no point (start index 2, end index 1).
    const auto ch = channelOf({1, 2, 3, 4, 5});
    auto s = QSharedPointer<Selection>::create(m_samples, 1.2, 1.8);
    m_samples->addSelection(s);
    const TimeSeriesSegment seg = ch->segment(s);
    ASSERT_EQ(seg.ranges.size(), 1);
    // A first index above the second stands for a range with no point. The indices are unsigned,
    // so subtracting them would wrap around.
    EXPECT_EQ(seg.ranges.first().first, 2u);
    EXPECT_EQ(seg.ranges.first().second, 1u);
    EXPECT_EQ(seg.asuvec().n_elem, 0u);

    const TimeSeriesStats st = ch->stats(s, TimeSeriesData::smMeanNoOutlierRejection);
    EXPECT_EQ(st.numberOfPoints, 0);
    EXPECT_EQ(st.numberOfFinitePoints, 0);
    EXPECT_TRUE(std::isnan(st.mean));
    EXPECT_EQ(ch->numberOfPoints(s), 0);
    EXPECT_TRUE(std::isnan(ch->mean(s)));
}

TEST_F(Statistics, QuickMeanUsesInclusiveBoundsAndTheSessionMethod)
{
    // Independently (numpy): [1,2,3,4,100] with median ± 2 MAD inclusive keeps [1,2,3,4] -> 2.5;
    // "noisy" with mean ± 2 SD inclusive drops only 6.0 -> 10.394444...
    struct Case {
        std::vector<double> values;
        TimeSeriesData::StatsMethod method;
        // May differ from stats() on the same points: the quick bounds 3 ± 2 include 1 and give
        // 2.5, where the table's method 4 leaves it out and gives 3.
        double expected;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 100}, TimeSeriesData::smMedianMAD2SDOutlierRejection, 2.5},
        {{1, 2, 3, 4, 100}, TimeSeriesData::smMedianMAD3SDOutlierRejection, 2.5},
        {{1, 2, 3, 4, 100}, TimeSeriesData::smMean2SDOutlierRejection, 22.0},
        {{10.2, 9.8, 10.1, 10.0, 9.9, 13.5, 10.3, 9.7, 10.05, 6.0}, TimeSeriesData::smMean2SDOutlierRejection,
         10.394444444444444},
        {{10.2, 9.8, 10.1, 10.0, 9.9, 13.5, 10.3, 9.7, 10.05, 6.0}, TimeSeriesData::smMedianMAD2SDOutlierRejection,
         10.025},
        {{1, 10, 100}, TimeSeriesData::smGeoMeanNoOutlierRejection, 10.0},
        {{2, NaN, 4}, TimeSeriesData::smMeanNoOutlierRejection, 3.0},
        {{1, 2, 3}, TimeSeriesData::Default, NaN},
    };
    for (const Case& c : cases) {
        // mean() has no method argument, so the session setting has to be in place before the
        // call. With Default stored there, the expected result is NaN.
        Session().data()->setNormalStatsMethod(c.method);
        const auto ch = channelOf(c.values);
        const auto s = over(0, double(c.values.size()) - 1);
        expectSame(ch->mean(s), c.expected, "method " + std::to_string(int(c.method)));
        m_samples->removeSelection(s);
    }
}

TEST_F(Statistics, DefaultMethodFollowsTheKindOfGroup)
{
    // The two settings give 3 and 22 on this data, so a result shows which one was used. The last
    // check shows that an explicit method overrides the kind of group.
    Session().data()->setNormalStatsMethod(TimeSeriesData::smMedianMADNoOutlierRejection);
    Session().data()->setBaselineStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
    const auto ch = channelOf({1, 2, 3, 4, 100});
    EXPECT_EQ(ch->stats(over(0, 4), TimeSeriesData::Default).mean, 3.0);         // median
    EXPECT_EQ(ch->stats(over(0, 4, m_baselines), TimeSeriesData::Default).mean, 22.0); // mean
    EXPECT_EQ(ch->stats(over(0, 4, m_baselines), TimeSeriesData::smMedianMADNoOutlierRejection).mean, 3.0);
}

TEST_F(Statistics, QuickMeanOfPpmChannelOnBaselineIsNaN)
{
    // The name is what sets this channel apart from the others. On a baseline group mean() has no
    // value for it, while stats() still gives 2.
    const auto ppm = channelOf({1, 2, 3}, QStringLiteral("Ca43_ppm"));
    const auto s = over(0, 2, m_baselines);
    EXPECT_TRUE(std::isnan(ppm->mean(s)));
    EXPECT_EQ(ppm->stats(s, TimeSeriesData::smMeanNoOutlierRejection).mean, 2.0);
}

TEST_F(Statistics, LinkedSelectionUsesTheIndicesOfItsComponents)
{
    // The 30 and 40 between the two parts must stay out; one range from the first point to the
    // last would give 84 / 6 = 14.
    const auto ch = channelOf({1, 2, 30, 40, 5, 6});
    const auto a = over(0, 1);
    const auto b = over(4, 5);
    auto linked = QSharedPointer<Selection>::create(m_samples, true);
    linked->addLinkedSelections({a, b});
    m_samples->addSelection(linked);

    const TimeSeriesSegment seg = ch->segment(linked);
    ASSERT_EQ(seg.ranges.size(), 2);
    const TimeSeriesStats st = ch->stats(linked, TimeSeriesData::smMeanNoOutlierRejection);
    EXPECT_EQ(st.numberOfPoints, 4);
    EXPECT_EQ(st.mean, 3.5); // (1 + 2 + 5 + 6) / 4
    EXPECT_EQ(ch->numberOfPoints(linked), 4);
}

TEST_F(Statistics, SegmentIndicesAndPoints)
{
    TimeSeriesSegment seg;
    // Both ends of a range are included, so 3..5 and 8..8 list four indices. points() gives 2 for
    // them and cannot stand in for the length of asuvec().
    seg.ranges = {qMakePair(size_t(3), size_t(5)), qMakePair(size_t(8), size_t(8))};
    const arma::Col<unsigned long long> expected{3, 4, 5, 8};
    EXPECT_TRUE(arma::all(seg.asuvec() == expected));
    EXPECT_EQ(seg.points(), 2);
}

TEST_F(Statistics, IndexBeyondTheDataRaisesAnError)
{
    const auto ch = channelOf({1, 2, 3});
    EXPECT_THROW(ch->stats(arma::Col<unsigned long long>{0, 7}, TimeSeriesData::smMeanNoOutlierRejection),
                 std::out_of_range);
}

TEST_F(Statistics, SelectionOutsideTheChannel)
{
    const auto ch = channelOf({1, 2, 3});
    auto after = QSharedPointer<Selection>::create(m_samples, 10.0, 12.0);
    m_samples->addSelection(after);
    // Past the end of the channel stats() and raw_mean() throw, while mean() and numberOfPoints()
    // answer NaN and 0. A selection that merely falls between two points gets NaN from stats() as
    // well.
    EXPECT_THROW(ch->stats(after, TimeSeriesData::Default), std::runtime_error);
    EXPECT_TRUE(std::isnan(ch->mean(after)));
    EXPECT_EQ(ch->numberOfPoints(after), 0);
    EXPECT_THROW(ch->raw_mean(after), std::runtime_error);
    EXPECT_EQ(ch->raw_mean(over(0, 2)), 2.0);
}

} // namespace

namespace {

// A linked selection's statistics cover the points of all its parts, non-finite values left out of
// the finite count and the figures. Parts over 0..2 (1, NaN, 3) and 6..8 (7, inf, 9): six points, four
// finite, mean (1 + 3 + 7 + 9) / 4 = 5, two SD 2 sqrt(((16 + 4 + 4 + 16) / 3)) (by hand).
TEST_F(Statistics, ALinkedSelectionCountsThePointsOfAllItsPartsAndOnlyTheFiniteOnes)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The gap holds zeros, so counting it would leave the sum at 20 but raise the points to nine
    // and lower the mean to 20 / 7.
    const auto ch = channelOf({1, NaN, 3, 0, 0, 0, 7, inf, 9, 0});
    const auto a = over(0, 2);
    const auto b = over(6, 8);
    a->link(b);
    const auto linked = a->linkedSelection();
    ASSERT_TRUE(linked && linked->isLinked());
    const TimeSeriesStats st = ch->stats(linked, TimeSeriesData::smMeanNoOutlierRejection);
    EXPECT_EQ(st.numberOfPoints, 6);
    EXPECT_EQ(st.numberOfFinitePoints, 4);
    EXPECT_DOUBLE_EQ(st.mean, 5.0);
    EXPECT_DOUBLE_EQ(st.sum, 20.0);
    EXPECT_DOUBLE_EQ(st.uncertainty, 2.0 * std::sqrt(40.0 / 3.0));
}

} // namespace
