#pragma once

#include "ostrelcore_global.h"

#include <limits>

// The composition of common (non-radiogenic) lead that U-Pb corrections subtract, from the
// terrestrial lead-evolution model of Stacey & Kramers (1975, Earth Planet. Sci. Lett. 26, 207-221).
// One model for every caller: the common-Pb U-Pb scheme and the Kronvia corrections (through the
// Python function ostrel.staceyKramers).
namespace OstrelHelpers {

// Decay constants per year (Steiger & Jäger 1977) and the present-day 238U/235U (Hiess et al. 2012).
struct OSTREL_CORE_EXPORT UPbDecayConstants
{
    double l238 = 1.55125e-10;
    double l235 = 9.8485e-10;
    double l232 = 4.9475e-11;
    double u238u235 = 137.818;
};

struct OSTREL_CORE_EXPORT LeadComposition
{
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

    double pb206_204 = NaN;
    double pb207_204 = NaN;
    double pb208_204 = NaN;

    double pb207_206() const { return pb207_204 / pb206_204; }
    double pb208_206() const { return pb208_204 / pb206_204; }
};

// The ages the model answers for, in Ma: the grid of the U-Pb model tables, −5 to +5 Ga.
inline constexpr double kStaceyKramersMaximumAgeMa = 5000.0;
// The boundary between the model's two stages, in Ma.
inline constexpr double kStaceyKramersStageBoundaryMa = 3700.0;

// The two-stage model's 206Pb/204Pb, 207Pb/204Pb and 208Pb/204Pb of lead that left the model
// reservoir ageMa million years ago. The second stage (3.7 Ga to now, 238U/204Pb 9.74,
// 232Th/204Pb 36.84) grows to the present-day 18.700, 15.628 and 38.63; the first stage
// (238U/204Pb 7.19, 232Th/204Pb 33.21) meets it at 3.7 Ga. Ages beyond 4.57 Ga follow the first
// stage, negative ages the second. All NaN for a NaN age or one beyond ±5000 Ma.
OSTREL_CORE_EXPORT LeadComposition staceyKramers(double ageMa, const UPbDecayConstants& constants = {});

} // namespace OstrelHelpers
