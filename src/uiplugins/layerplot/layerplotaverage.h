#pragma once

#include <armadillo>

#include <vector>

namespace layerplot {

struct Average
{
    arma::vec grid;
    arma::vec mean;
    arma::uvec coverage; // how many traces cover each grid point
};

// The mean of several traces (keys ascending within each trace, values index for index) on one grid:
// max(100, 2 L) points evenly from the smallest to the largest key of all traces, L the longest
// trace. At each grid point the traces whose key range covers it are interpolated linearly and
// averaged; a point no trace covers is NaN. Traces without points, whose keys and values differ in
// length, or whose keys are not finite and strictly ascending, take no part. No traces with points give an empty grid.
Average averageOfTraces(const std::vector<arma::vec>& keys, const std::vector<arma::vec>& values);

} // namespace layerplot
