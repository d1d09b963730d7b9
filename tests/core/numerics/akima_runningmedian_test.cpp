#include "debugcapture.h"
#include "interpolators/akimasplineinterpolator.h"
#include "interpolators/runningmedianinterpolator.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Akima, ReproducesAStraightLineAlsoOutsideTheKnots)
{
    const AkimaSplineInterpolator a(OstrelArray{0, 1, 2, 3}, OstrelArray{0, 1, 2, 3});
    EXPECT_NEAR(a.eval(1.5), 1.5, 1e-15);
    EXPECT_NEAR(a.eval(-1.0), -1.0, 1e-15);
    EXPECT_NEAR(a.eval(5.0), 5.0, 1e-15);
    EXPECT_EQ(a.eval(0.0), 0.0);
}

TEST(Akima, ReproducesTheQuadraticCase)
{
    // y = x (x + 1) / 2 at 0 … 4: the end extension keeps the secant slopes in arithmetic progression,
    // so every knot slope is the parabola's (0.5, 1.5, …) and the spline is the parabola everywhere.
    const AkimaSplineInterpolator a(OstrelArray{0, 1, 2, 3, 4}, OstrelArray{0, 1, 3, 6, 10});
    const struct
    {
        double t, expected;
    } cases[] = {{0.5, 0.375}, {-1.0, 0.0}, {5.0, 15.0}, {2.5, 4.375}, {4.0, 10.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(a.eval(c.t), c.expected, 1e-13) << c.t;
    const double h = 1e-6;
    for (double knot : {1.0, 2.0, 3.0})
        EXPECT_NEAR((a.eval(knot + h) - a.eval(knot - h)) / (2 * h), knot + 0.5, 1e-6);
}

TEST(Akima, MatchesScipy)
{
    // scipy.interpolate.Akima1DInterpolator(x, y)(t, extrapolate=True), see reference_values.py.
    const OstrelArray x{0.0, 1.0, 2.5, 3.0, 4.5, 6.0, 7.0};
    const OstrelArray y{1.0, 2.0, 1.5, 3.5, 3.0, 0.5, 1.0};
    const OstrelArray t{-1.0, 0.0, 0.5, 1.7, 2.5, 2.8, 3.9, 5.2, 6.6, 7.0, 8.0};
    const double expected[] = {-2.0392156862745088, 1.0, 1.6225490196078431, 1.7920435729847495,
                               1.5, 2.779529411764705, 3.5388235294117654, 1.778024691358024,
                               0.5152380952380949, 1.0, 3.150793650793652};
    const AkimaSplineInterpolator a(x, y);
    const OstrelArray v = a.eval(t);
    for (arma::uword i = 0; i < t.n_elem; ++i) {
        EXPECT_NEAR(a.eval(t[i]), expected[i], 1e-12) << t[i];
        EXPECT_EQ(v[i], a.eval(t[i]));
    }
}

TEST(Akima, AnUndefinedKnotSlopeTakesTheSlopeBefore)
{
    // y = 0, 0, 0, 1, 2, 3 at x = 0 … 5: at the knot x = 2 both weights are 0 (flat before, straight
    // after), and the slope there is the secant slope before it, 0 (scipy would take 0.5). With the
    // slope 1 at x = 3 the cubic on [2, 3] is 2 h² − h³: 0.375 at 2.5.
    const AkimaSplineInterpolator a(OstrelArray{0, 1, 2, 3, 4, 5}, OstrelArray{0, 0, 0, 1, 2, 3});
    EXPECT_NEAR(a.eval(2.5), 0.375, 1e-15);
    EXPECT_NEAR(a.eval(4.5), 2.5, 1e-15);
}

TEST(Akima, TooFewOrDecreasingKnotsGiveNoSpline)
{
    const struct
    {
        OstrelArray x, y;
        const char* message;
    } cases[] = {
        {{0, 1}, {1, 2}, "Cannot make Akima spline, n < 3!"},
        {{0, 2, 1, 3}, {1, 2, 3, 4}, "Cannot make Akima spline, dx < 0!"},
    };
    for (const auto& c : cases) {
        DebugCapture debug;
        const AkimaSplineInterpolator a(c.x, c.y);
        EXPECT_EQ(debug.all(), QStringList{QLatin1String(c.message)});
        EXPECT_TRUE(std::isnan(a.eval(0.5)));
    }
    EXPECT_THROW(AkimaSplineInterpolator(OstrelArray{0, 1, 2}, OstrelArray{0, 1}), std::logic_error);
}

TEST(RunningMedian, TakesMediansOverWindowsCutAtTheEnds)
{
    // k = 1 over y = 1, 9, 2, 8, 3: windows {1, 9}, {1, 9, 2}, {9, 2, 8}, {2, 8, 3}, {8, 3} give medians
    // 5, 2, 8, 3, 5.5. Outside: q = ⌊5/4⌋ = 1, slope (2 − 5)/1 = −3 below, (3 − 5.5)/(3 − 4) = 2.5 above.
    const RunningMedianInterpolator r(OstrelArray{0, 1, 2, 3, 4}, OstrelArray{1, 9, 2, 8, 3}, 1);
    const struct
    {
        double t, expected;
    } cases[] = {{0, 5}, {1, 2}, {2, 8}, {3, 3}, {4, 5.5}, {0.5, 3.5}, {-1, 8}, {5, 8}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(r.eval(c.t), c.expected) << c.t;
    EXPECT_EQ(r.paramCount(), 1);
    EXPECT_EQ(r.paramVector(), std::vector<double>{1.0});
    EXPECT_EQ(r.typeAsString(), QStringLiteral("RunningMedianInterpolator"));
}

TEST(RunningMedian, AWindowWiderThanTheDataIsTheWholeMedian)
{
    const RunningMedianInterpolator r(OstrelArray{0, 1, 2, 3, 4}, OstrelArray{1, 9, 2, 8, 3}, 10);
    for (double t : {-3.0, 0.0, 1.5, 4.0, 9.0})
        EXPECT_DOUBLE_EQ(r.eval(t), 3.0) << t;
}

TEST(RunningMedian, ContinuesTheEndLinesOutsideTheKnots)
{
    // k = 0 over x = 0 … 7, y = 2x: the medians are y; q = 2 and 5 give the slope 2 at both ends.
    const OstrelArray x = arma::regspace(0.0, 7.0);
    const RunningMedianInterpolator r(x, 2.0 * x, 0);
    EXPECT_DOUBLE_EQ(r.eval(-1.0), -2.0);
    EXPECT_DOUBLE_EQ(r.eval(9.0), 18.0);
    EXPECT_DOUBLE_EQ(r.eval(3.25), 6.5);
    const OstrelArray t{-1.0, 3.25, 9.0};
    const OstrelArray v = r.eval(t);
    for (arma::uword i = 0; i < t.n_elem; ++i)
        EXPECT_EQ(v[i], r.eval(t[i]));
}

TEST(RunningMedian, FewerThanFourKnotsHaveNoLineOutside)
{
    const RunningMedianInterpolator r(OstrelArray{0, 1, 2}, OstrelArray{1, 2, 3}, 1);
    EXPECT_TRUE(std::isnan(r.eval(-1.0)));
    EXPECT_TRUE(std::isnan(r.eval(3.0)));
    EXPECT_DOUBLE_EQ(r.eval(1.5), 2.25);
}

TEST(RunningMedian, BadKnotsAreAnError)
{
    EXPECT_THROW(RunningMedianInterpolator(OstrelArray{0, 1, 2}, OstrelArray{1, 2}, 1), std::runtime_error);
    const RunningMedianInterpolator single(OstrelArray{1, 1}, OstrelArray{1, 2}, 1);
    EXPECT_THROW(single.eval(1.0), std::logic_error);
    EXPECT_TRUE(std::isnan(RunningMedianInterpolator(OstrelArray(), OstrelArray(), 2).eval(1.0)));
}
