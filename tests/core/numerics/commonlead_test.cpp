// The Stacey & Kramers (1975) common-lead model of the core.

#include "helpers/commonlead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace OstrelHelpers;

// Each stage starts from its published lead (Stacey & Kramers 1975): the second at 3700 Ma with
// 11.152, 12.998, 31.23, the first at 4570 Ma with 9.307, 10.294, 29.487 (Canyon Diablo troilite).
// Today's lead follows from the second stage: 18.7033, 15.6300, 38.6305, not the rounded 18.700,
// 15.628, 38.63 the model used to be anchored at (which put every model lead off by −0.0033, −0.0020,
// −0.0005 and the corrected ages of grains rich in common lead by up to a few Ma).
// Expected values by hand (python3 math.exp): initial + mu (e^(λT) − e^(λt)) with the stage's T, mu
// 9.74 (second) or 7.19 (first), for 207Pb mu/137.818, W 36.84 or 33.21 for 208Pb.
TEST(StaceyKramers, EachStageGrowsFromItsPublishedLead)
{
    const struct
    {
        double ageMa, r64, r74, r84;
    } cases[] = {{3700.0, 11.152, 12.998, 31.23},
                 {4570.0, 9.307, 10.294, 29.487},
                 {0.0, 18.7033022966, 15.6300294354, 38.6305465520},
                 {500.0, 17.9177735274, 15.5850617152, 37.7078515205},
                 {1000.0, 17.0688920430, 15.5114819614, 36.7620466594},
                 {2500.0, 14.0889438921, 14.8717294867, 33.7801121610},
                 {4000.0, 10.5432524492, 12.3128957561, 30.6447492763},
                 // Beyond the stages: the second continued past today, the first before its start.
                 {-100.0, 18.8532281775, 15.6366578987, 38.8123623144},
                 {5000.0, 8.2993150458, 7.8159057768, 28.5917480477}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ageMa);
        const LeadComposition lead = staceyKramers(c.ageMa);
        EXPECT_NEAR(lead.pb206_204, c.r64, 1e-9);
        EXPECT_NEAR(lead.pb207_204, c.r74, 1e-9);
        EXPECT_NEAR(lead.pb208_204, c.r84, 1e-9);
        EXPECT_NEAR(lead.pb207_206(), c.r74 / c.r64, 1e-9);
        EXPECT_NEAR(lead.pb208_206(), c.r84 / c.r64, 1e-9);
    }
}

// The published constants are rounded, so the first stage ends a little off the second stage's start:
// 3700 Ma itself belongs to the second stage, the first stage just above it gives 11.1513, 12.9987,
// 31.2411 (by hand, as above).
TEST(StaceyKramers, TheStagesMeetAt3700MaWhereTheModelSteps)
{
    const LeadComposition second = staceyKramers(3700.0);
    const LeadComposition first = staceyKramers(3700.000001);
    EXPECT_DOUBLE_EQ(second.pb206_204, 11.152);
    EXPECT_NEAR(first.pb206_204, 11.1513109497, 1e-9);
    EXPECT_NEAR(first.pb207_204, 12.9986921825, 1e-9);
    EXPECT_NEAR(first.pb208_204, 31.2411027980, 1e-9);
}

TEST(StaceyKramers, RefusesAgesBeyondFiveGa)
{
    for (double age : {5000.0, -5000.0})
        EXPECT_TRUE(std::isfinite(staceyKramers(age).pb206_204)) << age;
    for (double age : {5000.1, -5000.1, std::numeric_limits<double>::quiet_NaN()}) {
        const LeadComposition lead = staceyKramers(age);
        EXPECT_TRUE(std::isnan(lead.pb206_204) && std::isnan(lead.pb207_204) && std::isnan(lead.pb208_204)) << age;
    }
}

TEST(StaceyKramers, UsesTheCallersConstants)
{
    // 137.88 instead of 137.818 changes only the 207Pb/204Pb: 12.998 + 9.74/137.88 (e^(λ235·3.7e9) −
    // e^(λ235·1e9)) = 15.5103517331 (by hand); a decay constant of 238U of 1.5e-10 changes the 206Pb/204Pb.
    UPbDecayConstants constants;
    constants.u238u235 = 137.88;
    const LeadComposition lead = staceyKramers(1000.0, constants);
    EXPECT_NEAR(lead.pb207_204, 15.5103517331, 1e-9);
    EXPECT_NEAR(lead.pb206_204, 17.0688920430, 1e-9);
    EXPECT_NEAR(lead.pb208_204, 36.7620466594, 1e-9);
    constants.l238 = 1.5e-10;
    EXPECT_NEAR(staceyKramers(1000.0, constants).pb206_204,
                11.152 + 9.74 * (std::exp(1.5e-10 * 3.7e9) - std::exp(1.5e-10 * 1e9)), 1e-12);
}
