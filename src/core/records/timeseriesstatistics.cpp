#include "records/timeseriesstatistics.h"

#include "datamanager/datamanager.h"
#include "ostrellogging.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "sessionmanager.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Ten times the double-precision machine epsilon: spreads below it count as none.
constexpr double kTiny = 2.220446049250313e-15;

const char* const kSubvecError = "Col::subvec(): indices out of bounds or incorrectly used";

using Indices = arma::Col<unsigned long long>;

double sampleSD(const OstrelArray& v)
{
    return v.n_elem < 2 ? 0.0 : arma::stddev(v);
}

double medianOf(const OstrelArray& v)
{
    return arma::median(v);
}

double madOf(const OstrelArray& v, double centre)
{
    return arma::median(arma::abs(v - centre));
}

OstrelArray finiteOnly(const OstrelArray& v)
{
    return v.elem(arma::find_finite(v));
}

bool isBaselineSelection(const QSharedPointer<Selection>& s)
{
    const QSharedPointer<SelectionGroup> group = s ? s->group() : QSharedPointer<SelectionGroup>();
    return group && group->type() == SelectionGroup::sgBaseline;
}

void appendRange(std::vector<unsigned long long>& out, const QPair<size_t, size_t>& range)
{
    const size_t n = TimeSeriesSegment::rangeLength(range);
    for (size_t i = 0; i < n; ++i)
        out.push_back(range.first + i);
}

// Central value, spread, outliers and sum of the finite values r by one method. Rejection that leaves
// nothing counts every point as an outlier; geometric methods need positive values.
TimeSeriesStats statsOfFinite(const OstrelArray& r, TimeSeriesData::StatsMethod method)
{
    TimeSeriesStats s;
    const arma::uword b = r.n_elem;
    const auto setKept = [&](const OstrelArray& kept, double centre, double uncertainty) {
        s.mean = centre;
        s.uncertainty = uncertainty;
        s.numberOfOutliers = int(b - kept.n_elem);
        s.sum = arma::sum(kept);
    };
    const auto allRejected = [&] {
        s.numberOfOutliers = int(b);
        s.mean = s.uncertainty = s.sum = kNaN;
    };
    s.numberOfOutliers = 0;

    switch (method) {
    case TimeSeriesData::smMeanNoOutlierRejection:
        setKept(r, arma::mean(r), 2.0 * sampleSD(r));
        break;
    case TimeSeriesData::smMean2SDOutlierRejection:
    case TimeSeriesData::smMean3SDOutlierRejection: {
        const double k = method == TimeSeriesData::smMean2SDOutlierRejection ? 2.0 : 3.0;
        const double m = arma::mean(r);
        const double t = k * sampleSD(r);
        if (std::fabs(t / m) < kTiny) {
            setKept(r, arma::mean(r), 2.0 * sampleSD(r));
            break;
        }
        // The values inside the band in their order; most selections keep every value, and then
        // the statistics are formed over r itself without a copy.
        const double lo = m - t;
        const double hi = m + t;
        const double* const x = r.memptr();
        arma::uword inside = 0;
        for (arma::uword i = 0; i < b; ++i)
            inside += (x[i] >= lo && x[i] <= hi) ? 1 : 0;
        if (inside == 0) {
            allRejected();
        } else if (inside == b) {
            setKept(r, arma::mean(r), 2.0 * sampleSD(r));
        } else {
            OstrelArray kept(inside, arma::fill::none);
            double* out = kept.memptr();
            for (arma::uword i = 0; i < b; ++i)
                if (x[i] >= lo && x[i] <= hi)
                    *out++ = x[i];
            setKept(kept, arma::mean(kept), 2.0 * sampleSD(kept));
        }
        break;
    }
    case TimeSeriesData::smMedianMADNoOutlierRejection: {
        const double m = medianOf(r);
        setKept(r, m, 2.0 * madOf(r, m));
        break;
    }
    case TimeSeriesData::smMedianMAD2SDOutlierRejection:
    case TimeSeriesData::smMedianMAD3SDOutlierRejection: {
        const double k = method == TimeSeriesData::smMedianMAD2SDOutlierRejection ? 2.0 : 3.0;
        const double m = medianOf(r);
        const double d = madOf(r, m);
        const OstrelArray kept =
            d < kTiny ? r : OstrelArray(r.elem(arma::find(r > m - k * d && r < m + k * d)));
        if (kept.is_empty()) {
            allRejected();
        } else {
            const double centre = medianOf(kept);
            setKept(kept, centre, 2.0 * madOf(kept, centre));
        }
        break;
    }
    case TimeSeriesData::smGeoMeanNoOutlierRejection:
    case TimeSeriesData::smGeoMean2SDOutlierRejection:
    case TimeSeriesData::smGeoMean3SDOutlierRejection: {
        // The logarithm of a value that is not positive does not exist: no geometric mean.
        if (arma::any(r <= 0.0)) {
            s.mean = s.uncertainty = s.sum = kNaN;
            break;
        }
        const OstrelArray logs = arma::log(r);
        if (method == TimeSeriesData::smGeoMeanNoOutlierRejection) {
            setKept(r, std::exp(arma::mean(logs)), 2.0 * sampleSD(r));
            break;
        }
        const double k = method == TimeSeriesData::smGeoMean2SDOutlierRejection ? 2.0 : 3.0;
        const double g = arma::mean(logs);
        const double u = k * sampleSD(logs);
        const arma::uvec keptAt = u < kTiny ? arma::regspace<arma::uvec>(0, b - 1)
                                            : arma::uvec(arma::find(logs >= g - u && logs <= g + u));
        if (keptAt.is_empty()) {
            allRejected();
            break;
        }
        const OstrelArray keptLogs = logs.elem(keptAt);
        const OstrelArray kept = r.elem(keptAt);
        setKept(kept, std::exp(arma::mean(keptLogs)), 2.0 * sampleSD(kept));
        break;
    }
    default:
        // Default reached here (the session's own method is Default) or no method at all.
        s.mean = s.uncertainty = s.sum = kNaN;
        break;
    }
    return s;
}

TimeSeriesData::StatsMethod sessionMethod(bool baseline, const DataManager* dm)
{
    if (!dm)
        return TimeSeriesData::Default;
    return baseline ? dm->baselineStatsMethod() : dm->normalStatsMethod();
}

// The statistics of the finite values r among `points` values read, by one method (Default: the
// session's normal method).
TimeSeriesStats statsOfRead(const OstrelArray& r, int points, TimeSeriesData::StatsMethod method)
{
    TimeSeriesStats result;
    result.numberOfPoints = points;
    result.numberOfFinitePoints = int(r.n_elem);
    if (r.is_empty())
        return result;
    if (method == TimeSeriesData::Default)
        method = sessionMethod(false, Session().data());
    try {
        const TimeSeriesStats s = statsOfFinite(r, method);
        result.mean = s.mean;
        result.uncertainty = s.uncertainty;
        result.numberOfOutliers = s.numberOfOutliers;
        result.sum = s.sum;
    } catch (const std::exception& e) {
        qCDebug(lcRecords) << Q_FUNC_INFO << e.what();
        result.mean = result.uncertainty = result.sum = kNaN;
        result.numberOfOutliers = 0;
    }
    return result;
}

} // namespace

// TimeSeriesSegment

size_t TimeSeriesSegment::rangeLength(const QPair<size_t, size_t>& range)
{
    if (range.second == std::numeric_limits<size_t>::max() || range.second < range.first)
        return 0;
    return range.second - range.first + 1;
}

arma::Col<unsigned long long> TimeSeriesSegment::asuvec() const
{
    std::vector<unsigned long long> out;
    for (const auto& range : ranges)
        appendRange(out, range);
    return Indices(out);
}

int TimeSeriesSegment::points() const
{
    int n = 0;
    for (const auto& range : ranges)
        if (rangeLength(range) > 0)
            n += int(range.second - range.first);
    return n;
}

// TimeSeriesData statistics

namespace {

// The index ranges of s (of each of its linked parts) in t, without the statistics method.
TimeSeriesSegment rangesOf(const TimeSeriesData& t, const QSharedPointer<Selection>& s)
{
    TimeSeriesSegment seg;
    const QList<QSharedPointer<Selection>> parts =
        s && s->isLinked() ? s->linkedSelections() : QList<QSharedPointer<Selection>>{s};
    for (const auto& part : parts) {
        const size_t last = t.endIndex(part);
        const size_t first = t.startIndex(part);
        seg.ranges.append(qMakePair(first, last));
    }
    seg.selection = s;
    return seg;
}

} // namespace

TimeSeriesSegment TimeSeriesData::segment(QSharedPointer<Selection> s) const
{
    TimeSeriesSegment seg = rangesOf(*this, s);
    seg.method = sessionMethod(isBaselineSelection(s), Session().data());
    return seg;
}

TimeSeriesStats TimeSeriesData::stats(const TimeSeriesSegment& segment) const
{
    // The ranges in the order their values are taken: of a linked selection the last range's come
    // first, as each range is put in front of those before it.
    QVector<QPair<size_t, size_t>> parts;
    try {
        if (segment.selection && segment.selection->isLinked()) {
            const int k = std::min(segment.selection->linkedSelections().size(), segment.ranges.size());
            for (int i = k - 1; i >= 0; --i)
                parts.append(segment.ranges.at(i));
        } else if (!segment.ranges.isEmpty()) {
            parts.append(segment.ranges.first());
        }
    } catch (const std::exception& e) {
        qCDebug(lcRecords) << QDateTime::currentDateTime().toString(Qt::ISODateWithMs) << Q_FUNC_INFO << e.what();
    }
    size_t total = 0;
    for (const auto& range : qAsConst(parts))
        total += TimeSeriesSegment::rangeLength(range);

    // The finite values straight from the ranges, in their order, without a list of indices. The
    // vector is taken under the lock and read after it: a channel's values are replaced, never
    // changed in place under the lock, so the copy held stays whole while the statistics of many
    // selections are formed on several threads at once. They are gathered in a buffer of this
    // thread's, kept between calls (the statistics only read them; a bulk update forms tens of
    // thousands); a selection longer than the buffer may grow to gets a vector of its own.
    constexpr size_t kKeptBuffer = 1 << 16;
    static thread_local std::vector<double> buffer;
    OstrelArray own;
    double* out = nullptr;
    if (total > kKeptBuffer) {
        own.set_size(arma::uword(total));
        out = own.memptr();
    } else if (total > 0) {
        if (buffer.size() < total)
            buffer.resize(std::max(total, std::min(kKeptBuffer, 2 * buffer.size())));
        out = buffer.data();
    }
    arma::uword finite = 0;
    QSharedPointer<OstrelArray> held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        held = m_data;
    }
    {
        const OstrelArray& d = *held;
        for (const auto& range : qAsConst(parts)) {
            const size_t n = TimeSeriesSegment::rangeLength(range);
            if (n == 0)
                continue;
            if (range.first >= d.n_elem || n > d.n_elem - range.first)
                throw std::out_of_range("Mat::elem(): index out of bounds");
            const double* in = d.memptr() + range.first;
            for (size_t i = 0; i < n; ++i) {
                const double v = in[i];
                out[finite] = v;
                finite += std::isfinite(v) ? 1 : 0;
            }
        }
    }
    if (finite == 0)
        return statsOfRead(OstrelArray(), int(total), segment.method);
    // A view of the gathered values, not a copy.
    const OstrelArray r(out, finite, false, true);
    return statsOfRead(r, int(total), segment.method);
}

TimeSeriesStats TimeSeriesData::stats(const arma::Col<unsigned long long>& indices, StatsMethod method) const
{
    OstrelArray values(indices.n_elem);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const OstrelArray& d = *m_data;
        for (arma::uword i = 0; i < indices.n_elem; ++i) {
            if (indices[i] >= d.n_elem)
                throw std::out_of_range("Mat::elem(): index out of bounds");
            values[i] = d[arma::uword(indices[i])];
        }
    }
    return statsOfRead(finiteOnly(values), int(indices.n_elem), method);
}

TimeSeriesStats TimeSeriesData::stats(QSharedPointer<Selection> s, StatsMethod method) const
{
    // The segment's indices and the values are read under separate holdings of the lock: when the
    // vectors were replaced in between (an unload or an ingestion on another thread), the indices
    // belong to the old ones, and the statistics are formed again.
    for (int attempt = 0;; ++attempt) {
        const quint64 before = generation();
        try {
            // A method given by the caller spares the look-up of the selection's group.
            TimeSeriesSegment seg = method != Default ? rangesOf(*this, s) : segment(s);
            if (method != Default)
                seg.method = method;
            TimeSeriesStats result = stats(seg);
            if (generation() == before || attempt >= kConsistentAttempts)
                return result;
        } catch (...) {
            if (generation() == before || attempt >= kConsistentAttempts)
                throw;
        }
    }
}

double TimeSeriesData::mean(QSharedPointer<Selection> s) const
{
    if (!s)
        return kNaN;
    const bool baseline = isBaselineSelection(s);
    if (baseline && name().contains(QLatin1String("ppm")))
        return kNaN;
    const StatsMethod method = sessionMethod(baseline, m_dataManager);

    OstrelArray r;
    try {
        const size_t e = endIndex(s);
        const size_t b0 = startIndex(s);
        const QSharedPointer<OstrelArray> d = data();
        if (e < b0 || e >= d->n_elem)
            throw std::out_of_range(kSubvecError);
        r = finiteOnly(d->subvec(b0, e));
    } catch (const std::exception& ex) {
        qCDebug(lcRecords) << Q_FUNC_INFO << "Selection Name:" << s->name() << ex.what();
        return kNaN;
    }

    try {
        if (r.is_empty())
            return kNaN;
        switch (method) {
        case smMeanNoOutlierRejection:
            return arma::mean(r);
        case smMean2SDOutlierRejection:
        case smMean3SDOutlierRejection: {
            const double k = method == smMean2SDOutlierRejection ? 2.0 : 3.0;
            const double m = arma::mean(r);
            const double sd = sampleSD(r);
            const OstrelArray kept = !std::isnormal(sd) || std::fabs(sd / m) < kTiny
                                         ? r
                                         : OstrelArray(r.elem(arma::find(r >= m - k * sd && r <= m + k * sd)));
            if (kept.is_empty()) {
                qCDebug(lcRecords) << "Not enough elements after outlier rejection!" << name() << s->name()
                                   << QString::number(m, 'e', 15) << QString::number(sd, 'e', 15) << k
                                   << QString::number(sd / m, 'e', 15)
                                   << QString::number(std::numeric_limits<double>::epsilon(), 'g', 6);
                return kNaN;
            }
            return arma::mean(kept);
        }
        case smMedianMADNoOutlierRejection:
            return medianOf(r);
        case smMedianMAD2SDOutlierRejection:
        case smMedianMAD3SDOutlierRejection: {
            const double k = method == smMedianMAD2SDOutlierRejection ? 2.0 : 3.0;
            const double m = medianOf(r);
            const double d = madOf(r, m);
            const OstrelArray kept =
                std::isnormal(d) ? OstrelArray(r.elem(arma::find(r >= m - k * d && r <= m + k * d))) : r;
            if (kept.is_empty()) {
                qCDebug(lcRecords) << "Not enough elements after outlier rejection!" << name() << s->name();
                return kNaN;
            }
            return medianOf(kept);
        }
        case smGeoMeanNoOutlierRejection:
        case smGeoMean2SDOutlierRejection:
        case smGeoMean3SDOutlierRejection:
            // The quick mean of the geometric methods is the central value of the full statistics.
            return statsOfFinite(r, method).mean;
        default:
            return kNaN;
        }
    } catch (const std::exception& ex) {
        qCDebug(lcRecords) << "Error exception: " << Q_FUNC_INFO << "Selection Name:" << s->name() << ex.what();
        return kNaN;
    }
}

double TimeSeriesData::raw_mean(QSharedPointer<Selection> s) const
{
    const size_t e = endIndex(s);
    const size_t b = startIndex(s);
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (e < b || e >= m_data->n_elem)
            throw std::out_of_range(kSubvecError);
        const OstrelArray r = finiteOnly(m_data->subvec(b, e));
        return r.is_empty() ? kNaN : arma::mean(r);
    } catch (const std::logic_error& ex) {
        qCDebug(lcRecords) << ex.what();
        return kNaN;
    }
}

int TimeSeriesData::numberOfPoints(QSharedPointer<Selection> s) const
{
    if (!s)
        return length();
    try {
        const TimeSeriesSegment seg = segment(s);
        size_t n = 0;
        for (const auto& range : seg.ranges)
            n += TimeSeriesSegment::rangeLength(range);
        return int(n);
    } catch (const std::exception& e) {
        qCDebug(lcRecords) << QDateTime::currentDateTime().toString(Qt::ISODateWithMs) << Q_FUNC_INFO << e.what();
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------------
// Summaries over one selection and over a group

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The inclusive range of indices start..end checked against n values, with the vector library's text.
void checkRange(size_t start, size_t end, size_t n)
{
    if (end < start || end >= n)
        throw std::out_of_range(kSubvecError);
}

void summaryFailed(const char* signature, const std::exception& e)
{
    qCDebug(lcRecords) << QDateTime::currentDateTime().toString(Qt::ISODateWithMs) << signature << e.what();
}

// Smallest or largest of the values, NaN passed over: +inf or -inf when every value is NaN.
double extremeOf(const double* begin, const double* end, bool largest)
{
    double best = largest ? -kInf : kInf;
    for (const double* x = begin; x != end; ++x)
        if (largest ? *x > best : *x < best)
            best = *x;
    return best;
}

OstrelArray finiteMeans(const OstrelArray& means)
{
    std::vector<double> kept;
    for (double x : means)
        if (!std::isnan(x))
            kept.push_back(x);
    return OstrelArray(kept);
}

// A summary over the non-NaN quick means of a group: NaN when every mean is NaN; an empty group raises
// the library's "no elements" error of the operation.
template <typename Summary>
double overFiniteMeans(const OstrelArray& means, const char* operation, Summary summary)
{
    if (means.is_empty())
        throw std::logic_error(std::string(operation) + ": object has no elements");
    const OstrelArray finite = finiteMeans(means);
    return finite.is_empty() ? kNaN : summary(finite);
}

} // namespace

double TimeSeriesData::median(QSharedPointer<Selection> s) const
{
    try {
        const size_t start = startIndex(s);
        const size_t end = endIndex(s);
        std::lock_guard<std::mutex> lock(m_mutex);
        checkRange(start, end, m_data->n_elem);
        // A NaN in the range has no place in an ordering: the library refuses it and the result is NaN.
        return arma::median(m_data->subvec(start, end));
    } catch (const std::exception& e) {
        summaryFailed(Q_FUNC_INFO, e);
        return kNaN;
    }
}

double TimeSeriesData::sd(QSharedPointer<Selection> s) const
{
    if (length() == 0)
        return kNaN;
    size_t start = 0;
    size_t end = 0;
    try {
        start = startIndex(s);
        end = endIndex(s);
    } catch (const std::exception& e) {
        qCDebug(lcRecords) << Q_FUNC_INFO << e.what();
        return kNaN;
    }
    // One point or none has no spread. (end is the "one before zero" when every time is later.)
    if (end == std::numeric_limits<size_t>::max() || start >= end)
        return kNaN;
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        checkRange(start, end, m_data->n_elem);
        return arma::stddev(m_data->subvec(start, end));
    } catch (const std::exception& e) {
        summaryFailed(Q_FUNC_INFO, e);
        return kNaN;
    }
}

double TimeSeriesData::se(QSharedPointer<Selection> s) const
{
    return sd(s) / std::sqrt(double(numberOfPoints(s)));
}

double TimeSeriesData::rangeSummary(QSharedPointer<Selection> s, const char* signature,
                                    const std::function<double()>& whole,
                                    const std::function<double(const double*, const double*)>& range) const
{
    try {
        if (!s) {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_data->is_empty() ? kNaN : whole();
        }
        // Indices found on vectors replaced before the values are read are looked up again.
        for (int attempt = 0;; ++attempt) {
            const quint64 before = generation();
            const size_t start = startIndex(s);
            const size_t end = endIndex(s);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_generation != before && attempt < kConsistentAttempts)
                continue;
            if (m_data->is_empty())
                return kNaN;
            checkRange(start, end, m_data->n_elem);
            return range(m_data->memptr() + start, m_data->memptr() + end + 1);
        }
    } catch (const std::exception& e) {
        summaryFailed(signature, e);
        return kNaN;
    }
}

double TimeSeriesData::min(QSharedPointer<Selection> s) const
{
    return rangeSummary(
        s, Q_FUNC_INFO, [this] { return m_dataMin; },
        [](const double* begin, const double* end) { return extremeOf(begin, end, false); });
}

double TimeSeriesData::max(QSharedPointer<Selection> s) const
{
    return rangeSummary(
        s, Q_FUNC_INFO, [this] { return m_dataMax; },
        [](const double* begin, const double* end) { return extremeOf(begin, end, true); });
}

double TimeSeriesData::sum(QSharedPointer<Selection> s) const
{
    return rangeSummary(
        s, Q_FUNC_INFO, [this] { return arma::accu(*m_data); },
        [](const double* begin, const double* end) { return std::accumulate(begin, end, 0.0); });
}

OstrelArray TimeSeriesData::means(QSharedPointer<SelectionGroup> g) const
{
    const QList<QSharedPointer<Selection>> selections = g ? g->selections() : QList<QSharedPointer<Selection>>();
    OstrelArray result(arma::uword(selections.size()), arma::fill::zeros);
    for (int i = 0; i < selections.size(); ++i)
        result[arma::uword(i)] = mean(selections.at(i));
    return result;
}

double TimeSeriesData::median(QSharedPointer<SelectionGroup> g) const
{
    return overFiniteMeans(means(g), "median()", [](const OstrelArray& m) { return arma::median(m); });
}

double TimeSeriesData::min(QSharedPointer<SelectionGroup> g) const
{
    return overFiniteMeans(means(g), "min()", [](const OstrelArray& m) { return m.min(); });
}

double TimeSeriesData::max(QSharedPointer<SelectionGroup> g) const
{
    return overFiniteMeans(means(g), "max()", [](const OstrelArray& m) { return m.max(); });
}

double TimeSeriesData::sd(QSharedPointer<SelectionGroup> g) const
{
    const OstrelArray m = means(g);
    return m.n_elem < 2 ? 0.0 : arma::stddev(m);
}

double TimeSeriesData::groupMean_raw(QSharedPointer<SelectionGroup> g) const
{
    const QList<QSharedPointer<Selection>> selections = g ? g->selections() : QList<QSharedPointer<Selection>>();
    if (selections.isEmpty())
        return kNaN;
    OstrelArray entries(arma::uword(selections.size()), arma::fill::zeros);
    for (int i = 0; i < selections.size(); ++i) {
        try {
            entries[arma::uword(i)] = mean(selections.at(i));
        } catch (const std::exception& e) {
            qCDebug(lcRecords) << e.what();
        }
    }
    return arma::mean(entries);
}

double TimeSeriesData::groupUncertainty(QSharedPointer<SelectionGroup> g) const
{
    const QList<QSharedPointer<Selection>> selections = g ? g->selections() : QList<QSharedPointer<Selection>>();
    if (selections.isEmpty())
        return kNaN;
    OstrelArray entries(arma::uword(selections.size()), arma::fill::zeros);
    for (int i = 0; i < selections.size(); ++i) {
        try {
            entries[arma::uword(i)] = mean(selections.at(i));
        } catch (const std::exception&) {
        }
    }
    return entries.n_elem < 2 ? 0.0 : arma::stddev(entries);
}

double TimeSeriesData::groupMSWD(QSharedPointer<SelectionGroup>) const
{
    qCDebug(lcRecords) << Q_FUNC_INFO << "this function is not implemented!";
    return 0.0;
}

double TimeSeriesData::groupProbOfFit(QSharedPointer<SelectionGroup>) const
{
    qCDebug(lcRecords) << Q_FUNC_INFO << "this function is not implemented!";
    return 0.0;
}
