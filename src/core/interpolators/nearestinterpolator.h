#pragma once

#include "interpolators/interpolator.h"

// The value of the nearest knot (the lower one when the query lies halfway); y_0 below the smallest
// knot and y_(n−1) above the largest.
// The knots are kept as passed; inside their range the linear-algebra library's one-dimensional
// interpolation sorts them and keeps one knot per distinct x, and throws when fewer than two distinct
// knots (or a NaN knot) leave it nothing to work with. Without knots every value is NaN.
class OSTREL_CORE_EXPORT NearestInterpolator : public Interpolator
{
public:
    // Throws std::runtime_error when x and y differ in length.
    NearestInterpolator(const OstrelArray& x, const OstrelArray& y);

    double eval(double x) const override;
    OstrelArray eval(const OstrelArray& x) const override;
    QString typeAsString() const override { return QStringLiteral("NearestInterpolator"); }

private:
    OstrelArray m_x;
    OstrelArray m_y;
};
