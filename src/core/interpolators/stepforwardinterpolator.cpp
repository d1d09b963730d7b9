#include "interpolators/stepforwardinterpolator.h"

#include "interpolators/knots.h"

#include <cmath>
#include <limits>

StepForwardInterpolator::StepForwardInterpolator(const OstrelArray& x, const OstrelArray& y) : m_x(x), m_y(y)
{
    Knots::requireSameLength(x, y, "StepForwardInterpolator");
    Knots::requireAscending(x, "StepForwardInterpolator");
}

double StepForwardInterpolator::eval(double t) const
{
    const arma::uword n = m_x.n_elem;
    if (n == 0 || std::isnan(t))
        return std::numeric_limits<double>::quiet_NaN();
    if (t < m_x[0])
        return m_y[0];
    if (t >= m_x[n - 1])
        return m_y[n - 1];
    const arma::uword below = Knots::countAtOrBelow(m_x, t);
    return below == 0 ? m_y[0] : m_y[below - 1];
}

OstrelArray StepForwardInterpolator::eval(const OstrelArray& x) const
{
    OstrelArray result(x.n_elem);
    for (arma::uword i = 0; i < x.n_elem; ++i)
        result[i] = eval(x[i]);
    return result;
}
