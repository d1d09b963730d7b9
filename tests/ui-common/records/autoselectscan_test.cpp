// The point-by-point evaluation of automatic selections: each comparator against the values at and
// around its bounds, and the run scan on small masks, as the selection window reports runs (cropped)
// and as the template step reports them (uncropped). Expected values are worked out by hand from the
// comparator rules and from the masks written out in each case.

#include "records/autoselectscan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::vector<int> keptBy(AutoselectCriterion::Comparator cmp, double a, double b, const arma::vec& values)
{
    AutoselectCriterion c(QStringLiteral("X"), cmp, a, b, true);
    arma::vec mask(values.n_elem, arma::fill::ones);
    autoselect::applyCriterion(c, values, mask);
    std::vector<int> kept;
    for (arma::uword i = 0; i < mask.n_elem; ++i)
        kept.push_back(int(mask[i]));
    return kept;
}

struct ComparatorCase
{
    AutoselectCriterion::Comparator comparator;
    double first;
    double second;
    std::vector<int> kept; // over the values 1, 2, 3, 5, 6, NaN, +inf, -inf
};

} // namespace

TEST(AutoselectScanTest, ComparatorsAtTheirBounds)
{
    const arma::vec values{1, 2, 3, 5, 6, kNaN, kInf, -kInf};
    using C = AutoselectCriterion;
    const std::vector<ComparatorCase> cases{
        {C::GreaterThan,
         2,
         kNaN,
         {0, 0, 1, 1, 1, 0, 0, 0}}, // 2 itself is not greater; infinities are non-finite
        {C::LessThan, 5, kNaN, {1, 1, 1, 0, 0, 0, 0, 0}},
        {C::InRange, 2, 5, {0, 1, 1, 1, 0, 0, 0, 0}},       // closed interval
        {C::NotInRange, 2, 5, {1, 1, 0, 1, 1, 0, 0, 0}},    // outside the open interval, bounds kept
        {C::EqualTo, 5, kNaN, {0, 0, 0, 1, 0, 0, 0, 0}},    // NaN is unequal to everything
        {C::NotEqualTo, 5, kNaN, {1, 1, 1, 0, 1, 1, 1, 1}}, // NaN and infinities pass
        {C::InRange, 2, kNaN, {0, 1, 1, 1, 1, 0, 0, 0}},    // a NaN upper bound never rejects
        {C::NotInRange, 2, kNaN, {1, 1, 1, 1, 1, 0, 0, 0}}, // every finite value is kept
        {C::InRange, 5, 2, {0, 0, 0, 0, 0, 0, 0, 0}},       // a reversed range keeps nothing
    };
    for (const ComparatorCase& c : cases)
        EXPECT_EQ(keptBy(c.comparator, c.first, c.second, values), c.kept)
            << AutoselectCriterion::comparatorKey(c.comparator).toStdString() << " " << c.first << " "
            << c.second;
}

TEST(AutoselectScanTest, CriteriaCombineAndRefuseChannelsOffTheMask)
{
    arma::vec mask(5, arma::fill::ones);
    autoselect::applyCriterion(AutoselectCriterion("A", AutoselectCriterion::GreaterThan, 1, 0, true),
                               arma::vec{0, 2, 2, 2, 2}, mask);
    autoselect::applyCriterion(AutoselectCriterion("B", AutoselectCriterion::LessThan, 1, 0, true),
                               arma::vec{0, 0, 5, 0, 0}, mask);
    EXPECT_TRUE(arma::all(mask == arma::vec{0, 1, 0, 1, 1}));
    // A channel longer or shorter than the mask cannot be compared point by point.
    EXPECT_THROW(autoselect::applyCriterion(AutoselectCriterion(), arma::vec(6, arma::fill::ones), mask),
                 std::invalid_argument);
    EXPECT_THROW(autoselect::applyCriterion(AutoselectCriterion(), arma::vec(4, arma::fill::ones), mask),
                 std::invalid_argument);
    EXPECT_TRUE(arma::all(mask == arma::vec{0, 1, 0, 1, 1})) << "a refused channel changes nothing";
}

namespace {

struct RunCase
{
    const char* what;
    std::vector<double> mask;
    double minDuration;
    std::vector<std::pair<double, double>> runs; // start and end times (the times are 0, 1, 2, ... s)
    std::vector<double> maskAfter;               // empty: unchanged
};

} // namespace

TEST(AutoselectScanTest, RunsOnSmallMasks)
{
    const std::vector<RunCase> cases{
        {"two runs", {0, 1, 1, 0, 1, 1, 1, 0}, 0.5, {{1, 2}, {4, 6}}, {}},
        {"a run from the first point", {1, 1, 0, 0, 0}, 0.5, {{0, 1}}, {}},
        // The first point alone is its own run and ends at its own time: the rejected second point is
        // never part of it.
        {"the first point alone", {1, 0, 0, 1, 1, 0}, 0, {{0, 0}, {3, 4}}, {}},
        {"the first point alone, too short", {1, 0, 0, 1, 1, 0}, 0.5, {{3, 4}}, {0, 0, 0, 1, 1, 0}},
        {"a run to the last point", {0, 0, 1, 1, 1}, 0.5, {{2, 4}}, {}},
        {"the last point alone is no run", {0, 1, 1, 0, 1}, 0.5, {{1, 2}}, {}},
        {"one point in the middle", {0, 0, 1, 0, 0}, 0.5, {}, {0, 0, 0, 0, 0}},
        {"two points", {1, 1}, 0, {}, {}},
        {"all accepted", {1, 1, 1, 1}, 0, {{0, 3}}, {}},
        {"nothing accepted", {0, 0, 0, 0}, 0, {}, {}},
    };
    for (const RunCase& c : cases) {
        for (autoselect::RunTimes reported :
             {autoselect::RunTimes::Cropped, autoselect::RunTimes::Uncropped}) {
            arma::vec mask(c.mask);
            const arma::vec times = arma::regspace<arma::vec>(0, double(c.mask.size()) - 1);
            const auto runs = autoselect::findRuns(mask, times, {0, 0, c.minDuration, 100}, reported);
            ASSERT_EQ(runs.size(), c.runs.size()) << c.what;
            for (size_t i = 0; i < runs.size(); ++i) {
                EXPECT_EQ(runs[i].start, c.runs[i].first) << c.what;
                EXPECT_EQ(runs[i].end, c.runs[i].second) << c.what;
                EXPECT_EQ(times[runs[i].first], c.runs[i].first) << c.what;
                EXPECT_EQ(times[runs[i].last], c.runs[i].second) << c.what;
            }
            EXPECT_TRUE(arma::all(mask == arma::vec(c.maskAfter.empty() ? c.mask : c.maskAfter))) << c.what;
        }
    }
}

TEST(AutoselectScanTest, CropsDecideTheDurationAndTheWindowReportsCroppedTimes)
{
    const arma::vec times = 100 + arma::regspace<arma::vec>(0, 11);
    const arma::vec accepted{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}; // points 1 .. 10: 9 s
    // crop 2 + 1 leaves 6 s: kept from a minimum of 6, dropped at 6.5
    {
        arma::vec mask = accepted;
        const auto cropped = autoselect::findRuns(mask, times, {2, 1, 6, 100}, autoselect::RunTimes::Cropped);
        ASSERT_EQ(cropped.size(), 1u);
        EXPECT_EQ(cropped[0].start, 103.0);
        EXPECT_EQ(cropped[0].end, 109.0);
        mask = accepted;
        const auto plain = autoselect::findRuns(mask, times, {2, 1, 6, 100}, autoselect::RunTimes::Uncropped);
        ASSERT_EQ(plain.size(), 1u);
        EXPECT_EQ(plain[0].start, 101.0);
        EXPECT_EQ(plain[0].end, 110.0);
        mask = accepted;
        EXPECT_TRUE(
            autoselect::findRuns(mask, times, {2, 1, 6.5, 100}, autoselect::RunTimes::Cropped).empty());
        EXPECT_TRUE(arma::all(mask == 0)) << "a rejected run leaves the mask";
    }
    // Negative crops widen; a crop longer than the run makes the duration negative; the maximum is inclusive.
    arma::vec mask = accepted;
    auto wide = autoselect::findRuns(mask, times, {-1, -1, 11, 11}, autoselect::RunTimes::Cropped);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].start, 100.0);
    EXPECT_EQ(wide[0].end, 111.0);
    mask = accepted;
    EXPECT_TRUE(autoselect::findRuns(mask, times, {5, 5, 0, 100}, autoselect::RunTimes::Cropped).empty());
    mask = accepted;
    EXPECT_THROW(
        autoselect::findRuns(mask, arma::vec(5, arma::fill::zeros), {}, autoselect::RunTimes::Cropped),
        std::invalid_argument);
}
