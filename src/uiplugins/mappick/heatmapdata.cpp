#include "heatmapdata.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace heatmap {

Window window(const arma::vec& indexTime, double start, double end, double before, double after)
{
    Window w;
    const arma::uword n = indexTime.n_elem;
    if (n < 2) return w;
    w.timeStep = indexTime[1] - indexTime[0];
    const double* first = indexTime.memptr();
    const double* last = first + n;
    const arma::uword lo = arma::uword(std::lower_bound(first, last, start - before) - first);
    arma::uword hi = arma::uword(std::lower_bound(first, last, end + after) - first);
    // A window past the session's end stops at its last point.
    hi = std::min(hi, n - 1);
    if (lo >= hi) return w;
    w.lo = lo;
    w.hi = hi;
    w.columns = hi - lo;
    return w;
}

arma::mat cells(const std::vector<const arma::vec*>& channels, const Window& w, bool logScale,
                double logFloor)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    arma::mat z(channels.size(), w.columns);
    z.fill(nan);
    if (w.columns == 0) return z;
    const double floor = std::log(logFloor);
    for (size_t r = 0; r < channels.size(); ++r) {
        const arma::vec* v = channels[r];
        if (!v || v->n_elem <= w.lo) continue;
        const arma::uword last = std::min<arma::uword>(w.hi, v->n_elem - 1);
        double lo = std::numeric_limits<double>::infinity();
        double hi = -std::numeric_limits<double>::infinity();
        for (arma::uword i = w.lo; i <= last; ++i) {
            const double x = (*v)[i];
            if (!std::isfinite(x)) continue;
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        if (!(hi > lo)) continue;
        const double span = hi - lo;
        const arma::uword columns = std::min<arma::uword>(w.columns, last - w.lo + 1);
        for (arma::uword i = 0; i < columns; ++i) {
            const double x = (*v)[w.lo + i];
            if (!std::isfinite(x)) continue;
            const double scaled = (x - lo) / span;
            z(r, i) = logScale ? std::max(std::log(scaled), floor) : scaled;
        }
    }
    return z;
}

} // namespace heatmap
