/*
 * Checks three numeric helpers against tables worked out beforehand: the error correlation of two
 * ratios, a sorted multiset difference, and a value printed with its uncertainty. The tests loop
 * over a local table of inputs and expected results, so a further case is a further row. Failing
 * rows do not stop the loop, because the checks are EXPECT and not ASSERT.
 */
#include "helpers/numerichelpers.h"

#include <gtest/gtest.h>

#include <cmath>

// For 3 %, 4 % and 1 % the formula gives (16 + 9 - 1) / 24 = 1. The first row has a wider
// tolerance because 0.014142 is a rounded square root, which leaves about 2e-5 instead of 0.
TEST(ErrorCorrelation, FollowsFromTheRelativeUncertainties)
{
    // (rb² + ra² − rq²) / (2 ra rb) with the relative uncertainties in percent, by hand.
    const struct
    {
        double q, uq, a, ua, b, ub;
        double expected, tolerance;
    } cases[] = {
        {1.0, 0.014142, 1.0, 0.01, 1.0, 0.01, 0.0, 1e-4},  // 1 %, 1 %, 1.4142 %
        {2.0, 0.1, 10.0, 0.3, 0.5, 0.02, 0.0, 1e-12},      // 3 %, 4 %, 5 %
        {2.0, 0.02, 10.0, 0.3, 0.5, 0.02, 1.0, 1e-12},     // 3 %, 4 %, 1 %
        {2.0, 0.12, 10.0, 0.3, 0.5, 0.02, -11.0 / 24.0, 1e-12}, // 3 %, 4 %, 6 %
        {5.0, 0.05, 4.0, 0.08, 7.0, 0.07, 1.0, 1e-12},     // 2 %, 1 %, 1 %
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(OstrelHelpers::errorCorrelation(c.q, c.uq, c.a, c.ua, c.b, c.ub), c.expected, c.tolerance);
        // The order of the two ratios does not matter.
        EXPECT_NEAR(OstrelHelpers::errorCorrelation(c.q, c.uq, c.b, c.ub, c.a, c.ua), c.expected, c.tolerance);
    }
    // With ua = 0 the denominator 2 ra rb is 0, and the result is not replaced by a finite number.
    EXPECT_FALSE(std::isfinite(OstrelHelpers::errorCorrelation(1.0, 0.01, 1.0, 0.0, 1.0, 0.01)));
}

TEST(Setdiff, IsTheSortedMultisetDifference)
{
    const struct
    {
        arma::uvec a, b, expected;
    } cases[] = {
        {{5, 1, 3, 3}, {3, 7}, {1, 3, 5}},
        {{5, 1, 3, 3}, {3, 3, 3}, {1, 5}},
        {{4, 2}, {}, {2, 4}},
        {{}, {1, 2}, {}},
        {{9, 8, 7}, {7, 8, 9}, {}},
        {{2147483647, 0, 12}, {12}, {0, 2147483647}},
    };
    for (const auto& c : cases) {
        // Copies, so that sorting done in place would show up in the comparison with the originals
        // below.
        arma::uvec a = c.a;
        arma::uvec b = c.b;
        const arma::uvec result = OstrelHelpers::setdiff(a, b);
        EXPECT_TRUE(arma::all(result == c.expected) && result.n_elem == c.expected.n_elem) << result.t();
        EXPECT_TRUE(arma::all(a == c.a) && arma::all(b == c.b)); // inputs unchanged
    }
}

// The uncertainty sets the last digit shown: 678 becomes 680, rounded to tens, so 12344 becomes
// 12340. With an uncertainty of NaN or 0 there is no such digit, and the value gets three
// significant digits, as in 3.14 and 1.23E+03.
TEST(TidyValueAsString, ShowsTwoSignificantDigitsOfTheUncertainty)
{
    const struct
    {
        double value, uncertainty;
        QString expected;
    } cases[] = {
        {1234.56, 23.4, QString::fromUtf8("1235 ± 23")},
        {5.67, 1.234, QString::fromUtf8("5.7 ± 1.2")},
        {-5.67, 1.234, QString::fromUtf8("-5.7 ± 1.2")},
        {12344, 678, QString::fromUtf8("12340 ± 680")},
        {0.12345, 0.0123, QString::fromUtf8("0.123 ± 0.012")},
        {3.14159, std::nan(""), QString::fromUtf8("3.14 ± -")},
        {0.0, 2.3e-5, QString::fromUtf8("0 ± 2.3E-05")},
        {1234.5, 0.0, QString::fromUtf8("1.23E+03 ± 0")},
        {987654, 43210, QString::fromUtf8("988000 ± 43000")}, // both rounded to thousands first
    };
    for (const auto& c : cases)
        EXPECT_EQ(OstrelHelpers::tidyValueAsString(c.value, c.uncertainty), c.expected) << c.value;
}
