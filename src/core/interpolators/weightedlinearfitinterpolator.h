#pragma once

#include "interpolators/linearfitinterpolator.h"

// The weighted least-squares straight line, w being the standard uncertainty of each y (weights
// 1 / w²). Never throws for numerical reasons: a failed fit (singular normal matrix, vectors of
// different lengths) gives a NaN line and a debug message.
class OSTREL_CORE_EXPORT WeightedLinearFitInterpolator : public LinearFitInterpolator
{
public:
    WeightedLinearFitInterpolator(const OstrelArray& x, const OstrelArray& y, const OstrelArray& w);
};
