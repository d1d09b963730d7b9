#pragma once

// The uranium denominator of the U-Pb schemes' raw ratios under the "UIsotopeMode" choice.

#include "ostreltypes.h"

#include <QLoggingCategory>
#include <QString>

#include <functional>

namespace UIsotopeMode {

// A copy of the count-rate vector of an isotope key ("U238", "U235", "Th232", or den itself); first
// is true for the first vector a mode reads, false for the one the cutoff modes compare as well.
using CountReader = std::function<OstrelArray(const QString& key, bool first)>;

// D of the ratio num/den: for den "Th232" its count rate whatever the mode; otherwise by the mode text
// (exact, case-sensitive) with U the 238U/235U ratio:
// "235 only": 235U × U for a den beginning with "U238", else 235U;
// "235 when 238 high" and "238 when 235 low": 238U, with 235U × U at every point where the compared
// isotope (238U, resp. 235U) is above cutoff() (a NaN comparison keeps 238U), ÷ U for a den beginning
// with "U235";
// "235 and 238": the count rate of den;
// any other text: "Defaulting to 238 only for U isotope..." on the category's debug output, then 238U ÷ U
// for a den beginning with "U235", else the count rate of den.
// cutoff is read only by the cutoff modes.
OstrelArray denominator(const QString& den, const QString& mode, double U, const std::function<double()>& cutoff,
                        const CountReader& counts, const QLoggingCategory& (*category)());

} // namespace UIsotopeMode
