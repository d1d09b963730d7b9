#pragma once

#include "interpolators/interpolator.h"

// The median of y at every x (the mean of the two middle values for an even count); x is not used.
class OSTREL_CORE_EXPORT MedianInterpolator : public Interpolator
{
public:
    // Throws the linear-algebra library's error for an empty y or one holding NaN.
    MedianInterpolator(const OstrelArray& x, const OstrelArray& y);

    double eval(double x) const override;
    OstrelArray eval(const OstrelArray& x) const override;
    QString typeAsString() const override { return QStringLiteral("MedianInterpolator"); }

private:
    double m_value;
};
