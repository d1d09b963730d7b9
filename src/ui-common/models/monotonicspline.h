#pragma once

#include "ostrelui_global.h"

#include <armadillo>

#include <vector>

// A piecewise-cubic curve through (x, y) points that never overshoots: between two points it rises
// or falls as they do, and it passes through every point. Slopes at the points are the weighted
// harmonic means of the neighbouring secants (zero at a local extremum); outside the points the end
// intervals' cubics continue. The x values must increase; they are not checked.
class OSTREL_UI_COMMON_EXPORT MonotonicSpline
{
public:
    // Throw std::runtime_error when x and y differ in length.
    MonotonicSpline(const arma::Col<double>& x, const arma::Col<double>& y);
    MonotonicSpline(const std::vector<double>& x, const std::vector<double>& y);

    void init(const std::vector<double>& x, const std::vector<double>& y);

    double eval(double x) const;
    arma::Col<double> eval(const arma::Col<double>& x) const;

private:
    std::vector<double> m_xs;
    std::vector<double> m_ys;
    std::vector<double> m_c1; // slope at each point
    std::vector<double> m_c2; // second-degree coefficient per interval
    std::vector<double> m_c3; // third-degree coefficient per interval
};
