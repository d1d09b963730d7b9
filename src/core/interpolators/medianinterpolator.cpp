/*
 * Takes the median of y once at construction, so both evaluations just hand out the stored value.
 */
#include "interpolators/medianinterpolator.h"

MedianInterpolator::MedianInterpolator(const OstrelArray&, const OstrelArray& y) : m_value(arma::median(y))
{
}

double MedianInterpolator::eval(double) const
{
    return m_value;
}

OstrelArray MedianInterpolator::eval(const OstrelArray& x) const
{
    return OstrelArray(x.n_elem).fill(m_value);
}
