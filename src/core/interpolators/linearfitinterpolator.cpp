/*
 * Computes the line once in the constructor; evaluation needs just the stored slope and intercept.
 */
#include "interpolators/linearfitinterpolator.h"

LinearFitInterpolator::LinearFitInterpolator(const OstrelArray& x, const OstrelArray& y)
{
    const double meanY = arma::mean(y);
    const double meanX = arma::mean(x);
    double c = 0.0;
    double v = 0.0;
    // One length of two or more is enough to enter, so unequal lengths reach cov, which throws. A
    // single knot skips this and ends in 0/0.
    if (y.n_elem >= 2 || x.n_elem >= 2) {
        c = arma::as_scalar(arma::cov(x, y));
        v = arma::var(x);
    }
    m_slope = c / v;
    m_intercept = meanY - m_slope * meanX;
}

double LinearFitInterpolator::eval(double x) const
{
    return m_slope * x + m_intercept;
}

OstrelArray LinearFitInterpolator::eval(const OstrelArray& x) const
{
    OstrelArray result(x.n_elem);
    for (arma::uword i = 0; i < x.n_elem; ++i)
        result[i] = eval(x[i]);
    return result;
}
