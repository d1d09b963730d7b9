#pragma once

#include "interpolators/interpolator.h"

// The ordinary least-squares straight line through the knots.
class OSTREL_CORE_EXPORT LinearFitInterpolator : public Interpolator
{
public:
    LinearFitInterpolator() = default;
    // Throws the linear-algebra library's error for an empty y or x and y of different lengths.
    // A single knot gives a NaN line.
    LinearFitInterpolator(const OstrelArray& x, const OstrelArray& y);

    double eval(double x) const override;
    OstrelArray eval(const OstrelArray& x) const override;
    int paramCount() const override { return 2; }
    std::vector<double> paramVector() const override { return {m_slope, m_intercept}; }
    QString typeAsString() const override { return QStringLiteral("LinearFitInterpolator"); }

    double slope() const { return m_slope; }
    double intercept() const { return m_intercept; }

protected:
    double m_slope = 0.0;
    double m_intercept = 0.0;
};
