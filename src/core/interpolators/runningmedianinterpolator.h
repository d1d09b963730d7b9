#pragma once

#include "interpolators/interpolator.h"

// A running median of y over the knots within k places of each knot (the window cut at both ends),
// joined by straight lines. Beyond the knots the line through the end median and the median a
// quarter of the way in continues (NaN with fewer than four knots).
class OSTREL_CORE_EXPORT RunningMedianInterpolator : public Interpolator
{
public:
    // window is the half-width k. Throws std::runtime_error when x and y differ in length, and the
    // linear-algebra library's error when y holds NaN.
    RunningMedianInterpolator(const OstrelArray& x, const OstrelArray& y, int window);

    double eval(double x) const override;
    OstrelArray eval(const OstrelArray& x) const override;
    int paramCount() const override { return 1; }
    std::vector<double> paramVector() const override { return {double(m_window)}; }
    QString typeAsString() const override { return QStringLiteral("RunningMedianInterpolator"); }

private:
    OstrelArray m_x;
    OstrelArray m_medians;
    OstrelArray m_y;
    int m_window;
};
