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
    // Made once and filled once: a zeroed vector filled and then copied into the result went over
    // fresh memory three times.
    OstrelArray out(x.n_elem, arma::fill::none);
    out.fill(m_value);
    return out;
}
