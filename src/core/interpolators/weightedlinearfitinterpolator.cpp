#include "interpolators/weightedlinearfitinterpolator.h"

#include "ostrellogging.h"

#include <cmath>
#include <limits>
#include <stdexcept>

WeightedLinearFitInterpolator::WeightedLinearFitInterpolator(const OstrelArray& x, const OstrelArray& y,
                                                             const OstrelArray& w)
{
    try {
        if (y.n_elem != x.n_elem || w.n_elem != x.n_elem)
            throw std::logic_error("WeightedLinearFitInterpolator: x, y and w must have the same length");

        // The normal equations (Xᵀ W X) (intercept, slope) = Xᵀ W y with X = [1, x] and W = diag(1 / w²),
        // written out for the 2 × 2 case. x is taken relative to its mean so that times in seconds
        // since 1970 do not cancel each other out in the determinant; the intercept is moved back
        // to x = 0 at the end.
        const double x0 = x.is_empty() ? 0.0 : arma::mean(x);
        double s = 0.0, sx = 0.0, sxx = 0.0, sy = 0.0, sxy = 0.0;
        for (arma::uword i = 0; i < x.n_elem; ++i) {
            const double weight = 1.0 / (w[i] * w[i]);
            const double dx = x[i] - x0;
            s += weight;
            sx += weight * dx;
            sxx += weight * dx * dx;
            sy += weight * y[i];
            sxy += weight * dx * y[i];
        }
        const double det = s * sxx - sx * sx;
        if (!(det != 0.0) || !std::isfinite(det))
            throw std::runtime_error("inv(): matrix is singular");
        const double interceptAtX0 = (sxx * sy - sx * sxy) / det;
        m_slope = (s * sxy - sx * sy) / det;
        m_intercept = interceptAtX0 - m_slope * x0;
    } catch (const std::exception& e) {
        qCDebug(lcNumerics) << e.what();
        m_slope = std::numeric_limits<double>::quiet_NaN();
        m_intercept = std::numeric_limits<double>::quiet_NaN();
    }
}
