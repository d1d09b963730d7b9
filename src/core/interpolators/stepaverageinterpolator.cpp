/*
 * Averages the two knot values around a query, once the constructor has checked lengths and order;
 * array queries reuse the scalar eval.
 */
#include "interpolators/stepaverageinterpolator.h"

#include "interpolators/knots.h"

StepAverageInterpolator::StepAverageInterpolator(const OstrelArray& x, const OstrelArray& y) : m_x(x), m_y(y)
{
    Knots::requireSameLength(x, y, "StepAverageInterpolator");
    Knots::requireAscending(x, "StepAverageInterpolator");
}

double StepAverageInterpolator::eval(double t) const
{
    // Reads the knot before i too, so i must be at least 1.
    return Knots::stepValue(m_x, m_y, t, [this](arma::uword i) { return (m_y[i - 1] + m_y[i]) / 2.0; });
}

OstrelArray StepAverageInterpolator::eval(const OstrelArray& x) const
{
    return Knots::evalEach(x, [this](double t) { return eval(t); });
}
