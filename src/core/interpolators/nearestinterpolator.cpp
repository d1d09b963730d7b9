/*
 * Checks the lengths at construction and leaves the lookup to Knots::interpolateClamped; a single
 * query travels as a one-element vector, so both evaluations agree.
 */
#include "interpolators/nearestinterpolator.h"

#include "interpolators/knots.h"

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
    return Knots::interpolateClamped(m_x, m_y, x, "nearest");
}
