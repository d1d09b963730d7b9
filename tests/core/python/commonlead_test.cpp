// The core's common-lead model as scripts call it: ostrel.staceyKramers, with the ages where its stages
// start and end (ostrel.staceyKramersStages); today's 206Pb/204Pb by hand from the second stage.

#include "pythontestutil.h"

#include "helpers/commonlead.h"

TEST_F(PythonTest, StaceyKramersOfNumbersAndArraysEqualsTheCoreModel)
{
    const OstrelHelpers::LeadComposition at1000 = OstrelHelpers::staceyKramers(1000.0);
    OstrelHelpers::UPbDecayConstants own;
    own.u238u235 = 137.88;
    const OstrelHelpers::LeadComposition own2500 = OstrelHelpers::staceyKramers(2500.0, own);
    run(QStringLiteral("import ostrel, numpy\n"
                       "one = ostrel.staceyKramers(1000.0)\n"
                       "many = ostrel.staceyKramers(numpy.array([[1000.0, float('nan')], [6000.0, 0.0]]))\n"
                       "own = ostrel.staceyKramers([2500.0], u238u235=137.88)\n"
                       "assert all(isinstance(v, float) for v in one), one\n"
                       "assert all(m.shape == (2, 2) for m in many), many\n"
                       "assert numpy.isnan(many[0][0, 1]) and numpy.isnan(many[1][1, 0])\n"
                       "assert abs(many[0][1, 1] - 18.7033022966) < 1e-9, many\n"
                       "assert ostrel.staceyKramersStages() == ((4570.0, 3700.0), (3700.0, 0.0))\n"
                       "assert 'Stacey & Kramers' in ostrel.staceyKramers.__doc__\n"));
    EXPECT_EQ(eval(QStringLiteral("one[0]")).toDouble(), at1000.pb206_204);
    EXPECT_EQ(eval(QStringLiteral("one[1]")).toDouble(), at1000.pb207_204);
    EXPECT_EQ(eval(QStringLiteral("float(many[2][0, 0])")).toDouble(), at1000.pb208_204);
    EXPECT_EQ(eval(QStringLiteral("float(own[1][0])")).toDouble(), own2500.pb207_204);
}
