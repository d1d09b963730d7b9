#include "debugcapture.h"
#include "helpers/timeoffset.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A signal with laser pulses of different lengths, so that only one lag lines them up.
arma::vec pulses(const arma::vec& t, double shift)
{
    arma::vec s(t.n_elem, arma::fill::zeros);
    const double starts[] = {40, 120, 190, 330, 480, 610, 800};
    const double lengths[] = {30, 15, 60, 25, 40, 10, 35};
    for (arma::uword i = 0; i < t.n_elem; ++i)
        for (int p = 0; p < 7; ++p)
            if (t[i] - shift >= starts[p] && t[i] - shift < starts[p] + lengths[p])
                s[i] = 1000.0 * (1 + p % 3);
    return s;
}

} // namespace

TEST(TimeOffset, RecoversKnownShifts)
{
    // One sample a second over 1000 s. A copy of the first signal whose clock runs d seconds late
    // (times t + d, same values) needs −d; a signal whose features come k samples later on the same
    // clock needs −k seconds, k samples earlier +k.
    const arma::vec t1 = arma::regspace(0.0, 999.0);
    const arma::vec s1 = pulses(t1, 0.0);
    const struct
    {
        double clockLate;
        double featureLate;
        double expected;
    } cases[] = {
        {0.0, 0.0, 0.0}, {5.0, 0.0, -5.0}, {2.3, 0.0, -2.3}, {-7.75, 0.0, 7.75},
        {0.0, 30.0, -30.0}, {0.0, -12.0, 12.0},
        // The common grid runs to the later clock's last time, 1004 s, in 999 steps: the 30 s of the
        // features are 30 of those steps.
        {5.0, 30.0, -5.0 - 30.0 * 1004.0 / 999.0},
    };
    for (const auto& c : cases) {
        const arma::vec t2 = t1 + c.clockLate;
        const arma::vec s2 = pulses(t1, c.featureLate);
        EXPECT_NEAR(OstrelHelpers::timeOffset(t1, s1, t2, s2), c.expected, 1e-9)
            << c.clockLate << " " << c.featureLate;
    }
}

TEST(TimeOffset, AlignsALaserLogWithTheTotalBeam)
{
    // The laser log at one sample a second on a clock 12.6 s late; the beam at ten samples a second
    // follows the log's laser-on signal, smoothed and with a ripple. The answer is good to one step of
    // the common grid (about 0.1 s).
    const arma::vec tLog = arma::regspace(0.0, 1.0, 999.0) + 12.6;
    const arma::vec laserOn = arma::conv_to<arma::vec>::from(pulses(tLog - 12.6, 0.0) > 0.0);
    const arma::vec tBeam = arma::regspace(0.0, 0.1, 999.9);
    arma::vec beam;
    arma::interp1(tLog - 12.6, 2000.0 * laserOn, tBeam, beam, "linear", 0.0);
    beam = arma::conv(beam, arma::vec(5, arma::fill::value(0.2)), "same") + 50.0 * arma::sin(7.3 * tBeam);
    EXPECT_NEAR(OstrelHelpers::timeOffset(tBeam, beam, tLog, laserOn), -12.6, 0.11);
}

TEST(TimeOffset, ImpossibleInputGivesNaN)
{
    const arma::vec t{0, 1, 2, 3};
    const arma::vec s{0, 1, 0, 0};
    {
        DebugCapture debug;
        EXPECT_TRUE(std::isnan(OstrelHelpers::timeOffset(arma::vec(), arma::vec(), t, s)));
        EXPECT_TRUE(std::isnan(OstrelHelpers::timeOffset(t, s, arma::vec(), arma::vec())));
        EXPECT_TRUE(std::isnan(OstrelHelpers::timeOffset(t, arma::vec{1, 2}, t, s)));
        EXPECT_TRUE(std::isnan(OstrelHelpers::timeOffset(t, s, t, arma::vec{1, 2, 3})));
        EXPECT_TRUE(debug.all().isEmpty());
    }
    // A single sample each: the numerical library fails, the text goes to the debug output.
    DebugCapture debug;
    EXPECT_TRUE(std::isnan(OstrelHelpers::timeOffset(arma::vec{1}, arma::vec{1}, arma::vec{2}, arma::vec{1})));
    EXPECT_EQ(debug.all().size(), 1);
}
