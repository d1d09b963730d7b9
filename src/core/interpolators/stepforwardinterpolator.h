#pragma once

#include "interpolators/interpolator.h"

// Holds the value of the last knot at or before the query: y_0 before the first knot, y_(n−1) at or
// after the last.
// The knots are kept as passed and must be ascending; without knots, or for a NaN query, the value
// is NaN.
class OSTREL_CORE_EXPORT StepForwardInterpolator : public Interpolator
{
public:
    // Throws std::runtime_error when x and y differ in length or x is not ascending.
    StepForwardInterpolator(const OstrelArray& x, const OstrelArray& y);

    double eval(double x) const override;
    OstrelArray eval(const OstrelArray& x) const override;
    QString typeAsString() const override { return QStringLiteral("StepForwardInterpolator"); }

private:
    OstrelArray m_x;
    OstrelArray m_y;
};
