#pragma once

#include "ostrelcore_global.h"
#include "ostreltypes.h"

#include <QObject>

#include <vector>

// An interpolator turns knots (x, y and, for some types, weights w) into a function of x. The spline
// manager builds one per selection group and channel; schemes, plots and scripts build them too.
// Apart from the non-linear fit, an interpolator keeps copies of what it needs; evaluation never
// changes it, so several threads may evaluate one interpolator at a time.
class OSTREL_CORE_EXPORT Interpolator : public QObject
{
    Q_OBJECT
public:
    enum InterpolatorType {
        NoData = 1,
        MeanMean = 2,
        MeanMedian = 3,
        LinearFit = 4,
        WeightedLinearFit = 5,
        StepLinear = 6,
        StepForward = 7,
        StepBackward = 8,
        StepAverage = 9,
        Nearest = 10,
        Akima = 11,
        Spline_NoSmoothing = 12,
        Spline_Smooth1 = 13,
        Spline_Smooth2 = 14,
        Spline_Smooth3 = 15,
        Spline_Smooth4 = 16,
        Spline_Smooth5 = 17,
        Spline_Smooth6 = 18,
        Spline_Smooth7 = 19,
        Spline_Smooth8 = 20,
        Spline_Smooth9 = 21,
        Spline_Smooth10 = 22,
        Spline_AutoSmooth = 23
    };
    Q_ENUM(InterpolatorType)

    ~Interpolator() override = default;

    Q_INVOKABLE virtual double eval(double x) const = 0;
    // The value at every element of x, in the same order; equal element by element to eval(double).
    Q_INVOKABLE virtual OstrelArray eval(const OstrelArray& x) const = 0;
    Q_INVOKABLE virtual int paramCount() const { return 0; }
    Q_INVOKABLE virtual std::vector<double> paramVector() const { return {}; }

    // Makes the interpolator of the given type; the caller owns it. Only the weighted linear fit and
    // the smoothing splines read w (one standard uncertainty per knot); the splines take unit
    // uncertainties when w is empty. Throws std::runtime_error for a type outside 1 to 23, and passes
    // on the failure of a constructor.
    Q_INVOKABLE static Interpolator* create(InterpolatorType type, const OstrelArray& x, const OstrelArray& y,
                                            const OstrelArray& w = OstrelArray());

    Q_INVOKABLE virtual QString typeAsString() const = 0;

protected:
    Interpolator() = default;
};

Q_DECLARE_METATYPE(Interpolator::InterpolatorType)
