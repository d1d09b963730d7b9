/*
 * Compares the smoothing spline with closed forms and independently computed values, going through
 * Interpolator::create for the preset factors and through NewSplineInterpolator for a factor of
 * choice. Factor 0 interpolates, factor 1 gives the weighted straight line, and -1 leaves the
 * choice of the factor to the class. Unusable knots or uncertainties make the spline evaluate to
 * NaN and leave a log entry, whereas vectors of unequal length make create throw. Evaluation takes
 * a single time or a vector of times, and the two forms must agree exactly.
 */
#include "interpolators/interpolator.h"
#include "interpolators/newsplineinterpolator.h"
#include "interpolators/splinestate.h"
#include "log/log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

// Takes ownership of the object create() returns. An empty w stands for missing uncertainties, and
// exceptions from create() pass through to the caller, which the length checks further down count
// on.
std::unique_ptr<Interpolator> spline(Interpolator::InterpolatorType type, const OstrelArray& x, const OstrelArray& y,
                                     const OstrelArray& w = OstrelArray())
{
    return std::unique_ptr<Interpolator>(Interpolator::create(type, x, y, w));
}

// Knots, values and uncertainties of the reference cases (tests/core/numerics/reference_values.py).
const OstrelArray kX{0.0, 0.7, 1.5, 2.1, 3.4, 4.0, 4.6, 6.0, 7.2, 7.9, 9.1, 10.0};
const OstrelArray kY{1.02, 1.35, 1.21, 1.78, 2.41, 2.2, 2.65, 3.1, 2.87, 3.52, 3.31, 3.95};
// These are uncertainties, not weights: a larger value gives its point less influence on the
// curve.
const OstrelArray kW{0.1, 0.15, 0.1, 0.2, 0.1, 0.12, 0.1, 0.25, 0.1, 0.1, 0.3, 0.1};
const OstrelArray kT{-1.0, 0.0, 0.7, 1.5, 2.1, 3.4, 4.0, 4.6, 6.0, 7.2, 7.9,
                     9.1, 10.0, 0.3, 1.0, 2.5, 3.4, 5.3, 8.8, 9.95, 11.5};

} // namespace

TEST(SmoothingSpline, InterpolatesWithFactorZero)
{
    // The natural cubic through (0, 0), (1, 1), (2, 0) is 1.5 t − 0.5 t³ on [0, 1]: 0.6875 at 0.5.
    // Outside, the line with the secant over the first tenth: (0.1495 − 0) / 0.1 = 1.495.
    const auto s = spline(Interpolator::Spline_NoSmoothing, OstrelArray{0, 1, 2}, OstrelArray{0, 1, 0},
                          OstrelArray{1, 1, 1});
    EXPECT_NEAR(s->eval(0.5), 0.6875, 1e-14);
    // The tolerance separates the secant slope from the derivative at the knot, which is 1.5 and
    // would give -1.5. By symmetry the same value holds one unit past the right end.
    EXPECT_NEAR(s->eval(-1.0), -1.495, 1e-13);
    EXPECT_NEAR(s->eval(3.0), -1.495, 1e-13);
    EXPECT_NEAR(s->eval(1.0), 1.0, 1e-14);

    // At factor 0 the curve meets the knots whatever their uncertainties are.
    const auto through = spline(Interpolator::Spline_NoSmoothing, kX, kY, kW);
    for (arma::uword i = 0; i < kX.n_elem; ++i)
        EXPECT_NEAR(through->eval(kX[i]), kY[i], 1e-12) << i;
}

TEST(SmoothingSpline, FactorOneIsTheWeightedStraightLine)
{
    // The values 0, 1, 0 are symmetric about the middle knot, so the fitted line has slope 0 and
    // lies at their mean, 1/3.
    const auto s = spline(Interpolator::Spline_Smooth10, OstrelArray{0, 1, 2}, OstrelArray{0, 1, 0}, OstrelArray{1, 1, 1});
    for (double t : {-5.0, 0.0, 0.5, 1.7, 7.0})
        EXPECT_NEAR(s->eval(t), 1.0 / 3.0, 1e-12) << t;

    // With unequal uncertainties it is the weighted least-squares line of the knots.
    const auto line = spline(Interpolator::Spline_Smooth10, kX, kY, kW);
    const auto reference = spline(Interpolator::WeightedLinearFit, kX, kY, kW);
    for (double t : {-3.0, 0.0, 4.2, 10.0, 15.0})
        EXPECT_NEAR(line->eval(t), reference->eval(t), 1e-10) << t;
}

// The factor p = 0.5 corresponds to rho = 1. At p = 1 rho has no finite value, which is why the
// straight line is tested on its own above.
TEST(SmoothingSpline, MatchesAnIndependentSmoothingSplineAtFixedFactors)
{
    // scipy.interpolate.make_smoothing_spline with lam = rho/2 · h̄³ / s² (rho = p / (1 − p),
    // h̄ the mean knot spacing, s the root mean square uncertainty), with the straight continuations
    // added by hand; see reference_values.py.
    const struct
    {
        Interpolator::InterpolatorType type;
        // One value for each entry of kT, in the same order. The loop below runs to kT.n_elem, so
        // a longer kT would read past the end of this array.
        double values[21];
    } cases[] = {
        {Interpolator::Spline_Smooth1,
         {0.6989367385434138, 1.0364536160767277, 1.2170532089783155, 1.2920990554414695, 1.667481182627241,
          2.336270992337136, 2.354507263541602, 2.606886047916808, 2.926147953943877, 2.959039655000133,
          3.431534957125708, 3.6373732776009526, 3.9390776510753867, 1.133523808730895, 1.2267478189309713,
          1.9540994124887785, 2.336270992337136, 2.8629397339697467, 3.6092843481844024, 3.9179229202994357,
          4.572805534373002}},
        {Interpolator::Spline_Smooth5,
         {0.8144293938154796, 1.0223014338613123, 1.1669467840995966, 1.3716398604197995, 1.6437367690613538,
          2.257177134763565, 2.4266614809953895, 2.5862256211388845, 2.832129398483406, 3.0623567589513776,
          3.3444371468738456, 3.698966583787948, 3.9435218172565834, 1.0845980064543954, 1.2300699540421611,
          1.850911525645035, 2.257177134763565, 2.729999003949984, 3.6215777611714834, 3.929645885723484,
          4.3597395267353996}},
        {Interpolator::Spline_Smooth9,
         {0.6673063442575358, 0.9779668088219837, 1.1971846569978775, 1.4656447213757624, 1.694308880841026,
          2.1918663802880376, 2.384150933332684, 2.5530422122484833, 2.871621859802225, 3.1389166991949713,
          3.330227417660972, 3.669045547975788, 3.930440430487126, 1.0712969342374918, 1.2939973272967213,
          1.8527769102498948, 2.1918663802880376, 2.7216653190905484, 3.5836001592097, 3.9158213618362465,
          4.368992282009499}},
    };
    for (const auto& c : cases) {
        const auto s = spline(c.type, kX, kY, kW);
        for (arma::uword i = 0; i < kT.n_elem; ++i)
            EXPECT_NEAR(s->eval(kT[i]), c.values[i], 1e-9) << int(c.type) << " at " << kT[i];
    }
}

TEST(SmoothingSpline, ChoosesTheSameFactorAsAnIndependentSearch)
{
    // A dense numpy version of the criterion (estimated true mean square error, unit variance) and of
    // the bracketing and golden-section search on rho gave rho = 0.024791077136693908, i.e.
    // p = 0.02419134757297179; the values are scipy's smoothing spline at that rho.
    const double values[21] = {0.4783746133375474, 1.0279781611873464, 1.2917344343718875, 1.2447268935489313,
                               1.7246251993888677, 2.3826643104925154, 2.2629295412792123, 2.631273118867733,
                               3.038672527392375,  2.902355460027789,  3.4856490314888564, 3.463616438952066,
                               3.9441353635529777, 1.1837645842335063, 1.2543131952839164, 2.0725698269392128,
                               2.3826643104925154, 3.0050163207804643, 3.480833976214189,  3.9068671756494955,
                               5.05998135697755};
    const auto s = spline(Interpolator::Spline_AutoSmooth, kX, kY, kW);
    // smoothingFactor() belongs to the concrete class, hence the cast. The assertion that follows
    // ends the test on a null pointer before it is used.
    const auto* smoothing = dynamic_cast<NewSplineInterpolator*>(s.get());
    ASSERT_NE(smoothing, nullptr);
    // The factor comes from an iterative search that narrows a bracket, so it and the curve values
    // below get wider tolerances than the 1e-9 used for fixed factors.
    EXPECT_NEAR(smoothing->smoothingFactor(), 0.02419134757297179, 1e-7);
    EXPECT_EQ(s->paramVector()[0], smoothing->smoothingFactor());
    for (arma::uword i = 0; i < kT.n_elem; ++i)
        EXPECT_NEAR(s->eval(kT[i]), values[i], 1e-6) << kT[i];
}

TEST(SmoothingSpline, ReportsTheFactorItUses)
{
    // The bounds 0 and 1 also show that the -1 passed in is a request and is not reported back as
    // the factor.
    const auto automatic = std::make_unique<NewSplineInterpolator>(kX, kY, kW, -1.0);
    EXPECT_GE(automatic->smoothingFactor(), 0.0);
    EXPECT_LE(automatic->smoothingFactor(), 1.0);
    EXPECT_EQ(automatic->paramVector().at(0), automatic->smoothingFactor());
    const auto fixed = std::make_unique<NewSplineInterpolator>(kX, kY, kW, 0.3);
    EXPECT_EQ(fixed->smoothingFactor(), 0.3);
    EXPECT_EQ(fixed->paramVector().at(0), 0.3);
    // The factor is the sole parameter; the spline's coefficients are not counted.
    EXPECT_EQ(fixed->paramCount(), 1);
}

TEST(SmoothingSpline, EndsAreStraightLinesThroughTheEndValues)
{
    const auto s = spline(Interpolator::Spline_Smooth3, kX, kY, kW);
    const double y0 = s->eval(kX[0]);
    // This is the change over one unit to the left, so it has the opposite sign of the line's
    // slope. With y0 = 1 and a value of 0.7 at -1 it is -0.3, and at d = 2 the check expects 1 - 2
    // * 0.3 = 0.4.
    const double slope = s->eval(-1.0) - y0;
    for (double d : {2.0, 10.0, 100.0})
        EXPECT_NEAR(s->eval(kX[0] - d), y0 - d * (-slope), 1e-9 * d);
    const double yn = s->eval(kX[kX.n_elem - 1]);
    // 11 lies one unit past the last knot, so the difference is the slope itself. The tolerances
    // grow with d because an error in the slope is multiplied by the distance.
    const double slopeN = s->eval(11.0) - yn;
    for (double d : {3.0, 50.0})
        EXPECT_NEAR(s->eval(10.0 + d), yn + d * slopeN, 1e-9 * d);
}

TEST(SmoothingSpline, RejectedInputGivesNaNAndOneLogEntry)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Code 130 stands for fewer than three knots, 131 for times that do not strictly ascend and
    // 132 for an uncertainty that is not positive. The times 0, 1, 1, 2 give 131 because of the
    // repeated 1, and a NaN among the times or uncertainties gets the code of its vector.
    const struct
    {
        OstrelArray x, y, w;
        double factor;
        int code;
    } cases[] = {
        {{0, 1}, {1, 2}, {1, 1}, 0.5, 130},
        {{}, {}, {}, 0.0, 130},
        {{0, 1, 1, 2}, {1, 2, 3, 4}, {1, 1, 1, 1}, 0.5, 131},
        {{0, 2, 1}, {1, 2, 3}, {1, 1, 1}, 0.5, 131},
        {{0, nan, 2}, {1, 2, 3}, {1, 1, 1}, 0.5, 131},
        {{0, 1, 2}, {1, 2, 3}, {1, 0, 1}, -1.0, 132},
        {{0, 1, 2}, {1, 2, 3}, {1, -2, 1}, 0.2, 132},
        {{0, 1, 2}, {1, 2, 3}, {1, nan, 1}, 0.2, 132},
    };
    for (const auto& c : cases) {
        // The log is shared, so the count is taken relative to what was there before. As indices
        // start at 0, the old count is also the index of the new entry.
        const unsigned long before = OvLog().messageCount();
        const NewSplineInterpolator s(c.x, c.y, c.w, c.factor);
        ASSERT_EQ(OvLog().messageCount(), before + 1) << c.code;
        const auto entry = OvLog().entryAt(before);
        EXPECT_EQ(entry->message(), QStringLiteral("An error occurred while calculating a spline. Error code: %1").arg(c.code));
        EXPECT_EQ(entry->type(), LogEntry::Debug);
        // The times cover both sides of the knots, the knots themselves and a point between them,
        // so no stretch of the curve may keep a number.
        for (double t : {-1.0, 0.0, 0.5, 1.0, 5.0})
            EXPECT_TRUE(std::isnan(s.eval(t))) << c.code << " at " << t;
        EXPECT_TRUE(s.eval(OstrelArray{0.0, 1.0}).has_nan());
        // A rejected fit has not chosen a factor, so the automatic case reports NaN. A fixed
        // factor stays as it was given.
        if (c.factor < 0) {
            EXPECT_TRUE(std::isnan(s.smoothingFactor()));
        } else {
            EXPECT_EQ(s.smoothingFactor(), c.factor);
        }
    }
}

TEST(SmoothingSpline, MissingUncertaintiesAreUnitOnesAndShortOnesAnError)
{
    const auto withoutW = spline(Interpolator::Spline_Smooth4, kX, kY);
    const auto unitW = spline(Interpolator::Spline_Smooth4, kX, kY, OstrelArray(kX.n_elem, arma::fill::ones));
    for (arma::uword i = 0; i < kT.n_elem; ++i)
        EXPECT_EQ(withoutW->eval(kT[i]), unitW->eval(kT[i]));
    // Unequal lengths are an exception, unlike the bad values above, which are only logged. Here w
    // is too short; in the next check w is missing and y has two values for twelve knots.
    EXPECT_THROW(spline(Interpolator::Spline_Smooth4, kX, kY, OstrelArray{1, 1, 1}), std::runtime_error);
    EXPECT_THROW(spline(Interpolator::Spline_AutoSmooth, kX, OstrelArray{1, 2}), std::runtime_error);
}

TEST(SmoothingSpline, EvaluatesAVectorAsItsElements)
{
    const auto s = spline(Interpolator::Spline_Smooth2, kX, kY, kW);
    const OstrelArray t = arma::linspace(-2.0, 12.0, 301);
    const OstrelArray v = s->eval(t);
    // Exact equality, with no tolerance: both forms have to do the same arithmetic.
    for (arma::uword i = 0; i < t.n_elem; ++i)
        EXPECT_EQ(v[i], s->eval(t[i]));
    EXPECT_TRUE(s->eval(OstrelArray()).is_empty());
    // A NaN time has no interval, and the result must say so rather than come from some arbitrary
    // one.
    EXPECT_TRUE(std::isnan(s->eval(std::nan(""))));
}

// The vector form walks the knot intervals along ascending times and searches afresh when a time
// goes back; every order of queries must give what the single-value form gives, bit for bit.
TEST(SmoothingSpline, VectorEvaluationEqualsPointEvaluationInAnyOrder)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* what;
        OstrelArray t;
    };
    // The times 4.1 to 4.59 share the interval from 4.0 to 4.6, so steps back among them do not
    // change it, while 4.6 and 4.61 reach and cross the knot. In the NaN row 0.8 comes after 3.0
    // with two NaNs between; comparisons with NaN are false, so comparing neighbours alone would
    // miss that step back.
    const Case cases[] = {
        {"ascending, a dense run through every interval", arma::linspace(-3.0, 13.0, 2001)},
        {"descending", arma::reverse(OstrelArray(arma::linspace(-3.0, 13.0, 257)))},
        {"exactly at every knot, then again", arma::join_cols(kX, kX)},
        {"repeated times and steps back inside one interval", {4.1, 4.1, 4.5, 4.2, 4.2, 4.59, 4.6, 4.6, 4.61}},
        {"jumps over several intervals both ways", {0.1, 9.5, 0.2, 5.0, 5.0, 1.4, 9.99, 0.01}},
        {"NaN between ascending times", {0.5, 1.0, nan, 1.2, 3.0, nan, nan, 0.8, 9.0}},
        {"infinities and the ends", {-inf, 0.0, 10.0, inf, 5.0, -inf, 2.0, inf}},
        {"just inside the ends", {std::nextafter(0.0, 1.0), std::nextafter(10.0, 0.0), std::nextafter(0.7, 0.0),
                                  std::nextafter(0.7, 1.0)}},
    };
    for (const Interpolator::InterpolatorType type :
         {Interpolator::Spline_NoSmoothing, Interpolator::Spline_Smooth4, Interpolator::Spline_AutoSmooth}) {
        const auto s = spline(type, kX, kY, kW);
        for (const Case& c : cases) {
            const OstrelArray v = s->eval(c.t);
            // Asserted, not expected, because the loop below indexes v by the length of the query.
            ASSERT_EQ(v.n_elem, c.t.n_elem) << c.what;
            for (arma::uword i = 0; i < c.t.n_elem; ++i) {
                const double single = s->eval(c.t[i]);
                // NaN is not equal to itself, so matching NaN results need a branch of their own.
                if (std::isnan(single))
                    EXPECT_TRUE(std::isnan(v[i])) << c.what << " at " << i;
                else
                    EXPECT_EQ(v[i], single) << c.what << " at " << i << " (t = " << c.t[i] << ")";
            }
        }
    }
    // Three knots, the fewest a fit takes: one interior knot to search.
    const auto three = spline(Interpolator::Spline_Smooth2, OstrelArray{0.0, 1.0, 3.0}, OstrelArray{1.0, 2.0, 0.5},
                              OstrelArray{0.1, 0.1, 0.1});
    // The step from 2.0 to 0.2 goes back across the interior knot at 1.0, and -1.0 and 4.0 lie on
    // the straight continuations.
    const OstrelArray t{-1.0, 0.5, 1.0, 2.0, 0.2, 2.9, 3.0, 4.0};
    const OstrelArray v = three->eval(t);
    for (arma::uword i = 0; i < t.n_elem; ++i)
        EXPECT_EQ(v[i], three->eval(t[i])) << "three knots at " << t[i];
}

// The fit statistics as the published routine hands them out; the estimated error variance (sixth
// entry) is in the units of the uncertainties given. At factor 1 the fit is the weighted straight line,
// and the variance is sum(((y - line) / w)^2) / (n - 2) (numpy: np.polyfit(x, y, 1, w=1/w)):
// 0.010064484126984121 for equal w = 2, 0.022241602067183414 for w alternating 1 and 2.
TEST(SmoothingSpline, StatisticsGiveTheErrorVarianceInTheUnitsOfTheUncertainties)
{
    // SplineState gets bare pointers, so the count of 8 passed below must match the lengths of x,
    // y and w.
    const double x[] = {0, 1, 2, 3, 4, 5, 6, 7};
    const double y[] = {1.0, 2.3, 2.9, 4.2, 4.8, 6.1, 7.2, 7.8};
    const struct
    {
        // With equal uncertainties the line is the same for w = 1 and w = 2, but the variance at w
        // = 2 is a quarter, 0.01006 against 0.04026. A result in rescaled units would therefore
        // miss the expected number.
        double w[8];
        double variance;
    } cases[] = {{{2, 2, 2, 2, 2, 2, 2, 2}, 0.010064484126984121}, {{1, 2, 1, 2, 1, 2, 1, 2}, 0.022241602067183414}};
    for (const auto& c : cases) {
        const SplineState state(x, y, c.w, 8, 1.0);
        ASSERT_FALSE(state.failed());
        const std::array<double, 7> stats = state.statistics();
        EXPECT_NEAR(stats[0], 1.0, 1e-12) << "p of the fit";
        // The tolerance is relative to the expected variance, since the values are around 0.01 to
        // 0.02.
        EXPECT_NEAR(stats[5], c.variance, 1e-9 * c.variance);
    }
}
