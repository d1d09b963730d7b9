#include "interpolators/stepaverageinterpolator.h"

#include "interpolators/knots.h"

#include <cmath>
#include <limits>

StepAverageInterpolator::StepAverageInterpolator(const OstrelArray& x, const OstrelArray& y) : m_x(x), m_y(y)
{
    Knots::requireSameLength(x, y, "StepAverageInterpolator");
    Knots::requireAscending(x, "StepAverageInterpolator");
}

double StepAverageInterpolator::eval(double t) const
{
    const arma::uword n = m_x.n_elem;
    if (n == 0 || std::isnan(t))
        return std::numeric_limits<double>::quiet_NaN();
    if (t < m_x[0])
        return m_y[0];
    if (t >= m_x[n - 1])
        return m_y[n - 1];
    // x_(i−1) <= t < x_i
    const arma::uword i = Knots::countAtOrBelow(m_x, t);
    if (i == 0 || i >= n)
        return std::numeric_limits<double>::quiet_NaN();
    return (m_y[i - 1] + m_y[i]) / 2.0;
}

OstrelArray StepAverageInterpolator::eval(const OstrelArray& x) const
{
    OstrelArray result(x.n_elem);
    for (arma::uword i = 0; i < x.n_elem; ++i)
        result[i] = eval(x[i]);
    return result;
}
