#include "resultsmanager/resultsmanager.h"

#include "resultsmanager/errorpropagation.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "log/resultwarnings.h"
#include "ostrellogging.h"
#include "records/timeseriesstatistics.h"
#include "resultsmanager/detectionlimits.h"
#include "resultsmanager/ratioages.h"
#include "sessionmanager.h"
#include "system/usablecores.h"

#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <shared_mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Above this many selection-channel pairs an update reports how long it took.
constexpr int kTimedUpdatePairs = 50;
// Below this many pairs of selection and channel an update stays on the calling thread: starting
// threads would cost more than the statistics.
constexpr qint64 kParallelUpdatePairs = 2000;

// The channel properties left by the error propagation.
const char* const kAssociatedChannel = "Excess error associated channel";

// Results an update computed and stores later, all of one selection under one holding of the cache's
// lock: taking it once per pair made the update's threads wait on each other most of the time.
struct DeferredResult
{
    QSharedPointer<Selection> selection;
    QString name;
    Result result;
};
// Where the next computeResult on this thread puts its result instead of the cache (null: the cache).
// It applies to that one call: the calls it makes itself store theirs at once.
thread_local std::vector<DeferredResult>* t_deferred = nullptr;
const char* const kExcessError = "Excess error %1s";

QString describe(const QSharedPointer<Selection>& s)
{
    return s ? QStringLiteral("%1 (%2)").arg(s->name(), s->uuid().toString()) : QStringLiteral("(none)");
}

void requireBoth(const QSharedPointer<Selection>& s, const QSharedPointer<TimeSeriesData>& t)
{
    if (!s || !t)
        throw std::runtime_error(
            "[ResultsManager] Attempted to get a result with a null selection or time serires object.");
}

} // namespace

ResultsManager::ResultsManager(QObject* parent) : QObject(parent)
{
}

ResultsManager::~ResultsManager() = default;

void ResultsManager::setEnabled(bool b)
{
    const bool wasEnabled = m_enabled.exchange(b);
    if (!b || wasEnabled)
        return;
    QSet<QPair<Key, QString>> placeholders;
    {
        std::lock_guard<std::mutex> lock(m_notesMutex);
        placeholders.swap(m_placeholders);
    }
    for (const QPair<Key, QString>& p : qAsConst(placeholders)) {
        Shard& shard = shardOf(p.first);
        std::lock_guard<std::shared_mutex> lock(shard.mutex);
        auto it = shard.entries.find(p.first);
        if (it != shard.entries.end())
            it->second.results.erase(p.second);
    }
}

void ResultsManager::clear()
{
    clearCache();
    m_associated.clear();
}

void ResultsManager::clearCache()
{
    // The entries are taken out under the locks and destroyed after.
    std::array<std::unordered_map<Key, SelectionEntries>, kShards> dropped;
    for (size_t i = 0; i < kShards; ++i) {
        std::lock_guard<std::shared_mutex> lock(m_shards[i].mutex);
        dropped[i].swap(m_shards[i].entries);
    }
    {
        std::lock_guard<std::mutex> lock(m_notesMutex);
        m_placeholders.clear();
        m_cycleWarnings.clear();
    }
    m_associated.clearValues();
}

int ResultsManager::cachedSelectionCount() const
{
    size_t n = 0;
    for (const Shard& shard : m_shards) {
        std::shared_lock<std::shared_mutex> lock(shard.mutex);
        n += shard.entries.size();
    }
    return int(n);
}

Result& ResultsManager::entryLocked(const QSharedPointer<Selection>& s, const QString& name, bool* created)
{
    const Key key = s.data();
    auto& cache = shardOf(key).entries;
    auto it = cache.find(key);
    if (it != cache.end() && it->second.selection.isNull()) {
        // Left by a destroyed selection whose memory s now occupies.
        cache.erase(it);
        it = cache.end();
    }
    if (it == cache.end()) {
        it = cache.emplace(key, SelectionEntries{s.toWeakRef(), {}}).first;
        if (created)
            *created = true;
    }
    auto r = it->second.results.find(name);
    if (r == it->second.results.end()) {
        r = it->second.results.emplace(name, Result()).first;
        if (!m_enabled) {
            std::lock_guard<std::mutex> lock(m_notesMutex);
            m_placeholders.insert(qMakePair(key, name));
        }
    }
    return r->second;
}

Result* ResultsManager::findLocked(const QSharedPointer<Selection>& s, const QString& name)
{
    auto& cache = shardOf(s.data()).entries;
    auto it = cache.find(s.data());
    if (it == cache.end() || it->second.selection.isNull())
        return nullptr;
    auto r = it->second.results.find(name);
    return r == it->second.results.end() ? nullptr : &r->second;
}

void ResultsManager::watch(const QSharedPointer<Selection>& s, bool created)
{
    // Direct, so the entries are gone before the selection's memory can be handed out again.
    if (created)
        connect(s.data(), &QObject::destroyed, this, &ResultsManager::selectionDestroyed,
                Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
}

void ResultsManager::selectionDestroyed(QObject* selection)
{
    Shard& shard = shardOf(selection);
    std::unordered_map<Key, SelectionEntries>::node_type dropped;
    std::lock_guard<std::shared_mutex> lock(shard.mutex);
    dropped = shard.entries.extract(selection);
}

Result ResultsManager::result(QSharedPointer<Selection> s, QSharedPointer<TimeSeriesData> t)
{
    requireBoth(s, t);
    const QString name = t->name();
    {
        std::shared_lock<std::shared_mutex> lock(shardOf(s.data()).mutex);
        if (const Result* r = findLocked(s, name))
            return *r;
    }
    const Result computed = computeResult(s, t);
    if (m_enabled)
        ErrorPropagation::addRefMatUncertInQuad(*this, s, t);
    // The entry may have been cleared or pruned meanwhile (or never stored, while disabled): then the
    // figures just computed are the answer, not an empty placeholder.
    std::shared_lock<std::shared_mutex> lock(shardOf(s.data()).mutex);
    if (const Result* r = findLocked(s, name))
        return *r;
    return computed;
}

Result* ResultsManager::result_ptr(QSharedPointer<Selection> s, QSharedPointer<TimeSeriesData> t)
{
    requireBoth(s, t);
    const QString name = t->name();
    {
        std::shared_lock<std::shared_mutex> lock(shardOf(s.data()).mutex);
        if (Result* r = findLocked(s, name))
            return r;
    }
    computeResult(s, t);
    if (m_enabled)
        ErrorPropagation::addRefMatUncertInQuad(*this, s, t);
    bool created = false;
    Result* r = nullptr;
    {
        std::lock_guard<std::shared_mutex> lock(shardOf(s.data()).mutex);
        r = &entryLocked(s, name, &created);
    }
    watch(s, created);
    return r;
}

bool ResultsManager::setPropagatedUncertainty(const QSharedPointer<Selection>& s, const QString& channel,
                                              double value)
{
    if (!s)
        return false;
    std::lock_guard<std::shared_mutex> lock(shardOf(s.data()).mutex);
    Result* r = findLocked(s, channel);
    if (r)
        r->setPropagatedUncertainty(value);
    return r;
}

bool ResultsManager::setTotalUncertainty(const QSharedPointer<Selection>& s, const QString& channel, double value)
{
    if (!s)
        return false;
    std::lock_guard<std::shared_mutex> lock(shardOf(s.data()).mutex);
    Result* r = findLocked(s, channel);
    if (r)
        r->setTotalUncertainty(value);
    return r;
}

namespace {

// The positions 0..count-1 whose selection is not null, grouped by the part of the cache that holds
// that selection (shardOf gives it), in the list's order within each part: one lock holding per part
// visits them all.
template <size_t Parts, typename Key, typename ShardOf>
std::array<std::vector<int>, Parts> positionsByPart(int count, Key keyAt, ShardOf shardOf)
{
    std::array<std::vector<int>, Parts> byPart;
    for (int i = 0; i < count; ++i)
        if (const void* key = keyAt(i))
            byPart[shardOf(key)].push_back(i);
    return byPart;
}

} // namespace

void ResultsManager::cachedResults(const QList<QSharedPointer<Selection>>& list, const QString& channel,
                                   std::vector<Result>& out, std::vector<char>& found)
{
    out.assign(size_t(list.size()), Result());
    found.assign(size_t(list.size()), 0);
    const auto byShard = positionsByPart<kShards>(
        int(list.size()), [&](int i) -> const void* { return list.at(i).data(); }, &ResultsManager::shardIndex);
    for (size_t k = 0; k < kShards; ++k) {
        if (byShard[k].empty())
            continue;
        std::shared_lock<std::shared_mutex> lock(m_shards[k].mutex);
        for (const int i : byShard[k]) {
            if (const Result* r = findLocked(list.at(i), channel)) {
                out[size_t(i)] = *r;
                found[size_t(i)] = 1;
            }
        }
    }
}

void ResultsManager::setTotalUncertainties(const QString& channel,
                                           const std::vector<std::pair<QSharedPointer<Selection>, double>>& totals)
{
    const auto byShard = positionsByPart<kShards>(
        int(totals.size()), [&](int i) -> const void* { return totals[size_t(i)].first.data(); },
        &ResultsManager::shardIndex);
    // In the list's order within each shard: a selection listed twice ends with its last total.
    for (size_t k = 0; k < kShards; ++k) {
        if (byShard[k].empty())
            continue;
        std::lock_guard<std::shared_mutex> lock(m_shards[k].mutex);
        for (const int i : byShard[k])
            if (Result* r = findLocked(totals[size_t(i)].first, channel))
                r->setTotalUncertainty(totals[size_t(i)].second);
    }
}

bool ResultsManager::visitCachedResults(const QList<QSharedPointer<Selection>>& list,
                                        const std::vector<QString>& channels,
                                        const std::function<bool(int, int)>& want,
                                        const std::function<void(int, int, Result&)>& visit)
{
    bool complete = true;
    const auto byShard = positionsByPart<kShards>(
        int(list.size()), [&](int i) -> const void* { return list.at(i).data(); }, &ResultsManager::shardIndex);
    // In the list's order within each shard.
    for (size_t k = 0; k < kShards; ++k) {
        if (byShard[k].empty())
            continue;
        Shard& shard = m_shards[k];
        std::lock_guard<std::shared_mutex> lock(shard.mutex);
        for (const int i : byShard[k]) {
            auto it = shard.entries.find(list.at(i).data());
            // Entries left by a destroyed selection whose memory this one occupies are not its own.
            auto* results = it == shard.entries.end() || it->second.selection.isNull() ? nullptr : &it->second.results;
            for (size_t j = 0; j < channels.size(); ++j) {
                if (!want(i, int(j)))
                    continue;
                const auto r = results ? results->find(channels[j]) : decltype(results->find(channels[j])){};
                if (!results || r == results->end()) {
                    complete = false;
                    continue;
                }
                visit(i, int(j), r->second);
            }
        }
    }
    return complete;
}

double ResultsManager::value(QSharedPointer<Selection> s, QSharedPointer<TimeSeriesData> t)
{
    return result(s, t).value();
}

double ResultsManager::uncertainty(QSharedPointer<Selection> s, QSharedPointer<TimeSeriesData> t)
{
    return result(s, t).uncertainty();
}

// What a computation reads of a channel, the same for every selection: read once per channel for all
// the pairs of one bulk update (each read of a channel's property takes its lock).
struct ChannelFacts
{
    QString name;
    RatioAges::Equation age;
    int units = -1; // a Result::Units, or -1 for none
    QString associated;
    bool hasExcess = false;
    double excess = 0.0;
    int cycle = -1; // whether the excess-error chain runs in a circle; -1 until asked
    QString inputName;
    QString externalSensitivityKey;
    QString sensitivityKey;
    bool concentration = false;
    bool wtpc = false;
    int index = -1; // the channel's place in the update's list, -1 outside it
    // The channel's time vector and time extent, read together; null when the time vector was
    // replaced while they were read.
    QSharedPointer<OstrelArray> time;
    double timeMin = 0.0;
    double timeMax = 0.0;
};

// What a computation reads of a selection, the same for every channel.
struct SelectionFacts
{
    TimeSeriesData::StatsMethod method = TimeSeriesData::Default;
    bool propertiesKnown = false;
    QVariantMap properties;
    // The detection limits of the selection's cached results before the update, by channel place.
    bool limitsKnown = false;
    std::vector<std::array<double, 3>> limits;
    std::vector<char> hasLimits;
    // The mean of the relative yield over the selection, the same for every concentration channel.
    bool yieldKnown = false;
    bool yieldFailed = false;
    double yieldMean = 0.0;
    // The selection's index ranges on the time vectors met so far, by vector and time extent: every
    // channel on the same vector has the same ranges, found once instead of once per channel.
    struct Ranges
    {
        const OstrelArray* time;
        double timeMin;
        double timeMax;
        bool ok;
        TimeSeriesSegment segment;
    };
    std::vector<Ranges> ranges;
};

// The channels and the baseline selections a computation looks up in the data manager, found once
// per name for all the pairs of one bulk update, with the facts of the channels and selections met.
class ResultsManager::ChannelLookup
{
public:
    explicit ChannelLookup(DataManager* data) : m_data(data) {}

    // The channel of that name, of any kind; throws the data manager's error when there is none.
    QSharedPointer<TimeSeriesData> get(const QString& name)
    {
        const Found& f = lookup(name);
        if (!f.channel)
            throw std::runtime_error(f.error);
        return f.channel;
    }
    // The same, or null when there is none.
    QSharedPointer<TimeSeriesData> find(const QString& name) { return lookup(name).channel; }

    // The selections of the first baseline group, ordered by start; empty without such a group.
    const QList<QSharedPointer<Selection>>& baselines()
    {
        if (!m_baselinesKnown) {
            if (m_data->haveBaselineGroup())
                if (const QSharedPointer<SelectionGroup> g = m_data->firstBaselineGroup())
                    m_baselines = g->selections();
            m_baselinesKnown = true;
        }
        return m_baselines;
    }

    // The channels of a bulk update, in its order: their facts are numbered by that order.
    void setChannels(const QList<QSharedPointer<TimeSeriesData>>& channels)
    {
        m_bulk = true;
        m_listed.clear();
        for (int j = 0; j < channels.size(); ++j) {
            ChannelFacts& c = channel(channels.at(j));
            c.index = j;
            m_listed.push_back(c.name);
        }
    }
    // The names of the update's channels, by place.
    const std::vector<QString>& listedNames() const { return m_listed; }

    ChannelFacts& channel(const QSharedPointer<TimeSeriesData>& t)
    {
        auto it = m_channels.find(t.data());
        if (it == m_channels.end()) {
            ChannelFacts c;
            // A copy of the name's characters of this lookup's own: the results a bulk update stores
            // take their keys from it, and copies of the channel's own text made on every thread at
            // once all counted their references on the same memory.
            const QString name = t->name();
            c.name = QString(name.constData(), name.size());
            c.age = RatioAges::equationOf(t.data());
            const QString units = t->property("Units").toString();
            if (units == QString::fromUtf8("\u00B5g.g-1") || units == QLatin1String("ppm"))
                c.units = Result::ppm;
            // "wt%" is what the conversion of concentration channels to weight percent writes.
            else if (units == QLatin1String("wtpc") || units == QLatin1String("wt%"))
                c.units = Result::wtpc;
            c.associated = t->property(kAssociatedChannel).toString();
            c.excess = t->property(kExcessError).toDouble(&c.hasExcess);
            c.inputName = t->property("AssociatedInputChannel").toString();
            c.externalSensitivityKey = QStringLiteral("External Sensitivity %1").arg(c.inputName);
            c.sensitivityKey = QStringLiteral("Sensitivity %1").arg(c.inputName);
            c.wtpc = c.name.contains(QLatin1String("wtpc"));
            c.concentration = c.name.contains(QLatin1String("ppm")) || c.wtpc;
            c.time = t->time();
            c.timeMin = t->timeMin();
            c.timeMax = t->timeMax();
            if (t->time() != c.time)
                c.time.reset();
            it = m_channels.emplace(t.data(), std::move(c)).first;
        }
        return it->second;
    }

    SelectionFacts& selection(const QSharedPointer<Selection>& s)
    {
        auto it = m_selections.find(s.data());
        if (it == m_selections.end()) {
            SelectionFacts f;
            const bool baseline = s && isBaselineGroup(s->group());
            if (m_data)
                f.method = baseline ? m_data->baselineStatsMethod() : m_data->normalStatsMethod();
            it = m_selections.emplace(s.data(), std::move(f)).first;
        }
        return it->second;
    }

    // Whether the group holds baselines. A group's type is read once per lookup: every thread of a
    // bulk update reading it for each selection made them wait on the group's lock.
    bool isBaselineGroup(const QSharedPointer<SelectionGroup>& group)
    {
        if (!group)
            return false;
        auto it = m_groupIsBaseline.find(group.data());
        // A group destroyed meanwhile leaves its answer to one that now has its memory.
        if (it != m_groupIsBaseline.end() && it->second.first.isNull()) {
            m_groupIsBaseline.erase(it);
            it = m_groupIsBaseline.end();
        }
        if (it == m_groupIsBaseline.end())
            it = m_groupIsBaseline
                     .emplace(group.data(),
                              std::make_pair(group.toWeakRef(), group->type() == SelectionGroup::sgBaseline))
                     .first;
        return it->second.second;
    }

    // The statistics of t over s by the selection's method, as t->stats(s, method) gives them. The
    // selection's index ranges are found once per time vector and reused for the other channels on
    // it; whenever the channel's vectors may have been replaced meanwhile, or finding the ranges
    // failed, the channel forms its statistics itself.
    TimeSeriesStats stats(const QSharedPointer<TimeSeriesData>& t, const ChannelFacts& c,
                          const QSharedPointer<Selection>& s, SelectionFacts& f)
    {
        if (f.method == TimeSeriesData::Default || !c.time || !s)
            return t->stats(s, f.method);
        const TimeSeriesSegment* segment = rangesOn(t, c, s, f);
        if (!segment)
            return t->stats(s, f.method);
        // The ranges belong to the time vector the channel still has: the values read with them are
        // those the channel would read with ranges of its own.
        try {
            TimeSeriesStats result = t->stats(*segment);
            if (t->time() == c.time)
                return result;
        } catch (...) {
            if (t->time() == c.time)
                throw;
        }
        return t->stats(s, f.method);
    }

    // Facts of selections are kept while one selection's channels are computed (the selection, its
    // link and the baselines near it), then forgotten.
    void forgetSelections() { m_selections.clear(); }

    // A selection property as Selection::property gives it. A bulk update reads all of them once for
    // the many channels of a selection; a single result reads only the one or two it asks for (the
    // keys asked for are never one of the names Selection::property computes).
    QVariant selectionProperty(const QSharedPointer<Selection>& s, SelectionFacts& f, const QString& key)
    {
        if (!m_bulk)
            return s->property(key);
        if (!f.propertiesKnown) {
            f.properties = s->properties();
            f.propertiesKnown = true;
        }
        return f.properties.value(key);
    }

private:
    // The ranges of s on c's time vector, found through t (on that vector) when first asked for;
    // null when they could not be found.
    const TimeSeriesSegment* rangesOn(const QSharedPointer<TimeSeriesData>& t, const ChannelFacts& c,
                                      const QSharedPointer<Selection>& s, SelectionFacts& f)
    {
        for (const SelectionFacts::Ranges& r : f.ranges)
            if (r.time == c.time.data() && r.timeMin == c.timeMin && r.timeMax == c.timeMax)
                return r.ok ? &r.segment : nullptr;
        SelectionFacts::Ranges r{c.time.data(), c.timeMin, c.timeMax, false, TimeSeriesSegment()};
        try {
            // As the statistics find them: one range per part of a linked selection, in its order.
            const QList<QSharedPointer<Selection>> parts =
                s->isLinked() ? s->linkedSelections() : QList<QSharedPointer<Selection>>{s};
            for (const QSharedPointer<Selection>& part : parts) {
                const size_t last = t->endIndex(part);
                const size_t first = t->startIndex(part);
                r.segment.ranges.append(qMakePair(first, last));
            }
            r.segment.selection = s;
            r.segment.method = f.method;
            r.ok = true;
        } catch (const std::exception&) {
            r.ok = false;
        }
        // Ranges found while the time vector changed are not kept.
        if (t->time() != c.time)
            return nullptr;
        f.ranges.push_back(std::move(r));
        return f.ranges.back().ok ? &f.ranges.back().segment : nullptr;
    }

    struct Found
    {
        QSharedPointer<TimeSeriesData> channel;
        std::string error;
    };
    const Found& lookup(const QString& name)
    {
        auto it = m_found.find(name);
        if (it == m_found.end()) {
            Found f;
            try {
                f.channel = m_data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
            } catch (const std::exception& e) {
                f.error = e.what();
            }
            it = m_found.insert(name, f);
        }
        return *it;
    }

    DataManager* m_data;
    QHash<QString, Found> m_found;
    QList<QSharedPointer<Selection>> m_baselines;
    bool m_baselinesKnown = false;
    std::unordered_map<const TimeSeriesData*, ChannelFacts> m_channels;
    std::unordered_map<const Selection*, SelectionFacts> m_selections;
    std::unordered_map<const SelectionGroup*, std::pair<QWeakPointer<SelectionGroup>, bool>>
        m_groupIsBaseline;
    std::vector<QString> m_listed;
    bool m_bulk = false; // the lookup of a bulk update, which sets its channels
};

bool ResultsManager::excessErrorCycle(const QSharedPointer<TimeSeriesData>& t, ChannelLookup& lookup) const
{
    QSet<QString> passed{t->name()};
    QString next = t->property(kAssociatedChannel).toString();
    while (!next.isEmpty()) {
        if (passed.contains(next))
            return true;
        passed.insert(next);
        const QSharedPointer<TimeSeriesData> channel = lookup.find(next);
        if (!channel)
            return false;
        // Only a channel that itself carries an excess error goes on to its associated channel.
        bool ok = false;
        channel->property(kExcessError).toDouble(&ok);
        if (!ok)
            return false;
        next = channel->property(kAssociatedChannel).toString();
    }
    return false;
}

void ResultsManager::warnExcessErrorCycle(const QString& channel, const QString& associated)
{
    {
        std::lock_guard<std::mutex> lock(m_notesMutex);
        if (m_cycleWarnings.contains(channel))
            return;
        m_cycleWarnings.insert(channel);
    }
    ResultWarnings::warn(
        tr("The excess error of channel %1 is associated with channel %2, which leads back to %1. Its "
           "results carry no excess error.")
            .arg(channel, associated));
}

Result ResultsManager::computeResult(QSharedPointer<Selection> s, QSharedPointer<TimeSeriesData> t)
{
    ChannelLookup lookup(Session().data());
    return computeResult(s, t, lookup);
}

Result ResultsManager::computeResult(const QSharedPointer<Selection>& s, const QSharedPointer<TimeSeriesData>& t,
                                     ChannelLookup& lookup)
{
    std::vector<DeferredResult>* const deferred = std::exchange(t_deferred, nullptr);
    if (!m_enabled)
        return Result();

    ChannelFacts& channel = lookup.channel(t);
    const QString& name = channel.name;
    try {
        SelectionFacts& selection = lookup.selection(s);
        const TimeSeriesStats st = lookup.stats(t, channel, s, selection);

        // A recomputation keeps the earlier limits unless new ones are found below. The entry is
        // only read here: an entry made now would be seen half-done by other threads. A bulk update
        // reads the limits of all its channels for a selection under one holding of the lock.
        Result r(st.mean, st.uncertainty, st.numberOfPoints, st.numberOfOutliers, st.numberOfFinitePoints, st.sum);
        if (channel.index >= 0) {
            if (!selection.limitsKnown) {
                const std::vector<QString>& names = lookup.listedNames();
                selection.limits.assign(names.size(), {kNaN, kNaN, kNaN});
                selection.hasLimits.assign(names.size(), 0);
                std::shared_lock<std::shared_mutex> lock(shardOf(s.data()).mutex);
                for (size_t j = 0; j < names.size(); ++j) {
                    if (const Result* previous = findLocked(s, names[j])) {
                        selection.limits[j] = {previous->LOD_Longerich(), previous->LOD_Howell(),
                                               previous->LOD_Pettke()};
                        selection.hasLimits[j] = 1;
                    }
                }
                selection.limitsKnown = true;
            }
            const size_t j = size_t(channel.index);
            if (selection.hasLimits[j]) {
                r.setLOD_Longerich(selection.limits[j][0]);
                r.setLOD_Howell(selection.limits[j][1]);
                r.setLOD_Pettke(selection.limits[j][2]);
            }
        } else {
            std::shared_lock<std::shared_mutex> lock(shardOf(s.data()).mutex);
            if (const Result* previous = findLocked(s, name)) {
                r.setLOD_Longerich(previous->LOD_Longerich());
                r.setLOD_Howell(previous->LOD_Howell());
                r.setLOD_Pettke(previous->LOD_Pettke());
            }
        }

        // An age channel: the age of the selection's mean ratio, the ratio's uncertainty carried
        // through the age equation and the ratio's counts (the mean of per-point ages is biased).
        const RatioAges::Equation& age = channel.age;
        if (age.kind != RatioAges::Equation::NoAge) {
            const QSharedPointer<TimeSeriesData> ratio = lookup.get(age.ratioChannel);
            if (ratio == t || RatioAges::equationOf(ratio.data()).kind != RatioAges::Equation::NoAge)
                throw std::runtime_error("The ratio channel of an age is itself an age.");
            const Result rr = result(s, ratio);
            double slope = kNaN;
            const double value = RatioAges::ageMa(age, rr.value(), &slope);
            r = Result(value, std::abs(slope) * rr.uncertainty(), rr.noOfPoints(), rr.noOfOutliers(),
                       rr.numFinitePoints(), st.sum);
        }

        if (channel.units >= 0)
            r.setUnits(Result::Units(channel.units));

        // Excess error found by the error propagation: restore the propagated uncertainty of this
        // result and of the channel the excess error was measured on. A channel whose chain of
        // associated channels comes back to itself would compute itself for ever: it gets none.
        try {
            const QString& associated = channel.associated;
            const double excess = channel.excess;
            if (channel.hasExcess && !associated.isEmpty()) {
                if (channel.cycle < 0)
                    channel.cycle = excessErrorCycle(t, lookup) ? 1 : 0;
                if (channel.cycle == 1) {
                    warnExcessErrorCycle(name, associated);
                } else {
                    const QSharedPointer<TimeSeriesData> ac = lookup.get(associated);
                    const Result ar = result(s, ac);
                    const double a = ar.value() * excess;
                    const double b = ar.uncertaintyAs2SE() * 0.5;
                    const double p = 2.0 * std::sqrt(a * a + b * b);
                    setPropagatedUncertainty(s, ac->name(), p);
                    r.setPropagatedUncertainty(p / ar.uncertaintyAs2SE() * r.uncertaintyAs2SE());
                }
            }
        } catch (const std::exception& e) {
            qCDebug(lcData) << "Excess error of" << name << "not applied:" << e.what();
        }

        const QString& inputName = channel.inputName;
        bool sensOk = false;
        double sens = lookup.selectionProperty(s, selection, channel.externalSensitivityKey).toDouble(&sensOk);
        if (!sensOk)
            sens = lookup.selectionProperty(s, selection, channel.sensitivityKey).toDouble(&sensOk);

        if (channel.concentration && sensOk && std::isnormal(sens) && sens > 0.0) {
            double f = sens;
            if (!selection.yieldKnown) {
                // Read once per selection for all its concentration channels.
                selection.yieldFailed = true;
                try {
                    if (const QSharedPointer<TimeSeriesData> yield = lookup.find(QStringLiteral("RelativeYield"))) {
                        selection.yieldMean = yield->stats(s, selection.method).mean;
                        selection.yieldFailed = false;
                    }
                } catch (const std::exception&) {
                }
                selection.yieldKnown = true;
            }
            if (!selection.yieldFailed)
                f = sens * selection.yieldMean;

            // The input channel, looked up once for both kinds of limits.
            QSharedPointer<TimeSeriesData> li;
            try {
                li = lookup.get(inputName);
                if (li->hasArrayProperty(QStringLiteral("LIBSBackgroundSD"))) {
                    const OstrelArray sd = li->arrayProperty(QStringLiteral("LIBSBackgroundSD"));
                    const size_t i0 = t->startIndex(s);
                    const size_t i1 = t->endIndex(s);
                    if (i0 >= sd.n_elem || i1 >= sd.n_elem)
                        throw std::runtime_error("End index is out of bounds for sd array.");
                    const double m = arma::mean(sd.subvec(i0, i1));
                    const double n = double(i1) - double(i0);
                    if (channel.wtpc)
                        f = f * 10000.0;
                    const DetectionLimits::Limits l = DetectionLimits::fromBackgroundSpread(m, n, f);
                    r.setLOD_Longerich(l.longerich);
                    r.setLOD_Howell(l.howell);
                }
            } catch (const std::exception& e) {
                qCDebug(lcData) << "Problem computing LIBS LOD for" << describe(s) << name << e.what();
            }

            {
                const QList<QSharedPointer<Selection>>& baselines = lookup.baselines();
                if (!baselines.isEmpty()) {
                    const double mid = s->midTimestamp();
                    auto it = std::lower_bound(baselines.begin(), baselines.end(), mid,
                                               [](const QSharedPointer<Selection>& b, double m) {
                                                   return b->midTimestamp() < m;
                                               });
                    const QSharedPointer<Selection> baseline = it == baselines.end() ? baselines.last() : *it;
                    // A missing input channel ends the computation here.
                    if (!li)
                        li = lookup.get(inputName);
                    const TimeSeriesStats bs = li->stats(baseline, lookup.selection(baseline).method);
                    const DetectionLimits::Limits l =
                        DetectionLimits::fromBaseline(bs.uncertainty * 0.5, bs.mean, double(st.numberOfFinitePoints),
                                                      double(bs.numberOfFinitePoints), li->dwellTimeInMSecs() / 1000.0, f);
                    r.setLOD_Longerich(l.longerich);
                    r.setLOD_Howell(l.howell);
                    r.setLOD_Pettke(l.pettke);
                }
            }
        }
        // A channel without a sensitivity has no detection limit at all.
        if (sens <= 0.0) {
            r.setLOD_Longerich(kInf);
            r.setLOD_Howell(kInf);
            r.setLOD_Pettke(kInf);
        }

        if (deferred) {
            deferred->push_back({s, name, r});
            return r;
        }
        bool created = false;
        {
            std::lock_guard<std::shared_mutex> lock(shardOf(s.data()).mutex);
            entryLocked(s, name, &created) = r;
        }
        watch(s, created);
        return r;
    } catch (const std::exception& e) {
        qCDebug(lcData) << "Problem computing result for" << describe(s) << name << e.what();
        const Result failed(kNaN, kNaN, 0, 0, 0, kNaN);
        if (deferred) {
            deferred->push_back({s, name, failed});
            return failed;
        }
        bool created = false;
        {
            std::lock_guard<std::shared_mutex> lock(shardOf(s.data()).mutex);
            entryLocked(s, name, &created) = failed;
        }
        watch(s, created);
        return failed;
    }
}

std::vector<Result> ResultsManager::results(const QList<QSharedPointer<Selection>>& list,
                                            const QSharedPointer<TimeSeriesData>& t)
{
    std::vector<Result> out;
    out.reserve(size_t(list.size()));
    if (list.isEmpty())
        return out;
    requireBoth(list.first(), t);
    const QString name = t->name();
    ChannelLookup lookup(Session().data());
    for (const QSharedPointer<Selection>& s : list) {
        requireBoth(s, t);
        {
            std::shared_lock<std::shared_mutex> lock(shardOf(s.data()).mutex);
            if (const Result* r = findLocked(s, name)) {
                out.push_back(*r);
                continue;
            }
        }
        // As result() does, with one lookup for the list: the facts of a selection are its own.
        const Result computed = computeResult(s, t, lookup);
        lookup.forgetSelections();
        if (m_enabled)
            ErrorPropagation::addRefMatUncertInQuad(*this, s, t);
        std::shared_lock<std::shared_mutex> lock(shardOf(s.data()).mutex);
        const Result* r = findLocked(s, name);
        out.push_back(r ? *r : computed);
    }
    return out;
}

void ResultsManager::update(QList<QSharedPointer<Selection>> slist, QList<QSharedPointer<TimeSeriesData>> tlist)
{
    emit updateStart();
    QElapsedTimer timer;
    timer.start();

    DataManager* data = Session().data();
    if (slist.isEmpty()) {
        for (const QSharedPointer<SelectionGroup>& g : data->selectionGroups())
            slist.append(g->selections());
    }
    if (tlist.isEmpty())
        tlist = data->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap());

    // The statistics of every pair, each independent of the others (the cache takes its own lock, the
    // channels read their vectors under theirs): on several threads when there are many, each with
    // a lookup of its own. A session of 1,600 selections and 30 channels spent half a second here.
    // A channel with an excess error reads and amends the results of its associated channel: the
    // results computed before it are stored first, and its own is stored at once, as one by one.
    // Concentrations and internal standards have no results over baselines of their own; those the
    // reference-material uncertainty below asks for are computed here with the rest, not one by one
    // after it.
    std::vector<char> amending(size_t(tlist.size()), 0);
    std::vector<char> notOverBaselines(size_t(tlist.size()), 0);
    std::vector<char> materialUncertainty(size_t(tlist.size()), 0);
    std::vector<QVariant> material(size_t(tlist.size()));
    for (int j = 0; j < tlist.size(); ++j) {
        const QSharedPointer<TimeSeriesData>& t = tlist.at(j);
        amending[size_t(j)] = !t->property(kAssociatedChannel).toString().isEmpty();
        const QString name = t->name();
        notOverBaselines[size_t(j)] =
            name.contains(QLatin1String("ppm")) || name.contains(QLatin1String("InternalStandard"));
        if (notOverBaselines[size_t(j)]) {
            const QVariantMap properties = t->properties();
            bool ok = false;
            properties.value(QStringLiteral("Reference Material uncertainty")).toDouble(&ok);
            materialUncertainty[size_t(j)] = ok;
            material[size_t(j)] = properties.value(QStringLiteral("Reference Material"));
        }
    }
    const auto computeSelections = [&](int first, int step) {
        ChannelLookup lookup(data);
        lookup.setChannels(tlist);
        std::vector<DeferredResult> pending;
        std::vector<QSharedPointer<Selection>> created;
        const auto store = [&] {
            if (pending.empty())
                return;
            // The pending results are of one selection and its link: one holding of each of their
            // shards' locks, in the order computed within each.
            std::vector<char> stored(pending.size(), 0);
            for (size_t first = 0; first < pending.size(); ++first) {
                if (stored[first])
                    continue;
                const size_t k = shardIndex(pending[first].selection.data());
                std::lock_guard<std::shared_mutex> lock(m_shards[k].mutex);
                for (size_t i = first; i < pending.size(); ++i) {
                    DeferredResult& d = pending[i];
                    if (stored[i] || shardIndex(d.selection.data()) != k)
                        continue;
                    bool made = false;
                    entryLocked(d.selection, d.name, &made) = d.result;
                    stored[i] = 1;
                    if (made)
                        created.push_back(d.selection);
                }
            }
            for (const QSharedPointer<Selection>& s : created)
                watch(s, true);
            pending.clear();
            created.clear();
        };
        const auto compute = [&](const QSharedPointer<Selection>& s, const QSharedPointer<TimeSeriesData>& t, bool now) {
            t_deferred = now ? nullptr : &pending;
            computeResult(s, t, lookup);
            t_deferred = nullptr;
        };
        for (int i = first; i < slist.size(); i += step) {
            const QSharedPointer<Selection>& s = slist.at(i);
            const QSharedPointer<SelectionGroup> group = s->group();
            const bool baseline = lookup.isBaselineGroup(group);
            const QSharedPointer<Selection> linked = s->hasLinks() ? s->linkedSelection() : QSharedPointer<Selection>();
            QVariant groupName;
            if (baseline)
                groupName = QVariant(group->name());
            for (int j = 0; j < tlist.size(); ++j) {
                const QSharedPointer<TimeSeriesData>& t = tlist.at(j);
                const bool ownSkipped = baseline && notOverBaselines[size_t(j)];
                if (ownSkipped && !(materialUncertainty[size_t(j)] && material[size_t(j)] != groupName))
                    continue;
                const bool now = amending[size_t(j)];
                if (now)
                    store();
                compute(s, t, now);
                if (linked && !ownSkipped)
                    compute(linked, t, now);
            }
            store();
            lookup.forgetSelections();
        }
    };
    const qint64 pairs = qint64(slist.size()) * qint64(tlist.size());
    const int threads = pairs >= kParallelUpdatePairs
                            ? int(std::min<qint64>({qint64(std::max(1u, std::thread::hardware_concurrency())), 8,
                                                    qint64(slist.size())}))
                            : 1;
    runOnThreads(size_t(threads), [&](size_t t) { computeSelections(int(t), threads); });
    // Associated results (functions of schemes, some of them Python) on the calling thread, in the
    // selections' order, once every statistic is in the cache.
    const QStringList associatedNames = m_associated.associatedResultNames();
    for (const QSharedPointer<Selection>& s : qAsConst(slist))
        m_associated.updateAssociatedResults(associatedNames, QList<QSharedPointer<Selection>>{s});
    ErrorPropagation::addRefMatUncertsInQuad(*this, slist, tlist);

    if (qint64(slist.size()) * qint64(tlist.size()) > kTimedUpdatePairs)
        qCDebug(lcData).noquote() << "ResultsManager::update took" << timer.elapsed() << "ms";
    emit updateFinished();
}

void ResultsManager::update(QList<QSharedPointer<SelectionGroup>> sglist, QList<QSharedPointer<TimeSeriesData>> tlist)
{
    QList<QSharedPointer<Selection>> selections;
    for (const QSharedPointer<SelectionGroup>& g : qAsConst(sglist))
        selections.append(g->selections());
    update(selections, tlist);
}

void ResultsManager::pruneChannel(const QString& name)
{
    for (Shard& shard : m_shards) {
        std::lock_guard<std::shared_mutex> lock(shard.mutex);
        for (auto& entry : shard.entries)
            entry.second.results.erase(name);
    }
}

void ResultsManager::pruneSelections(QList<QSharedPointer<Selection>> list)
{
    // The entries are taken out under the locks and destroyed after.
    std::vector<std::unordered_map<Key, SelectionEntries>::node_type> dropped;
    dropped.reserve(size_t(list.size()));
    for (const QSharedPointer<Selection>& s : qAsConst(list)) {
        Shard& shard = shardOf(s.data());
        std::lock_guard<std::shared_mutex> lock(shard.mutex);
        dropped.push_back(shard.entries.extract(s.data()));
    }
}

void ResultsManager::pruneSelections(SelectionGroup::SelectionGroupTypes types)
{
    QList<QSharedPointer<Selection>> selections;
    for (const QSharedPointer<SelectionGroup>& g : Session().data()->selectionGroups(types))
        selections.append(g->selections());
    pruneSelections(selections);
}

void ResultsManager::read(QJsonObject json)
{
    qCDebug(lcData) << json.value(QStringLiteral("Results")).toObject().toVariantMap();
}

void ResultsManager::write(QJsonObject& json) const
{
    DataManager* data = Session().data();
    const QStringList channels = data->channelList(TimeSeriesData::AllTimeSeriesTypes, QString());
    QJsonObject top;
    for (const QSharedPointer<SelectionGroup>& group : data->selectionGroups()) {
        QJsonObject groupObject;
        for (const QSharedPointer<Selection>& s : group->selections()) {
            const QUuid uuid = s->property(QStringLiteral("UUID")).toUuid();
            QJsonObject selectionObject;
            for (const QString& name : channels) {
                QJsonObject channelObject;
                // One pair that cannot be computed must not cost the whole snapshot.
                try {
                    const TimeSeriesStats st =
                        data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes)->stats(s, TimeSeriesData::Default);
                    channelObject.insert(QStringLiteral("Average"), st.mean);
                    channelObject.insert(QStringLiteral("Uncertainty"), st.uncertainty);
                } catch (const std::exception& e) {
                    qCDebug(lcData) << "No statistics of" << name << "over" << describe(s) << e.what();
                    channelObject.insert(QStringLiteral("Average"), QStringLiteral("err"));
                    channelObject.insert(QStringLiteral("Uncertainty"), QStringLiteral("err"));
                }
                selectionObject.insert(name, channelObject);
            }
            groupObject.insert(uuid.toString(), selectionObject);
        }
        top.insert(group->name(), groupObject);
    }
    json.insert(QStringLiteral("Results"), top);
}

void ResultsManager::registerAssociatedResult(const QString& name, AssociatedResults::Function fn)
{
    m_associated.registerAssociatedResult(name, std::move(fn));
    emit resultsEdited();
}

void ResultsManager::removeAssociatedResult(const QString& name)
{
    m_associated.removeAssociatedResult(name);
    emit resultsEdited();
}

QStringList ResultsManager::associatedResultNames() const
{
    return m_associated.associatedResultNames();
}

Result ResultsManager::associatedResult(QSharedPointer<Selection> s, const QString& name)
{
    return m_associated.associatedResult(std::move(s), name);
}

void ResultsManager::updateAssociatedResults(QStringList names, QList<QSharedPointer<Selection>> selections)
{
    m_associated.updateAssociatedResults(std::move(names), std::move(selections));
}

void ResultsManager::updateAssociatedResults(QStringList names, QList<QSharedPointer<SelectionGroup>> groups)
{
    m_associated.updateAssociatedResults(std::move(names), std::move(groups));
}

void ResultsManager::propagateErrors(QList<QSharedPointer<SelectionGroup>> sglist,
                                     QList<QSharedPointer<TimeSeriesData>> tlist,
                                     QSharedPointer<TimeSeriesData> nonDriftCorrectedChannel, const QString& rmName)
{
    ErrorPropagation::propagateErrors(*this, std::move(sglist), std::move(tlist), std::move(nonDriftCorrectedChannel),
                                      rmName);
    emit resultsEdited();
}

void ResultsManager::addRefMatUncertsInQuad(QList<QSharedPointer<Selection>> sellist,
                                            QList<QSharedPointer<TimeSeriesData>> tlist)
{
    ErrorPropagation::addRefMatUncertsInQuad(*this, std::move(sellist), std::move(tlist));
    emit resultsEdited();
}

void ResultsManager::addRefMatUncertsInQuad(QList<QSharedPointer<SelectionGroup>> sglist,
                                            QList<QSharedPointer<TimeSeriesData>> tlist)
{
    ErrorPropagation::addRefMatUncertsInQuad(*this, std::move(sglist), std::move(tlist));
    emit resultsEdited();
}
