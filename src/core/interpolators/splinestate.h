#pragma once

#include "ostrelcore_global.h"

#include <array>
#include <cstddef>
#include <vector>

// The fitted state of a natural cubic smoothing spline: Hutchinson and de Hoog's CUBGCV (cubic spline
// smoothing with error estimates) with its helpers SPINT1, SPFIT1 and SPCOF1, in the routine's own
// conventions (arrays of doubles, counts as int, an integer error code).
//
// Besides the routine's two jobs this state knows a third one: job 2 fits at a fixed smoothing
// parameter rho. The automatic search (job 0) minimises the estimate of the true mean square error
// (the variance of the data is taken as known: the uncertainties are standard deviations), and its
// golden-section refinement is capped at 1000 rounds.
class OSTREL_CORE_EXPORT SplineState
{
public:
    enum ErrorCode { NoError = 0, TooFewKnots = 130, KnotsNotIncreasing = 131, UncertaintyNotPositive = 132 };

    // Fits at once through the first n entries of x, f and df. smoothingFactor >= 0 fixes the
    // smoothing on the scale p = rho / (1 + rho) (0 interpolates, 1 gives the weighted straight line);
    // a negative or NaN factor asks for the automatic choice.
    SplineState(const double* x, const double* f, const double* df, int n, double smoothingFactor);

    // The value at t: NaN when the fit failed; straight lines outside the knots.
    double eval(double t) const;
    // The values at count times, equal element by element to eval(t). Ascending times (an index
    // time) walk the intervals in order instead of searching for each one.
    void eval(const double* t, double* out, std::size_t count) const;

    double smoothingFactor() const { return m_smoothingFactor; }
    bool failed() const { return m_failed; }
    int errorCode() const { return m_ier; }
    int n() const { return m_n; }
    // The first seven entries of the work array: p of the final fit, degrees of freedom of the
    // residuals, GCV score, mean square residual, estimated true mean square error, estimated error
    // variance and the mean square uncertainty (the statistics in the units of the scaled uncertainties).
    std::array<double, 7> statistics() const;

private:
    static constexpr double RATIO = 2.0;
    static constexpr double TAU = 1.618033989;
    static constexpr double ZERO = 0.0;
    static constexpr double ONE = 1.0;

    void cubgcv(const double* f, double var, int job, double rho);
    void spint1(const double* f);
    double spfit1(double rho);
    void spcof1(const double* f);
    double spline(int i, double d) const;
    double interior(double t) const;
    // Slopes of the straight lines before the first knot and after the last one.
    double leftSlope() const;
    double rightSlope() const;

    // Fortran-style views of the work array: R(0:n+1, 1:3), V(0:n+1), T(0:n+1, 1:2), U(0:n+1).
    double& R(int i, int j) { return m_wk[std::size_t((j - 1) * (m_n + 2) + i)]; }
    double& V(int i) { return m_wk[std::size_t(3 * (m_n + 2) + i)]; }
    double& T(int i, int j) { return m_wk[std::size_t((3 + j) * (m_n + 2) + i)]; }
    double& U(int i) { return m_wk[std::size_t(6 * (m_n + 2) + i)]; }
    // C(1:n−1, 1:3), column-major with row dimension n − 1; before the coefficients are computed it
    // holds the bands of Rᵀ R.
    double& C(int i, int j) { return m_c[std::size_t((j - 1) * (m_n - 1) + (i - 1))]; }
    double C(int i, int j) const { return m_c[std::size_t((j - 1) * (m_n - 1) + (i - 1))]; }
    double& X(int i) { return m_x[std::size_t(i - 1)]; }
    double& Y(int i) { return m_y[std::size_t(i - 1)]; }
    double& DF(int i) { return m_df[std::size_t(i - 1)]; }

    double m_smoothingFactor;
    bool m_failed = false;
    int m_n;
    int m_ier = NoError;
    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<double> m_c;
    std::vector<double> m_wk;
    std::vector<double> m_df;

    // scratch of the routine
    double m_r1 = 0, m_r2 = 0, m_r3 = 0, m_r4 = 0;
    double m_g1 = 0, m_g2 = 0, m_g3 = 0, m_g4 = 0;
    double m_p = 0, m_q = 0;
    double m_avh = 0;
    double m_avdf = 0;
    double m_avar = 0;
    std::array<double, 6> m_stat{};
};
