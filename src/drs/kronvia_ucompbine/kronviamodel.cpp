#include "kronviamodel.h"

#include "helpers/commonlead.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

KronviaModelTable::KronviaModelTable(double r, double l238, double l235, double l232)
    : m_u238u235(r), m_l238(l238), m_l235(l235), m_l232(l232)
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
    // The common lead of the one Stacey-Kramers model of the core, at every grid time.
    const OstrelHelpers::UPbDecayConstants constants{l238, l235, l232, r};
    for (Curve c : {SKPb206_Pb204, SKPb207_Pb204, SKPb208_Pb204})
        m_curves[c].set_size(kGridSize);
    for (arma::uword i = 0; i < kGridSize; ++i) {
        const OstrelHelpers::LeadComposition lead = OstrelHelpers::staceyKramers(m_time[i] / 1e6, constants);
        m_curves[SKPb206_Pb204][i] = lead.pb206_204;
        m_curves[SKPb207_Pb204][i] = lead.pb207_204;
        m_curves[SKPb208_Pb204][i] = lead.pb208_204;
    }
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

OstrelHelpers::LeadComposition KronviaModelTable::leadAt(double ageMa) const
{
    return OstrelHelpers::staceyKramers(ageMa, OstrelHelpers::UPbDecayConstants{m_l238, m_l235, m_l232, m_u238u235});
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
