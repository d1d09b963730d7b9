#include "kronviamodel.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct StaceyKramers
{
    double present;
    double lambda;
    double secondStage;
    double firstStage;
};

// The model curve of one lead ratio: the second stage below the boundary, the first stage from the
// last grid time below it on, offset so that the two meet at the boundary.
OstrelArray leadEvolution(const OstrelArray& T, const StaceyKramers& m, double boundary)
{
    auto g = [&m](double t) { return std::expm1(m.lambda * t); };
    const double gB = g(boundary);
    const double D = (m.present - gB * m.firstStage) - (m.present - gB * m.secondStage);
    OstrelArray v(T.n_elem);
    arma::uword k = 0;
    while (k < T.n_elem && T[k] < boundary)
        ++k;
    for (arma::uword i = 0; i < k; ++i)
        v[i] = m.present - g(T[i]) * m.secondStage;
    for (arma::uword i = k == 0 ? 0 : k - 1; i < T.n_elem; ++i)
        v[i] = m.present - g(T[i]) * m.firstStage - D;
    return v;
}

} // namespace

KronviaModelTable::KronviaModelTable(double r, double l238, double l235, double l232)
    : m_u238u235(r), m_l238(l238), m_l235(l235)
{
    m_time.set_size(kGridSize);
    const double step = 2.0 * kHalfSpan / double(kGridSize - 1);
    for (arma::uword i = 0; i + 1 < kGridSize; ++i)
        m_time[i] = -kHalfSpan + double(i) * step;
    m_time[kGridSize - 1] = kHalfSpan;

    m_curves[Pb206_U238] = arma::expm1(l238 * m_time);
    m_curves[Pb207_U235] = arma::expm1(l235 * m_time);
    m_curves[Pb208_Th232] = arma::expm1(l232 * m_time);
    m_curves[Pb207_Pb206] = m_curves[Pb207_U235] / m_curves[Pb206_U238] * (1.0 / r);
    m_curves[SKPb206_Pb204] = leadEvolution(m_time, {18.7, l238, 9.74, 7.19}, kStageBoundary);
    m_curves[SKPb207_Pb204] = leadEvolution(m_time, {15.628, l235, 9.74 / r, 7.19 / r}, kStageBoundary);
    m_curves[SKPb208_Pb204] = leadEvolution(m_time, {38.63, l232, 36.84, 33.21}, kStageBoundary);
    m_curves[SKPb207_Pb206] = m_curves[SKPb207_Pb204] / m_curves[SKPb206_Pb204];
    for (int c = 0; c < kCurveCount; ++c)
        buildBuckets(c);
}

void KronviaModelTable::buildBuckets(int index)
{
    const OstrelArray& c = m_curves[std::size_t(index)];
    const arma::uword n = c.n_elem;
    if (n < 2 || !c.is_finite() || !std::is_sorted(c.begin(), c.end()) || !(c[n - 1] > c[0])) return;
    std::vector<arma::uword>& b = m_buckets[std::size_t(index)];
    b.resize(kBuckets + 1);
    const double lo = c[0];
    const double width = (c[n - 1] - lo) / double(kBuckets);
    arma::uword k = 0;
    for (arma::uword j = 0; j <= kBuckets; ++j) {
        const double edge = lo + double(j) * width;
        while (k < n && c[k] < edge)
            ++k;
        b[j] = k;
    }
    b[kBuckets] = n;
}

const OstrelArray& KronviaModelTable::curve(int index) const
{
    if (index < 0 || index >= kCurveCount)
        throw std::runtime_error(
            QCoreApplication::translate("KronviaUComPbine", "Requested ratio doesn't exist.").toStdString());
    return m_curves[std::size_t(index)];
}

double KronviaModelTable::ratioAtAge(int index, double age) const
{
    const OstrelArray& c = curve(index);
    if (std::isnan(age) || m_time.is_empty() || age < m_time[0] || age > m_time[m_time.n_elem - 1])
        return kNaN;
    const double* t = m_time.memptr();
    const arma::uword n = m_time.n_elem;
    const arma::uword hi = arma::uword(std::lower_bound(t, t + n, age) - t);
    if (t[hi] == age) return c[hi];
    const arma::uword lo = hi - 1;
    const double w = (age - t[lo]) / (t[hi] - t[lo]);
    return c[lo] + w * (c[hi] - c[lo]);
}

OstrelArray KronviaModelTable::agesFromRatios(int index, const OstrelArray& ratios) const
{
    const OstrelArray& c = curve(index);
    OstrelArray ages(ratios.n_elem, arma::fill::value(kNaN));
    const std::vector<arma::uword>& buckets = m_buckets[std::size_t(index)];
    if (buckets.empty()) return ages;
    const arma::uword n = c.n_elem;
    const double* x = c.memptr();
    const double* T = m_time.memptr();
    const double lo = x[0];
    const double hi = x[n - 1];
    const double perBucket = double(kBuckets) / (hi - lo);
    for (arma::uword i = 0; i < ratios.n_elem; ++i) {
        const double v = std::isnan(ratios[i]) ? 0.0 : ratios[i];
        if (!(v >= lo && v <= hi)) continue;
        // The first grid value at or above v lies in v's bucket or at the start of the next.
        const arma::uword b = std::min(arma::uword((v - lo) * perBucket), kBuckets - 1);
        const arma::uword from = b == 0 ? 0 : buckets[b] - (buckets[b] > 0 ? 1 : 0);
        const arma::uword to = std::min(n, buckets[b + 1] + 1);
        const arma::uword k = arma::uword(std::lower_bound(x + from, x + to, v) - x);
        if (k >= n) continue;
        if (x[k] == v || k == 0) {
            ages[i] = T[k];
            continue;
        }
        const double w = (v - x[k - 1]) / (x[k] - x[k - 1]);
        ages[i] = T[k - 1] + w * (T[k] - T[k - 1]);
    }
    return ages;
}
