#pragma once

#include "interpolators/interpolator.h"

#include <memory>

class SplineState;

// The natural cubic smoothing spline through knots x (strictly increasing), y and their standard
// uncertainties w. The smoothing factor p in [0, 1] runs from the interpolating spline (0) to the
// weighted least-squares straight line (1); a negative factor has it chosen automatically.
// A fit that the input does not allow (fewer than three knots, knots not strictly increasing or NaN,
// an uncertainty that is not positive) leaves a spline that evaluates to NaN everywhere and writes
// one debug entry with the error code (130, 131, 132) to the log.
class OSTREL_CORE_EXPORT NewSplineInterpolator : public Interpolator
{
    Q_OBJECT
public:
    // Uses the first n = length(x) entries of x, y and w; an empty w stands for unit uncertainties.
    // Throws std::runtime_error when y or a non-empty w has fewer than n entries.
    NewSplineInterpolator(const OstrelArray& x, const OstrelArray& y, const OstrelArray& w, double smoothingFactor);
    ~NewSplineInterpolator() override;

    Q_INVOKABLE double eval(double x) const override;
    Q_INVOKABLE OstrelArray eval(const OstrelArray& x) const override;
    // The requested factor, or the one chosen by the automatic fit (NaN when that fit was refused).
    Q_INVOKABLE double smoothingFactor() const;
    Q_INVOKABLE int paramCount() const override { return 1; }
    Q_INVOKABLE std::vector<double> paramVector() const override { return {smoothingFactor()}; }
    Q_INVOKABLE QString typeAsString() const override { return QStringLiteral("NewSplineInterpolator"); }

private:
    std::unique_ptr<SplineState> m_state;
};
