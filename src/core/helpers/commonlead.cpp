#include "helpers/commonlead.h"

#include <cmath>

namespace OstrelHelpers {

namespace {

// One lead ratio of the model: its present-day value, the decay constant of its parent, and the
// parent/204Pb of the second and the first stage (for 207Pb those of 235U, 238U/204Pb divided by
// the present-day 238U/235U).
struct Evolution
{
    double present;
    double lambda;
    double secondStage;
    double firstStage;
};

// The ratio of lead that left the reservoir t years ago: the second stage grows to the present
// value; before the boundary the first stage grows more slowly and meets it at the boundary.
double leadRatio(const Evolution& e, double t, double boundary)
{
    const double g = std::expm1(e.lambda * t);
    if (t <= boundary) return e.present - g * e.secondStage;
    const double gB = std::expm1(e.lambda * boundary);
    return e.present - g * e.firstStage - gB * (e.secondStage - e.firstStage);
}

} // namespace

LeadComposition staceyKramers(double ageMa, const UPbDecayConstants& c)
{
    LeadComposition lead;
    if (!(std::abs(ageMa) <= kStaceyKramersMaximumAgeMa)) return lead;
    const double t = ageMa * 1e6;
    const double boundary = kStaceyKramersStageBoundaryMa * 1e6;
    // Stacey & Kramers (1975): present-day 206Pb/204Pb 18.700, 207Pb/204Pb 15.628, 208Pb/204Pb 38.63;
    // mu 9.74 and W 36.84 in the second stage, 7.19 and 33.21 in the first.
    lead.pb206_204 = leadRatio({18.700, c.l238, 9.74, 7.19}, t, boundary);
    lead.pb207_204 = leadRatio({15.628, c.l235, 9.74 / c.u238u235, 7.19 / c.u238u235}, t, boundary);
    lead.pb208_204 = leadRatio({38.63, c.l232, 36.84, 33.21}, t, boundary);
    return lead;
}

} // namespace OstrelHelpers
