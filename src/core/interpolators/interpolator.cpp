#include "interpolators/interpolator.h"

#include <stdexcept>

Interpolator* Interpolator::create(InterpolatorType type, const OstrelArray& x, const OstrelArray& y,
                                   const OstrelArray& w)
{
    Q_UNUSED(x)
    Q_UNUSED(y)
    Q_UNUSED(w)
    Q_UNUSED(type)
    // The family of interpolators is added with the numerical toolbox.
    throw std::runtime_error(tr("Invalid spline type requested.").toStdString());
}
