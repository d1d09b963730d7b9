#pragma once

#include "interpolators/interpolator.h"

#include <limits>

// Stands for a group without data: every evaluation yields NaN.
class OSTREL_CORE_EXPORT NoDataInterpolator : public Interpolator
{
public:
    NoDataInterpolator() = default;

    double eval(double x) const override;
    OstrelArray eval(const OstrelArray& x) const override;
    QString typeAsString() const override { return QStringLiteral("NoDataInterpolator"); }

private:
    double m_value = std::numeric_limits<double>::quiet_NaN();
};
