#pragma once

#include "interpolators/interpolator.h"
#include "interpolators/nlfit.h"

// An interpolator that is a fitted model: the function is fitted to x and y on construction and
// evaluated afterwards. Owns the function (through its fit).
class OSTREL_CORE_EXPORT NLFitInterpolator : public Interpolator
{
    Q_OBJECT
public:
    // Fits at once; a failed fit does not fail the construction (see fitStatus()). Keeps copies of
    // x and y: the function's data table ("x", "y", read by dof() and data()) points at them for the
    // interpolator's whole life.
    NLFitInterpolator(const OstrelArray& x, const OstrelArray& y, NLFitFunction* function);

    Q_INVOKABLE double eval(double x) const override;
    Q_INVOKABLE OstrelArray eval(const OstrelArray& x) const override;
    Q_INVOKABLE int paramCount() const override;
    Q_INVOKABLE std::vector<double> paramVector() const override;
    Q_INVOKABLE QString typeAsString() const override { return QStringLiteral("NLFitInterpolator"); }

    NLFitFunction* function() const { return m_function; }
    // The optimiser's result code of the fit (see NLFit::status()).
    int fitStatus() const { return m_fit.status(); }

private:
    // Declared before the fit, which keeps pointers to them.
    OstrelArray m_x;
    OstrelArray m_y;
    NLFitFunction* m_function;
    NLFit m_fit;
};
