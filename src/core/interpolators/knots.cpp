#include "interpolators/knots.h"

#include <QCoreApplication>

#include <algorithm>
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
    return arma::uword(std::upper_bound(x.begin(), x.end(), t) - x.begin());
}

} // namespace Knots
