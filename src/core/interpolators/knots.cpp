/*
 * Holds the knot checks and lookups that interpolators share. The checks throw with the class name
 * in the message; the lookups repeat none of them, so countAtOrBelow relies on x already being in
 * ascending order.
 */
#include "interpolators/knots.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Knots {

void requireSameLength(const OstrelArray& x, const OstrelArray& y, const char* className)
{
    if (x.n_elem != y.n_elem)
        throw std::runtime_error(QCoreApplication::translate("Interpolator", "[%1] %2 knots but %3 values")
                                     .arg(QLatin1String(className))
                                     .arg(x.n_elem)
                                     .arg(y.n_elem)
                                     .toStdString());
}

void requireAscending(const OstrelArray& x, const char* className)
{
    for (arma::uword i = 0; i < x.n_elem; ++i) {
        // The last knot has no right neighbour and is compared with itself, which fails just for
        // NaN; elsewhere a NaN fails the comparison with its neighbour. An empty x passes.
        const bool ordered = (i + 1 < x.n_elem) ? (x[i] <= x[i + 1]) : (x[i] == x[i]);
        if (!ordered)
            throw std::runtime_error(
                QCoreApplication::translate("Interpolator", "[%1] the knots must be in ascending order, without NaN")
                    .arg(QLatin1String(className))
                    .toStdString());
    }
}

arma::uword countAtOrBelow(const OstrelArray& x, double t)
{
    // For knots 1, 2, 2, 3 and t = 2 this gives 3: equal knots are passed together.
    return arma::uword(std::upper_bound(x.begin(), x.end(), t) - x.begin());
}

OstrelArray interpolateClamped(const OstrelArray& knotsX, const OstrelArray& knotsY, const OstrelArray& x,
                               const char* method)
{
    OstrelArray result(x.n_elem);
    // A NaN query satisfies none of the comparisons below and so keeps this value.
    result.fill(std::numeric_limits<double>::quiet_NaN());
    if (knotsX.is_empty())
        return result;

    const double lowest = knotsX.min();
    const double highest = knotsX.max();
    result.elem(arma::find(x < lowest)).fill(knotsY[0]);
    result.elem(arma::find(x > highest)).fill(knotsY[knotsY.n_elem - 1]);
    // The element-wise product of the two comparisons serves as a logical and.
    const arma::uvec inside = arma::find((x >= lowest) % (x <= highest));
    if (!inside.is_empty()) {
        OstrelArray values;
        arma::interp1(knotsX, knotsY, OstrelArray(x.elem(inside)), values, method,
                      std::numeric_limits<double>::quiet_NaN());
        result.elem(inside) = values;
    }
    return result;
}

} // namespace Knots
