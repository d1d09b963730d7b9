#include "resultsmanager/detectionlimits.h"

#include <cmath>
#include <limits>

namespace DetectionLimits {

// Operations run in the order the formulas are written, so results agree to the last digit with
// figures worked out by hand from them.

Limits fromBaseline(double sigma, double baselineMean, double ns, double nb, double dwellSeconds, double f)
{
    const double q = std::sqrt(1.0 / ns + 1.0 / nb);
    Limits l;
    l.longerich = sigma * 3.0 * q / f;
    l.howell = (sigma == 0.0 ? 7.0 : sigma) * 3.0 * q / f;
    l.pettke = (std::sqrt(dwellSeconds * baselineMean * ns * (ns / nb + 1.0)) * 3.29 + 2.71) / (dwellSeconds * ns * f);
    return l;
}

Limits fromBackgroundSpread(double sdMean, double n, double f)
{
    const double b = std::sqrt((1.0 / n) * 2.0);
    Limits l;
    l.longerich = sdMean * 3.0 * b / f;
    l.howell = (sdMean == 0.0 ? 7.0 : sdMean) * 3.0 * b / f;
    l.pettke = std::numeric_limits<double>::quiet_NaN();
    return l;
}

} // namespace DetectionLimits
