/*
 * Checks the interpolators by building them from small knot sets through the factory and comparing
 * eval with values worked out by hand. Most tests go through make, which takes ownership of the
 * new object, and errorOf, which turns an exception into its text so that messages can be
 * compared. The tests move from the factory itself to the constants, the line fits and the step
 * rules, then to properties shared by many types and to bad knots. Each test builds its own
 * interpolators, so their order does not matter.
 */
#include "debugcapture.h"
#include "interpolators/interpolator.h"
#include "interpolators/linearfitinterpolator.h"
#include "interpolators/nearestinterpolator.h"
#include "interpolators/stepforwardinterpolator.h"
#include "interpolators/steplinearinterpolator.h"
#include "interpolators/weightedlinearfitinterpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using Type = Interpolator::InterpolatorType;

// The factory returns a raw pointer that the caller owns, so it is wrapped at once. An
// interpolator used as a temporary, as in make(...)->eval(t), lives until the end of that full
// expression. Without w the factory gets an empty array, not unit uncertainties.
std::unique_ptr<Interpolator> make(Type type, const OstrelArray& x, const OstrelArray& y,
                                   const OstrelArray& w = OstrelArray())
{
    return std::unique_ptr<Interpolator>(Interpolator::create(type, x, y, w));
}

// An empty result means that nothing was thrown, which is why some tests only ask for a text that
// is not empty. Exceptions not derived from std::exception pass through and fail the test.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

} // namespace

TEST(InterpolatorFactory, RejectsTypesOutsideTheTable)
{
    const OstrelArray x{0, 1, 2};
    // The casts produce values on both sides of the accepted range: 0 and −3 below it, 24 above
    // it.
    for (int type : {0, 24, -3}) {
        EXPECT_EQ(errorOf([&] { make(Type(type), x, x); }), "Invalid spline type requested.") << type;
    }
}

TEST(InterpolatorFactory, MakesTheClassOfEveryType)
{
    // Every type from its knots, evaluated once inside the knots.
    const OstrelArray x{0, 1, 2, 3, 4};
    const OstrelArray y{1, 3, 2, 5, 4};
    const OstrelArray w{1, 1, 1, 1, 1};
    // Both line fits report the same name, so typeAsString cannot tell the weighted fit from the
    // ordinary one.
    const struct
    {
        Type type;
        const char* name;
    } cases[] = {
        {Interpolator::NoData, "NoDataInterpolator"},
        {Interpolator::MeanMean, "MeanInterpolator"},
        {Interpolator::MeanMedian, "MedianInterpolator"},
        {Interpolator::LinearFit, "LinearFitInterpolator"},
        {Interpolator::WeightedLinearFit, "LinearFitInterpolator"},
        {Interpolator::StepLinear, "StepLinearInterpolator"},
        {Interpolator::StepForward, "StepForwardInterpolator"},
        {Interpolator::StepBackward, "StepBackwardInterpolator"},
        {Interpolator::StepAverage, "StepAverageInterpolator"},
        {Interpolator::Nearest, "NearestInterpolator"},
        {Interpolator::Akima, "AkimaSplineInterpolator"},
    };
    for (const auto& c : cases) {
        const auto interpolator = make(c.type, x, y, w);
        EXPECT_EQ(interpolator->typeAsString(), QLatin1String(c.name));
        const double v = interpolator->eval(2.5);
        // Comparing two booleans checks both directions: NoData has to give NaN, and every other
        // type in the table has to give a number.
        EXPECT_EQ(std::isnan(v), c.type == Interpolator::NoData) << c.name;
    }
    for (int type = Interpolator::Spline_NoSmoothing; type <= Interpolator::Spline_AutoSmooth; ++type) {
        const auto spline = make(Type(type), x, y, w);
        EXPECT_EQ(spline->typeAsString(), QLatin1String("NewSplineInterpolator"));
        ASSERT_EQ(spline->paramCount(), 1);
        // The fixed smoothing parameter follows from the enumerator's number in steps of 0.1: 12
        // gives 0.0, 17 gives 0.5 and 22 gives 1.0. Renumbering the enumerators would break this
        // relation. For Spline_AutoSmooth only the number of parameters is checked, not the value.
        if (type < Interpolator::Spline_AutoSmooth) {
            EXPECT_DOUBLE_EQ(spline->paramVector()[0], (type - 12) / 10.0) << type;
        }
        EXPECT_TRUE(std::isfinite(spline->eval(2.5))) << type;
    }
}

// A QObject subclass without its own Q_OBJECT macro reports the class name of its nearest base
// that has one. Code that must tell the step and mean classes apart therefore needs typeAsString,
// not className.
TEST(InterpolatorFactory, OnlyTheSplinesAkimaAndFitHaveTheirOwnMetaObject)
{
    const OstrelArray x{0, 1, 2, 3};
    EXPECT_STREQ(make(Interpolator::StepLinear, x, x)->metaObject()->className(), "Interpolator");
    EXPECT_STREQ(make(Interpolator::MeanMean, x, x)->metaObject()->className(), "Interpolator");
    EXPECT_STREQ(make(Interpolator::Akima, x, x)->metaObject()->className(), "AkimaSplineInterpolator");
    EXPECT_STREQ(make(Interpolator::Spline_Smooth3, x, x)->metaObject()->className(), "NewSplineInterpolator");
}

TEST(InterpolatorFactory, ScriptsCanCreateFromTheTypeAndTwoVectors)
{
    // The three-argument form is what scripts call; a spline made that way has unit uncertainties.
    const OstrelArray x{0, 1, 2, 3, 4};
    const OstrelArray y{1, 3, 2, 5, 4};
    Interpolator* made = nullptr;
    // The call is resolved at run time from the method name and the argument type names, so these
    // must match the signature known to the meta-object system. QArgument spells out
    // "InterpolatorType" because Q_ARG would use the qualified type as written. The direct
    // connection runs the call at once, which a return value requires. The NoData object only
    // serves as the target of the call.
    const bool invoked = QMetaObject::invokeMethod(
        &*make(Interpolator::NoData, x, y), "create", Qt::DirectConnection, Q_RETURN_ARG(Interpolator*, made),
        QArgument<Interpolator::InterpolatorType>("InterpolatorType", Interpolator::Spline_Smooth5), Q_ARG(OstrelArray, x), Q_ARG(OstrelArray, y));
    ASSERT_TRUE(invoked);
    ASSERT_NE(made, nullptr);
    // The invoked factory hands over a raw pointer too, so the test has to take ownership.
    std::unique_ptr<Interpolator> spline(made);
    const auto unit = make(Interpolator::Spline_Smooth5, x, y, OstrelArray(5, arma::fill::ones));
    // The times include points before the first knot and after the last, so extrapolation has to
    // agree as well.
    for (double t : {-1.0, 0.5, 2.0, 3.7, 6.0})
        EXPECT_DOUBLE_EQ(spline->eval(t), unit->eval(t));
}

TEST(ConstantInterpolators, IgnoreTheKnotTimes)
{
    const OstrelArray x{0, 1, 2};
    const OstrelArray far{-1e6, 0.5, 1e9};
    // The mean is (1 + 2 + 6) / 3 = 3, even for times far outside the knots.
    EXPECT_TRUE(arma::all(arma::abs(make(Interpolator::MeanMean, x, OstrelArray{1, 2, 6})->eval(far) - 3.0) < 1e-15));
    EXPECT_DOUBLE_EQ(make(Interpolator::MeanMedian, x, OstrelArray{1, 2, 6})->eval(1e9), 2.0);
    // With an even number of values the median is the mean of the middle two: (2 + 6) / 2 = 4.
    EXPECT_DOUBLE_EQ(make(Interpolator::MeanMedian, OstrelArray{0, 1, 2, 3}, OstrelArray{1, 2, 6, 8})->eval(-4.0), 4.0);
    EXPECT_TRUE(make(Interpolator::NoData, OstrelArray(), OstrelArray())->eval(far).has_nan());
}

// The mean over a list of times gives one value per time, each the mean of the knots (1, 2, 6: 3 by
// hand), from no times to many; no point is left over from the memory the result was made in.
TEST(ConstantInterpolators, TheMeanOverTimesHasOneValuePerTime)
{
    const OstrelArray x{0, 1, 2};
    const OstrelArray y{1, 2, 6};
    for (const arma::uword n : {arma::uword(0), arma::uword(1), arma::uword(7), arma::uword(100000)}) {
        const OstrelArray times = arma::linspace<OstrelArray>(-5.0, 5.0, n);
        const OstrelArray got = make(Interpolator::MeanMean, x, y)->eval(times);
        ASSERT_EQ(got.n_elem, n);
        // Counts the elements equal to 3, so a single wrong or NaN element makes the sum fall
        // short of n. The exact comparison works because 9 / 3 has no rounding error.
        EXPECT_EQ(arma::uword(arma::accu(got == 3.0)), n) << n << " times";
    }
}

TEST(ConstantInterpolators, EmptyValuesAreAnError)
{
    // No eval is called here, so the errors have to come from construction. The line fit fails
    // with the text of mean() as well.
    EXPECT_EQ(errorOf([] { make(Interpolator::MeanMean, OstrelArray(), OstrelArray()); }),
              "mean(): object has no elements");
    EXPECT_EQ(errorOf([] { make(Interpolator::MeanMedian, OstrelArray(), OstrelArray()); }),
              "median(): object has no elements");
    EXPECT_EQ(errorOf([] { make(Interpolator::LinearFit, OstrelArray(), OstrelArray()); }),
              "mean(): object has no elements");
}

TEST(LinearFit, IsExactOnALine)
{
    const auto fit = make(Interpolator::LinearFit, OstrelArray{0, 1, 2}, OstrelArray{1, 3, 5});
    EXPECT_EQ(fit->paramCount(), 2);
    ASSERT_EQ(fit->paramVector().size(), 2u);
    // The parameters are ordered slope first, then intercept: 2 · 10 + 1 = 21 at t = 10.
    EXPECT_NEAR(fit->paramVector()[0], 2.0, 1e-14);
    EXPECT_NEAR(fit->paramVector()[1], 1.0, 1e-14);
    EXPECT_NEAR(fit->eval(10.0), 21.0, 1e-13);
}

TEST(LinearFit, ASinglePointGivesNaN)
{
    // One knot has no spread in x and so determines no slope. The result is NaN even at the knot
    // itself, not an exception.
    EXPECT_TRUE(std::isnan(make(Interpolator::LinearFit, OstrelArray{3}, OstrelArray{4})->eval(3.0)));
}

TEST(WeightedLinearFit, EqualWeightsGiveTheOrdinaryLine)
{
    const OstrelArray x{0, 1, 2, 4};
    const OstrelArray y{0.5, 2.0, 1.0, 3.5};
    const auto ordinary = make(Interpolator::LinearFit, x, y);
    // A common factor in the weights cancels out of the normal equations, so any equal positive
    // uncertainty would do in place of 0.3.
    const auto weighted = make(Interpolator::WeightedLinearFit, x, y, OstrelArray(4, arma::fill::value(0.3)));
    EXPECT_NEAR(weighted->paramVector()[0], ordinary->paramVector()[0], 1e-13);
    EXPECT_NEAR(weighted->paramVector()[1], ordinary->paramVector()[1], 1e-13);
}

TEST(WeightedLinearFit, HonoursItsWeights)
{
    // Points (0, 0), (1, 0), (2, 3) with uncertainties 1, 1, 0.5 (weights 1, 1, 4). By hand from the
    // normal equations: S = 6, Sx = 9, Sxx = 17, Sy = 12, Sxy = 24, det = 21, so the slope is
    // (6·24 − 9·12) / 21 = 12/7 and the intercept (17·12 − 9·24) / 21 = −4/7 (the unweighted line
    // would be 1.5 x − 0.5). The same fit on times in seconds since 1970, 100 s apart, must keep
    // its accuracy.
    const struct
    {
        double origin;
        double spacing;
    } cases[] = {{0.0, 1.0}, {1.7e9, 100.0}};
    for (const auto& c : cases) {
        const OstrelArray x = c.origin + c.spacing * OstrelArray{0, 1, 2};
        const auto fit = make(Interpolator::WeightedLinearFit, x, OstrelArray{0, 0, 3}, OstrelArray{1, 1, 0.5});
        // Stretching the time axis divides the slope by the spacing, so the tolerance shrinks with
        // it: at 100 s the expected slope is about 0.0171 and the tolerance 1e-14.
        EXPECT_NEAR(fit->paramVector()[0], 12.0 / 7.0 / c.spacing, 1e-12 / c.spacing) << c.origin;
        // slope · t + intercept at t ≈ 1.7e9 is good to a few ulp of 3e7.
        EXPECT_NEAR(fit->eval(c.origin), -4.0 / 7.0, 1e-7) << c.origin;
        // One spacing after the origin the line has risen by one scaled slope: −4/7 + 12/7 = 8/7.
        EXPECT_NEAR(fit->eval(c.origin + c.spacing), 8.0 / 7.0, 1e-7) << c.origin;
    }
}

TEST(WeightedLinearFit, ASingularSystemGivesNaNAndADebugMessage)
{
    const struct
    {
        OstrelArray x, y, w;
    } cases[] = {
        {{2, 2, 2}, {1, 2, 3}, {1, 1, 1}}, // all knots at one time
        {{0, 1, 2}, {1, 2, 3}, {}},        // no uncertainties
        {{0, 1, 2}, {1, 2}, {1, 1, 1}},    // one value short
    };
    for (const auto& c : cases) {
        // Created inside the loop so that each case starts with an empty list.
        DebugCapture debug;
        std::unique_ptr<Interpolator> fit;
        EXPECT_NO_THROW(fit = make(Interpolator::WeightedLinearFit, c.x, c.y, c.w));
        ASSERT_TRUE(fit);
        EXPECT_TRUE(std::isnan(fit->eval(1.0)));
        // Counted after eval, so construction and evaluation together may log just one message.
        EXPECT_EQ(debug.all().size(), 1);
    }
}

TEST(StepRules, FollowTheirTables)
{
    // Knots (0, 10), (10, 20), (20, 40).
    const OstrelArray x{0, 10, 20};
    const OstrelArray y{10, 20, 40};
    // At a knot, StepForward already takes that knot's value, while StepBackward takes the next
    // one: at t = 10 they give 20 and 40. StepAverage is the mean of the two, (20 + 40) / 2 = 30
    // at t = 15. Outside the knots all rules hold the end value. Nearest resolves a tie downwards:
    // t = 5 is equally far from 0 and 10 and gives 10.
    const struct
    {
        Type type;
        double t;
        double expected;
    } cases[] = {
        {Interpolator::StepForward, -1, 10},   {Interpolator::StepForward, 9.9, 10},
        {Interpolator::StepForward, 10, 20},   {Interpolator::StepForward, 25, 40},
        {Interpolator::StepBackward, -5, 10},  {Interpolator::StepBackward, 0, 20},
        {Interpolator::StepBackward, 10, 40},  {Interpolator::StepBackward, 25, 40},
        {Interpolator::StepAverage, -1, 10},   {Interpolator::StepAverage, 5, 15},
        {Interpolator::StepAverage, 15, 30},   {Interpolator::StepAverage, 20, 40},
        {Interpolator::StepLinear, 5, 15},     {Interpolator::StepLinear, -1, 10},
        {Interpolator::StepLinear, 30, 40},    {Interpolator::StepLinear, 20, 40},
        {Interpolator::StepLinear, 0, 10},     {Interpolator::Nearest, 5, 10},
        {Interpolator::Nearest, 5.1, 20},      {Interpolator::Nearest, -3, 10},
        {Interpolator::Nearest, 21, 40},
    };
    for (const auto& c : cases) {
        const auto interpolator = make(c.type, x, y);
        EXPECT_DOUBLE_EQ(interpolator->eval(c.t), c.expected) << interpolator->typeAsString().toStdString() << " at " << c.t;
    }
}

TEST(StepRules, ASingleKnotIsAConstant)
{
    // With one knot there is no neighbour on either side, so the searches must stay within the
    // array before, at and after it.
    for (Type type : {Interpolator::StepForward, Interpolator::StepBackward, Interpolator::StepAverage}) {
        const auto interpolator = make(type, OstrelArray{5}, OstrelArray{7});
        for (double t : {-10.0, 5.0, 30.0})
            EXPECT_DOUBLE_EQ(interpolator->eval(t), 7.0);
    }
}

TEST(StepRules, AreExactOnASteppedSignal)
{
    // A step from 1 to 5 between t = 1 and t = 2.
    const OstrelArray x{0, 1, 2, 3};
    const OstrelArray y{1, 1, 5, 5};
    // At 1.5 the knots on either side hold 1 and 5, hence 1, 5 and their mean 3. Where both
    // neighbours are equal, as at 2.5 and 0.5, the rules give the plateau itself.
    EXPECT_DOUBLE_EQ(make(Interpolator::StepForward, x, y)->eval(1.5), 1.0);
    EXPECT_DOUBLE_EQ(make(Interpolator::StepBackward, x, y)->eval(1.5), 5.0);
    EXPECT_DOUBLE_EQ(make(Interpolator::StepAverage, x, y)->eval(1.5), 3.0);
    EXPECT_DOUBLE_EQ(make(Interpolator::StepForward, x, y)->eval(2.5), 5.0);
    EXPECT_DOUBLE_EQ(make(Interpolator::StepAverage, x, y)->eval(0.5), 1.0);
}

TEST(LinearRules, AreExactOnALine)
{
    // y = 3 − 0.5 x: every rule that can represent a line reproduces it inside the knots.
    const OstrelArray x{0, 1.5, 2, 4, 7};
    const OstrelArray y = 3.0 - 0.5 * x;
    const OstrelArray w(5, arma::fill::value(0.2));
    const OstrelArray t{0.2, 1.0, 3.3, 6.9};
    // Constants and pure step rules are left out because they cannot follow a slope. The splines
    // appear with no, medium and strong smoothing, since smoothing must not bend a straight line.
    for (Type type : {Interpolator::LinearFit, Interpolator::WeightedLinearFit, Interpolator::StepLinear,
                      Interpolator::Akima, Interpolator::Spline_NoSmoothing, Interpolator::Spline_Smooth5,
                      Interpolator::Spline_Smooth10}) {
        const auto interpolator = make(type, x, y, w);
        EXPECT_LT(arma::abs(interpolator->eval(t) - (3.0 - 0.5 * t)).max(), 1e-12) << int(type);
    }
}

TEST(AllTypes, VectorEvaluationEqualsPointEvaluation)
{
    const OstrelArray x{0, 1, 1.5, 2, 5, 6};
    const OstrelArray y{2, 4, 3, 5, 1, 2};
    const OstrelArray w{0.1, 0.2, 0.1, 0.3, 0.1, 0.2};
    // Two knots fall between 0.9 and 2.2; the queries end before the last knot and start before the first.
    const OstrelArray t{-2, 0, 0.9, 2.2, 2.2, 4.0, 5.5};
    // Walks the enumerators as integers, so every number between the two ends must be a type that
    // the factory accepts. A gap in the numbering would make it throw.
    for (int type = Interpolator::NoData; type <= Interpolator::Spline_AutoSmooth; ++type) {
        const auto interpolator = make(Type(type), x, y, w);
        const OstrelArray v = interpolator->eval(t);
        ASSERT_EQ(v.n_elem, t.n_elem);
        for (arma::uword i = 0; i < t.n_elem; ++i) {
            const double single = interpolator->eval(t[i]);
            // NaN compares unequal to itself, so it needs its own branch. Other values must match
            // exactly, without a tolerance, so both forms of eval have to arrive at identical
            // results.
            if (std::isnan(single)) {
                EXPECT_TRUE(std::isnan(v[i])) << type;
            } else {
                EXPECT_EQ(v[i], single) << type << " at " << t[i];
            }
        }
        EXPECT_TRUE(interpolator->eval(OstrelArray()).is_empty());
    }
}

TEST(BadKnots, GiveAClearErrorOrNaN)
{
    // Too few distinct knots for the library's interpolation: an error inside the range only.
    const auto flat = make(Interpolator::StepLinear, OstrelArray{1, 1}, OstrelArray{2, 3});
    EXPECT_EQ(errorOf([&] { flat->eval(1.0); }), "interp1(): X must have at least two unique elements");
    // Below and above the knots the first and last values, 2 and 3, are returned without
    // interpolating, so the repeated knot does no harm there.
    EXPECT_DOUBLE_EQ(flat->eval(0.0), 2.0);
    EXPECT_DOUBLE_EQ(flat->eval(5.0), 3.0);

    // NaN among the knots.
    const OstrelArray withNaN{0, std::nan(""), 2};
    EXPECT_FALSE(errorOf([&] { make(Interpolator::Nearest, withNaN, OstrelArray{1, 2, 3})->eval(1.0); }).empty());
    // Here construction alone has to fail, whereas for Nearest above the error may come from
    // construction or from eval.
    EXPECT_FALSE(errorOf([&] { make(Interpolator::StepForward, withNaN, OstrelArray{1, 2, 3}); }).empty());
    // The line fit accepts the NaN and carries it through its sums into the result.
    EXPECT_TRUE(std::isnan(make(Interpolator::LinearFit, withNaN, OstrelArray{1, 2, 3})->eval(1.0)));

    // Unsorted knots for the step rules that search them.
    for (Type type : {Interpolator::StepForward, Interpolator::StepBackward, Interpolator::StepAverage})
        EXPECT_FALSE(errorOf([&] { make(type, OstrelArray{0, 2, 1}, OstrelArray{1, 2, 3}); }).empty()) << int(type);

    // x and y of different lengths.
    for (Type type : {Interpolator::StepLinear, Interpolator::StepForward, Interpolator::StepBackward,
                      Interpolator::StepAverage, Interpolator::Nearest, Interpolator::Akima, Interpolator::LinearFit})
        EXPECT_FALSE(errorOf([&] { make(type, OstrelArray{0, 1, 2}, OstrelArray{1, 2}); }).empty()) << int(type);

    // No knots at all.
    for (Type type : {Interpolator::StepLinear, Interpolator::StepForward, Interpolator::StepBackward,
                      Interpolator::StepAverage, Interpolator::Nearest, Interpolator::Akima})
        EXPECT_TRUE(std::isnan(make(type, OstrelArray(), OstrelArray())->eval(1.0))) << int(type);
}
