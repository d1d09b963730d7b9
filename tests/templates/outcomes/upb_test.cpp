// The U-Pb scheme on the synthetic zircon session of its tests (upbsession.h) given data that cannot
// yield its ages: no accepted ratios for the primary, a primary of the spline type "No Data", a sample
// over values that are NaN. It never reports success, on any road; the page's run stops for the
// review after its first stage and is left to the scheme's own tests.

#include "roads.h"

#include "upbsession.h"

#include "interpolators/interpolator.h"

using roads::Outcome;

class UPbOutcomes : public roads::SchemeOutcomesTest
{
};

TEST_F(UPbOutcomes, TheUPbSchemeNeverPassesWithoutItsAges)
{
    using namespace upbtest;
    const QString primary = QString::fromUtf8(kPlesovice.group);
    roads::expectEveryCase(
        [] { buildSession(); }, QStringLiteral("U-Pb Geochronology"), roads::uPbSettings(primary), m_dir.path(),
        {
            {"no accepted ratios", [] { addMaterial(QStringLiteral("plesovice.json"), {"206Pb/238U", "207Pb/235U", "207Pb/206Pb"}); },
             {Outcome::Failed, Outcome::Failed, {primary}}},
            {"\"No Data\"", [primary] { Session().data()->selectionGroup(primary)->setSplineType(Interpolator::NoData); },
             {Outcome::Failed, Outcome::Failed, {primary}}},
            {"no values", [] { roads::addDark(kT0, 5.0, 15.0, addSelection); },
             {Outcome::Warned, Outcome::Warned, {"1 selection of Dark has no result in any channel the scheme made: D1"}}},
        });
}

// Run again from a script with another mask cutoff, or after an input channel was removed, the scheme
// leaves what a fresh run leaves (rerun_test.cpp says why).
TEST_F(UPbOutcomes, TheUPbSchemeRunsAgainAsIfRunOnce)
{
    using namespace upbtest;
    const QString primary = QString::fromUtf8(kPlesovice.group);
    QVariantMap wider = roads::uPbSettings(primary);
    wider.insert("MaskCutoff", 20000);
    roads::expectRerunsLikeFreshRuns([] { buildSession(); }, QStringLiteral("U-Pb Geochronology"),
                                     {{"another mask cutoff", roads::uPbSettings(primary), nullptr, wider},
                                      // Th232 is optional: without it the thorium channels are not made.
                                      {"Th232 removed", roads::uPbSettings(primary),
                                       [] { EXPECT_TRUE(roads::python(QStringLiteral("data.removeTimeSeries('Th232')\n")).isEmpty()); },
                                       roads::uPbSettings(primary)}});
}

// A key a template leaves out runs as its declared default written out, and as a script giving it.
TEST_F(UPbOutcomes, AKeyLeftOutRunsAsItsDefault)
{
    using namespace upbtest;
    roads::expectKeysLeftOutRunAsTheirDefaults([] { buildSession(); }, QStringLiteral("U-Pb Geochronology"),
                                               roads::uPbSettings(QString::fromUtf8(kPlesovice.group)), m_dir.path());
}
