#pragma once

#include "ostrelcore_global.h"

#include <armadillo>

namespace OstrelHelpers {

// The seconds to add to the times t2 so that signal s2 lines up with signal s1 (s1 sampled at t1, s2
// at t2, times ascending). The series are first made to start together, then the lag comes from the
// peak of their cross-correlation, computed by FFT on a common grid. NaN when the input is empty or
// inconsistent or the computation fails; never throws.
OSTREL_CORE_EXPORT double timeOffset(const arma::vec& t1, const arma::vec& s1, const arma::vec& t2, const arma::vec& s2);

} // namespace OstrelHelpers
