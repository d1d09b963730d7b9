#include "helpers/numerichelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace OstrelHelpers {

double errorCorrelation(double qValue, double qUncertainty, double aValue, double aUncertainty, double bValue,
                        double bUncertainty)
{
    const double rq = 100.0 * qUncertainty / qValue;
    const double ra = 100.0 * aUncertainty / aValue;
    const double rb = 100.0 * bUncertainty / bValue;
    return (rb * rb + ra * ra - rq * rq) / (2.0 * ra * rb);
}

arma::uvec setdiff(arma::uvec& a, arma::uvec& b)
{
    auto narrowed = [](const arma::uvec& v) {
        const arma::uvec sorted = arma::sort(v);
        std::vector<std::int32_t> out;
        out.reserve(sorted.n_elem);
        for (const arma::uword value : sorted)
            out.push_back(static_cast<std::int32_t>(value));
        // Values of 2^31 and above turned negative; sorting again keeps the difference well defined.
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::int32_t> sa = narrowed(a);
    const std::vector<std::int32_t> sb = narrowed(b);
    std::vector<std::int32_t> difference;
    std::set_difference(sa.begin(), sa.end(), sb.begin(), sb.end(), std::back_inserter(difference));
    arma::uvec result(difference.size());
    for (size_t i = 0; i < difference.size(); ++i)
        result[i] = difference[i] < 0 ? 0 : arma::uword(difference[i]);
    return result;
}

QString tidyValueAsString(double value, double uncertainty)
{
    const QString pm = QStringLiteral(" \u00B1 ");
    if (std::isnan(uncertainty))
        return QString::number(value, 'f', 2) + pm + QStringLiteral("-");
    if (std::abs(value) < 1e-9)
        return QStringLiteral("0") + pm + QString::number(uncertainty, 'E', 1);
    if (std::abs(uncertainty) < 1e-9)
        return QString::number(value, 'E', 2) + pm + QStringLiteral("0");

    const int g = int(std::floor(std::log10(std::abs(value))));
    const int h = int(std::floor(std::log10(std::abs(uncertainty))));
    if (g <= -4 && h >= 2)
        return QString::number(value, 'E', g - h + 1) + pm + QString::number(uncertainty, 'E', 1);
    if (h >= 2) {
        const double unit = std::pow(10.0, h - 1);
        value = std::round(value / unit) * unit;
        uncertainty = std::round(uncertainty / unit) * unit;
    }
    const int decimals = std::max(0, 1 - h);
    return QString::number(value, 'f', decimals) + pm + QString::number(uncertainty, 'f', decimals);
}

} // namespace OstrelHelpers
