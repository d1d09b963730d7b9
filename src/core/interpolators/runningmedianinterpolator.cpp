/*
 * Computes one median per knot up front, so that evaluation only has to interpolate between the
 * medians or extend them as straight lines. A scalar query is wrapped in a one-element array and
 * takes the same path.
 */
#include "interpolators/runningmedianinterpolator.h"

#include "interpolators/knots.h"

#include <algorithm>
#include <limits>

RunningMedianInterpolator::RunningMedianInterpolator(const OstrelArray& x, const OstrelArray& y, int window)
    : m_x(x), m_y(y), m_window(window)
{
    Knots::requireSameLength(x, y, "RunningMedianInterpolator");
    const arma::sword n = arma::sword(y.n_elem);
    // A negative window counts as 0, which leaves each median equal to its own y.
    const arma::sword k = std::max(window, 0);
    m_medians.set_size(y.n_elem);
    for (arma::sword j = 0; j < n; ++j) {
        // With n = 5 and k = 1, j = 0 covers knots 0 to 1 and j = 2 covers 1 to 3.
        const arma::sword lo = std::max<arma::sword>(0, j - k);
        const arma::sword hi = std::min<arma::sword>(n - 1, j + k);
        m_medians[arma::uword(j)] = arma::median(y.subvec(arma::uword(lo), arma::uword(hi)));
    }
}

double RunningMedianInterpolator::eval(double x) const
{
    return eval(OstrelArray{x})[0];
}

OstrelArray RunningMedianInterpolator::eval(const OstrelArray& x) const
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    OstrelArray result(x.n_elem, arma::fill::value(nan));
    const arma::uword n = m_x.n_elem;
    if (n == 0)
        return result;

    const double lowest = m_x.min();
    const double highest = m_x.max();
    // The element-wise product acts as a logical and. A NaN query fails both comparisons and keeps
    // the NaN fill.
    const arma::uvec inside = arma::find((x >= lowest) % (x <= highest));
    if (!inside.is_empty()) {
        OstrelArray values;
        arma::interp1(m_x, m_medians, OstrelArray(x.elem(inside)), values, "linear", nan);
        result.elem(inside) = values;
    }

    // For n = 8 the slopes span knots 0 to 2 and 5 to 7; for n = 3 quarter is 0, and 0/0 makes
    // both NaN.
    const arma::uword quarter = n / 4;
    const arma::uword qLow = quarter;
    const arma::uword qHigh = n - 1 - quarter;
    const double slopeLow = (m_medians[qLow] - m_medians[0]) / (m_x[qLow] - m_x[0]);
    const double slopeHigh = (m_medians[qHigh] - m_medians[n - 1]) / (m_x[qHigh] - m_x[n - 1]);
    for (arma::uword i = 0; i < x.n_elem; ++i) {
        if (x[i] < lowest)
            result[i] = m_medians[0] + slopeLow * (x[i] - m_x[0]);
        else if (x[i] > highest)
            result[i] = m_medians[n - 1] + slopeHigh * (x[i] - m_x[n - 1]);
    }
    return result;
}
