#pragma once

#include "ostrelcore_global.h"

#include <armadillo>

// The result of OstrelHelpers::csaps.
struct csaps_result_t
{
    arma::vec yy;     // the spline at the requested abscissae
    arma::vec band95; // 1.96 standard errors of the fitted value at each data point
    double p;         // the smoothing parameter used
    double gcv;       // the generalised cross-validation score at p
    double sigma2;    // the residual variance estimate at p
};

namespace OstrelHelpers {

// Cubic smoothing spline in the Reinsch form (Green and Silverman) on the abscissae normalised to
// [0, 1]: A = Qᵀ W Q + p R, u = A⁻¹ Qᵀ y, fitted values g = y − W Q u, where w acts as the variance of
// each point and a larger p means less smoothing. p <= 0 chooses p by minimising the GCV score with a
// golden-section search over log10 p in [−5, 10]. Returns the natural cubic spline through g evaluated
// at xx (straight lines beyond the first and last abscissae), the 95 % band at the data points, p,
// the GCV score and the residual variance. Works on the band structure: O(n) per p.
//
// Throws std::runtime_error "x and y do not have the same number of elements", "x and w do not have
// the same number of elements", "x must be sorted" (also for NaN), for fewer than three points, and
// "solve(): solution not found" for a singular system.
OSTREL_CORE_EXPORT csaps_result_t csaps(const arma::vec& x, const arma::vec& y, const arma::vec& w,
                                        const arma::vec& xx, double p);

} // namespace OstrelHelpers
