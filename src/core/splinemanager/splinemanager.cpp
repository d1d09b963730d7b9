/*
 * Turns the selections of a group into a curve over the index time for one channel, and caches the
 * curve by group name and channel name. A request first looks for a cached curve whose stored
 * stamp still matches the group and channel; otherwise computeSpline gathers the points, cleans
 * and sorts them, cuts time at the discontinuities, and has calculateSpline fit each piece with a
 * type its point count can carry. The result is stamped, moved to the application's thread and
 * only then stored. The cache mutex is not recursive and is taken inside these methods, so callers
 * must not already hold it.
 */
#include "splinemanager/splinemanager.h"

#include "datamanager/datamanager.h"
#include "interpolators/akimasplineinterpolator.h"
#include "interpolators/linearfitinterpolator.h"
#include "interpolators/meaninterpolator.h"
#include "interpolators/nearestinterpolator.h"
#include "interpolators/newsplineinterpolator.h"
#include "interpolators/nodatainterpolator.h"
#include "interpolators/stepaverageinterpolator.h"
#include "interpolators/stepbackwardinterpolator.h"
#include "interpolators/stepforwardinterpolator.h"
#include "interpolators/steplinearinterpolator.h"
#include "interpolators/weightedlinearfitinterpolator.h"
#include "log/log.h"
#include "log/resultwarnings.h"
#include "ostrellogging.h"
#include "results/result.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

// Name of the dynamic property that carries the stamp on the spline object itself; computeSpline
// writes it and spline() reads it back to judge staleness.
const char* const kSplineHash = "SplineHash";
const QString kOrigin = QStringLiteral("SplineManager::updateSpline");
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Adds the two hashes as unsigned integers, so an overflow simply wraps. The same function serves
// for storing and for checking; a change here must keep both sides on one formula.
uint hashStamp(const QSharedPointer<SelectionGroup>& g, const QSharedPointer<TimeSeriesData>& t)
{
    return t->hash(0) + g->hash(0);
}

// One point of a spline: one selection of the group.
struct SplinePoint
{
    // Mid time, on the same scale as the index time. The discontinuity gap is multiplied by 60
    // before it is compared with differences of x, so x counts seconds when the gap is in minutes.
    double x = 0.0;
    double y = 0.0;
    // One standard error, that is half of the 2SE the result reports.
    double se = 0.0;
    // Start and end stand in for x in the StepForward and StepBackward fits, where a value changes
    // at the edge of a selection and not at its middle.
    double start = 0.0;
    double end = 0.0;
    // Filled only for the MeanMedian type and left at 0 for all others, so it must not be read for
    // them.
    double median = 0.0;
};

// Copies one field of all points into an array, keeping their order, so columns taken from the
// same vector match index by index.
OstrelArray column(const std::vector<SplinePoint>& points, double SplinePoint::*field)
{
    OstrelArray v(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        v[i] = points[i].*field;
    return v;
}

// The times at which the spline starts afresh, by the "Splines/Discontinuities" settings, ascending.
std::vector<double> discontinuities(const std::vector<SplinePoint>& points)
{
    // Read anew on each call, so a changed preference takes effect the next time a spline is
    // computed. The cache stamp is built from the group and channel alone and does not include
    // these settings.
    QSettings settings;
    const QString mode = settings.value(QStringLiteral("Splines/Discontinuities/Mode"), QStringLiteral("None")).toString();
    std::vector<double> breaks;
    if (mode.contains(QLatin1String("None"))) return breaks;

    DataManager* data = Session().data();
    if (mode.contains(QLatin1String("time"))) {
        const double gap = settings.value(QStringLiteral("Splines/Discontinuities/Gap"), 60.0).toDouble();
        // Needs points sorted by x. The break falls halfway across a gap that is strictly longer
        // than the limit: with the default 60, points at 50, 100 and 5000 give one break at 2550,
        // because 4900 exceeds 3600 while 50 does not.
        for (size_t i = 1; i < points.size(); ++i)
            if (gap * 60.0 < points[i].x - points[i - 1].x) breaks.push_back((points[i - 1].x + points[i].x) / 2.0);
        return breaks;
    }

    std::vector<std::pair<double, double>> spans; // start and end of each file
    if (mode.contains(QLatin1String("data"))) {
        for (const QSharedPointer<ImportedMassSpecFile>& file : data->importedMassSpecFiles())
            spans.emplace_back(file->startTimestamp(), file->endTimestamp());
    } else if (mode.contains(QLatin1String("log"))) {
        for (const QSharedPointer<ImportedLaserLogFile>& file : data->importedLaserLogFiles())
            spans.emplace_back(file->startTimestamp(), file->endTimestamp());
    }
    // Files may be listed in any order, and the loop below pairs neighbours in time, so they are
    // ordered by start first.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const std::pair<double, double>& a, const std::pair<double, double>& b) { return a.first < b.first; });
    // A break lies midway between the end of one file and the start of the next: files over 0 to
    // 100 and 140 to 200 give 120. Fewer than two files, or a mode matching none of the words
    // above, give no break.
    for (size_t i = 1; i < spans.size(); ++i)
        breaks.push_back((spans[i].first + spans[i - 1].second) / 2.0);
    return breaks;
}

} // namespace

SplineManager::SplineManager(QObject* parent) : QObject(parent)
{
}

SplineManager::~SplineManager() = default;

QSharedPointer<TimeSeriesData> SplineManager::spline(QSharedPointer<SelectionGroup> group,
                                                      QSharedPointer<TimeSeriesData> channel)
{
    if (!group || !channel)
        throw std::runtime_error(tr("Attempted to get a spline with a null group or time series object.").toStdString());

    const Key key(group->name(), channel->name());
    // A shared pointer of its own keeps the spline alive after the lock is released, even if
    // another thread clears or prunes the cache meanwhile.
    QSharedPointer<TimeSeriesData> cached;
    {
        std::lock_guard<std::mutex> lock(Session().splineCacheMutex());
        cached = m_cache.value(key);
    }
    if (cached && cached->property(kSplineHash).toUInt() == hashStamp(group, channel)) return cached;
    if (channel->name().contains(QLatin1String("InternalStandard"))) return QSharedPointer<TimeSeriesData>();

    // The lock is already released here: computeSpline takes the same mutex to store its result
    // and would deadlock otherwise. Two threads may therefore compute the same pair at once; the
    // later store replaces the earlier, and each caller gets its own result. The signals frame
    // real computations only, never a cache hit.
    emit updateStart();
    // The spline just made is returned itself, whatever other threads store meanwhile.
    const QSharedPointer<TimeSeriesData> fresh = computeSpline(group, channel);
    emit updateFinished();
    return fresh;
}

void SplineManager::update(QList<QSharedPointer<SelectionGroup>> sglist, QList<QSharedPointer<TimeSeriesData>> tlist)
{
    // One start and one finish signal enclose the whole batch, since updateSpline emits neither.
    // Every eligible pair is computed again, without looking at the stamps.
    emit updateStart();
    if (sglist.isEmpty()) sglist = Session().data()->selectionGroups();
    if (tlist.isEmpty()) tlist = Session().data()->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes);
    for (const QSharedPointer<SelectionGroup>& group : qAsConst(sglist))
        for (const QSharedPointer<TimeSeriesData>& channel : qAsConst(tlist))
            if (!channel->name().contains(QLatin1String("InternalStandard"))) updateSpline(group, channel);
    emit updateFinished();
}

void SplineManager::updateSpline(QSharedPointer<SelectionGroup> g, QSharedPointer<TimeSeriesData> t)
{
    computeSpline(g, t);
}

QSharedPointer<TimeSeriesData> SplineManager::computeSpline(const QSharedPointer<SelectionGroup>& g,
                                                            const QSharedPointer<TimeSeriesData>& t)
{
    const Interpolator::InterpolatorType type = g->splineType();
    ResultsManager* results = Session().results();
    // Smallest standard error allowed, relative to the channel's largest value: a maximum of 1e6
    // gives 1e-6. It keeps zero errors out of the weighted fits whenever that maximum is not zero.
    const double floorSE = std::abs(t->dataMax() * 1e-12);

    // One point per selection, a linked set of selections counting once.
    QList<QSharedPointer<Selection>> counted;
    // A selection that has links but does not itself report isLinked() is passed over, so its set
    // is represented by the member that does.
    for (const QSharedPointer<Selection>& s : g->selections())
        if (!s->hasLinks() || s->isLinked())
            counted.append(s);
    // The results of all of them at once: the channel's facts are read once, not once per selection.
    const std::vector<Result> found = results->results(counted, t);
    std::vector<SplinePoint> points;
    points.reserve(size_t(counted.size()));
    for (int i = 0; i < counted.size(); ++i) {
        const QSharedPointer<Selection>& s = counted.at(i);
        const bool linked = s->isLinked();
        // Relies on the results coming back in the order of the counted list, one for each
        // selection.
        const Result& r = found[size_t(i)];
        SplinePoint p;
        p.x = linked ? s->linkedMidTimestamp() : s->midTimestamp();
        p.start = linked ? s->linkedStartTimestamp() : s->startTimestamp();
        p.end = linked ? s->linkedEndTimestamp() : s->endTimestamp();
        p.y = r.value();
        if (type == Interpolator::MeanMedian) p.median = t->median(s);
        p.se = r.uncertaintyAs2SE() / 2.0;
        // isnormal() is false for zero, subnormal, infinite and NaN values, so a missing or
        // unusable error becomes the floor and the point is kept instead of being dropped further
        // down.
        if (!std::isnormal(p.se) || p.se < floorSE) p.se = floorSE;
        points.push_back(p);
    }

    // Selections sharing a mid time: the first in the group's order stays.
    std::vector<size_t> order;
    // Non-finite times stay out of the index list, because a NaN would break the ordering that the
    // sort depends on. Such points are removed later, with the other non-finite ones.
    for (size_t i = 0; i < points.size(); ++i)
        if (std::isfinite(points[i].x)) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&points](size_t a, size_t b) { return points[a].x < points[b].x; });
    std::vector<bool> duplicate(points.size(), false);
    int removed = 0;
    // Equal times are neighbours after the sort, and its stability keeps them in group order. For
    // times 10, 20, 10 the order is 0, 2, 1, so the point at index 2 is marked and the one at
    // index 0 stays.
    for (size_t k = 1; k < order.size(); ++k)
        if (points[order[k]].x == points[order[k - 1]].x) {
            duplicate[order[k]] = true;
            ++removed;
        }
    if (removed > 0) {
        std::vector<SplinePoint> kept;
        for (size_t i = 0; i < points.size(); ++i)
            if (!duplicate[i]) kept.push_back(points[i]);
        points.swap(kept);
        OvLog().debugWithOrigin(tr("Removed %1 duplicate selections for %2 spline calculation for group %3")
                                    .arg(removed)
                                    .arg(t->name(), g->name()),
                                kOrigin);
    }

    points.erase(std::remove_if(points.begin(), points.end(),
                                [](const SplinePoint& p) {
                                    return !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.se);
                                }),
                 points.end());
    // Times are now finite and distinct, so a plain sort gives a single possible order. Both the
    // gap search in discontinuities() and the fits rely on it.
    std::sort(points.begin(), points.end(), [](const SplinePoint& a, const SplinePoint& b) { return a.x < b.x; });

    std::vector<double> breaks = discontinuities(points);

    OstrelArray x = column(points, type == Interpolator::StepForward    ? &SplinePoint::start
                                   : type == Interpolator::StepBackward ? &SplinePoint::end
                                                                        : &SplinePoint::x);
    // The choice follows the group's own type, before any adjustment for the number of points.
    // MeanMedian stays MeanMedian for one point or more, so medians never reach another kind of
    // fit.
    const OstrelArray y = column(points, type == Interpolator::MeanMedian ? &SplinePoint::median : &SplinePoint::y);
    const OstrelArray se = column(points, &SplinePoint::se);
    const QString name = QStringLiteral("%1_%2").arg(t->name(), g->name());

    DataManager* data = Session().data();
    QSharedPointer<OstrelArray> ti = data->indexTime();
    // The index time may not have been built yet. calculateTotalBeam() is asked to provide it, the
    // pointer is fetched again, and listeners are told only if times have actually appeared.
    if (ti->n_elem == 0) {
        data->calculateTotalBeam();
        ti = data->indexTime();
        if (ti->n_elem > 0) emit data->dataChanged();
    }

    auto values = QSharedPointer<OstrelArray>::create();
    if (ti->n_elem == 0) {
        ResultWarnings::warn(
            tr("Could not compute spline \"%1\" due to an IndexTime issue (no points)").arg(name), kOrigin);
    } else {
        // The last index time closes the final segment, so a single entry means that there are no
        // discontinuities and one fit covers everything. Sorting again is needed because a break
        // can lie beyond the last index time.
        breaks.push_back((*ti)[ti->n_elem - 1]);
        std::sort(breaks.begin(), breaks.end());
        if (breaks.size() == 1) {
            values = calculateSpline(x, y, se, interpolatorAdjustedForAvailableData(int(x.n_elem), type), ti);
        } else {
            // Index times outside every segment have no value.
            values->set_size(ti->n_elem);
            values->fill(NaN);
            // Lower bound of the current segment; the first one starts just above 0.
            double a = 0.0;
            for (const double b : breaks) {
                // Points must lie strictly between the bounds, while index times include the upper
                // one, so no time is written twice and the last index time gets its value. With a
                // break at 2550 and a last time of 6000, points at 50 and 100 shape the curve up
                // to 2550, and the point at 5000 shapes the rest.
                const arma::uvec P = arma::find((x > a) && (x < b));
                const arma::uvec T = arma::find((*ti > a) && (*ti <= b));
                if (T.n_elem > 0) {
                    const auto segmentTimes = QSharedPointer<OstrelArray>::create(ti->elem(T));
                    const OstrelArray xs = x.elem(P);
                    // The type is adjusted to the points of this segment, not of the whole group,
                    // so neighbouring segments may use different fits. A segment without points
                    // gets NoData.
                    const QSharedPointer<OstrelArray> segment =
                        calculateSpline(xs, y.elem(P), se.elem(P),
                                        interpolatorAdjustedForAvailableData(int(P.n_elem), type), segmentTimes);
                    values->elem(T) = *segment;
                }
                a = b;
            }
        }
    }

    auto spline = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsSpline, ti, values);
    // A single non-finite value anywhere on the curve is enough for this message. A group with no
    // usable points is left out, since it has nothing to fit.
    if (!values->is_finite() && x.n_elem > 0)
        OvLog().error(tr("The spline for group %1 and channel %2 was null. You should change the spline type, or adjust "
                         "your spline settings in Ostrel's Stats Preferences.")
                          .arg(g->name(), t->name()));
    // Set before the spline enters the cache, so that another thread never finds it there without
    // its stamp.
    spline->setProperty(kSplineHash, hashStamp(g, t));
    // Like every channel, a spline belongs to the application's thread, wherever it was computed.
    QThread* home = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    // Qt lets an object be moved only from the thread it currently lives in, so the move has to
    // happen here, in the computing thread, before the spline is shared.
    if (home && spline->thread() != home) spline->moveToThread(home);

    {
        std::lock_guard<std::mutex> lock(Session().splineCacheMutex());
        // Replaces an older spline of the same pair; holders of the old pointer keep a valid but
        // outdated object.
        m_cache.insert(Key(g->name(), t->name()), spline);
    }
    return spline;
}

// Builds the interpolator for the type, evaluates it once and discards it. The type is used as
// given, so callers with few points pass it through interpolatorAdjustedForAvailableData() first.
// Only the weighted linear fit and the smoothing splines use w.
QSharedPointer<OstrelArray> SplineManager::calculateSpline(const OstrelArray& x, const OstrelArray& y,
                                                           const OstrelArray& w, Interpolator::InterpolatorType type,
                                                           QSharedPointer<OstrelArray> t)
{
    if (!t) t = Session().data()->indexTime();

    std::unique_ptr<Interpolator> interpolator;
    switch (type) {
    case Interpolator::NoData:
        interpolator = std::make_unique<NoDataInterpolator>();
        break;
    case Interpolator::MeanMean:
    case Interpolator::MeanMedian: // the caller has put the medians in y
        interpolator = std::make_unique<MeanInterpolator>(x, y);
        break;
    case Interpolator::LinearFit:
        interpolator = std::make_unique<LinearFitInterpolator>(x, y);
        break;
    case Interpolator::WeightedLinearFit:
        interpolator = std::make_unique<WeightedLinearFitInterpolator>(x, y, w);
        break;
    case Interpolator::StepLinear:
        interpolator = std::make_unique<StepLinearInterpolator>(x, y);
        break;
    case Interpolator::StepForward:
        interpolator = std::make_unique<StepForwardInterpolator>(x, y);
        break;
    case Interpolator::StepBackward:
        interpolator = std::make_unique<StepBackwardInterpolator>(x, y);
        break;
    case Interpolator::StepAverage:
        interpolator = std::make_unique<StepAverageInterpolator>(x, y);
        break;
    case Interpolator::Nearest:
        interpolator = std::make_unique<NearestInterpolator>(x, y);
        break;
    case Interpolator::Akima:
        interpolator = std::make_unique<AkimaSplineInterpolator>(x, y);
        break;
    case Interpolator::Spline_NoSmoothing:
    case Interpolator::Spline_Smooth1:
    case Interpolator::Spline_Smooth2:
    case Interpolator::Spline_Smooth3:
    case Interpolator::Spline_Smooth4:
    case Interpolator::Spline_Smooth5:
    case Interpolator::Spline_Smooth6:
    case Interpolator::Spline_Smooth7:
    case Interpolator::Spline_Smooth8:
    case Interpolator::Spline_Smooth9: {
        // The distance from Spline_NoSmoothing in tenths: three steps above it gives 0.3. This
        // requires the ten enumerators to stay consecutive and in this order.
        const double smoothing = double(int(type) - int(Interpolator::Spline_NoSmoothing)) / 10.0;
        interpolator = std::make_unique<NewSplineInterpolator>(x, y, w, smoothing);
        break;
    }
    case Interpolator::Spline_Smooth10:
        // Full smoothing would leave the straight line; the strongest smoothing stops just short of it.
        interpolator = std::make_unique<NewSplineInterpolator>(x, y, w, 0.999999999);
        break;
    case Interpolator::Spline_AutoSmooth:
        // A negative value lies outside the 0 to 1 scale of the fixed levels, which sets automatic
        // smoothing apart from them.
        interpolator = std::make_unique<NewSplineInterpolator>(x, y, w, -1.0);
        break;
    default:
        // A type not listed above still yields a curve, the plain mean, with only a debug message
        // to show for it.
        qCDebug(lcNumerics) << Q_FUNC_INFO << "Warning: splineType defaulted to MeanMean.";
        interpolator = std::make_unique<MeanInterpolator>(x, y);
        break;
    }
    return QSharedPointer<OstrelArray>::create(interpolator->eval(*t));
}

Interpolator::InterpolatorType SplineManager::interpolatorAdjustedForAvailableData(int n,
                                                                                   Interpolator::InterpolatorType type)
{
    // The range checks below compare enumerator values, so reordering the enum, or adding a type
    // between NoData and Nearest, changes which types are kept for two or three points.
    const int t = int(type);
    switch (n) {
    case 0:
        return Interpolator::NoData;
    case 1:
        // One point can only define a constant, so every other type becomes the mean of that
        // single value.
        return (type == Interpolator::NoData || type == Interpolator::MeanMean || type == Interpolator::MeanMedian)
                   ? type
                   : Interpolator::MeanMean;
    case 2:
        return (t >= Interpolator::NoData && t <= Interpolator::Nearest) ? type : Interpolator::LinearFit;
    case 3:
        return (t >= Interpolator::NoData && t <= Interpolator::Nearest) ? type : Interpolator::StepLinear;
    default:
        // From six points on the request is honoured as it is. With four or five, only automatic
        // smoothing is replaced, by the fixed level 0.5.
        if (n >= 6) return type;
        return type == Interpolator::Spline_AutoSmooth ? Interpolator::Spline_Smooth5 : type;
    }
}

void SplineManager::pruneChannel(const QString& name)
{
    std::lock_guard<std::mutex> lock(Session().splineCacheMutex());
    // The loop has no increment of its own: erase() returns the next entry, and std::next() steps
    // past one that stays. The suffix match also reaches longer names, so pruning "Pb206" drops
    // "Raw_Pb206" too.
    for (auto it = m_cache.begin(); it != m_cache.end();)
        it = it.key().second.endsWith(name) ? m_cache.erase(it) : std::next(it);
}

void SplineManager::pruneGroup(const QString& name)
{
    std::lock_guard<std::mutex> lock(Session().splineCacheMutex());
    for (auto it = m_cache.begin(); it != m_cache.end();)
        it = it.key().first.startsWith(name) ? m_cache.erase(it) : std::next(it);
}

void SplineManager::clear()
{
    std::lock_guard<std::mutex> lock(Session().splineCacheMutex());
    // Only the cache's references go; a spline still held elsewhere lives on until its last holder
    // releases it.
    m_cache.clear();
}

int SplineManager::count() const
{
    std::lock_guard<std::mutex> lock(Session().splineCacheMutex());
    // Includes stale splines, because a changed group or channel is noticed only when its spline
    // is next requested.
    return m_cache.size();
}

#include "moc_splinemanager.cpp"
