#pragma once

#include <armadillo>

#include <vector>

// The cells of the heat map: one row per channel, one column per index-time point of the window
// around a sample, each row scaled to its own minimum and maximum inside the window.
namespace heatmap {

struct Window
{
    arma::uword lo = 0;      // first index-time position at or after start - before
    arma::uword hi = 0;      // last position that takes part (inclusive; clamped to the index time)
    arma::uword columns = 0; // hi - lo; 0 for an empty window
    double timeStep = 0;     // index time[1] - index time[0]
};

// The window [start - before, end + after] on the ascending index time. A window that reaches past
// the last point is clamped to it; one that ends before it begins, or an index time of fewer than two
// points, gives zero columns.
Window window(const arma::vec& indexTime, double start, double end, double before, double after);

// rows x columns of scaled values: (v - min) / (max - min) over the positions lo … hi of each channel
// (the value at hi takes part in the minimum and maximum but gets no column), or, with logScale, the
// natural logarithm of that, floored at ln(logFloor) so that the row minimum does not become -inf.
// Cells without a value are NaN: NaN points, points past a channel's end, and every cell of a row whose
// values are all equal (or all NaN) inside the window.
arma::mat cells(const std::vector<const arma::vec*>& channels, const Window& w, bool logScale,
                double logFloor = 1e-3);

} // namespace heatmap
