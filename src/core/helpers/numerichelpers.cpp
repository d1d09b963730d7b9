#include "helpers/numerichelpers.h"

#include "results/result.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace OstrelHelpers {

double errorCorrelation(const Result& q, const Result& a, const Result& b)
{
    const double rq = 100.0 * q.uncertainty() / q.value();
    const double ra = 100.0 * a.uncertainty() / a.value();
    const double rb = 100.0 * b.uncertainty() / b.value();
    return (rb * rb + ra * ra - rq * rq) / (2.0 * ra * rb);
}

double errorCorrelation(double qValue, double qUncertainty, double aValue, double aUncertainty, double bValue,
                        double bUncertainty)
{
    return errorCorrelation(Result(qValue, qUncertainty), Result(aValue, aUncertainty), Result(bValue, bUncertainty));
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
    Result result(value, uncertainty);
    result.setMeasurementCounts(1, 0, 1);
    return result.tidyResultString();
}

} // namespace OstrelHelpers
