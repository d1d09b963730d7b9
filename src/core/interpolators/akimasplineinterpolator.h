#pragma once

#include "interpolators/interpolator.h"

// Akima's spline through knots in ascending x: a cubic per interval whose knot slopes are weighted
// means of the neighbouring secant slopes, so a single outlier does not make the curve ring. The
// first and last cubics continue beyond the knots. With fewer than three knots or a decreasing x the
// spline has no coefficients and evaluates to NaN.
class OSTREL_CORE_EXPORT AkimaSplineInterpolator : public Interpolator
{
    Q_OBJECT
public:
    // Throws std::logic_error when x and y differ in length.
    AkimaSplineInterpolator(const OstrelArray& x, const OstrelArray& y);

    Q_INVOKABLE double eval(double x) const override;
    Q_INVOKABLE OstrelArray eval(const OstrelArray& x) const override;
    Q_INVOKABLE QString typeAsString() const override { return QStringLiteral("AkimaSplineInterpolator"); }

private:
    OstrelArray m_x;
    OstrelArray m_y;
    OstrelArray m_b;
    OstrelArray m_c;
    OstrelArray m_d;
};
