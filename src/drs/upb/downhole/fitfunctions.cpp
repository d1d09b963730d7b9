/*
 * Evaluates the curves for down-hole profiles and residual histograms and prints them as formulas
 * with the current parameter values. A constructor hands the base its parameter names and starting
 * values in the order in which eval and toString read them, so the names, the indices into m_p and
 * the placeholders must stay aligned. The array form of eval goes through the scalar form point by
 * point, which keeps a formula in one place. Since m_p is read at evaluation time, a value written
 * through the base's parameter pointers shows in the next call.
 */
#include "downhole/fitfunctions.h"

#include <cmath>

LinearFitFunction::LinearFitFunction(double m, double b) : FixedParameterFitFunction<2>({"m", "b"}, {m, b}) {}

OstrelArray LinearFitFunction::eval(const OstrelArray& x) const
{
    OstrelArray y(x.n_elem);
    for (arma::uword i = 0; i < x.n_elem; ++i) y[i] = eval(x[i]);
    return y;
}

double LinearFitFunction::eval(double x) const
{
    return m_p[0] * x + m_p[1];
}

QString LinearFitFunction::typeAsString() const
{
    return QStringLiteral("NLFitFunction - LinearFitFunction");
}

QString LinearFitFunction::toString() const
{
    // Placeholder %n takes m_p[n-1]. The text shows Qt's default six significant digits, so it
    // cannot restore the exact doubles.
    return formatted("f(x) = %1 * x + %2");
}

ExponentialFitFunction::ExponentialFitFunction(double c0, double c1, double c2)
    : FixedParameterFitFunction<3>({"c0", "c1", "c2"}, {c0, c1, c2})
{
}

OstrelArray ExponentialFitFunction::eval(const OstrelArray& x) const
{
    OstrelArray y(x.n_elem);
    for (arma::uword i = 0; i < x.n_elem; ++i) y[i] = eval(x[i]);
    return y;
}

double ExponentialFitFunction::eval(double x) const
{
    // c0 is the level approached at large x when c2 is positive, and c0 + c1 is the value at 0.
    // With the defaults (1, -1, 1), x = 0 gives 0 and x = 1 gives about 0.632.
    return m_p[0] + m_p[1] * std::exp(-m_p[2] * x);
}

QString ExponentialFitFunction::typeAsString() const
{
    return QStringLiteral("NLFitFunction - ExponentialFitFunction");
}

QString ExponentialFitFunction::toString() const
{
    return formatted("f(x) = %1 + %2 * exp( -%3 * x )");
}

ExponentialWithLinearFitFunction::ExponentialWithLinearFitFunction(double c0, double c1, double c2, double c3)
    : FixedParameterFitFunction<4>({"c0", "c1", "c2", "c3"}, {c0, c1, c2, c3})
{
}

OstrelArray ExponentialWithLinearFitFunction::eval(const OstrelArray& x) const
{
    OstrelArray y(x.n_elem);
    for (arma::uword i = 0; i < x.n_elem; ++i) y[i] = eval(x[i]);
    return y;
}

double ExponentialWithLinearFitFunction::eval(double x) const
{
    return m_p[0] + m_p[1] * x + m_p[2] * std::exp(-m_p[3] * x);
}

QString ExponentialWithLinearFitFunction::typeAsString() const
{
    return QStringLiteral("NLFitFunction - ExponentialWithLinearFitFunction");
}

QString ExponentialWithLinearFitFunction::toString() const
{
    return formatted("f(x) = %1 + %2 * x +  %3 * exp( -%4 * x )");
}

DoubleExponentialFitFunction::DoubleExponentialFitFunction(double c0, double c1, double c2, double c3, double c4)
    : FixedParameterFitFunction<5>({"c0", "c1", "c2", "c3", "c4"}, {c0, c1, c2, c3, c4})
{
}

OstrelArray DoubleExponentialFitFunction::eval(const OstrelArray& x) const
{
    OstrelArray y(x.n_elem);
    for (arma::uword i = 0; i < x.n_elem; ++i) y[i] = eval(x[i]);
    return y;
}

double DoubleExponentialFitFunction::eval(double x) const
{
    // Exchanging the pairs (c1, c2) and (c3, c4) leaves the curve unchanged, so parameters from
    // two fits may differ in order only.
    return m_p[0] + m_p[1] * std::exp(-m_p[2] * x) + m_p[3] * std::exp(-m_p[4] * x);
}

QString DoubleExponentialFitFunction::typeAsString() const
{
    return QStringLiteral("NLFitFunction - DoubleExponentialFitFunction");
}

QString DoubleExponentialFitFunction::toString() const
{
    return formatted("f(x) = %1 + %2 * exp( -%3 * x ) +  %4 * exp( -%5 * x )");
}

GaussianFitFunction::GaussianFitFunction(double y0, double A, double x0, double width)
    : FixedParameterFitFunction<4>({"y0", "A", "x0", "width"}, {y0, A, x0, width})
{
}

OstrelArray GaussianFitFunction::eval(const OstrelArray& x) const
{
    OstrelArray y(x.n_elem);
    for (arma::uword i = 0; i < x.n_elem; ++i) y[i] = eval(x[i]);
    return y;
}

double GaussianFitFunction::eval(double x) const
{
    // There is no factor ½ in the exponent, so width is √2 times the standard deviation: at x = x0
    // + width the curve stands at y0 + 0.368·A. A width of 0 yields NaN at x0.
    const double z = (x - m_p[2]) / m_p[3];
    return m_p[0] + m_p[1] * std::exp(-(z * z));
}

QString GaussianFitFunction::typeAsString() const
{
    return QStringLiteral("NLFitFunction - GaussianFitFunction");
}

QString GaussianFitFunction::toString() const
{
    return formatted("f(x) = %1 + %2 * exp( - ( (x - %3)/%4 )^2 )");
}
