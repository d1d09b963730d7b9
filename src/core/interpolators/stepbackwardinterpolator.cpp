/*
 * Holds the next knot's value back to the previous knot; the constructor checks lengths and order
 * first.
 */
#include "interpolators/stepbackwardinterpolator.h"

#include "interpolators/knots.h"

StepBackwardInterpolator::StepBackwardInterpolator(const OstrelArray& x, const OstrelArray& y) : m_x(x), m_y(y)
{
    Knots::requireSameLength(x, y, "StepBackwardInterpolator");
    Knots::requireAscending(x, "StepBackwardInterpolator");
}

double StepBackwardInterpolator::eval(double t) const
{
    // With knots at 1, 2 and 4, a query of 2 takes the value at 4.
    return Knots::stepValue(m_x, m_y, t, [this](arma::uword firstAbove) { return m_y[firstAbove]; });
}

OstrelArray StepBackwardInterpolator::eval(const OstrelArray& x) const
{
    return Knots::evalEach(x, [this](double t) { return eval(t); });
}
