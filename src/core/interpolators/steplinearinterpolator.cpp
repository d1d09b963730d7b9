/*
 * Keeps the knots given at construction and hands them with each query to the shared clamped
 * linear interpolation.
 */
#include "interpolators/steplinearinterpolator.h"

#include "interpolators/knots.h"

StepLinearInterpolator::StepLinearInterpolator(const OstrelArray& x, const OstrelArray& y) : m_x(x), m_y(y)
{
    Knots::requireSameLength(x, y, "StepLinearInterpolator");
}

double StepLinearInterpolator::eval(double x) const
{
    // Goes through the array overload so both give identical values.
    return eval(OstrelArray{x})[0];
}

OstrelArray StepLinearInterpolator::eval(const OstrelArray& x) const
{
    return Knots::interpolateClamped(m_x, m_y, x, "linear");
}
