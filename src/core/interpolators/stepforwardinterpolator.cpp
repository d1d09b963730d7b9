/*
 * Carries a knot's value forward to the next knot; array queries reuse the scalar eval.
 */
#include "interpolators/stepforwardinterpolator.h"

#include "interpolators/knots.h"

StepForwardInterpolator::StepForwardInterpolator(const OstrelArray& x, const OstrelArray& y) : m_x(x), m_y(y)
{
    Knots::requireSameLength(x, y, "StepForwardInterpolator");
    Knots::requireAscending(x, "StepForwardInterpolator");
}

double StepForwardInterpolator::eval(double t) const
{
    // The index passed is one past the knot wanted: 3 reads m_y[2], and 0 would be out of range.
    return Knots::stepValue(m_x, m_y, t, [this](arma::uword below) { return m_y[below - 1]; });
}

OstrelArray StepForwardInterpolator::eval(const OstrelArray& x) const
{
    return Knots::evalEach(x, [this](double t) { return eval(t); });
}
