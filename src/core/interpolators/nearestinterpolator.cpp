#include "interpolators/nearestinterpolator.h"

#include "interpolators/knots.h"

#include <limits>

NearestInterpolator::NearestInterpolator(const OstrelArray& x, const OstrelArray& y) : m_x(x), m_y(y)
{
    Knots::requireSameLength(x, y, "NearestInterpolator");
}

double NearestInterpolator::eval(double x) const
{
    return eval(OstrelArray{x})[0];
}

OstrelArray NearestInterpolator::eval(const OstrelArray& x) const
{
    OstrelArray result(x.n_elem);
    result.fill(std::numeric_limits<double>::quiet_NaN());
    if (m_x.is_empty())
        return result;

    const double lowest = m_x.min();
    const double highest = m_x.max();
    result.elem(arma::find(x < lowest)).fill(m_y[0]);
    result.elem(arma::find(x > highest)).fill(m_y[m_y.n_elem - 1]);
    // Only the queries inside the knots' range go to the library, so that queries outside it keep
    // their end values even when the knots are too few for the library, and NaN queries stay NaN.
    const arma::uvec inside = arma::find((x >= lowest) % (x <= highest));
    if (!inside.is_empty()) {
        OstrelArray values;
        arma::interp1(m_x, m_y, OstrelArray(x.elem(inside)), values, "nearest",
                      std::numeric_limits<double>::quiet_NaN());
        result.elem(inside) = values;
    }
    return result;
}
