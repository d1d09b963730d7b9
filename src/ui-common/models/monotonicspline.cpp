#include "models/monotonicspline.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

MonotonicSpline::MonotonicSpline(const arma::Col<double>& x, const arma::Col<double>& y)
{
    init(arma::conv_to<std::vector<double>>::from(x), arma::conv_to<std::vector<double>>::from(y));
}

MonotonicSpline::MonotonicSpline(const std::vector<double>& x, const std::vector<double>& y)
{
    init(x, y);
}

void MonotonicSpline::init(const std::vector<double>& x, const std::vector<double>& y)
{
    if (x.size() != y.size())
        throw std::runtime_error("Could not construct monotonic spline: x and y arrays do not have the same length.");
    m_xs = x;
    m_ys = y;
    const size_t n = x.size();
    m_c1.assign(n, 0.0);
    m_c2.clear();
    m_c3.clear();
    if (n < 2) return; // a single point is a constant; no point gives NaN at evaluation

    std::vector<double> dx(n - 1), m(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
        dx[i] = x[i + 1] - x[i];
        m[i] = (y[i + 1] - y[i]) / dx[i];
    }
    m_c1[0] = m[0];
    for (size_t k = 1; k + 1 < n; ++k) {
        const double before = m[k - 1];
        const double after = m[k];
        if (before * after <= 0) {
            m_c1[k] = 0.0;
        } else {
            const double common = dx[k - 1] + dx[k];
            m_c1[k] = 3.0 * common / ((common + dx[k]) / before + (common + dx[k - 1]) / after);
        }
    }
    m_c1[n - 1] = m[n - 2];

    m_c2.resize(n - 1);
    m_c3.resize(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
        const double c1 = m_c1[i];
        const double invDx = 1.0 / dx[i];
        const double common = c1 + m_c1[i + 1] - 2.0 * m[i];
        m_c2[i] = (m[i] - c1 - common) * invDx;
        m_c3[i] = common * invDx * invDx;
    }
}

double MonotonicSpline::eval(double x) const
{
    const size_t n = m_xs.size();
    if (n == 0) return std::numeric_limits<double>::quiet_NaN();
    if (n == 1 || x == m_xs.back()) return m_ys.back();

    long low = 0;
    long high = long(n) - 2;
    while (low <= high) {
        const long mid = (low + high) / 2;
        if (x > m_xs[size_t(mid)])
            low = mid + 1;
        else if (x < m_xs[size_t(mid)])
            high = mid - 1;
        else
            return m_ys[size_t(mid)];
    }
    const size_t i = size_t(std::max(0L, high));
    const double d = x - m_xs[i];
    return m_ys[i] + m_c1[i] * d + m_c2[i] * d * d + m_c3[i] * d * d * d;
}

arma::Col<double> MonotonicSpline::eval(const arma::Col<double>& x) const
{
    arma::Col<double> out(x.n_elem);
    for (arma::uword i = 0; i < x.n_elem; ++i) out[i] = eval(x[i]);
    return out;
}
