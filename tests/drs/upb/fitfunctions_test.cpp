// The down-hole fit functions, the fit record's map form, the automatic fit of a mean profile and the
// normalised trends that stage 2 divides out. Expected values are worked out by hand from the
// formulas (noted at each case).

#include "downhole/downholefit.h"
#include "downhole/fitfunctions.h"
#include "upbgeochronology.h"

#include <QMetaEnum>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct FunctionCase
{
    const char* label;
    std::function<NLFitFunction*()> make;
    double x;
    double value;
    QString text;
    QString type;
    int params;
};

} // namespace

TEST(FitFunctions, ValuesTextsAndParameterTables)
{
    const FunctionCase cases[] = {
        // 2·4 + 3 = 11
        {"linear", [] { return new LinearFitFunction(2, 3); }, 4.0, 11.0, "f(x) = 2 * x + 3",
         "NLFitFunction - LinearFitFunction", 2},
        // 1 − e⁰ = 0; the minus sign of c1 follows the format's plus sign
        {"exponential", [] { return new ExponentialFitFunction(1, -1, 1); }, 0.0, 0.0,
         "f(x) = 1 + -1 * exp( -1 * x )", "NLFitFunction - ExponentialFitFunction", 3},
        // 0.5 + 2·3 + 4·e^(−0.25·3)
        {"exponential with linear", [] { return new ExponentialWithLinearFitFunction(0.5, 2, 4, 0.25); }, 3.0,
         0.5 + 6.0 + 4.0 * std::exp(-0.75), "f(x) = 0.5 + 2 * x +  4 * exp( -0.25 * x )",
         "NLFitFunction - ExponentialWithLinearFitFunction", 4},
        // 1 + 1 + 1 at x = 0
        {"double exponential", [] { return new DoubleExponentialFitFunction(1, 1, 1, 1, 1); }, 0.0, 3.0,
         "f(x) = 1 + 1 * exp( -1 * x ) +  1 * exp( -1 * x )", "NLFitFunction - DoubleExponentialFitFunction", 5},
        // e^(−1) at one width from the centre; six significant digits in the text
        {"gaussian", [] { return new GaussianFitFunction(0, 1, 0, 1); }, 1.0, std::exp(-1.0),
         "f(x) = 0 + 1 * exp( - ( (x - 0)/1 )^2 )", "NLFitFunction - GaussianFitFunction", 4},
        {"six digits", [] { return new LinearFitFunction(1.0 / 3.0, -1234567.0); }, 0.0, -1234567.0,
         "f(x) = 0.333333 * x + -1.23457e+06", "NLFitFunction - LinearFitFunction", 2},
    };
    for (const FunctionCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<NLFitFunction> f(c.make());
        EXPECT_NEAR(f->eval(c.x), c.value, 1e-14);
        EXPECT_EQ(f->toString(), c.text);
        EXPECT_EQ(f->typeAsString(), c.type);
        EXPECT_EQ(f->paramCount(), c.params);
        // The vector form agrees with the point form, and NaN stays NaN.
        const OstrelArray v = f->eval(OstrelArray{c.x, c.x + 1.0, kNaN});
        EXPECT_EQ(v[0], f->eval(c.x));
        EXPECT_EQ(v[1], f->eval(c.x + 1.0));
        EXPECT_TRUE(std::isnan(v[2]));
    }
}

TEST(FitFunctions, ParametersByNameAndInStorageOrder)
{
    ExponentialWithLinearFitFunction f(1, 2, 3, 4);
    EXPECT_EQ(f.paramVector(), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(f.param("c2"), 3.0);
    // What the fitter writes through the parameter pointer is what the evaluation uses.
    f.paramPointer()[1] = 0.0;
    f.setParam("c2", 0.0);
    EXPECT_EQ(f.eval(5.0), 1.0);
    GaussianFitFunction g(0, 1, 0, 1);
    EXPECT_EQ(g.param("width"), 1.0);
    EXPECT_THROW(g.param("c0"), std::runtime_error);
}

TEST(FitRecordMap, DefaultRecordRoundTripsAndOddMapsReadAsZeros)
{
    const FitRecord defaults;
    const QVariantMap map = defaults.toMap();
    EXPECT_EQ(map.size(), 10);
    EXPECT_EQ(map.value("fitFunction"), QVariant(1));
    EXPECT_EQ(map.value("defaultFitFunction"), QVariant(true));
    EXPECT_EQ(map.value("autoFit"), QVariant(true));
    EXPECT_EQ(map.value("startTrim"), QVariant(0.0));
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(map.value(QStringLiteral("param%1").arg(i)), QVariant(1.0));

    FitRecord edited;
    edited.fitFunction = UPbGeochronology::RunningMedian;
    edited.defaultFitFunction = false;
    edited.autoFit = false;
    edited.startTrim = 2.5;
    edited.endTrim = 3.0;
    edited.param4 = -7.25;
    edited.meanValues = {1, 2, 3};
    FitRecord restored;
    restored.meanValues = {9};
    restored.fromMap(edited.toMap());
    EXPECT_EQ(restored.toMap(), edited.toMap());
    // The map carries no data: the record keeps its own.
    EXPECT_EQ(restored.meanValues.n_elem, 1u);

    const QMetaEnum names = QMetaEnum::fromType<UPbGeochronology::FitFunction>();
    struct MapCase
    {
        const char* label;
        QVariantMap map;
        qint32 fitFunction;
    };
    const MapCase cases[] = {
        {"empty", {}, 0},
        {"out of range stays stored", {{"fitFunction", 9}}, 9},
        {"not a type", {{"fitFunction", "abc"}}, 0},
        {"enumerator name", {{"fitFunction", "DoubleExponential"}}, 3},
        {"number as text", {{"fitFunction", "4"}}, 4},
        {"fraction rounds", {{"fitFunction", 2.6}}, 3},
        {"the enumeration itself", {{"fitFunction", QVariant::fromValue(UPbGeochronology::SmoothedCubicSpline)}}, 4},
        {"NaN", {{"fitFunction", kNaN}}, 0},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.label);
        FitRecord r;
        r.fromMap(c.map, names);
        EXPECT_EQ(r.fitFunction, c.fitFunction);
        if (c.map.size() == 1 || c.map.isEmpty()) {
            // Missing keys give zeros, not the defaults.
            EXPECT_FALSE(r.autoFit);
            EXPECT_FALSE(r.defaultFitFunction);
            EXPECT_EQ(r.startTrim, 0.0);
            EXPECT_EQ(r.param1, 0.0);
            EXPECT_EQ(r.param5, 0.0);
        }
    }
}

TEST(FitRecordData, SelectionDataIsReplacedPerSelectionAndClearedWithTheCurves)
{
    FitRecord r;
    const auto a = QSharedPointer<Selection>::create(QSharedPointer<SelectionGroup>(), 0.0, 1.0);
    const auto b = QSharedPointer<Selection>::create(QSharedPointer<SelectionGroup>(), 2.0, 3.0);
    r.setSelectionData(a, {1}, {10});
    r.setSelectionData(b, {2}, {20});
    r.setSelectionData(a, {3}, {30});
    ASSERT_EQ(r.selectionData.size(), 2);
    EXPECT_EQ(r.selectionData[0].selection, a);
    EXPECT_EQ(r.selectionData[0].data[0], 30.0);
    r.fitValues = {1, 2};
    r.param2 = 4.0;
    r.clearData();
    EXPECT_TRUE(r.selectionData.isEmpty());
    EXPECT_TRUE(r.fitValues.is_empty());
    EXPECT_EQ(r.param2, 4.0);
}

namespace {

// A profile on 0 … 30 s in steps of 0.2 s from a model, with NaN padding beyond 30 s up to 40 s.
struct Profile
{
    OstrelArray t;
    OstrelArray v;
};

Profile profileOf(const std::function<double(double)>& f)
{
    Profile p;
    p.t = arma::regspace<OstrelArray>(0, 200) * 0.2;
    p.v.set_size(p.t.n_elem);
    for (arma::uword i = 0; i < p.t.n_elem; ++i) p.v[i] = p.t[i] <= 30.0 + 1e-9 ? f(p.t[i]) : kNaN;
    return p;
}

} // namespace

TEST(FitProfile, RecoversTheParametersOfEachModel)
{
    struct ModelCase
    {
        const char* label;
        qint32 type;
        std::vector<double> params;
        std::function<double(double)> f;
    };
    const ModelCase cases[] = {
        {"linear", DownholeFit::Linear, {0.004, 0.35}, [](double t) { return 0.004 * t + 0.35; }},
        {"exponential", DownholeFit::Exponential, {0.8, 0.25, 0.3},
         [](double t) { return 0.8 + 0.25 * std::exp(-0.3 * t); }},
        {"exponential with linear", DownholeFit::ExponentialWithLinear, {0.6, 0.01, 0.3, 0.4},
         [](double t) { return 0.6 + 0.01 * t + 0.3 * std::exp(-0.4 * t); }},
        // A fast and a slow decay, as laser pits often show; the ratio's magnitude does not matter.
        {"double exponential", DownholeFit::DoubleExponential, {0.05, 0.004, 1.5, 0.0025, 0.125},
         [](double t) { return 0.05 + 0.004 * std::exp(-1.5 * t) + 0.0025 * std::exp(-0.125 * t); }},
        {"exponential at a ratio's level", DownholeFit::Exponential, {0.0537, 0.0043, 0.125},
         [](double t) { return 0.0537 + 0.0043 * std::exp(-0.125 * t); }},
        // A stored type outside 0 … 6 is fitted as the straight line.
        {"out of range as linear", 9, {-0.002, 0.9}, [](double t) { return -0.002 * t + 0.9; }},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Profile p = profileOf(c.f);
        const DownholeFit::Curve curve = DownholeFit::fitProfile(c.type, p.t, p.v, 0.0, 0.0);
        ASSERT_EQ(curve.parameters.size(), c.params.size());
        for (std::size_t i = 0; i < c.params.size(); ++i)
            EXPECT_NEAR(curve.parameters[i], c.params[i], 1e-3 * std::abs(c.params[i])) << i;
        // The curve covers the whole axis, padding included.
        ASSERT_EQ(curve.values.n_elem, p.t.n_elem);
        EXPECT_NEAR(curve.values[p.t.n_elem - 1], c.f(40.0), 1e-3 * std::abs(c.f(40.0)));
    }
}

TEST(FitProfile, DirectModelsGiveTheirOwnParameters)
{
    const Profile p = profileOf([](double t) { return 2.0 + 0.01 * t; });
    const DownholeFit::Curve median = DownholeFit::fitProfile(DownholeFit::RunningMedian, p.t, p.v, 0.0, 0.0);
    EXPECT_EQ(median.parameters, std::vector<double>{3.0});
    const DownholeFit::Curve spline = DownholeFit::fitProfile(DownholeFit::SmoothedCubicSpline, p.t, p.v, 0.0, 0.0);
    ASSERT_EQ(spline.parameters.size(), 1u);
    EXPECT_GE(spline.parameters[0], 0.0);
    EXPECT_LE(spline.parameters[0], 1.0);
    EXPECT_NEAR(spline.values[50], 2.0 + 0.01 * p.t[50], 1e-6);
    // None: the mean of the kept values (2 + 0.01 · 15, the mean of 0 … 30 s) everywhere.
    const DownholeFit::Curve mean = DownholeFit::fitProfile(DownholeFit::None, p.t, p.v, 0.0, 0.0);
    EXPECT_TRUE(mean.parameters.empty());
    EXPECT_NEAR(mean.values[0], 2.15, 1e-12);
    EXPECT_NEAR(mean.values[200], 2.15, 1e-12);
}

TEST(FitProfile, TrimsCountFromTheLastFiniteMean)
{
    // Values 0 … 20 on a 0 … 20 s axis padded with NaN to 40 s: the None fit is the mean of the
    // kept values, so it tells which points were kept.
    const OstrelArray t = arma::regspace<OstrelArray>(0, 40);
    OstrelArray v = t;
    v.subvec(21, 40).fill(kNaN);
    struct TrimCase
    {
        double start;
        double end;
        double mean; // of the kept integers, by hand
    };
    const TrimCase cases[] = {
        {0, 0, 10.0},   // 0 … 20
        {2, 3, 9.5},    // 2 … 17, both ends included
        {2.5, 0.5, 11.0}, // 3 … 19
        {0, 20, 0.0},   // only 0
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.end);
        const DownholeFit::Curve curve = DownholeFit::fitProfile(DownholeFit::None, t, v, c.start, c.end);
        EXPECT_DOUBLE_EQ(curve.values[0], c.mean);
        EXPECT_EQ(curve.times.n_elem, 41u);
    }
    EXPECT_THROW(DownholeFit::fitProfile(DownholeFit::None, t, v, 15, 10), std::runtime_error);
    EXPECT_THROW(DownholeFit::fitProfile(DownholeFit::Exponential, t, OstrelArray(41, arma::fill::value(kNaN)), 0, 0),
                 std::runtime_error);
    EXPECT_THROW(DownholeFit::fitProfile(DownholeFit::Linear, OstrelArray(), OstrelArray(), 0, 0), std::runtime_error);
}

TEST(NormalisedTrend, EachTypeDividesByTheTrendsStartingLevel)
{
    const OstrelArray T{0.0, 1.0, 10.0};
    struct TrendCase
    {
        const char* label;
        qint32 type;
        std::vector<double> p;
        std::function<double(double)> N; // by hand: f(t) ÷ f's constant term
    };
    const TrendCase cases[] = {
        {"linear", DownholeFit::Linear, {0.5, 2, 1, 1, 1}, [](double t) { return (0.5 * t + 2) / 2; }},
        {"linear without slope", DownholeFit::Linear, {0, 2, 1, 1, 1}, [](double) { return 1.0; }},
        {"exponential", DownholeFit::Exponential, {2, 1, 0.5, 1, 1},
         [](double t) { return (2 + std::exp(-0.5 * t)) / 2; }},
        {"exponential with linear", DownholeFit::ExponentialWithLinear, {2, 0.1, 1, 0.5, 1},
         [](double t) { return (2 + 0.1 * t + std::exp(-0.5 * t)) / 2; }},
        {"double exponential", DownholeFit::DoubleExponential, {2, 1, 0.5, 0.4, 0.1},
         [](double t) { return (2 + std::exp(-0.5 * t) + 0.4 * std::exp(-0.1 * t)) / 2; }},
        {"out of range as linear", 7, {0.5, 2, 1, 1, 1}, [](double t) { return (0.5 * t + 2) / 2; }},
        {"none", DownholeFit::None, {9, 9, 9, 9, 9}, [](double) { return 1.0; }},
    };
    for (const TrendCase& c : cases) {
        SCOPED_TRACE(c.label);
        const OstrelArray N = DownholeFit::normalisedTrend(c.type, c.p, T, {}, {});
        ASSERT_EQ(N.n_elem, T.n_elem);
        for (arma::uword i = 0; i < T.n_elem; ++i) EXPECT_NEAR(N[i], c.N(T[i]), 1e-14);
    }
}

TEST(NormalisedTrend, CurvesAreLookedUpThroughTheirFiniteKnots)
{
    // Knots (2, 4), (4, 8) and a NaN knot left out; 1 outside 2 … 4 s, so a session starting at 0 s
    // keeps the raw value there (C[0] = 1).
    const OstrelArray fitTimes{4, 2, 3, 2};
    const OstrelArray fitValues{8, 4, kNaN, 5};
    const OstrelArray T{0, 2, 3, 4, 5, kNaN};
    const OstrelArray N =
        DownholeFit::normalisedTrend(DownholeFit::RunningMedian, {3, 1, 1, 1, 1}, T, fitTimes, fitValues);
    const OstrelArray expected{1, 4, 6, 8, 1, 1};
    for (arma::uword i = 0; i < T.n_elem; ++i) EXPECT_DOUBLE_EQ(N[i], expected[i]) << i;
    // Starting inside the curve: everything relative to the first sample's value (4 at 2 s).
    const OstrelArray N2 = DownholeFit::normalisedTrend(DownholeFit::SmoothedCubicSpline, {}, OstrelArray{2, 3, 4},
                                                        fitTimes, fitValues);
    EXPECT_DOUBLE_EQ(N2[1], 1.5);
    EXPECT_DOUBLE_EQ(N2[2], 2.0);
    EXPECT_THROW(DownholeFit::normalisedTrend(DownholeFit::SmoothedCubicSpline, {}, T, OstrelArray{1, 1},
                                              OstrelArray{2, 3}),
                 std::runtime_error);
}
