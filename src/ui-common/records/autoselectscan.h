#pragma once

#include "ostrelui_global.h"
#include "records/autoselectcriterion.h"

#include <armadillo>

#include <vector>

// The point-by-point evaluation shared by automatic selections (the window of the selection tools and
// the create-selections step of templates): criteria clear a mask of accepted points, and maximal runs
// of accepted points within the duration limits become matches.
namespace autoselect {

// Clears the mask wherever the criterion rejects the value at the same index. Greater than, less than,
// in range and not in range also reject non-finite values; equal to rejects NaN (it is unequal to
// everything), not equal to keeps NaN and infinities. Throws std::invalid_argument when the values and
// the mask differ in length: the criterion cannot be compared point by point.
OSTREL_UI_COMMON_EXPORT void applyCriterion(const AutoselectCriterion& criterion, const arma::vec& values,
                                            arma::vec& mask);

// How a run's times are reported: the window gives the cropped interval of each match; the template step
// gives the run's own first and last times and crops when it makes the selection.
enum class RunTimes { Cropped, Uncropped };

struct RunLimits
{
    double cropStart = 0;
    double cropEnd = 0;
    double minDuration = 0;
    double maxDuration = 0;
};

struct Run
{
    arma::uword first = 0; // index of the run's first point
    arma::uword last = 0;  // index of its last point (inclusive)
    double start = 0;      // seconds since the epoch, cropped or not (RunTimes)
    double end = 0;
};

// The maximal runs of points with mask 1, in time order, whose cropped duration
// (times[last] - cropEnd) - (times[first] + cropStart) lies within [minDuration, maxDuration] (a NaN
// duration fails). A mask of two points or fewer has no run, and neither has the last point alone
// (mask ... 0 1). Runs that fail the duration limits are cleared in the mask, so that the mask then
// holds exactly the points of the accepted runs (and the lone last point). Throws std::invalid_argument
// when times and mask differ in length.
OSTREL_UI_COMMON_EXPORT std::vector<Run> findRuns(arma::vec& mask, const arma::vec& times,
                                                  const RunLimits& limits, RunTimes reported);

} // namespace autoselect
