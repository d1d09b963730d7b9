#include "helpers/commonlead.h"

#include <cmath>

namespace OstrelHelpers {

namespace {

// One stage of the model: where it starts (Ma), its lead there, and its 238U/204Pb and 232Th/204Pb.
struct Stage
{
    double startMa;
    double pb206_204, pb207_204, pb208_204;
    double mu, w;
};

// Stacey & Kramers (1975): the first stage from the primordial (Canyon Diablo troilite) lead of
// 4570 Ma, the second from the lead of 3700 Ma.
constexpr Stage kFirstStage{kStaceyKramersFirstStageMa, 9.307, 10.294, 29.487, 7.19, 33.21};
constexpr Stage kSecondStage{kStaceyKramersStageBoundaryMa, 11.152, 12.998, 31.23, 9.74, 36.84};

// The lead ratio grown from `initial` at the stage's start T until t years ago by a parent/204Pb
// of `parent`: initial + parent (e^(λT) − e^(λt)), written e^(λt) (e^(λ(T − t)) − 1) so that nothing
// cancels.
double grown(double initial, double parent, double lambda, double startYears, double t)
{
    return initial + parent * std::exp(lambda * t) * std::expm1(lambda * (startYears - t));
}

} // namespace

LeadComposition staceyKramers(double ageMa, const UPbDecayConstants& c)
{
    LeadComposition lead;
    if (!(std::abs(ageMa) <= kStaceyKramersMaximumAgeMa)) return lead;
    const Stage& s = ageMa <= kStaceyKramersStageBoundaryMa ? kSecondStage : kFirstStage;
    const double t = ageMa * 1e6;
    const double start = s.startMa * 1e6;
    lead.pb206_204 = grown(s.pb206_204, s.mu, c.l238, start, t);
    lead.pb207_204 = grown(s.pb207_204, s.mu / c.u238u235, c.l235, start, t);
    lead.pb208_204 = grown(s.pb208_204, s.w, c.l232, start, t);
    return lead;
}

} // namespace OstrelHelpers
