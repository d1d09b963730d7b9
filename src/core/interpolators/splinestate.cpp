#include "interpolators/splinestate.h"

#include <algorithm>
#include <cmath>
#include <limits>

SplineState::SplineState(const double* x, const double* f, const double* df, int n, double smoothingFactor)
    : m_smoothingFactor(smoothingFactor), m_n(n)
{
    const int count = std::max(n, 0);
    m_x.assign(x, x + count);
    m_df.assign(df, df + count);
    m_y.assign(std::size_t(count), 0.0);
    m_c.assign(std::size_t(std::max(n - 1, 0)) * 3, 0.0);
    m_wk.assign(std::size_t(7 * (count + 2)), 0.0);

    // A fixed factor p in [0, 1] is the routine's p = rho / (1 + rho); the largest factor stands for
    // an infinite rho. Factors above 1 are taken as 1.
    if (smoothingFactor >= 0.0) {
        const double p = std::min(smoothingFactor, 1.0);
        double rho = p / (1.0 - p);
        if (std::isinf(rho))
            rho = std::numeric_limits<double>::max();
        cubgcv(f, 1.0, 2, rho);
    } else {
        cubgcv(f, 1.0, 0, 0.0);
    }

    m_failed = m_ier != NoError;
    if (smoothingFactor < 0.0 || std::isnan(smoothingFactor))
        m_smoothingFactor = m_failed ? std::numeric_limits<double>::quiet_NaN() : m_wk[0];
}

std::array<double, 7> SplineState::statistics() const
{
    std::array<double, 7> s{};
    if (m_wk.size() >= 7)
        std::copy(m_wk.begin(), m_wk.begin() + 7, s.begin());
    return s;
}

void SplineState::cubgcv(const double* f, double var, int job, double rho)
{
    m_ier = NoError;
    spint1(f);
    if (m_ier != NoError)
        return;
    m_avar = var;
    if (var > ZERO)
        m_avar = var * m_avdf * m_avdf;

    bool searched = true;
    if (job == 2) {
        // Fixed smoothing parameter.
        m_r1 = rho;
        searched = false;
    } else if (var == ZERO) {
        m_r1 = ZERO;
        searched = false;
    }

    bool stopAtLastFit = false;
    if (searched) {
        // Bracket the minimum of the criterion, moving rho by factors of RATIO.
        m_r1 = ONE;
        m_r2 = RATIO * m_r1;
        m_g2 = spfit1(m_r2);
        for (;;) {
            m_g1 = spfit1(m_r1);
            if (m_g1 > m_g2)
                break;
            if (m_p <= ZERO) {
                stopAtLastFit = true;
                break;
            }
            m_r2 = m_r1;
            m_g2 = m_g1;
            m_r1 = m_r1 / RATIO;
        }
        if (!stopAtLastFit) {
            m_r3 = RATIO * m_r2;
            for (;;) {
                m_g3 = spfit1(m_r3);
                if (m_g3 > m_g2)
                    break;
                if (m_q <= ZERO) {
                    stopAtLastFit = true;
                    break;
                }
                m_g2 = m_g3;
                m_r2 = m_r3;
                m_r3 = RATIO * m_r3;
            }
        }
        if (!stopAtLastFit) {
            // Golden-section refinement of the bracket [r1, r2].
            m_r2 = m_r3;
            m_g2 = m_g3;
            double alpha = (m_r2 - m_r1) / TAU;
            m_r4 = m_r1 + alpha;
            m_r3 = m_r2 - alpha;
            m_g3 = spfit1(m_r3);
            m_g4 = spfit1(m_r4);
            int rounds = 0;
            double err = 0.0;
            do {
                alpha = alpha / TAU;
                if (m_g4 < m_g3) {
                    m_r1 = m_r3;
                    m_g1 = m_g3;
                    m_r3 = m_r4;
                    m_g3 = m_g4;
                    m_r4 = m_r1 + alpha;
                    m_g4 = spfit1(m_r4);
                } else {
                    m_r2 = m_r4;
                    m_g2 = m_g4;
                    m_r4 = m_r3;
                    m_g4 = m_g3;
                    m_r3 = m_r2 - alpha;
                    m_g3 = spfit1(m_r3);
                }
                err = (m_r2 - m_r1) / (m_r1 + m_r2);
                ++rounds;
            } while (err * err + ONE > ONE && err > 1.0e-6 && rounds < 1000);
            m_r1 = (m_r1 + m_r2) * 0.5;
        }
    }

    if (!stopAtLastFit)
        m_g1 = spfit1(m_r1);
    spcof1(f);

    // As the published routine hands them out: the estimated error variance goes back from the
    // scaled uncertainties (divided by their average) to those given.
    for (int i = 0; i < 6; ++i)
        m_wk[std::size_t(i)] = m_stat[std::size_t(i)];
    m_wk[5] = m_stat[5] / (m_avdf * m_avdf);
    m_wk[6] = m_avdf * m_avdf;
}

void SplineState::spint1(const double* f)
{
    const int n = m_n;
    m_ier = NoError;
    if (n < 3) {
        m_ier = TooFewKnots;
        return;
    }
    const int nm1 = n - 1;
    m_avh = ZERO;
    m_avdf = ZERO;
    for (int i = 1; i <= nm1; ++i) {
        const double h = X(i + 1) - X(i);
        // Also rejects NaN knots, which no comparison would catch otherwise.
        if (!(h > ZERO)) {
            m_ier = KnotsNotIncreasing;
            return;
        }
        m_avh += h;
    }
    m_avh /= nm1;
    for (int i = 1; i <= n; ++i) {
        if (!(DF(i) > ZERO)) {
            m_ier = UncertaintyNotPositive;
            return;
        }
        m_avdf += DF(i) * DF(i);
    }
    m_avdf = std::sqrt(m_avdf / n);
    for (int i = 1; i <= n; ++i)
        DF(i) = DF(i) / m_avdf;

    // Second divided differences of f (in Y), the tridiagonal T and the three bands of R = D Q.
    double h = (X(2) - X(1)) / m_avh;
    double ff = (f[1] - f[0]) / h;
    for (int i = 2; i <= nm1; ++i) {
        const double g = h;
        h = (X(i + 1) - X(i)) / m_avh;
        const double e = ff;
        ff = (f[i] - f[i - 1]) / h;
        Y(i) = ff - e;
        T(i, 1) = 2.0 * (g + h) / 3.0;
        T(i, 2) = h / 3.0;
        R(i, 3) = DF(i - 1) / g;
        R(i, 1) = DF(i + 1) / h;
        R(i, 2) = -DF(i) / g - DF(i) / h;
    }

    // C = Rᵀ R
    R(n, 2) = ZERO;
    R(n, 3) = ZERO;
    R(n + 1, 3) = ZERO;
    for (int i = 2; i <= nm1; ++i) {
        C(i, 1) = R(i, 1) * R(i, 1) + R(i, 2) * R(i, 2) + R(i, 3) * R(i, 3);
        C(i, 2) = R(i, 1) * R(i + 1, 2) + R(i, 2) * R(i + 1, 3);
        C(i, 3) = R(i, 1) * R(i + 2, 3);
    }
}

double SplineState::spfit1(double rho)
{
    const int n = m_n;
    // p and q rather than rho keep the arithmetic away from overflow and underflow.
    m_p = rho / (ONE + rho);
    m_q = ONE / (ONE + rho);
    if (ONE + rho == rho)
        m_q = ZERO;
    if (ONE + rho == ONE)
        m_p = ZERO;
    const double p = m_p;
    const double q = m_q;

    // Rational Cholesky decomposition of p C + q T: the reciprocal pivots in R(.,1), the two
    // sub-diagonals of the unit factor in R(.,2) and R(.,3).
    double f = ZERO;
    double g = ZERO;
    double h = ZERO;
    R(0, 1) = ZERO;
    R(1, 1) = ZERO;
    for (int i = 2; i <= n - 1; ++i) {
        R(i - 2, 3) = g * R(i - 2, 1);
        R(i - 1, 2) = f * R(i - 1, 1);
        R(i, 1) = ONE / (p * C(i, 1) + q * T(i, 1) - f * R(i - 1, 2) - g * R(i - 2, 3));
        f = p * C(i, 2) + q * T(i, 2) - h * R(i - 1, 2);
        g = h;
        h = p * C(i, 3);
    }
    // The factor has no entries below its last rows.
    R(n - 2, 3) = ZERO;
    R(n - 1, 2) = ZERO;
    R(n - 1, 3) = ZERO;

    // Solve for u.
    U(0) = ZERO;
    U(1) = ZERO;
    for (int i = 2; i <= n - 1; ++i)
        U(i) = Y(i) - R(i - 1, 2) * U(i - 1) - R(i - 2, 3) * U(i - 2);
    U(n) = ZERO;
    U(n + 1) = ZERO;
    for (int i = n - 1; i >= 2; --i)
        U(i) = R(i, 1) * U(i) - R(i, 2) * U(i + 1) - R(i, 3) * U(i + 2);

    // Residual vector v = D Q u.
    double e = ZERO;
    h = ZERO;
    for (int i = 1; i <= n - 1; ++i) {
        g = h;
        h = (U(i + 1) - U(i)) / ((X(i + 1) - X(i)) / m_avh);
        V(i) = DF(i) * (h - g);
        e += V(i) * V(i);
    }
    V(n) = DF(n) * (-h);
    e += V(n) * V(n);

    // Upper three bands of the inverse of p C + q T.
    R(n, 1) = ZERO;
    R(n, 2) = ZERO;
    R(n + 1, 1) = ZERO;
    for (int i = n - 1; i >= 2; --i) {
        g = R(i, 2);
        h = R(i, 3);
        R(i, 2) = -g * R(i + 1, 1) - h * R(i + 1, 2);
        R(i, 3) = -g * R(i + 1, 2) - h * R(i + 2, 1);
        R(i, 1) = R(i, 1) - g * R(i, 2) - h * R(i, 3);
    }

    // Trace of the inverse times C.
    f = ZERO;
    g = ZERO;
    h = ZERO;
    for (int i = 2; i <= n - 1; ++i) {
        f += R(i, 1) * C(i, 1);
        g += R(i, 2) * C(i, 2);
        h += R(i, 3) * C(i, 3);
    }
    f = f + 2.0 * (g + h);

    // Statistics of this fit; the criterion is the estimated true mean square error when the
    // variance is known, else the generalised cross-validation score.
    m_stat[0] = p;
    m_stat[1] = f * p;
    m_stat[2] = n * e / (f * f);
    m_stat[3] = e * p * p / n;
    m_stat[5] = e * p / f;
    if (m_avar >= ZERO) {
        m_stat[4] = std::max(m_stat[3] - 2.0 * m_avar * m_stat[1] / n + m_avar, ZERO);
        return m_stat[4];
    }
    m_stat[4] = m_stat[5] - m_stat[3];
    return m_stat[2];
}

void SplineState::spcof1(const double* f)
{
    const int n = m_n;
    const double qh = m_q / (m_avh * m_avh);
    for (int i = 1; i <= n; ++i) {
        Y(i) = f[i - 1] - m_p * DF(i) * V(i);
        U(i) = qh * U(i);
    }
    for (int i = 1; i <= n - 1; ++i) {
        const double h = X(i + 1) - X(i);
        C(i, 3) = (U(i + 1) - U(i)) / (3.0 * h);
        C(i, 1) = (Y(i + 1) - Y(i)) / h - (h * C(i, 3) + U(i)) * h;
        C(i, 2) = U(i);
    }
}

double SplineState::spline(int i, double d) const
{
    // Interval i counted from 0.
    return ((C(i + 1, 3) * d + C(i + 1, 2)) * d + C(i + 1, 1)) * d + m_y[std::size_t(i)];
}

double SplineState::interior(double t) const
{
    // The first interval i with t <= x_(i+1), found by bisection.
    const auto it = std::lower_bound(m_x.begin() + 1, m_x.end() - 1, t);
    const int i = int(it - (m_x.begin() + 1));
    return spline(i, t - m_x[std::size_t(i)]);
}

double SplineState::leftSlope() const
{
    // The spline's secant over the first tenth of the first interval.
    const double x0 = m_x[0];
    const double step = 0.1 * (m_x[1] - x0);
    return (interior(x0 + step) - m_y[0]) / step;
}

double SplineState::rightSlope() const
{
    const std::size_t n = std::size_t(m_n);
    const double xn = m_x[n - 1];
    const double step = 0.1 * (xn - m_x[n - 2]);
    const double u = xn - step;
    return (interior(u) - m_y[n - 1]) / (0.1 * (m_x[n - 2] - xn));
}

double SplineState::eval(double t) const
{
    if (m_failed)
        return std::numeric_limits<double>::quiet_NaN();
    const std::size_t n = std::size_t(m_n);
    const double x0 = m_x[0];
    const double xn = m_x[n - 1];
    if (t <= x0)
        return m_y[0] + leftSlope() * (t - x0);
    if (t >= xn)
        return m_y[n - 1] + rightSlope() * (t - xn);
    return interior(t);
}

void SplineState::eval(const double* t, double* out, std::size_t count) const
{
    if (m_failed) {
        std::fill(out, out + count, std::numeric_limits<double>::quiet_NaN());
        return;
    }
    const std::size_t n = std::size_t(m_n);
    const double x0 = m_x[0];
    const double xn = m_x[n - 1];
    const double y0 = m_y[0];
    const double yn = m_y[n - 1];
    const double left = leftSlope();
    const double right = rightSlope();
    // The knots interior() searches, and the first of them not below the previous time: every
    // knot before it is below that time, so for a later time at least as large the search only
    // has to move on from there.
    const double* first = m_x.data() + 1;
    const double* last = m_x.data() + (n - 1);
    const double* at = first;
    double previous = -std::numeric_limits<double>::infinity();
    // The interval of the last interior time, with its knot and coefficients (as spline() reads
    // them), taken again only when the interval changes.
    const double* interval = nullptr;
    double xi = 0, yi = 0, c1 = 0, c2 = 0, c3 = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const double tk = t[k];
        if (tk <= x0) {
            out[k] = y0 + left * (tk - x0);
        } else if (tk >= xn) {
            out[k] = yn + right * (tk - xn);
        } else {
            // A time before the previous one (or NaN) is searched afresh.
            if (tk >= previous) {
                while (at != last && *at < tk)
                    ++at;
            } else {
                at = std::lower_bound(first, last, tk);
            }
            previous = tk;
            if (at != interval) {
                interval = at;
                const int i = int(at - first);
                xi = m_x[std::size_t(i)];
                yi = m_y[std::size_t(i)];
                c1 = C(i + 1, 1);
                c2 = C(i + 1, 2);
                c3 = C(i + 1, 3);
            }
            const double d = tk - xi;
            out[k] = ((c3 * d + c2) * d + c1) * d + yi;
        }
    }
}
