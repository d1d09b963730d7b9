#include "records/autoselectscan.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace autoselect {

void applyCriterion(const AutoselectCriterion& criterion, const arma::vec& values, arma::vec& mask)
{
    if (values.n_elem != mask.n_elem)
        throw std::invalid_argument("the channel has " + std::to_string(values.n_elem) +
                                    " points, the mask " + std::to_string(mask.n_elem));
    const double a = criterion.firstValue();
    const double b = criterion.secondValue();
    arma::uvec rejected;
    switch (criterion.comparator()) {
    case AutoselectCriterion::GreaterThan:
        rejected = arma::find(values <= a);
        break;
    case AutoselectCriterion::LessThan:
        rejected = arma::find(values >= a);
        break;
    case AutoselectCriterion::InRange:
        rejected = arma::find(values < a || values > b);
        break;
    case AutoselectCriterion::NotInRange:
        rejected = arma::find(values > a && values < b);
        break;
    // Armadillo's != is true for NaN, == false: NaN fails "equal to" and passes "not equal to".
    case AutoselectCriterion::EqualTo:
        rejected = arma::find(values != a);
        break;
    case AutoselectCriterion::NotEqualTo:
        rejected = arma::find(values == a);
        break;
    default:
        return;
    }
    mask.elem(rejected).zeros();
    if (criterion.comparator() <= AutoselectCriterion::NotInRange)
        mask.elem(arma::find_nonfinite(values)).zeros();
}

std::vector<Run> findRuns(arma::vec& mask, const arma::vec& times, const RunLimits& limits, RunTimes reported)
{
    if (times.n_elem != mask.n_elem)
        throw std::invalid_argument("the index time has " + std::to_string(times.n_elem) +
                                    " points, the mask " + std::to_string(mask.n_elem));
    std::vector<Run> runs;
    const arma::uword n = mask.n_elem;
    if (n <= 2) return runs;
    arma::uword p = 0;
    while (p <= n - 2) {
        if (mask[p] != 1) {
            ++p;
            continue;
        }
        // p starts a run (the point before it, if any, is rejected); a run of the last point alone is
        // never reached, since p stops at n - 2.
        arma::uword q = p;
        while (q + 1 < n && mask[q + 1] == 1)
            ++q;
        const double start = times[p] + limits.cropStart;
        const double end = times[q] - limits.cropEnd;
        const double duration = end - start;
        if (duration >= limits.minDuration && duration <= limits.maxDuration) {
            Run r;
            r.first = p;
            r.last = q;
            r.start = reported == RunTimes::Cropped ? start : times[p];
            r.end = reported == RunTimes::Cropped ? end : times[q];
            runs.push_back(r);
        } else {
            mask.subvec(p, q).zeros();
        }
        p = q + 1;
    }
    return runs;
}

} // namespace autoselect
