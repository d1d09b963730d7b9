#pragma once

#include "interpolators/nlfitfunction.h"
#include "ostrelcore_global.h"
#include "ostreltypes.h"

#include <QString>

// Fits an NLFitFunction to x and y by least squares with the Nelder-Mead simplex method (NLopt):
// absolute tolerance 1e-6 on every parameter, at most 10 seconds. Owns the function.
class OSTREL_CORE_EXPORT NLFit
{
public:
    // Keeps the pointers: x and y must outlive the fit.
    NLFit(OstrelArray& x, OstrelArray& y, NLFitFunction* function);
    ~NLFit();
    NLFit(const NLFit&) = delete;
    NLFit& operator=(const NLFit&) = delete;

    // Runs the fit and never throws. Afterwards the function holds the best parameters found, also
    // when the optimiser stopped on an error (then with a "Fit:" debug message).
    void fit();

    NLFitFunction* function() const { return m_function; }

    // The optimiser's result code of the last fit (NLopt's nlopt_result: 1 to 6 success, 6 meaning
    // the time limit ended the search; negative a failure), 0 before any fit.
    int status() const { return m_status; }
    // The text of the error that ended the last fit, empty when it ended normally.
    QString errorText() const { return m_errorText; }
    // The objective (sum of squared residuals) at the parameters the function holds after the fit.
    double objective() const { return m_objective; }

private:
    OstrelArray* m_x;
    OstrelArray* m_y;
    NLFitFunction* m_function;
    int m_status = 0;
    QString m_errorText;
    double m_objective;
};
