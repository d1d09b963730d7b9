#pragma once

#include "interpolators/interpolator.h"

// Takes the value of the first knot after the query: y_0 before the first knot, y_(n−1) at or after
// the last.
// The knots are kept as passed and must be ascending; without knots, or for a NaN query, the value
// is NaN.
class OSTREL_CORE_EXPORT StepBackwardInterpolator : public Interpolator
{
public:
    // Throws std::runtime_error when x and y differ in length or x is not ascending.
    StepBackwardInterpolator(const OstrelArray& x, const OstrelArray& y);

    double eval(double x) const override;
    OstrelArray eval(const OstrelArray& x) const override;
    QString typeAsString() const override { return QStringLiteral("StepBackwardInterpolator"); }

private:
    OstrelArray m_x;
    OstrelArray m_y;
};
