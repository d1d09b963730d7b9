#include "layerplotaverage.h"

#include <algorithm>
#include <limits>

namespace layerplot {

Average averageOfTraces(const std::vector<arma::vec>& keys, const std::vector<arma::vec>& values)
{
    Average result;
    double lo = std::numeric_limits<double>::max();
    double hi = -std::numeric_limits<double>::max();
    arma::uword longest = 0;
    std::vector<size_t> usable;
    for (size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        const arma::vec& x = keys[i];
        if (x.is_empty() || x.n_elem != values[i].n_elem || !x.is_finite() ||
            (x.n_elem > 1 && !arma::all(arma::diff(x) > 0.0)))
            continue;
        usable.push_back(i);
        lo = std::min(lo, x.min());
        hi = std::max(hi, x.max());
        longest = std::max(longest, x.n_elem);
    }
    if (usable.empty())
        return result;
    const arma::uword n = std::max<arma::uword>(100, 2 * longest);
    result.grid = arma::linspace<arma::vec>(lo, hi, n);
    result.grid[n - 1] = hi;

    arma::vec sum(n, arma::fill::zeros);
    result.coverage.zeros(n);
    for (size_t i : usable) {
        const arma::vec& x = keys[i];
        const arma::vec& y = values[i];
        const double first = x.front();
        const double last = x.back();
        if (x.n_elem == 1) {
            // One sample covers only the grid points that fall on it.
            for (arma::uword k = 0; k < n; ++k)
                if (result.grid[k] == first) {
                    sum[k] += y[0];
                    ++result.coverage[k];
                }
            continue;
        }
        arma::vec yi;
        arma::interp1(x, y, result.grid, yi, "linear", 0.0);
        if (yi.n_elem != n)
            continue;
        for (arma::uword k = 0; k < n; ++k) {
            if (result.grid[k] < first || result.grid[k] > last)
                continue;
            sum[k] += yi[k];
            ++result.coverage[k];
        }
    }
    result.mean.set_size(n);
    for (arma::uword k = 0; k < n; ++k)
        result.mean[k] = result.coverage[k] ? sum[k] / double(result.coverage[k]) : std::numeric_limits<double>::quiet_NaN();
    return result;
}

} // namespace layerplot
