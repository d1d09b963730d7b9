// Conditioning of data and time vectors: moving average, mean step, filling of gaps.

#include "datareductionscheme/datareductionscheme.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

void DataReductionScheme::smooth(QSharedPointer<OstrelArray> data, int window)
{
    if (!data) throw std::runtime_error("smooth(): no data");
    if (window < 0)
        throw std::runtime_error(
            QCoreApplication::translate("DataReductionScheme", "smooth(): the window (%1) is negative")
                .arg(window)
                .toStdString());
    const arma::sword n = static_cast<arma::sword>(data->n_elem);
    if (window == 0) {
        data->zeros();
        return;
    }
    // Element i averages the inputs i + h - window + 1 .. i + h, h = floor(window / 2): the central
    // part of the full convolution with a flat kernel. Points beyond the ends count as 0.
    const double weight = 1.0 / window;
    const arma::sword h = window / 2;
    const OstrelArray in = *data;
    const double* x = in.memptr();
    double* out = data->memptr();
    for (arma::sword i = 0; i < n; ++i) {
        const arma::sword first = std::max<arma::sword>(0, i + h - window + 1);
        const arma::sword last = std::min<arma::sword>(n - 1, i + h);
        double sum = 0.0;
        for (arma::sword k = first; k <= last; ++k)
            sum += x[k] * weight;
        out[i] = sum;
    }
}

double DataReductionScheme::meanDifference(QSharedPointer<OstrelArray> data)
{
    if (!data || data->n_elem < 2) throw std::runtime_error("meanDifference(): fewer than two elements");
    return arma::mean(arma::diff(*data));
}

void DataReductionScheme::replaceNaNs(QSharedPointer<OstrelArray> data, int window)
{
    if (!data) throw std::runtime_error("replaceNaNs(): no data");
    OstrelArray& v = *data;
    // The indices of the finite values are fixed before anything is filled: a filled value never
    // serves as a neighbour, so the order of filling does not matter.
    std::vector<arma::uword> finite;
    std::vector<arma::uword> gaps;
    finite.reserve(v.n_elem);
    for (arma::uword i = 0; i < v.n_elem; ++i)
        (std::isfinite(v[i]) ? finite : gaps).push_back(i);

    // Candidates k satisfy |k - j| < window, that is j - window < k < j + window.
    const double reach = double(window);
    for (const arma::uword j : gaps) {
        const double low = double(j) - reach;
        const double high = double(j) + reach;
        auto it = std::upper_bound(finite.cbegin(), finite.cend(), low,
                                   [](double value, arma::uword k) { return value < double(k); });
        double sum = 0.0;
        arma::uword count = 0;
        for (; it != finite.cend() && double(*it) < high; ++it) {
            sum += v[*it];
            ++count;
        }
        if (count == 0)
            throw std::runtime_error(QCoreApplication::translate("DataReductionScheme",
                                                                 "replaceNaNs(): no finite value fewer than %1 "
                                                                 "points away from point %2")
                                         .arg(window)
                                         .arg(j)
                                         .toStdString());
        v[j] = sum / double(count);
    }
}
