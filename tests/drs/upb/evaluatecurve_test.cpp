// The curve a manual down-hole fit draws from its parameters, shared by the U-Pb schemes' fit pages.

#include "downhole/downholefit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(EvaluateCurve, AnalyticTypesFollowTheirEquationsAndOthersGiveTheNoneValue)
{
    const double ln2 = std::log(2.0);
    const OstrelArray T{0.0, 1.0, 2.0};
    struct Case
    {
        int type;
        std::vector<double> parameters;
        std::vector<double> expected;
    };
    // By hand at t = 0, 1, 2: 2^-t is 1, 1/2, 1/4 and 4^-t is 1, 1/4, 1/16.
    const Case cases[] = {
        // m·t + b with m = 2, b = 1.
        {DownholeFit::Linear, {2.0, 1.0, 0.0, 0.0, 0.0}, {1.0, 3.0, 5.0}},
        // 1 + 2·2^-t.
        {DownholeFit::Exponential, {1.0, 2.0, ln2, 0.0, 0.0}, {3.0, 2.0, 1.5}},
        // 1 + 0.5·t + 2·2^-t.
        {DownholeFit::ExponentialWithLinear, {1.0, 0.5, 2.0, ln2, 0.0}, {3.0, 2.5, 2.5}},
        // 1 + 2·2^-t + 4·4^-t.
        {DownholeFit::DoubleExponential, {1.0, 2.0, ln2, 4.0, 2.0 * ln2}, {7.0, 3.0, 1.75}},
        // None, and a type outside the list, take the given value everywhere.
        {DownholeFit::None, {1.0, 1.0, 1.0, 1.0, 1.0}, {0.25, 0.25, 0.25}},
        {9, {1.0, 1.0, 1.0, 1.0, 1.0}, {0.25, 0.25, 0.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const OstrelArray F = DownholeFit::evaluateCurve(c.type, c.parameters, T, OstrelArray(), OstrelArray(), 0.25);
        ASSERT_EQ(F.n_elem, c.expected.size());
        for (arma::uword i = 0; i < F.n_elem; ++i) EXPECT_NEAR(F[i], c.expected[i], 1e-12) << "t = " << T[i];
    }
}
