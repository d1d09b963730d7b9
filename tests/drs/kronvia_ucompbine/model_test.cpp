// The scheme's frame and numbers that need no session run: the model-curve table against Stacey &
// Kramers (1975), the 207Pb/206Pb age lookup against published ages, the defaults, the fit records'
// stored form, the padding of the down-hole mean, the automatic fits of every type, the residual
// statistics and the histogram rules of the numerical library.

#include "kronviasession.h"

#include <QMetaEnum>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kronviatest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(KronviaModel, StaceyKramersCompositionsMatchThePublishedTable)
{
    KronviaUComPbine scheme;
    const KronviaModelTable& m = scheme.modelTable();
    // Stacey & Kramers (1975): 206/204, 207/204, 208/204 where the second stage starts (3.7 Ga) and
    // where the first does (4.57 Ga), and today's lead that the second stage grows to.
    struct Row
    {
        double age;
        double r64, r74, r84;
    };
    const Row rows[] = {
        {0.0, 18.7033, 15.6300, 38.6305}, {3.7e9, 11.152, 12.998, 31.23}, {4.57e9, 9.307, 10.294, 29.487}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.age);
        EXPECT_NEAR(m.ratioAtAge(KronviaModelTable::SKPb206_Pb204, row.age), row.r64, 5e-4 * row.r64);
        EXPECT_NEAR(m.ratioAtAge(KronviaModelTable::SKPb207_Pb204, row.age), row.r74, 5e-4 * row.r74);
        EXPECT_NEAR(m.ratioAtAge(KronviaModelTable::SKPb208_Pb204, row.age), row.r84, 5e-4 * row.r84);
    }
    // At 0 today's lead of the second stage to 1e-7 (interpolated between the two grid times around 0;
    // by hand, 11.152 + 9.74 (e^(λ238·3.7e9) − 1) and likewise): no longer the rounded 18.7, 15.628
    // and 38.63 the model was anchored at.
    EXPECT_NEAR(m.ratioAtAge(KronviaModelTable::SKPb206_Pb204, 0.0), 18.7033022966, 1e-7);
    EXPECT_NEAR(m.ratioAtAge(KronviaModelTable::SKPb207_Pb204, 0.0), 15.6300294354, 1e-7);
    EXPECT_NEAR(m.ratioAtAge(KronviaModelTable::SKPb208_Pb204, 0.0), 38.6305465520, 1e-7);
    // The fixture's composition at 1062.4 Ma (python3, the published two-stage formulas).
    EXPECT_NEAR(m.ratioAtAge(KronviaModelTable::SKPb207_Pb206, 1062.4e6), kSK76, 1e-6);
    // Off the grid and NaN: NaN; a curve that does not exist: the error.
    EXPECT_TRUE(std::isnan(m.ratioAtAge(KronviaModelTable::SKPb206_Pb204, 5.0001e9)));
    EXPECT_TRUE(std::isnan(m.ratioAtAge(KronviaModelTable::SKPb206_Pb204, kNaN)));
    EXPECT_THROW(m.ratioAtAge(8, 0.0), std::runtime_error);
    EXPECT_THROW(m.curve(-1), std::runtime_error);

    // The grid: 16880 times from −5e9 to 5e9 exactly, never 0.
    ASSERT_EQ(m.time().n_elem, 16880u);
    EXPECT_EQ(m.time()[0], -5e9);
    EXPECT_EQ(m.time()[16879], 5e9);
    EXPECT_FALSE(arma::any(m.time() == 0.0));
    const OstrelArray& c64 = m.curve(KronviaModelTable::SKPb206_Pb204);
    arma::uword k = 0;
    while (m.time()[k] < 3.7e9)
        ++k;
    // Row k−1 (the last time below the boundary) holds the second stage, grown from 11.152 at 3.7 Ga,
    // row k the first, grown from 9.307 at 4.57 Ga (hand-written two-stage formulas).
    const double l238 = 1.55125e-10;
    const double below = m.time()[k - 1];
    const double above = m.time()[k];
    EXPECT_NEAR(c64[k - 1], 11.152 + 9.74 * (std::exp(l238 * 3.7e9) - std::exp(l238 * below)), 1e-12);
    EXPECT_NEAR(c64[k], 9.307 + 7.19 * (std::exp(l238 * 4.57e9) - std::exp(l238 * above)), 1e-12);
}

TEST(KronviaModel, RadiogenicCurveAndAgesMatchPublishedValues)
{
    KronviaUComPbine scheme;
    const OstrelArray& c76 = scheme.modelTable().curve(KronviaModelTable::Pb207_Pb206);
    // numpy: expm1(λ235 t)/expm1(λ238 t)/137.818 at ∓5 Ga.
    EXPECT_NEAR(c76.min(), 0.013349557878577747, 1e-9);
    EXPECT_NEAR(c76.max(), 0.8456522867829911, 1e-9);

    // 91500 (Wiedenbeck et al. 1995): 207Pb/206Pb 0.07488 → 1064.38 Ma (numpy interp on the grid).
    // 0.04 lies on the curve's negative ages, below the present-day radiogenic value 0.0460667: no age.
    const OstrelArray ages = scheme.ageFrom76Ratio(OstrelArray{0.07488, kNaN, -0.1, 0.9, 0.0133, 0.04}) * 1e-6;
    EXPECT_NEAR(ages[0], 1064.3778068852139, 1e-6); // numpy.interp(0.07488, curve, grid)
    // Any ratio on the curve, against interpolation over the whole grid.
    const OstrelArray& T = scheme.modelTable().time();
    arma::arma_rng::set_seed(3);
    const OstrelArray r = c76.min() + (c76.max() - c76.min()) * arma::randu<OstrelArray>(20000);
    OstrelArray expected(r.n_elem);
    arma::interp1(c76, T, r, expected, "linear");
    const OstrelArray got = scheme.ageFrom76Ratio(r);
    // The ratios of negative grid ages have none; the others follow the grid.
    const arma::uvec young = arma::find(expected < 0.0);
    const arma::uvec aged = arma::find(expected >= 0.0);
    ASSERT_GT(young.n_elem, 0u);
    EXPECT_EQ(arma::uword(arma::accu(arma::conv_to<arma::uvec>::from(got.elem(young) != got.elem(young)))),
              young.n_elem);
    const OstrelArray off = arma::abs(got.elem(aged) - expected.elem(aged));
    ASSERT_TRUE(off.is_finite());
    const arma::uword worst = aged[off.index_max()];
    EXPECT_LT(off.max(), 1e-3) << r[worst] << " " << got[worst] << " " << expected[worst]; // years
    EXPECT_EQ(scheme.ageFrom76Ratio(OstrelArray{c76.max()})[0], 5e9);
    for (arma::uword i = 1; i < ages.n_elem; ++i)
        EXPECT_TRUE(std::isnan(ages[i])) << i;

    // The raw-age formula ln(1 + r) × 1e-6 ÷ λ: 0.17917 → 1062.44 Ma, 1.8502 → 1063.50 Ma (207/235),
    // Plešovice 0.05369 → 337.14 Ma, 0.1 → 614.41 Ma.
    EXPECT_NEAR(std::log1p(0.17917) * 1e-6 / 1.55125e-10, 1062.44, 0.01);
    EXPECT_NEAR(std::log1p(1.8502) * 1e-6 / 9.8485e-10, 1063.50, 0.01);
    EXPECT_NEAR(std::log1p(0.05369) * 1e-6 / 1.55125e-10, 337.14, 0.01);
    EXPECT_NEAR(std::log1p(0.1) * 1e-6 / 1.55125e-10, 614.41, 0.01);
}

TEST(KronviaFrame, DefaultsAndFitRecordsStoredForm)
{
    KronviaUComPbine scheme;
    const QVariantMap s = scheme.settings();
    // The 23 documented keys, the Pb-Pb factor's default of 1, the composition the widget shows, the
    // shared beam-seconds trim and the three fit records as a new record has them: every key declared,
    // none refused.
    EXPECT_EQ(s.size(), 29);
    QStringList declared = scheme.settingDeclarations().keys();
    declared.sort();
    EXPECT_EQ(s.keys(), declared);
    EXPECT_TRUE(scheme.settingRefusals().isEmpty());
    EXPECT_EQ(s.value("PbPbReferenceValue").toDouble(), 1.0);
    EXPECT_EQ(s.value("CommonPbMethod").toString(), QStringLiteral("²⁰⁷Pb"));
    EXPECT_EQ(s.value("BeamSecondsSensitivity").toDouble(), 100000.0);
    EXPECT_EQ(s.value("UIsotopeMode").toString(), QStringLiteral("238 only"));
    EXPECT_EQ(s.value("Pb206_U238").toMap(), KronviaFitRecord().toMap());
    EXPECT_EQ(scheme.property("task_title").toString(), QStringLiteral("Kronvia UComPbine"));
    EXPECT_EQ(scheme.metaData().name, QStringLiteral("Kronvia UComPbine"));

    const KronviaFitRecord fresh;
    const QVariantMap m = fresh.toMap();
    EXPECT_EQ(m.size(), 10);
    EXPECT_EQ(m.value("fitFunction").userType(), QMetaType::Int);
    EXPECT_EQ(m.value("fitFunction").toInt(), 1);

    KronviaFitRecord r;
    r.defaultFitFunction = false;
    r.fitFunction = KronviaUComPbine::DoubleExponential;
    r.autoFit = false;
    r.startTrim = 1.5;
    r.endTrim = 2.25;
    for (int i = 1; i <= 5; ++i)
        r.setParam(i, i * 0.1 - 0.3);
    KronviaFitRecord back;
    back.fromMap(r.toMap());
    EXPECT_EQ(back.toMap(), r.toMap());
    // Through the session's JSON form, as the settings are stored.
    const QJsonObject json = QJsonObject::fromVariantMap(r.toMap());
    KronviaFitRecord viaJson;
    viaJson.fromMap(json.toVariantMap());
    EXPECT_EQ(viaJson.toMap(), r.toMap());
    // A map without "fitFunction" reads as Linear; a FitFunction variant is taken as it is.
    KronviaFitRecord none;
    none.fromMap(QVariantMap{{"autoFit", true}});
    EXPECT_EQ(none.fitFunction, 0);
    none.fromMap(QVariantMap{{"fitFunction", QVariant::fromValue(KronviaUComPbine::RunningMedian)}});
    EXPECT_EQ(none.fitFunction, 5);
}

TEST(KronviaFrame, DownholeMeanIsPaddedToTheBeamSecondsRange)
{
    buildSession();
    KronviaUComPbine scheme;
    // A BeamSeconds channel whose largest value is 12.5.
    const QSharedPointer<OstrelArray> t = QSharedPointer<OstrelArray>::create(OstrelArray{0.0, 5.0, 12.5});
    Session().data()->registerTimeSeries(
        TimeSeriesData::tsIntermediate,
        QSharedPointer<TimeSeriesData>::create("BeamSeconds", TimeSeriesData::tsIntermediate, t,
                                               QSharedPointer<OstrelArray>::create(*t)),
        true);
    const OstrelArray times = arma::regspace<OstrelArray>(1, 10);
    emit scheme.downholeMean(times, times * 2.0, KronviaUComPbine::Pb206_U238);
    const KronviaFitRecord& r = scheme.fitRecords[KronviaUComPbine::Pb206_U238];
    ASSERT_EQ(r.profileTime.n_elem, 13u);
    EXPECT_TRUE(arma::approx_equal(r.profileTime, arma::regspace<OstrelArray>(0, 12), "absdiff", 1e-12));
    EXPECT_TRUE(std::isnan(r.profileValues[0]));
    EXPECT_TRUE(std::isnan(r.profileValues[11]));
    EXPECT_TRUE(std::isnan(r.profileValues[12]));
    EXPECT_EQ(r.profileValues[1], 2.0);
    // Starting at 0.5 with a step of 1 prepends nothing.
    emit scheme.downholeMean(times - 0.5, times, KronviaUComPbine::Pb207_U235);
    EXPECT_EQ(scheme.fitRecords[KronviaUComPbine::Pb207_U235].profileTime[0], 0.5);
    // Fewer than two times: the error leaves the signal.
    EXPECT_THROW(emit scheme.downholeMean(OstrelArray{1.0}, OstrelArray{1.0}, KronviaUComPbine::Pb206_U238),
                 std::exception);
}

TEST(KronviaFrame, EveryFitTypeRecoversASyntheticCurve)
{
    KronviaUComPbine scheme;
    const OstrelArray t = arma::regspace<OstrelArray>(0.0, 0.2, 30.0);
    struct Case
    {
        KronviaUComPbine::FitFunction type;
        OstrelArray y;
        double tolerance;
    };
    // The tolerances are what the shared fits reach from their fixed starts (the simplex on two
    // exponentials, the automatic smoothing of the spline, the ends of a running median of 3).
    const Case cases[] = {
        {KronviaUComPbine::Linear, 0.18 - 0.0004 * t, 1e-6},
        {KronviaUComPbine::Exponential, 0.18 + 0.0144 * arma::exp(-t / 8.0), 1e-5},
        {KronviaUComPbine::ExponentialWithLinear, 0.18 + 0.0002 * t + 0.0144 * arma::exp(-t / 8.0), 1e-5},
        {KronviaUComPbine::DoubleExponential, 0.18 + 0.01 * arma::exp(-t / 2.0) + 0.01 * arma::exp(-t / 12.0),
         2e-2},
        {KronviaUComPbine::SmoothedCubicSpline, 0.18 + 0.0144 * arma::exp(-t / 8.0), 3e-2},
        {KronviaUComPbine::RunningMedian, 0.18 + 0.0144 * arma::exp(-t / 8.0), 3e-3},
        {KronviaUComPbine::None, OstrelArray(t.n_elem, arma::fill::value(0.18)), 1e-12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        KronviaFitRecord& r = scheme.fitRecords[KronviaUComPbine::Pb206_U238];
        r = KronviaFitRecord();
        r.fitFunction = c.type;
        r.profileTime = t;
        r.profileValues = c.y;
        scheme.downholeReady[KronviaUComPbine::Pb206_U238] = true;
        scheme.autoDownholeFit(KronviaUComPbine::Pb206_U238);
        ASSERT_EQ(r.fitValues.n_elem, t.n_elem);
        EXPECT_LT(arma::max(arma::abs(r.fitValues / c.y - 1.0)), c.tolerance);
    }
    // The exponential's parameters are the curve's: c0 0.18, c1 0.0144, c2 1/8.
    KronviaFitRecord& r = scheme.fitRecords[KronviaUComPbine::Pb206_U238];
    r = KronviaFitRecord();
    r.profileTime = t;
    r.profileValues = 0.18 + 0.0144 * arma::exp(-t / 8.0);
    r.param4 = 42.0;
    scheme.autoDownholeFit(KronviaUComPbine::Pb206_U238);
    EXPECT_NEAR(r.param1, 0.18, 1e-6);
    EXPECT_NEAR(r.param2, 0.0144, 1e-6);
    EXPECT_NEAR(r.param3, 0.125, 1e-4);
    EXPECT_EQ(r.param4, 42.0);

    // A ratio that is not ready: nothing changes.
    scheme.downholeReady[KronviaUComPbine::Pb207_U235] = false;
    KronviaFitRecord& q = scheme.fitRecords[KronviaUComPbine::Pb207_U235];
    q.profileTime = t;
    q.profileValues = r.profileValues;
    scheme.autoDownholeFit(KronviaUComPbine::Pb207_U235);
    EXPECT_TRUE(q.fitValues.is_empty());
}

TEST(KronviaFrame, FitWindowIncludesBothEnds)
{
    KronviaUComPbine scheme;
    KronviaFitRecord& r = scheme.fitRecords[KronviaUComPbine::Pb206_U238];
    r.fitFunction = KronviaUComPbine::None;
    r.profileTime = arma::regspace<OstrelArray>(0, 20);
    // The mean over 2 … 17 s of the values t: 9.5; with the ends left out it would be 9.5 too, so
    // the values are 0 except at the two ends of the window.
    r.profileValues = OstrelArray(21, arma::fill::zeros);
    r.profileValues[2] = 16.0;
    r.profileValues[17] = 16.0;
    r.profileValues[18] = 1000.0;
    r.startTrim = 2.0;
    r.endTrim = 3.0;
    scheme.downholeReady[KronviaUComPbine::Pb206_U238] = true;
    scheme.autoDownholeFit(KronviaUComPbine::Pb206_U238);
    ASSERT_EQ(r.fitValues.n_elem, 21u);
    EXPECT_DOUBLE_EQ(r.fitValues[0], 32.0 / 16.0);
}

TEST(KronviaFrame, ResidualStatisticsAndHistogramRules)
{
    // Error √(Σ r² ÷ (n − 1)), bias Σ r ÷ n over finite residuals: for 1, −1, 2 and a NaN,
    // √(6 / 2) and 2 / 3 (by hand).
    const auto [error, bias] = KronviaUComPbine::residualStatistics(OstrelArray{1.0, -1.0, 2.0, kNaN});
    EXPECT_DOUBLE_EQ(error, std::sqrt(3.0));
    EXPECT_DOUBLE_EQ(bias, 2.0 / 3.0);
    const auto perfect = KronviaUComPbine::residualStatistics(OstrelArray{0.0, 0.0});
    EXPECT_EQ(perfect.first, 0.0);
    EXPECT_EQ(perfect.second, 0.0);

    // The library's histogram over given centres: nearest centre, the lower one on an exact tie,
    // −∞ at the first, +∞ at the last, NaN nowhere.
    const OstrelArray centres{0.0, 1.0, 2.0};
    const arma::uvec counts = arma::hist(OstrelArray{0.5, -kInf, kInf, kNaN, 1.6, 7.0}, centres);
    EXPECT_EQ(counts[0], 2u); // 0.5 (tie) and −∞
    EXPECT_EQ(counts[1], 0u);
    EXPECT_EQ(counts[2], 3u); // +∞, 1.6, 7
    // A residual of 1 % counts at the 26th of 50 centres from −50 to 50.
    const arma::uvec fifty = arma::hist(OstrelArray{1.0}, arma::linspace<OstrelArray>(-50, 50, 50));
    EXPECT_EQ(fifty[25], 1u);
}

} // namespace
