// The Stacey & Kramers (1975) common-lead model of the core.

#include "helpers/commonlead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace OstrelHelpers;

TEST(StaceyKramers, MatchesThePublishedCompositions)
{
    // Stacey & Kramers (1975), Table 1: the model's lead now, at the start of the second stage
    // (3.70 Ga) and of the first (4.57 Ga; Canyon Diablo troilite, Tatsumoto et al. 1973).
    const struct
    {
        double ageMa, r64, r74, r84, tolerance;
    } rows[] = {{0.0, 18.700, 15.628, 38.63, 1e-12},
                {3700.0, 11.152, 12.998, 31.23, 0.004},
                {4570.0, 9.307, 10.294, 29.476, 0.004}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ageMa);
        const LeadComposition lead = staceyKramers(row.ageMa);
        EXPECT_NEAR(lead.pb206_204, row.r64, row.tolerance);
        EXPECT_NEAR(lead.pb207_204, row.r74, row.tolerance);
        EXPECT_NEAR(lead.pb208_204, row.r84, row.tolerance);
    }
}

TEST(StaceyKramers, FollowsTheTwoStagesAndRefusesAgesBeyondFiveGa)
{
    // By hand (python3 math.expm1): second stage P − μ2 (e^(λt) − 1) with μ2 9.74 (207: 9.74/137.818)
    // and W2 36.84; first stage P − μ1 (e^(λt) − 1) − (e^(λ·3.7e9) − 1)(μ2 − μ1) with μ1 7.19, W1 33.21.
    const struct
    {
        double ageMa, r64, r74, r84;
    } cases[] = {{500.0, 17.9144712309, 15.5830322798, 37.7073049685},
                 {1000.0, 17.0655897464, 15.5094525261, 36.7615001074},
                 {2500.0, 14.0856415956, 14.8697000514, 33.7795656090},
                 {4570.0, 9.3043867518, 10.2912783802, 29.4753506481},
                 {-100.0, 18.8499258809, 15.6346284633, 38.8118157624}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ageMa);
        const LeadComposition lead = staceyKramers(c.ageMa);
        EXPECT_NEAR(lead.pb206_204, c.r64, 1e-9);
        EXPECT_NEAR(lead.pb207_204, c.r74, 1e-9);
        EXPECT_NEAR(lead.pb208_204, c.r84, 1e-9);
        EXPECT_NEAR(lead.pb207_206(), c.r74 / c.r64, 1e-9);
    }
    // The stages meet at the boundary.
    const LeadComposition below = staceyKramers(3699.999999);
    const LeadComposition above = staceyKramers(3700.000001);
    EXPECT_NEAR(below.pb206_204, above.pb206_204, 1e-6);
    EXPECT_NEAR(below.pb208_204, above.pb208_204, 1e-6);

    for (double age : {5000.0, -5000.0})
        EXPECT_TRUE(std::isfinite(staceyKramers(age).pb206_204)) << age;
    for (double age : {5000.1, -5000.1, std::numeric_limits<double>::quiet_NaN()}) {
        const LeadComposition lead = staceyKramers(age);
        EXPECT_TRUE(std::isnan(lead.pb206_204) && std::isnan(lead.pb207_204) && std::isnan(lead.pb208_204)) << age;
    }
}

TEST(StaceyKramers, UsesTheCallersConstants)
{
    // 137.88 instead of 137.818 changes only the 207Pb/204Pb: 15.628 − 9.74/137.88 (e^(λ235·1e9) − 1).
    UPbDecayConstants constants;
    constants.u238u235 = 137.88;
    const LeadComposition lead = staceyKramers(1000.0, constants);
    EXPECT_NEAR(lead.pb207_204, 15.628 - 9.74 / 137.88 * std::expm1(9.8485e-10 * 1e9), 1e-12);
    EXPECT_NEAR(lead.pb206_204, 17.0655897464, 1e-9);
}
