/*
 * Maps an interpolator type to a newly allocated object of the matching class. Arguments go
 * straight to the constructors: no length or order of knots is checked here, and weights are
 * dropped for the types that do not take them.
 */
#include "interpolators/interpolator.h"

#include "interpolators/akimasplineinterpolator.h"
#include "interpolators/linearfitinterpolator.h"
#include "interpolators/meaninterpolator.h"
#include "interpolators/medianinterpolator.h"
#include "interpolators/nearestinterpolator.h"
#include "interpolators/newsplineinterpolator.h"
#include "interpolators/nodatainterpolator.h"
#include "interpolators/stepaverageinterpolator.h"
#include "interpolators/stepbackwardinterpolator.h"
#include "interpolators/stepforwardinterpolator.h"
#include "interpolators/steplinearinterpolator.h"
#include "interpolators/weightedlinearfitinterpolator.h"

#include <stdexcept>

Interpolator* Interpolator::create(InterpolatorType type, const OstrelArray& x, const OstrelArray& y,
                                   const OstrelArray& w)
{
    switch (type) {
    case NoData: return new NoDataInterpolator();
    case MeanMean: return new MeanInterpolator(x, y);
    case MeanMedian: return new MedianInterpolator(x, y);
    case LinearFit: return new LinearFitInterpolator(x, y);
    case WeightedLinearFit: return new WeightedLinearFitInterpolator(x, y, w);
    case StepLinear: return new StepLinearInterpolator(x, y);
    case StepForward: return new StepForwardInterpolator(x, y);
    case StepBackward: return new StepBackwardInterpolator(x, y);
    case StepAverage: return new StepAverageInterpolator(x, y);
    case Nearest: return new NearestInterpolator(x, y);
    case Akima: return new AkimaSplineInterpolator(x, y);
    case Spline_NoSmoothing:
    case Spline_Smooth1:
    case Spline_Smooth2:
    case Spline_Smooth3:
    case Spline_Smooth4:
    case Spline_Smooth5:
    case Spline_Smooth6:
    case Spline_Smooth7:
    case Spline_Smooth8:
    case Spline_Smooth9:
    case Spline_Smooth10:
        // The factor is the distance from Spline_NoSmoothing in tenths, so these enumerators must
        // keep consecutive values: Spline_Smooth3 is 15 and gives (15 - 12) / 10 = 0.3,
        // Spline_Smooth10 gives 1.0.
        return new NewSplineInterpolator(x, y, w, double(int(type) - int(Spline_NoSmoothing)) / 10.0);
    case Spline_AutoSmooth: return new NewSplineInterpolator(x, y, w, -1.0);
    }
    // Reached only by a number cast to the enum that matches no enumerator, since each case above
    // returns.
    throw std::runtime_error(tr("Invalid spline type requested.").toStdString());
}
