// Statistics of a channel over the selections of a group: outlier rejection, the three averages,
// MSWD, the six uncertainty forms, quartiles with box-whisker outliers and the rounded display texts.

#include "resultsmanager/resultsmanager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Below this spread nothing is rejected: the values are equal but for rounding.
constexpr double kRejectionFloor = 2.220446049250313e-15;
// Averages and uncertainties smaller than this are shown as zero.
constexpr double kTidyZero = 1e-9;

double meanOf(const std::vector<double>& v)
{
    if (v.empty())
        return kNaN;
    return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

// Sample standard deviation (n - 1), 0 for fewer than two values.
double sdOf(const std::vector<double>& v)
{
    if (v.size() < 2)
        return 0.0;
    const double m = meanOf(v);
    double ss = 0.0;
    for (double x : v)
        ss += (x - m) * (x - m);
    return std::sqrt(ss / double(v.size() - 1));
}

// The middle value, or the mean of the two middle values; NaN for no values.
double medianOf(std::vector<double> v)
{
    if (v.empty())
        return kNaN;
    const size_t half = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + half, v.end());
    const double upper = v[half];
    if (v.size() % 2 == 1)
        return upper;
    const double lower = *std::max_element(v.begin(), v.begin() + half);
    return (lower + upper) / 2.0;
}

// floor(log10 |x|) as an integer; 0 where there is no such number (0, infinity, NaN), so that
// the display texts of such figures come out as "0", "inf" or "nan" rather than from an undefined
// conversion.
int decadeOf(double x)
{
    const double l = std::floor(std::log10(std::fabs(x)));
    return std::isfinite(l) ? int(l) : 0;
}

double roundAtDecade(double x, int decade)
{
    return std::round(x * std::pow(10.0, 1 - decade)) * std::pow(10.0, decade - 1);
}

void setTidyStrings(GroupStatsStruct& g, double absolute)
{
    const double U = g.uncertainty;
    // An average and an uncertainty both below 1e-9 read "0" and "0" (never "0" beside "0.0E+00").
    if (std::fabs(g.mean) < kTidyZero) {
        g.tidyMean = QStringLiteral("0");
        g.tidyUncert = std::fabs(U) < kTidyZero ? QStringLiteral("0") : QString::number(U, 'E', 1);
        return;
    }
    if (std::fabs(absolute) < kTidyZero) {
        g.tidyMean = QString::number(g.mean, 'E', 2);
        g.tidyUncert = QStringLiteral("0");
        return;
    }
    const int p = decadeOf(g.mean);
    const int e = decadeOf(absolute);
    const int t = decadeOf(U);
    const double M = roundAtDecade(g.mean, e);
    const double V = roundAtDecade(U, t);
    if (std::abs(p) < 4) {
        g.tidyMean = QString::number(M, 'f', std::max(0, 1 - e));
        g.tidyUncert = QString::number(V, 'f', std::max(0, 1 - t));
    } else {
        g.tidyMean = QString::number(g.mean, 'E', p - e + 1);
        g.tidyUncert = QString::number(V, 'E', 1);
    }
}

} // namespace

GroupStatsStruct ResultsManager::groupStats(const QVector<GroupStatsInput>& inputs, OutlierRejectionType rejection,
                                            AverageType average, UncertaintyType uncertaintyType)
{
    GroupStatsStruct g;
    if (inputs.isEmpty())
        return g;
    if (std::none_of(inputs.begin(), inputs.end(), [](const GroupStatsInput& in) { return in.finitePoints >= 1; }))
        return g;

    std::vector<double> v, u, f;
    for (const GroupStatsInput& in : inputs) {
        if (std::isfinite(in.value)) {
            v.push_back(in.value);
            u.push_back(in.uncertainty);
            f.push_back(double(in.finitePoints));
        }
    }
    const size_t n = v.size();
    if (n == 0)
        return g;

    // Rejection, once, on the finite values.
    std::vector<double> kv, ku, kf;
    if (rejection == None || n == 1) {
        kv = v;
        ku = u;
        kf = f;
    } else if (rejection == TwoSDRejection || rejection == ThreeSDRejection) {
        const double k = rejection == TwoSDRejection ? 2.0 : 3.0;
        const double m = meanOf(v);
        const double s = k * sdOf(v);
        if (s < kRejectionFloor) {
            kv = v;
            ku = u;
            kf = f;
        } else {
            for (size_t i = 0; i < n; ++i) {
                if (v[i] >= m - s && v[i] <= m + s) {
                    kv.push_back(v[i]);
                    ku.push_back(u[i]);
                    kf.push_back(f[i]);
                }
            }
            // Positions count every counted selection, NaN values included.
            for (int i = 0; i < inputs.size(); ++i) {
                const double x = inputs[i].value;
                if (x < m - s || x > m + s)
                    g.outlierIndices.push_back(quint64(i));
            }
        }
    } else {
        return g;
    }

    g.totalResults = qint32(n);
    g.outliers = qint32(n - kv.size());
    if (kv.empty())
        return g;
    g.min = *std::min_element(kv.begin(), kv.end());
    g.max = *std::max_element(kv.begin(), kv.end());
    g.median = medianOf(kv);

    // The values the average, MSWD, uncertainty and quartiles are formed from.
    std::vector<double> x = kv, xu = ku;
    double sd = kNaN;
    switch (average) {
    case Mean:
        g.mean = meanOf(x);
        sd = sdOf(x);
        break;
    case Median:
        g.mean = g.median;
        sd = sdOf(x);
        break;
    case WeightedMean: {
        x.clear();
        xu.clear();
        std::vector<double> w;
        for (size_t i = 0; i < kv.size(); ++i) {
            if (!std::isfinite(ku[i]))
                continue;
            x.push_back(kv[i]);
            xu.push_back(ku[i]);
            // The 2 SE of a selection back to the one-standard-deviation scatter of its points.
            const double sigma = ku[i] * std::sqrt(kf[i]) / 2.0;
            w.push_back(1.0 / (sigma * sigma));
        }
        double sw = 0.0, swx = 0.0;
        for (size_t i = 0; i < x.size(); ++i) {
            sw += w[i];
            swx += w[i] * x[i];
        }
        g.mean = x.empty() ? kNaN : swx / sw;
        const double nPrime =
            double(std::count_if(w.begin(), w.end(), [](double wi) { return std::isfinite(wi) && wi > 0.0; }));
        double swd = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
            swd += w[i] * (x[i] - g.mean) * (x[i] - g.mean);
        sd = x.empty() ? kNaN : std::sqrt(swd / (sw * (nPrime - 1.0) / nPrime));
        break;
    }
    }

    if (!x.empty()) {
        double chi2 = 0.0;
        for (size_t i = 0; i < x.size(); ++i) {
            const double z = (x[i] - g.mean) / (xu[i] / 2.0);
            chi2 += z * z;
        }
        g.MSWD = chi2 / double(x.size() - 1);
    }

    const double twoSD = 2.0 * sd;
    const double twoSE = 2.0 * sd / std::sqrt(double(g.totalResults - g.outliers));
    switch (uncertaintyType) {
    case TwoSDabsolute: g.uncertainty = twoSD; break;
    case TwoSDpercent: g.uncertainty = twoSD * 100.0 / g.mean; break;
    case TwoSDppm: g.uncertainty = twoSD * 1000000.0 / g.mean; break;
    case TwoSEabsolute: g.uncertainty = twoSE; break;
    case TwoSEpercent: g.uncertainty = twoSE * 100.0 / g.mean; break;
    case TwoSEppm: g.uncertainty = twoSE * 1000000.0 / g.mean; break;
    }

    // Quartiles either side of the median, and the values beyond the whiskers.
    std::vector<double> below, above;
    for (double xi : x) {
        if (xi < g.median)
            below.push_back(xi);
        else if (xi > g.median)
            above.push_back(xi);
    }
    g.q1 = medianOf(below);
    g.q3 = medianOf(above);
    g.iqr = g.q3 - g.q1;
    std::vector<double> whisker;
    for (double xi : x) {
        if (xi < g.q1 - 1.5 * g.iqr || xi > g.q3 + 1.5 * g.iqr)
            whisker.push_back(xi);
    }
    g.bwOutliers = OstrelArray(whisker);

    const bool seType = uncertaintyType >= TwoSEabsolute && uncertaintyType <= TwoSEppm;
    setTidyStrings(g, seType ? twoSE : twoSD);
    return g;
}

GroupStatsStruct ResultsManager::groupStats(QSharedPointer<SelectionGroup> group,
                                            QSharedPointer<TimeSeriesData> channel, OutlierRejectionType rejection,
                                            AverageType average, UncertaintyType uncertaintyType,
                                            bool preferPropagated)
{
    if (!group)
        return GroupStatsStruct();
    const QList<QSharedPointer<Selection>> selections = group->selections();
    QVector<GroupStatsInput> inputs;
    inputs.reserve(selections.size());
    for (const QSharedPointer<Selection>& s : selections) {
        // Components count through their linked selection, not one by one.
        if (s->linkedSelection())
            continue;
        const Result r = result(s, channel);
        double u = r.uncertaintyAs2SE();
        if (preferPropagated && std::isnormal(r.propagatedUncertainty()))
            u = r.propagatedUncertainty();
        inputs.append({r.value(), u, r.numFinitePoints()});
    }
    return groupStats(inputs, rejection, average, uncertaintyType);
}

double ResultsManager::groupMean(QSharedPointer<SelectionGroup> group, QSharedPointer<TimeSeriesData> channel)
{
    return groupStats(group, channel, None, Mean, TwoSDabsolute, true).mean;
}
