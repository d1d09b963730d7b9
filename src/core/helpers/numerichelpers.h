#pragma once

#include "ostrelcore_global.h"

#include <QString>

#include <armadillo>

class Result;

namespace OstrelHelpers {

// The error correlation of two ratios a and b that share a denominator, from the relative
// uncertainties (in percent) of a, b and of their quotient q: (rb² + ra² − rq²) / (2 ra rb).
// No guard against zero values or uncertainties (the result is then infinite or NaN).
OSTREL_CORE_EXPORT double errorCorrelation(const Result& q, const Result& a, const Result& b);
OSTREL_CORE_EXPORT double errorCorrelation(double qValue, double qUncertainty, double aValue, double aUncertainty,
                                           double bValue, double bUncertainty);

// The sorted multiset difference a − b (each element of b cancels one equal element of a), ascending.
// Values are handled as 32-bit signed integers: only values below 2^31 come back exactly.
OSTREL_CORE_EXPORT arma::uvec setdiff(arma::uvec& a, arma::uvec& b);

// A value with its uncertainty for reports, "value ± uncertainty": the text of a result of one
// measurement (Result::tidyResultString).
OSTREL_CORE_EXPORT QString tidyValueAsString(double value, double uncertainty);

} // namespace OstrelHelpers
