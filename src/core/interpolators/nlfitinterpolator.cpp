/*
 * Fits the function once, in the constructor, then forwards evaluations and parameter queries to
 * it. The fit receives the member copies, not the arguments, because it keeps their addresses.
 */
#include "interpolators/nlfitinterpolator.h"

NLFitInterpolator::NLFitInterpolator(const OstrelArray& x, const OstrelArray& y, NLFitFunction* function)
    : m_x(x), m_y(y), m_function(function), m_fit(m_x, m_y, function)
{
    m_fit.fit();
}

double NLFitInterpolator::eval(double x) const
{
    return m_function->eval(x);
}

OstrelArray NLFitInterpolator::eval(const OstrelArray& x) const
{
    return m_function->eval(x);
}

int NLFitInterpolator::paramCount() const
{
    return m_function->paramCount();
}

std::vector<double> NLFitInterpolator::paramVector() const
{
    return m_function->paramVector();
}
