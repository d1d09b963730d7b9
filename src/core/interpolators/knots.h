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

} // namespace Knots
