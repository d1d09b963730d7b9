#include "resultsmanager/resultsmanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// Expected figures below were worked out by hand or with numpy (std with ddof=1, median) outside
// these tests; each case says which.

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
using RM = ResultsManager;

QVector<RM::GroupStatsInput> inputs(const std::vector<double>& values, double u = 0.1, int f = 10)
{
    QVector<RM::GroupStatsInput> in;
    for (double v : values)
        in.append({v, u, f});
    return in;
}

// NaN where NaN is expected, else equal within a relative tolerance.
void expectFigure(double expected, double actual, const char* what)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << " is " << actual;
    else
        EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << what;
}

struct StatsCase
{
    const char* name;
    QVector<RM::GroupStatsInput> in;
    RM::OutlierRejectionType rejection;
    RM::AverageType average;
    RM::UncertaintyType uncertainty;
    double mean, median, uncert;
    int totalResults, outliers;
    double min, max, q1, q3;
    std::vector<quint64> outlierIndices;
    std::vector<double> bwOutliers;
    double mswd;
    const char* tidyMean;
    const char* tidyUncert;
};

class GroupStatsTable : public ::testing::TestWithParam<StatsCase>
{
};

TEST_P(GroupStatsTable, Figures)
{
    const StatsCase& c = GetParam();
    const GroupStatsStruct g = RM::groupStats(c.in, c.rejection, c.average, c.uncertainty);
    expectFigure(c.mean, g.mean, "mean");
    expectFigure(c.median, g.median, "median");
    expectFigure(c.uncert, g.uncertainty, "uncertainty");
    EXPECT_EQ(g.totalResults, c.totalResults);
    EXPECT_EQ(g.outliers, c.outliers);
    expectFigure(c.min, g.min, "min");
    expectFigure(c.max, g.max, "max");
    expectFigure(c.q1, g.q1, "q1");
    expectFigure(c.q3, g.q3, "q3");
    expectFigure(c.q3 - c.q1, g.iqr, "iqr");
    EXPECT_EQ(g.outlierIndices, c.outlierIndices);
    EXPECT_EQ(std::vector<double>(g.bwOutliers.begin(), g.bwOutliers.end()), c.bwOutliers);
    expectFigure(c.mswd, g.MSWD, "MSWD");
    EXPECT_EQ(g.tidyMean, QString::fromUtf8(c.tidyMean));
    EXPECT_EQ(g.tidyUncert, QString::fromUtf8(c.tidyUncert));
}

// Two values m - d and m + d have a sample standard deviation of d * sqrt(2).
QVector<RM::GroupStatsInput> pairWithTwoSD(double mean, double twoSD)
{
    const double d = twoSD / 2.0 / std::sqrt(2.0);
    return inputs({mean - d, mean + d});
}

const StatsCase kCases[] = {
    // Nine ones and 100: mean 10.9, 2 SD 62.6, so 100 lies beyond and is rejected; the rest are equal.
    {"OutlierRejected", inputs({1, 1, 1, 1, 1, 1, 1, 1, 1, 100}), RM::TwoSDRejection, RM::Mean, RM::TwoSDabsolute,
     1, 1, 0, 10, 1, 1, 1, NaN, NaN, {9}, {}, 0, "1.00E+00", "0"},
    // A NaN value is not counted but keeps its position.
    {"NaNKeepsItsPosition", inputs({1, NaN, 1, 1, 1, 1, 1, 1, 1, 1, 100}), RM::TwoSDRejection, RM::Mean,
     RM::TwoSDabsolute, 1, 1, 0, 10, 1, 1, 1, NaN, NaN, {10}, {}, 0, "1.00E+00", "0"},
    // Three equal values: the spread is 0, below the rejection floor.
    {"AllEqual", inputs({2.5, 2.5, 2.5}), RM::TwoSDRejection, RM::Mean, RM::TwoSDabsolute, 2.5, 2.5, 0, 3, 0, 2.5,
     2.5, NaN, NaN, {}, {}, 0, "2.50E+00", "0"},
    // One value: no rejection, SD 0, MSWD 0/0, no quartiles.
    {"OnePoint", inputs({5.0}, 0.2), RM::ThreeSDRejection, RM::Mean, RM::TwoSDabsolute, 5, 5, 0, 1, 0, 5, 5, NaN,
     NaN, {}, {}, NaN, "5.00E+00", "0"},
    // 0,0,0,0,1,5: mean 1, 2 SD exactly 4 (SS 20 / 5 = 4), so 5 sits on the bound and stays;
    // MSWD (4 * 2^2 + 0 + 8^2) / 5 = 16.
    {"ValueOnTheBoundStays", inputs({0, 0, 0, 0, 1, 5}, 1.0), RM::TwoSDRejection, RM::Mean, RM::TwoSDabsolute, 1,
     0, 4, 6, 0, 0, 5, NaN, 3, {}, {}, 16.0, "1.0", "4.0"},
    // 1..9 and 50: median 5.5, q1 = median(1..5) = 3, q3 = median(6,7,8,9,50) = 8, upper fence 15.5;
    // numpy: 2 SD 28.925190866555514, MSWD sum(((v - 5.5) / 1)^2) / 9 = 226.94444444444446.
    {"BoxWhisker", inputs({1, 2, 3, 4, 5, 6, 7, 8, 9, 50}, 2.0), RM::None, RM::Median, RM::TwoSDabsolute, 5.5, 5.5,
     28.925190866555514, 10, 0, 1, 50, 3, 8, {}, {50}, 226.94444444444446, "6", "29"},
    // Weighted mean: the third value has no uncertainty. u = 1, 2, 1 with 4 points each gives
    // sigma = u and weights 1, 0.25, 1: mean (10 + 3 + 50) / 2.25 = 28; numpy: sd 24.110855093366833,
    // MSWD (36^2 + 16^2 + 44^2) / 2 = 1744. Median, min and max still see 11.
    {"WeightedMeanSkipsNaNUncertainty",
     {{10, 1, 4}, {12, 2, 4}, {11, NaN, 4}, {50, 1, 4}},
     RM::None,
     RM::WeightedMean,
     RM::TwoSEabsolute,
     28,
     11.5,
     24.110855093366833,
     4,
     0,
     10,
     50,
     10,
     31,
     {},
     {},
     1744,
     "28",
     "24"},
    // Display texts rounded at the second significant digit of the uncertainty.
    {"TidySmall", pairWithTwoSD(0.00123456, 0.0000456), RM::None, RM::Mean, RM::TwoSDabsolute, 0.00123456,
     0.00123456, 0.0000456, 2, 0, NaN, NaN, NaN, NaN, {}, {}, NaN, "0.001235", "0.000046"},
    {"TidyLarge", pairWithTwoSD(12345.678, 12.3), RM::None, RM::Mean, RM::TwoSDabsolute, 12345.678, 12345.678, 12.3,
     2, 0, NaN, NaN, NaN, NaN, {}, {}, NaN, "1.2346E+04", "1.2E+01"},
    // A mean and a spread of 0 both read 0.
    {"TidyZeroMean", inputs({1e-10}), RM::None, RM::Mean, RM::TwoSDabsolute, 1e-10, 1e-10, 0, 1, 0, 1e-10, 1e-10,
     NaN, NaN, {}, {}, NaN, "0", "0"},
    // A mean of 0 with a spread: the spread in exponent notation.
    {"TidyZeroMeanWithSpread", pairWithTwoSD(0.0, 2.8), RM::None, RM::Mean, RM::TwoSDabsolute, 0, 0, 2.8, 2, 0, NaN,
     NaN, NaN, NaN, {}, {}, NaN, "0", "2.8E+00"},
};

// Cases whose min/max or MSWD are not part of what they show are checked loosely: fill them in.
std::vector<StatsCase> completed()
{
    std::vector<StatsCase> all(std::begin(kCases), std::end(kCases));
    for (StatsCase& c : all) {
        if (QByteArray(c.name).startsWith("Tidy") && QByteArray(c.name) != "TidyZeroMean") {
            c.min = c.in[0].value;
            c.max = c.in[1].value;
            // Two values m -/+ d with u = 0.1: quartiles are the values themselves.
            c.q1 = c.in[0].value;
            c.q3 = c.in[1].value;
            const double d = (c.in[1].value - c.in[0].value) / 2.0;
            c.mswd = 2.0 * (d / 0.05) * (d / 0.05);
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Cases, GroupStatsTable, ::testing::ValuesIn(completed()),
                         [](const ::testing::TestParamInfo<StatsCase>& info) { return std::string(info.param.name); });

} // namespace

// numpy on 10, 11, 12, 13: 2 SD 2.581988897471611, mean 11.5, four values.
TEST(GroupStats, SixUncertaintyForms)
{
    const auto in = inputs({10, 11, 12, 13}, 0.5);
    const struct
    {
        RM::UncertaintyType type;
        double expected;
        const char* tidyUncert;
    } forms[] = {
        {RM::TwoSDabsolute, 2.581988897471611, "2.6"},    {RM::TwoSDpercent, 22.452077369318356, "22"},
        {RM::TwoSDppm, 224520.7736931836, "220000"},      {RM::TwoSEabsolute, 1.2909944487358056, "1.3"},
        {RM::TwoSEpercent, 11.226038684659178, "11"},     {RM::TwoSEppm, 112260.3868465918, "110000"},
    };
    for (const auto& f : forms) {
        const GroupStatsStruct g = RM::groupStats(in, RM::None, RM::Mean, f.type);
        EXPECT_NEAR(g.uncertainty, f.expected, 1e-9 * f.expected) << f.type;
        EXPECT_EQ(g.tidyUncert, QString::fromUtf8(f.tidyUncert)) << f.type;
        // numpy: sum(((v - 11.5) / 0.25)^2) / 3
        EXPECT_NEAR(g.MSWD, 26.666666666666668, 1e-12);
    }
    EXPECT_EQ(RM::groupStats(in, RM::None, RM::Mean, RM::TwoSDabsolute).tidyMean, QStringLiteral("11.5"));
    EXPECT_EQ(RM::groupStats(in, RM::None, RM::Mean, RM::TwoSEabsolute).tidyMean, QStringLiteral("11.5"));
}

TEST(GroupStats, NothingToAverageGivesTheInitialValues)
{
    const struct
    {
        const char* why;
        QVector<RM::GroupStatsInput> in;
        int rejection;
    } cases[] = {
        {"no selections", {}, RM::None},
        {"no finite points anywhere", {{1, 0.1, 0}, {2, 0.1, 0}}, RM::None},
        {"no finite value", {{NaN, 0.1, 5}, {NaN, 0.1, 5}}, RM::None},
        {"unknown rejection", inputs({1, 2, 3}), 7},
    };
    for (const auto& c : cases) {
        const GroupStatsStruct g =
            RM::groupStats(c.in, RM::OutlierRejectionType(c.rejection), RM::Mean, RM::TwoSDabsolute);
        EXPECT_TRUE(std::isnan(g.mean)) << c.why;
        EXPECT_TRUE(std::isnan(g.uncertainty)) << c.why;
        EXPECT_EQ(g.totalResults, 0) << c.why;
        EXPECT_EQ(g.outliers, 0) << c.why;
        EXPECT_TRUE(g.tidyMean.isEmpty()) << c.why;
        EXPECT_TRUE(std::isnan(g.MSWD)) << c.why;
    }
}

TEST(GroupStats, MedianAverageUsesTheSpreadOfTheKeptValues)
{
    // numpy on 1, 2, 3, 4, 50: median 3, 2 SD 42.5440947723653.
    const GroupStatsStruct g = RM::groupStats(inputs({1, 2, 3, 4, 50}), RM::None, RM::Median, RM::TwoSDabsolute);
    EXPECT_EQ(g.mean, 3.0);
    EXPECT_NEAR(g.uncertainty, 42.5440947723653, 1e-12);
}

TEST(GroupStats, ThreeSDKeepsWhatTwoSDRejects)
{
    // 1..9 and 30 (numpy): mean 7.5, SD 8.3166; 30 lies beyond mean + 2 SD (24.13) but within 3 SD (32.45).
    const auto in = inputs({1, 2, 3, 4, 5, 6, 7, 8, 9, 30});
    EXPECT_EQ(RM::groupStats(in, RM::TwoSDRejection, RM::Mean, RM::TwoSDabsolute).outliers, 1);
    EXPECT_EQ(RM::groupStats(in, RM::ThreeSDRejection, RM::Mean, RM::TwoSDabsolute).outliers, 0);
}

TEST(GroupStats, WeightedMeanWithoutAnyUncertaintyHasNoAverage)
{
    // Every uncertainty NaN: median, min and max still come from the values; the weighted figures
    // have nothing to work on and stay NaN (and the texts show it rather than garbage).
    const auto in = inputs({1, 2, 3}, NaN);
    const GroupStatsStruct g = RM::groupStats(in, RM::None, RM::WeightedMean, RM::TwoSEabsolute);
    EXPECT_EQ(g.median, 2.0);
    EXPECT_EQ(g.min, 1.0);
    EXPECT_EQ(g.max, 3.0);
    EXPECT_EQ(g.totalResults, 3);
    EXPECT_TRUE(std::isnan(g.mean));
    EXPECT_TRUE(std::isnan(g.uncertainty));
    EXPECT_TRUE(std::isnan(g.MSWD));
    EXPECT_TRUE(std::isnan(g.q1));
    EXPECT_EQ(g.tidyMean, QStringLiteral("nan"));
    EXPECT_EQ(g.tidyUncert, QStringLiteral("nan"));
}
