#include "interpolators/meaninterpolator.h"

MeanInterpolator::MeanInterpolator(const OstrelArray&, const OstrelArray& y) : m_value(arma::mean(y))
{
}

double MeanInterpolator::eval(double) const
{
    return m_value;
}

OstrelArray MeanInterpolator::eval(const OstrelArray& x) const
{
    return OstrelArray(x.n_elem).fill(m_value);
}
