// Ages of mean ratios: the age equations and a selection's age result formed from its ratio's result.

#include "resultstestfixture.h"

#include "resultsmanager/ratioages.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kL238 = 1.55125e-10;
constexpr double kL235 = 9.8485e-10;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

RatioAges::Equation decay(double lambda)
{
    RatioAges::Equation e;
    e.kind = RatioAges::Equation::Decay;
    e.lambda = lambda;
    return e;
}

RatioAges::Equation pb76()
{
    RatioAges::Equation e;
    e.kind = RatioAges::Equation::Pb76;
    e.u = 137.818;
    e.l238 = kL238;
    e.l235 = kL235;
    return e;
}

// Ratios 0.17/0.19 alternating on 60 points.
std::vector<double> ratios()
{
    std::vector<double> v;
    for (int i = 0; i < 60; ++i) v.push_back(i % 2 ? 0.19 : 0.17);
    return v;
}

std::vector<double> perPointAges(const std::vector<double>& r)
{
    std::vector<double> a;
    for (double x : r) a.push_back(std::log1p(x) / kL238 * 1e-6);
    return a;
}

using RatioAgeResults = ResultsFixture;

} // namespace

// Reference figures from numpy/scipy: log1p(r)/λ·1e-6; the 207Pb/206Pb age by brentq on
// expm1(λ235 t)/(137.818 expm1(λ238 t)) and its slope as 1e-6 over a central difference of that.
TEST(RatioAgeEquations, AgesAndSlopesAgainstNumpy)
{
    double slope = 0.0;
    EXPECT_NEAR(RatioAges::ageMa(decay(kL238), 0.17917, &slope), 1062.4386859137758, 1e-9);
    EXPECT_NEAR(slope, 1e-6 / (kL238 * 1.17917), 1e-9);
    EXPECT_NEAR(RatioAges::ageMa(pb76(), 0.07488, &slope), 1064.3778136207536, 1e-6);
    EXPECT_NEAR(slope, 26858.489374555404, 1e-4 * 26858.489374555404);

    // No age: NaN ratio, 1 + ratio not positive, constants missing, a 207/206 ratio below the
    // present-day radiogenic value λ235/(λ238·137.818) = 0.0460667 (0.0460 would be -3.47 Ma).
    const struct
    {
        RatioAges::Equation e;
        double ratio;
    } none[] = {{decay(kL238), kNaN}, {decay(kL238), -1.0}, {decay(0.0), 0.2}, {decay(kNaN), 0.2},
                {pb76(), 0.001},      {pb76(), 0.0460},       {pb76(), 100.0},   {RatioAges::Equation(), 0.2}};
    for (const auto& c : none) {
        EXPECT_TRUE(std::isnan(RatioAges::ageMa(c.e, c.ratio, &slope))) << c.ratio;
        EXPECT_TRUE(std::isnan(slope)) << c.ratio;
    }
}

TEST(RatioAgeEquations, ChannelsCarryTheirEquation)
{
    QObject channel;
    EXPECT_EQ(RatioAges::equationOf(&channel).kind, RatioAges::Equation::NoAge);
    RatioAges::markDecayAge(&channel, "Final Pb206/U238", kL238);
    RatioAges::Equation e = RatioAges::equationOf(&channel);
    EXPECT_EQ(e.kind, RatioAges::Equation::Decay);
    EXPECT_EQ(e.ratioChannel, "Final Pb206/U238");
    EXPECT_EQ(e.lambda, kL238);
    RatioAges::markPb76Age(&channel, "Final Pb207/Pb206", 137.818, kL238, kL235);
    e = RatioAges::equationOf(&channel);
    EXPECT_EQ(e.kind, RatioAges::Equation::Pb76);
    EXPECT_EQ(e.u, 137.818);
    EXPECT_EQ(e.l235, kL235);
}

// A selection's age is the age of its mean ratio, not the mean of the per-point ages. numpy over the
// ten points 0.17/0.19: mean 0.18, age log1p(0.18)/λ238·1e-6 = 1066.9746235460009 Ma (the mean of
// per-point ages is 1066.743129518462); 2 SD of the ratios 0.021081851067789186, carried through
// d(age)/d(ratio) = 1e-6/(λ238·1.18) to 115.17147771911218 Ma.
TEST_F(RatioAgeResults, TheAgeOfTheMeanRatioWithItsUncertainty)
{
    const auto ratio = addChannel("R", ratios());
    const auto age = addChannel("R age", perPointAges(ratios()));
    RatioAges::markDecayAge(age.data(), "R", kL238);
    const auto s = over(addGroup(), 20, 29);
    const Result r = rm->result(s, age);
    EXPECT_NEAR(r.value(), 1066.9746235460009, 1e-9);
    EXPECT_NEAR(r.uncertainty(), 115.17147771911218, 1e-9);
    const Result rr = rm->result(s, ratio);
    EXPECT_EQ(r.numFinitePoints(), rr.numFinitePoints());
    EXPECT_EQ(r.noOfPoints(), rr.noOfPoints());
    EXPECT_NEAR(r.uncertaintyAs2SE() / rr.uncertaintyAs2SE(), 1e-6 / (kL238 * 1.18), 1e-9);
}

// The excess error measured on a channel before drift correction: the age's propagated uncertainty is
// the ratio's carried through the age equation.
TEST_F(RatioAgeResults, PropagatedUncertaintyFollowsTheRatios)
{
    const QVariantMap excess{{"Excess error associated channel", "Raw"}, {"Excess error %1s", 0.02}};
    addChannel("Raw", ratios());
    const auto ratio = addChannel("R", ratios(), excess);
    const auto age = addChannel("R age", perPointAges(ratios()), excess);
    RatioAges::markDecayAge(age.data(), "R", kL238);
    const auto s = over(addGroup(), 20, 29);
    const double p = rm->result(s, ratio).propagatedUncertainty();
    ASSERT_TRUE(std::isfinite(p));
    EXPECT_NEAR(rm->result(s, age).propagatedUncertainty(), p * 1e-6 / (kL238 * 1.18), 1e-9);
}

// Without its ratio channel, or pointed at another age, an age channel has no result: NaN, never the
// mean of its per-point ages.
TEST_F(RatioAgeResults, AMissingOrCircularRatioGivesNoAge)
{
    const auto lost = addChannel("Lost age", perPointAges(ratios()));
    RatioAges::markDecayAge(lost.data(), "Gone", kL238);
    const auto circular = addChannel("Circular age", perPointAges(ratios()));
    RatioAges::markDecayAge(circular.data(), "Lost age", kL238);
    const auto s = over(addGroup(), 20, 29);
    EXPECT_TRUE(std::isnan(rm->result(s, lost).value()));
    EXPECT_TRUE(std::isnan(rm->result(s, circular).value()));
}
