/*
 * Fits a piecewise cubic once in the constructor and evaluates it on demand. The constructor turns
 * secant slopes into a slope at each knot and these into the coefficients of each interval;
 * evaluation finds the interval and runs its polynomial. Input turned down early leaves m_d empty,
 * and that is what evaluation tests.
 */
#include "interpolators/akimasplineinterpolator.h"

#include "ostrellogging.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

AkimaSplineInterpolator::AkimaSplineInterpolator(const OstrelArray& x, const OstrelArray& y) : m_x(x), m_y(y)
{
    const arma::uword n = x.n_elem;
    if (x.n_elem != y.n_elem)
        throw std::logic_error(QStringLiteral("AkimaSplineInterpolator: incompatible matrix dimensions: %1x1 and %2x1")
                                   .arg(x.n_elem)
                                   .arg(y.n_elem)
                                   .toStdString());
    if (n < 3) {
        qCDebug(lcNumerics) << "Cannot make Akima spline, n < 3!";
        return;
    }
    const OstrelArray dx = arma::diff(x);
    if (arma::any(dx < 0.0)) {
        qCDebug(lcNumerics) << "Cannot make Akima spline, dx < 0!";
        return;
    }
    const OstrelArray m = arma::diff(y) / dx;

    // Secant slopes extended by two on each side: M_(i+2) = m_i.
    OstrelArray M(n + 3);
    // Continues the slopes linearly past both ends, so that end knots follow the same rule as
    // inner ones: x = 0, 1, 2 and y = 0, 1, 4 give m = 1, 3 and M = -3, -1, 1, 3, 5, 7.
    M[1] = 2.0 * m[0] - m[1];
    M[0] = 2.0 * M[1] - m[0];
    M.subvec(2, n) = m;
    M[n + 1] = 2.0 * m[n - 2] - m[n - 3];
    M[n + 2] = 2.0 * M[n + 1] - m[n - 2];

    const OstrelArray D = arma::abs(arma::diff(M));
    const OstrelArray f1 = D.subvec(2, n + 1);
    const OstrelArray f2 = D.subvec(0, n - 1);
    const OstrelArray f12 = f1 + f2;
    const double f12max = f12.max();

    // Starts from the secant left of each knot; it stays where the slope changes on both sides
    // nearly vanish, which avoids 0/0 on straight data.
    m_b = M.subvec(1, n);
    for (arma::uword i = 0; i < n; ++i)
        if (f12[i] > 1e-9 * f12max)
            m_b[i] = (f1[i] * M[i + 1] + f2[i] * M[i + 2]) / f12[i];

    const OstrelArray b0 = m_b.head(n - 1);
    const OstrelArray b1 = m_b.tail(n - 1);
    m_c = (3.0 * m - 2.0 * b0 - b1) / dx;
    m_d = (b0 + b1 - 2.0 * m) / (dx % dx);
}

double AkimaSplineInterpolator::eval(double t) const
{
    if (m_d.is_empty())
        return std::numeric_limits<double>::quiet_NaN();
    const arma::uword n = m_x.n_elem;
    // k = (number of knots strictly below t) − 1, kept to the intervals that exist.
    const auto below = arma::uword(std::lower_bound(m_x.begin(), m_x.end(), t) - m_x.begin());
    // A knot is evaluated in the interval on its left, except the first; beyond the last knot, n -
    // 2 carries on the final cubic.
    const arma::uword k = below == 0 ? 0 : std::min(below - 1, n - 2);
    const double h = t - m_x[k];
    return ((m_d[k] * h + m_c[k]) * h + m_b[k]) * h + m_y[k];
}

OstrelArray AkimaSplineInterpolator::eval(const OstrelArray& x) const
{
    OstrelArray result(x.n_elem);
    for (arma::uword i = 0; i < x.n_elem; ++i)
        result[i] = eval(x[i]);
    return result;
}
