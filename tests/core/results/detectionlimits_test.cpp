#include "resultsmanager/detectionlimits.h"

#include <gtest/gtest.h>

#include <cmath>

// Expected limits worked out with Python's math module from the three formulas:
//   q = sqrt(1/ns + 1/nb); Longerich = sigma*3*q/f; Howell = (sigma or 7)*3*q/f;
//   Pettke = (sqrt(dwell*mean*ns*(ns/nb + 1))*3.29 + 2.71) / (dwell*ns*f);
//   b = sqrt(2/n); LIBS Longerich = sd*3*b/f, Howell = (sd or 7)*3*b/f.

TEST(DetectionLimits, AgainstTheBaseline)
{
    const struct
    {
        const char* name;
        double sigma, mean, ns, nb, dwell, f;
        double longerich, howell, pettke;
    } cases[] = {
        {"typical", 5, 100, 50, 40, 0.01, 2, 1.590990257669732, 1.590990257669732, 37.60571965155612},
        // A background without scatter: Longerich 0, Howell from 7.
        {"no scatter", 0, 100, 50, 40, 0.01, 2, 0.0, 2.2273863607376247, 37.60571965155612},
        // A background of zero counts leaves the constant term of the Pettke limit.
        {"empty background", 0, 0, 50, 40, 0.01, 2, 0.0, 2.2273863607376247, 2.71},
    };
    for (const auto& c : cases) {
        const auto l = DetectionLimits::fromBaseline(c.sigma, c.mean, c.ns, c.nb, c.dwell, c.f);
        EXPECT_NEAR(l.longerich, c.longerich, 1e-13) << c.name;
        EXPECT_NEAR(l.howell, c.howell, 1e-13) << c.name;
        EXPECT_NEAR(l.pettke, c.pettke, 1e-12) << c.name;
    }
}

TEST(DetectionLimits, FromABackgroundSpread)
{
    const auto l = DetectionLimits::fromBackgroundSpread(4, 9, 2);
    EXPECT_NEAR(l.longerich, 2.82842712474619, 1e-13);
    EXPECT_NEAR(l.howell, 2.82842712474619, 1e-13);
    EXPECT_TRUE(std::isnan(l.pettke));

    const auto flat = DetectionLimits::fromBackgroundSpread(0, 9, 2);
    EXPECT_EQ(flat.longerich, 0.0);
    EXPECT_NEAR(flat.howell, 4.949747468305833, 1e-13);
}
