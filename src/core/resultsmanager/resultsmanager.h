#pragma once

#include "ostrelcore_global.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "results/result.h"
#include "resultsmanager/associatedresults.h"
#include "resultsmanager/groupstatsstruct.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <QWeakPointer>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

// The session's cache of results: one Result per selection and channel, computed on demand from the
// channel's statistics over the selection (with units, propagated uncertainty and detection limits)
// and kept until the cache is cleared or pruned. Also forms the statistics of a channel over a
// selection group and the JSON snapshot of every selection's statistics.
//
// A selection's entries belong to that selection object: they are dropped when it is destroyed, and
// a later selection that happens to occupy the same memory never sees them. A channel's entries
// follow its name.
class OSTREL_CORE_EXPORT ResultsManager : public QObject
{
    Q_OBJECT
public:
    enum OutlierRejectionType { None = 0, TwoSDRejection = 1, ThreeSDRejection = 2 };
    Q_ENUM(OutlierRejectionType)
    enum AverageType { Mean = 0, Median = 1, WeightedMean = 2 };
    Q_ENUM(AverageType)
    enum UncertaintyType {
        TwoSDabsolute = 0,
        TwoSDpercent = 1,
        TwoSDppm = 2,
        TwoSEabsolute = 3,
        TwoSEpercent = 4,
        TwoSEppm = 5
    };
    Q_ENUM(UncertaintyType)

    // What the group statistics take from one selection's result.
    struct GroupStatsInput
    {
        double value;
        double uncertainty; // two standard errors, or the propagated uncertainty when preferred
        int finitePoints;
    };

    explicit ResultsManager(QObject* parent = nullptr);
    ~ResultsManager() override;

    // Shows json["Results"] in the debug output; restores nothing.
    Q_INVOKABLE void read(QJsonObject json);
    // Sets json["Results"] to each channel's mean and uncertainty over each selection, by group
    // name, selection UUID and channel name, computed afresh from the session's data. A pair whose
    // statistics cannot be formed (a selection outside the channel's span) reads "err".
    Q_INVOKABLE void write(QJsonObject& json) const;

    Q_INVOKABLE Result result(QSharedPointer<Selection> s, QSharedPointer<TimeSeriesData> t);
    // The results of t over the listed selections, each as result() gives it; what a computation
    // reads of the channel is read once for the whole list.
    std::vector<Result> results(const QList<QSharedPointer<Selection>>& list, const QSharedPointer<TimeSeriesData>& t);
    Q_INVOKABLE double value(QSharedPointer<Selection> s, QSharedPointer<TimeSeriesData> t);
    Q_INVOKABLE double uncertainty(QSharedPointer<Selection> s, QSharedPointer<TimeSeriesData> t);
    Q_INVOKABLE double groupMean(QSharedPointer<SelectionGroup> group, QSharedPointer<TimeSeriesData> channel);
    Q_INVOKABLE bool isEnabled() const { return m_enabled; }

    // The cache entry itself, computed when missing. Valid until the entry is cleared or pruned.
    // Other threads copy entries under the manager's lock: change an entry through the setters
    // below, never through this pointer while anything else may read the cache.
    Result* result_ptr(QSharedPointer<Selection> s, QSharedPointer<TimeSeriesData> t);
    // Change one figure of the cached result of s for the channel of that name, under the manager's
    // lock. False (nothing changed) when there is no such entry.
    bool setPropagatedUncertainty(const QSharedPointer<Selection>& s, const QString& channel, double value);
    bool setTotalUncertainty(const QSharedPointer<Selection>& s, const QString& channel, double value);
    // The cached results of the channel of that name over the listed selections, read under one
    // holding of each lock of the cache: found[i] says whether out[i] holds the entry of list[i].
    void cachedResults(const QList<QSharedPointer<Selection>>& list, const QString& channel, std::vector<Result>& out,
                       std::vector<char>& found);
    // The total uncertainties of the channel's results over the listed selections, set under one
    // holding of each lock of the cache; a selection without an entry is passed over.
    void setTotalUncertainties(const QString& channel,
                               const std::vector<std::pair<QSharedPointer<Selection>, double>>& totals);
    // Calls visit(i, j, entry) for each listed selection i and each channel j of the names given
    // where want(i, j) holds and the cache has the entry, with each selection's entries looked up
    // once and under one holding of each lock of the cache (visit may change the entry, and must not
    // call the manager). False when any pair wanted had no entry; the others are visited all the same.
    bool visitCachedResults(const QList<QSharedPointer<Selection>>& list, const std::vector<QString>& channels,
                            const std::function<bool(int, int)>& want,
                            const std::function<void(int, int, Result&)>& visit);

    void pruneChannel(const QString& name);
    void pruneSelections(SelectionGroup::SelectionGroupTypes types);
    void pruneSelections(QList<QSharedPointer<Selection>> list);

    GroupStatsStruct groupStats(QSharedPointer<SelectionGroup> group, QSharedPointer<TimeSeriesData> channel,
                                OutlierRejectionType rejection, AverageType average, UncertaintyType uncertaintyType,
                                bool preferPropagated);
    // The same statistics over figures already fetched, one per counted selection in the group's order.
    static GroupStatsStruct groupStats(const QVector<GroupStatsInput>& inputs, OutlierRejectionType rejection,
                                       AverageType average, UncertaintyType uncertaintyType);

    // Forgets every cached result and associated value, as clear() does, but keeps the registered
    // associated results: the next request computes every value again from the current data.
    void clearCache();

    // The number of selections that have entries; for tests and diagnostics.
    int cachedSelectionCount() const;

    // Named per-selection results computed by registered functions (error correlations and the like).
    void registerAssociatedResult(const QString& name, AssociatedResults::Function fn);
    void removeAssociatedResult(const QString& name);
    QStringList associatedResultNames() const;
    Result associatedResult(QSharedPointer<Selection> s, const QString& name);
    void updateAssociatedResults(QStringList names, QList<QSharedPointer<Selection>> selections);
    void updateAssociatedResults(QStringList names, QList<QSharedPointer<SelectionGroup>> groups);

signals:
    void updateStart();
    void updateFinished();
    // What a session file keeps of the results changed: an associated result was registered or
    // removed, or uncertainties were propagated. Emitted on the thread that made the change.
    void resultsEdited();

public slots:
    void setEnabled(bool b);
    void clear();
    void update(QList<QSharedPointer<Selection>> slist = {}, QList<QSharedPointer<TimeSeriesData>> tlist = {});
    void update(QList<QSharedPointer<SelectionGroup>> sglist, QList<QSharedPointer<TimeSeriesData>> tlist = {});
    // Excess error of a reference material, propagated to the results of the listed channels.
    void propagateErrors(QList<QSharedPointer<SelectionGroup>> sglist, QList<QSharedPointer<TimeSeriesData>> tlist,
                         QSharedPointer<TimeSeriesData> nonDriftCorrectedChannel, const QString& rmName);
    // The reference material's own relative uncertainty added in quadrature to the results' uncertainties.
    void addRefMatUncertsInQuad(QList<QSharedPointer<Selection>> sellist, QList<QSharedPointer<TimeSeriesData>> tlist);
    void addRefMatUncertsInQuad(QList<QSharedPointer<SelectionGroup>> sglist = {},
                                QList<QSharedPointer<TimeSeriesData>> tlist = {});

private slots:
    Result computeResult(QSharedPointer<Selection> s, QSharedPointer<TimeSeriesData> t);
    void selectionDestroyed(QObject* selection);

private:
    struct StringHash
    {
        size_t operator()(const QString& s) const noexcept { return qHash(s); }
    };
    struct SelectionEntries
    {
        QWeakPointer<Selection> selection;
        std::unordered_map<QString, Result, StringHash> results;
    };
    using Key = const QObject*;
    class ChannelLookup;

    Result computeResult(const QSharedPointer<Selection>& s, const QSharedPointer<TimeSeriesData>& t,
                         ChannelLookup& lookup);

    // The entry for s and name, made empty when missing; the lock of s's shard must be held. Sets
    // *created when the selection had no entries before, so that the caller watches it for destruction.
    Result& entryLocked(const QSharedPointer<Selection>& s, const QString& name, bool* created = nullptr);
    // The entry for s and name, or null; the lock of s's shard must be held.
    Result* findLocked(const QSharedPointer<Selection>& s, const QString& name);
    // Drops the selection's entries when it is destroyed.
    void watch(const QSharedPointer<Selection>& s, bool created);
    // Whether following "Excess error associated channel" from t comes back to a channel already
    // passed (t naming itself included); such a channel's results get no excess error.
    bool excessErrorCycle(const QSharedPointer<TimeSeriesData>& t, ChannelLookup& lookup) const;
    // One warning per channel whose excess-error chain runs in a circle (until the cache is cleared).
    void warnExcessErrorCycle(const QString& channel, const QString& associated);

    // The cache is split by selection into shards, each under a lock of its own, so that threads
    // reading and storing the results of different selections seldom wait on each other. All the
    // entries of one selection are in one shard.
    struct Shard
    {
        mutable std::shared_mutex mutex;
        std::unordered_map<Key, SelectionEntries> entries;
    };
    static constexpr size_t kShards = 32;
    static size_t shardIndex(const void* key) noexcept
    {
        const auto k = reinterpret_cast<std::uintptr_t>(key);
        return size_t((k >> 4) ^ (k >> 9)) % kShards;
    }
    Shard& shardOf(const void* key) noexcept { return m_shards[shardIndex(key)]; }
    const Shard& shardOf(const void* key) const noexcept { return m_shards[shardIndex(key)]; }

    std::array<Shard, kShards> m_shards;
    // Guards the placeholders and the warnings; taken after a shard's lock, never before one.
    mutable std::mutex m_notesMutex;
    // Entries handed out empty while the manager was disabled; dropped when it is enabled again so
    // that they are not taken for computed results.
    QSet<QPair<Key, QString>> m_placeholders;
    // Channels already warned about for an excess-error chain that runs in a circle.
    QSet<QString> m_cycleWarnings;
    std::atomic<bool> m_enabled{true};
    AssociatedResults m_associated{[this] { emit updateFinished(); }};
};
