#pragma once

#include "interpolators/interpolator.h"

// The arithmetic mean of y at every x; the knots' x are not used.
class OSTREL_CORE_EXPORT MeanInterpolator : public Interpolator
{
public:
    // Throws the linear-algebra library's error for an empty y.
    MeanInterpolator(const OstrelArray& x, const OstrelArray& y);

    double eval(double x) const override;
    OstrelArray eval(const OstrelArray& x) const override;
    QString typeAsString() const override { return QStringLiteral("MeanInterpolator"); }

private:
    double m_value;
};
