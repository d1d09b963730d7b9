#pragma once

#include "ostreltypes.h"

// Checks shared by the interpolators that keep their knots as passed.
namespace Knots {

// Throws std::runtime_error naming the class when x and y differ in length.
void requireSameLength(const OstrelArray& x, const OstrelArray& y, const char* className);

// Throws std::runtime_error naming the class unless x is in ascending order (equal neighbours
// allowed) and free of NaN.
void requireAscending(const OstrelArray& x, const char* className);

// Index of the first knot above t (the number of knots at or below t) in ascending knots.
arma::uword countAtOrBelow(const OstrelArray& x, double t);

// The library's interpolation ("linear" or "nearest") inside the knots' range and the end values
// outside it; NaN queries, and every query when there are no knots, give NaN. Only the queries inside
// the range reach the library, so too few knots for it still give the end values outside.
OstrelArray interpolateClamped(const OstrelArray& knotsX, const OstrelArray& knotsY, const OstrelArray& x,
                               const char* method);

// The frame of the step rules: NaN without knots or for a NaN query, the first value before the
// first knot and the last value from the last knot on; in between, inner(i) with i the number of knots
// at or below t (0 < i < n).
template <typename Inner>
double stepValue(const OstrelArray& x, const OstrelArray& y, double t, Inner inner)
{
    const arma::uword n = x.n_elem;
    if (n == 0 || t != t)
        return arma::datum::nan;
    if (t < x[0])
        return y[0];
    if (t >= x[n - 1])
        return y[n - 1];
    return inner(countAtOrBelow(x, t));
}

// The values of a one-point rule at every query.
template <typename Rule>
OstrelArray evalEach(const OstrelArray& queries, Rule rule)
{
    OstrelArray result(queries.n_elem);
    for (arma::uword i = 0; i < queries.n_elem; ++i)
        result[i] = rule(queries[i]);
    return result;
}

} // namespace Knots
