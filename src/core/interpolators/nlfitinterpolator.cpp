#include "interpolators/nlfitinterpolator.h"

NLFitInterpolator::NLFitInterpolator(OstrelArray& x, OstrelArray& y, NLFitFunction* function)
    : m_function(function), m_fit(x, y, function)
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
