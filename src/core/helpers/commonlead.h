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
// The start of the model's first stage (the age of the Earth's lead), in Ma.
inline constexpr double kStaceyKramersFirstStageMa = 4570.0;
// The start of its second stage, in Ma: ages up to this one (and today) belong to the second stage.
inline constexpr double kStaceyKramersStageBoundaryMa = 3700.0;

// The two-stage model's 206Pb/204Pb, 207Pb/204Pb and 208Pb/204Pb of lead that left the model
// reservoir ageMa million years ago, as published: each stage starts from its own lead at its start T
// and grows by its 238U/204Pb (mu) and 232Th/204Pb (W): ratio(t) = initial + mu (e^(λT) − e^(λt)),
// the 207Pb/204Pb with 235U/204Pb = mu / 238U/235U. First stage from 4570 Ma: 9.307, 10.294, 29.487,
// mu 7.19, W 33.21; second stage from 3700 Ma: 11.152, 12.998, 31.23, mu 9.74, W 36.84. The published
// values are rounded, so the first stage ends at 3700 Ma a little off the second stage's start
// (11.1513, 12.9987, 31.241 with these constants): the model steps there. The 238U/235U is the
// caller's, the one its U-Pb ages use, so that the model's 207Pb grows from the same uranium as the
// radiogenic 207Pb it is told apart from (the paper used the 137.88 of its day). Ages beyond 4570 Ma
// follow the first stage, negative ages the second; all NaN for a NaN age or one beyond ±5000 Ma.
OSTREL_CORE_EXPORT LeadComposition staceyKramers(double ageMa, const UPbDecayConstants& constants = {});

} // namespace OstrelHelpers
