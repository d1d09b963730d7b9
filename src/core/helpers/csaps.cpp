#include "helpers/csaps.h"

#include "helpers/pentadiagonalfactor.h"
#include "ostrellogging.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// The band matrices of one problem on the normalised abscissae t, and the fit at a given p.
class ReinschProblem
{
public:
    ReinschProblem(const arma::vec& t, const arma::vec& y, const arma::vec& w) : m_y(y), m_w(w), m_n(t.n_elem)
    {
        const arma::vec h = arma::diff(t);
        const arma::uword m = m_n - 2;
        // Column j of Q: 1/h_j at row j, −(1/h_j + 1/h_(j+1)) at row j + 1, 1/h_(j+1) at row j + 2.
        m_q0 = 1.0 / h.head(m);
        m_q2 = 1.0 / h.tail(m);
        m_q1 = -(m_q0 + m_q2);
        m_r0 = 2.0 * (h.head(m) + h.tail(m)) / 3.0;
        m_r1 = m > 1 ? arma::vec(h.subvec(1, m - 1) / 3.0) : arma::vec();

        // Qᵀ W Q, pentadiagonal.
        m_c0.set_size(m);
        m_c1.zeros(m > 0 ? m - 1 : 0);
        m_c2.zeros(m > 1 ? m - 2 : 0);
        for (arma::uword j = 0; j < m; ++j) {
            m_c0[j] = w[j] * m_q0[j] * m_q0[j] + w[j + 1] * m_q1[j] * m_q1[j] + w[j + 2] * m_q2[j] * m_q2[j];
            if (j + 1 < m)
                m_c1[j] = w[j + 1] * m_q1[j] * m_q0[j + 1] + w[j + 2] * m_q2[j] * m_q1[j + 1];
            if (j + 2 < m)
                m_c2[j] = w[j + 2] * m_q2[j] * m_q0[j + 2];
        }
        m_qty.set_size(m);
        for (arma::uword j = 0; j < m; ++j)
            m_qty[j] = m_q0[j] * y[j] + m_q1[j] * y[j + 1] + m_q2[j] * y[j + 2];
    }

    struct Fit
    {
        arma::vec g;
        arma::vec band95;
        double gcv;
        double sigma2;
    };

    // The GCV score alone, or with fitted values and band when full is set.
    Fit fit(double p, bool full) const
    {
        const arma::uword n = m_n;
        const arma::uword m = n - 2;
        arma::vec d0 = m_c0 + p * m_r0;
        arma::vec d1 = m_c1;
        if (m > 1)
            d1 += p * m_r1;
        const PentadiagonalFactor factor(d0, d1, m_c2);
        const arma::vec u = factor.solve(m_qty);
        arma::vec sigma0, sigma1, sigma2;
        factor.inverseBands(sigma0, sigma1, sigma2);

        // Q u, the residuals W Q u and S = Σ (Q u)²
        const arma::vec qu = times(u);
        const arma::vec r = m_w % qu;
        const double s = arma::dot(qu, qu);
        double trace = arma::dot(sigma0, m_r0);
        if (m > 1)
            trace += 2.0 * arma::dot(sigma1.head(m - 1), m_r1);
        const double trIH = double(n) - 2.0 - p * trace;

        Fit result;
        result.gcv = double(n) * s / (trIH * trIH);
        result.sigma2 = arma::dot(r, r) / trIH;
        if (!full)
            return result;

        result.g = m_y - r;
        // H_ii = 1 − w_i q_iᵀ Σ q_i with q_i the row i of Q (columns i − 2, i − 1, i).
        result.band95.set_size(n);
        for (arma::uword i = 0; i < n; ++i) {
            arma::uword cols[3];
            double vals[3];
            int count = 0;
            if (i >= 2) {
                cols[count] = i - 2;
                vals[count++] = m_q2[i - 2];
            }
            if (i >= 1 && i - 1 < m) {
                cols[count] = i - 1;
                vals[count++] = m_q1[i - 1];
            }
            if (i < m) {
                cols[count] = i;
                vals[count++] = m_q0[i];
            }
            double quadratic = 0.0;
            for (int a = 0; a < count; ++a) {
                for (int b = 0; b < count; ++b) {
                    const arma::uword ja = cols[a];
                    const arma::uword jb = cols[b];
                    const arma::uword lo = std::min(ja, jb);
                    const arma::uword distance = std::max(ja, jb) - lo;
                    const double entry = distance == 0 ? sigma0[lo] : distance == 1 ? sigma1[lo] : sigma2[lo];
                    quadratic += vals[a] * entry * vals[b];
                }
            }
            const double hii = 1.0 - m_w[i] * quadratic;
            result.band95[i] = 1.96 * std::sqrt(result.sigma2 * hii);
        }
        return result;
    }

private:
    arma::vec times(const arma::vec& u) const
    {
        const arma::uword m = m_n - 2;
        arma::vec qu(m_n, arma::fill::zeros);
        for (arma::uword j = 0; j < m; ++j) {
            qu[j] += m_q0[j] * u[j];
            qu[j + 1] += m_q1[j] * u[j];
            qu[j + 2] += m_q2[j] * u[j];
        }
        return qu;
    }

    const arma::vec& m_y;
    const arma::vec& m_w;
    arma::uword m_n;
    arma::vec m_q0, m_q1, m_q2;
    arma::vec m_r0, m_r1;
    arma::vec m_c0, m_c1, m_c2;
    arma::vec m_qty;
};

// The natural cubic spline (second derivative 0 at both ends) through (t, g), evaluated at tt; straight
// lines with the end slopes beyond the knots.
arma::vec naturalSpline(const arma::vec& t, const arma::vec& g, const arma::vec& tt)
{
    const arma::uword n = t.n_elem;
    const arma::vec h = arma::diff(t);
    arma::vec second(n, arma::fill::zeros);
    if (n > 2) {
        // Tridiagonal system for the inner second derivatives (Thomas algorithm).
        const arma::uword m = n - 2;
        arma::vec diag(m), upper(m), rhs(m);
        for (arma::uword i = 0; i < m; ++i) {
            diag[i] = 2.0 * (h[i] + h[i + 1]);
            upper[i] = h[i + 1];
            rhs[i] = 6.0 * ((g[i + 2] - g[i + 1]) / h[i + 1] - (g[i + 1] - g[i]) / h[i]);
        }
        for (arma::uword i = 1; i < m; ++i) {
            const double factor = h[i] / diag[i - 1];
            diag[i] -= factor * upper[i - 1];
            rhs[i] -= factor * rhs[i - 1];
        }
        arma::vec inner(m);
        inner[m - 1] = rhs[m - 1] / diag[m - 1];
        for (arma::uword i = m - 1; i-- > 0;)
            inner[i] = (rhs[i] - upper[i] * inner[i + 1]) / diag[i];
        second.subvec(1, n - 2) = inner;
    }
    auto slope = [&](arma::uword i) { return (g[i + 1] - g[i]) / h[i] - h[i] * (2.0 * second[i] + second[i + 1]) / 6.0; };
    auto cubic = [&](arma::uword i, double d) {
        const double b = slope(i);
        const double c = second[i] / 2.0;
        const double e = (second[i + 1] - second[i]) / (6.0 * h[i]);
        return ((e * d + c) * d + b) * d + g[i];
    };
    const double firstSlope = slope(0);
    const arma::uword last = n - 2;
    const double lastSlope = slope(last) + second[last] * h[last] + (second[last + 1] - second[last]) * h[last] / 2.0;

    arma::vec result(tt.n_elem);
    for (arma::uword k = 0; k < tt.n_elem; ++k) {
        const double v = tt[k];
        if (v < t[0]) {
            result[k] = g[0] + firstSlope * (v - t[0]);
        } else if (v >= t[n - 1]) {
            result[k] = g[n - 1] + lastSlope * (v - t[n - 1]);
        } else {
            // v in [t_i, t_(i+1)): a point on an inner knot belongs to the interval that starts there.
            const arma::uword i = arma::uword(std::upper_bound(t.begin(), t.end(), v) - t.begin()) - 1;
            result[k] = cubic(std::min(i, last), v - t[std::min(i, last)]);
        }
    }
    return result;
}

} // namespace

namespace OstrelHelpers {

csaps_result_t csaps(const arma::vec& x, const arma::vec& y, const arma::vec& w, const arma::vec& xx, double p)
{
    QElapsedTimer timer;
    timer.start();

    if (x.n_elem != y.n_elem)
        throw std::runtime_error("x and y do not have the same number of elements");
    if (x.n_elem != w.n_elem)
        throw std::runtime_error("x and w do not have the same number of elements");
    for (arma::uword i = 0; i + 1 < x.n_elem; ++i)
        if (!(x[i] <= x[i + 1]))
            throw std::runtime_error("x must be sorted");
    if (x.n_elem < 3)
        throw std::runtime_error("csaps needs at least three points");

    const double xmin = x.min();
    const double range = x.max() - xmin;
    const arma::vec t = (x - xmin) / range;
    const arma::vec tt = (xx - xmin) / range;
    const ReinschProblem problem(t, y, w);
    auto gcvAt = [&](double e) { return problem.fit(std::pow(10.0, e), false).gcv; };

    if (p <= 0.0) {
        double bestGrid = 0.0;
        double bestScore = 0.0;
        for (int k = 0; k < 10; ++k) {
            const double e = -5.0 + 15.0 * k / 9.0;
            const double score = gcvAt(e);
            if (k == 0 || score < bestScore) {
                bestScore = score;
                bestGrid = std::pow(10.0, e);
            }
        }
        qCDebug(lcNumerics) << "Starting with p = " << bestGrid;

        const double phi = (std::sqrt(5.0) + 1.0) / 2.0;
        double a = -5.0;
        double b = 10.0;
        double c = b - (b - a) / phi;
        double d = a + (b - a) / phi;
        int iteration = 0;
        while (std::abs(c - d) > 1e-5 && iteration < 100) {
            const double gc = gcvAt(c);
            const double gd = gcvAt(d);
            qCDebug(lcNumerics) << iteration << c << d << gc << gd;
            if (gd > gc)
                b = d;
            else
                a = c;
            c = b - (b - a) / phi;
            d = a + (b - a) / phi;
            ++iteration;
        }
        p = (std::pow(10.0, a) + std::pow(10.0, b)) / 2.0;
        qCDebug(lcNumerics) << "Optimized p to " << p;
    }

    const auto fit = problem.fit(p, true);
    qCDebug(lcNumerics) << "Using p = " << p;
    csaps_result_t result{naturalSpline(t, fit.g, tt), fit.band95, p, fit.gcv, fit.sigma2};
    qCDebug(lcNumerics) << Q_FUNC_INFO << "took" << timer.elapsed();
    return result;
}

} // namespace OstrelHelpers
