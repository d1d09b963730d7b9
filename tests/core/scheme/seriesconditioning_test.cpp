// Moving average, mean step and gap filling of vectors.

#include "datareductionscheme/datareductionscheme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Wraps the values in a shared pointer, the form the tested functions take; smooth() and
// replaceNaNs() then change that array in place.
QSharedPointer<OstrelArray> vec(const std::vector<double>& values)
{
    return QSharedPointer<OstrelArray>::create(OstrelArray(values));
}

// Compares element by element, with NaN matching only NaN. A failed size check leaves this helper
// before the loop can read past the end, but the calling test goes on.
void expectVector(const OstrelArray& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.n_elem, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // NaN is unequal even to itself, so a tolerance check could never pass for an expected
        // NaN.
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << "element " << i << " is " << actual[i];
        else
            EXPECT_NEAR(actual[i], expected[i], 1e-12) << "element " << i;
    }
}

// The gap filling as first written: every finite value is a candidate of every gap. Slow, but an
// independent statement of the result.
OstrelArray bruteForceReplace(OstrelArray v, int window)
{
    // Gaps are filled from this copy, so a filled value never feeds a later gap. For {1, NaN, NaN,
    // 4} and window 2 the third element becomes 4; reading v instead would give (1 + 4) / 2 = 2.5.
    const OstrelArray original = v;
    for (arma::uword j = 0; j < v.n_elem; ++j) {
        if (std::isfinite(original[j])) continue;
        double sum = 0.0;
        int count = 0;
        // The distance test is strict, so window 2 reaches only the direct neighbours. The casts
        // to double keep the difference of two unsigned indices from wrapping around.
        for (arma::uword k = 0; k < v.n_elem; ++k)
            if (std::isfinite(original[k]) && std::abs(double(k) - double(j)) < window) {
                sum += original[k];
                ++count;
            }
        // A gap with no finite value in reach divides 0 by 0 and stays NaN, whereas replaceNaNs()
        // throws there.
        v[j] = sum / count;
    }
    return v;
}

} // namespace

// Expected values by hand: element i averages the inputs i + floor(w/2) - w + 1 .. i + floor(w/2),
// outside points counting as 0, divisor w.
TEST(SmoothTest, MovingAverageOfKnownVectors)
{
    struct Case
    {
        const char* what;
        std::vector<double> input;
        int window;
        std::vector<double> expected;
    };
    const std::vector<double> ones(6, 1.0);
    // For window 4, element 0 averages positions -1 to 2, of which three exist: 3 / 4 = 0.75.
    // Element 5 averages 4 to 7, of which two exist: 0.5. The divisor stays w at the edges, which
    // is why the ends drop.
    const Case cases[] = {
        {"window 0 gives zeros", ones, 0, {0, 0, 0, 0, 0, 0}},
        {"window 1 leaves the vector", {3, -1, 7}, 1, {3, -1, 7}},
        {"window 3, centred", ones, 3, {2.0 / 3, 1, 1, 1, 1, 2.0 / 3}},
        {"window 4, one more point after", ones, 4, {0.75, 1, 1, 1, 0.75, 0.5}},
        {"window 5, a spike", {0, 0, 0, 0, 100, 0, 0, 0, 0}, 5, {0, 0, 20, 20, 20, 20, 20, 0, 0}},
        {"NaN spreads over the window", {1, 1, kNaN, 1, 1, 1}, 3, {2.0 / 3, kNaN, kNaN, kNaN, 1, 2.0 / 3}},
        {"window longer than the vector", {3, 3}, 4, {1.5, 1.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto v = vec(c.input);
        const OstrelArray* object = v.data();
        DataReductionScheme::smooth(v, c.window);
        EXPECT_EQ(v.data(), object);
        expectVector(*v, c.expected);
    }
}

TEST(SmoothTest, NegativeWindowThrowsAndLeavesTheVector)
{
    const auto v = vec({1, 2, 3});
    EXPECT_THROW(DataReductionScheme::smooth(v, -1), std::exception);
    // The window must be rejected before any element is written.
    expectVector(*v, {1, 2, 3});
}

TEST(MeanDifferenceTest, MeanStep)
{
    EXPECT_DOUBLE_EQ(DataReductionScheme::meanDifference(vec({0, 0.5, 1.0, 1.5})), 0.5);
    // The steps are 1 and 4, so the mean is 2.5.
    EXPECT_DOUBLE_EQ(DataReductionScheme::meanDifference(vec({10, 11, 15})), 2.5);
    // The two ends alone would give 1, so a shortcut through first and last value must still let
    // the inner NaN through.
    EXPECT_TRUE(std::isnan(DataReductionScheme::meanDifference(vec({0, kNaN, 2}))));
    // One value or none has no step to average, which is an error and not a zero.
    EXPECT_THROW(DataReductionScheme::meanDifference(vec({4})), std::exception);
    EXPECT_THROW(DataReductionScheme::meanDifference(vec({})), std::exception);
}

// Expected values by hand: the mean of the originally finite values fewer than window points away.
TEST(ReplaceNaNsTest, FillsFromFiniteNeighbours)
{
    struct Case
    {
        const char* what;
        std::vector<double> input;
        int window;
        std::vector<double> expected;
    };
    // An infinity is both a gap to fill and useless as a source: in {2, inf, -inf, 6} each gap
    // sees just one finite neighbour. Window 1 reaches no other point, which does no harm when
    // nothing needs filling.
    const Case cases[] = {
        {"single gap", {1, kNaN, 3}, 2, {1, 2, 3}},
        {"two gaps, window 3", {1, kNaN, kNaN, 4}, 3, {1, 2.5, 2.5, 4}},
        {"two gaps, window 2", {1, kNaN, kNaN, 4}, 2, {1, 1, 4, 4}},
        {"infinities like NaN", {2, kInf, -kInf, 6}, 2, {2, 2, 6, 6}},
        {"gap at the start", {kNaN, 5, 7}, 3, {6, 5, 7}},
        {"nothing to fill", {1, 2, 3}, 1, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto v = vec(c.input);
        DataReductionScheme::replaceNaNs(v, c.window);
        expectVector(*v, c.expected);
    }
}

TEST(ReplaceNaNsTest, GapWithoutNeighbourThrowsAfterEarlierFills)
{
    // Filling runs from the front. Element 1 takes the 1 beside it, element 2 has only original
    // gaps within reach and throws, and element 3 is never reached although the 5 is next to it.
    const auto v = vec({1, kNaN, kNaN, kNaN, 5});
    EXPECT_THROW(DataReductionScheme::replaceNaNs(v, 2), std::exception);
    EXPECT_DOUBLE_EQ((*v)[1], 1.0);
    EXPECT_TRUE(std::isnan((*v)[2]));
    EXPECT_TRUE(std::isnan((*v)[3]));

    // With window 1 even a direct neighbour is too far away, as its distance of 1 is not below 1.
    EXPECT_THROW(DataReductionScheme::replaceNaNs(vec({1, kNaN, 3}), 1), std::exception);
    EXPECT_THROW(DataReductionScheme::replaceNaNs(vec({kNaN, kNaN, 3}), 2), std::exception);
}

// The windowed search must give what the search over every finite value gives.
TEST(ReplaceNaNsTest, SameResultAsTheSearchOverAllValues)
{
    // The fixed seed makes each run use the same data and gaps.
    arma::arma_rng::set_seed(11);
    for (const int window : {2, 3, 7, 50}) {
        SCOPED_TRACE(window);
        OstrelArray data = arma::randn<OstrelArray>(2000) * 100.0;
        const OstrelArray pick = arma::randu<OstrelArray>(2000);
        // Every third point and the last stay finite, so that no gap is too long for window 2.
        for (arma::uword i = 0; i + 1 < data.n_elem; ++i)
            if (i % 3 != 0 && pick[i] < 0.4) data[i] = kNaN;
        const OstrelArray expected = bruteForceReplace(data, window);
        // Guards the reference itself: a gap without neighbours would be NaN in it, and the
        // comparison below would mean nothing.
        ASSERT_TRUE(expected.is_finite());
        const auto v = QSharedPointer<OstrelArray>::create(data);
        DataReductionScheme::replaceNaNs(v, window);
        // A tolerance is used because adding the same values in another order can change the last
        // digits.
        EXPECT_TRUE(arma::approx_equal(*v, expected, "absdiff", 1e-9));
    }
}
