/*
 * Answers queries with the stored NaN, keeping an array query's length.
 */
#include "interpolators/nodatainterpolator.h"

double NoDataInterpolator::eval(double) const
{
    return m_value;
}

OstrelArray NoDataInterpolator::eval(const OstrelArray& x) const
{
    return OstrelArray(x.n_elem).fill(m_value);
}
