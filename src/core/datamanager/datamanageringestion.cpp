// The data manager's hand-off of data files and its derived channels.

#include "datamanager/datamanager.h"

#include "datamanager/datamanagerinternal.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "results/result.h"
#include "sessionmanager.h"
#include "system/largepages.h"
#include "system/usablecores.h"

#include <QMetaEnum>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <stdexcept>
#include <vector>

#include <sys/mman.h>

using namespace datamanagerinternal;

namespace {

const char* const kSubvecError = "Col::subvec(): indices out of bounds or incorrectly used";

// A new Input channel of one data file, with the properties an importer's channel receives.
// time and values are the channel's own copies.
// timeExtent and dataExtent are the vectors' bounds (TimeSeriesData::extentOf).
QSharedPointer<TimeSeriesData> makeInputChannel(const QString& name, int i, QSharedPointer<OstrelArray> time,
                                                QSharedPointer<OstrelArray> values, TimeSeriesData::Extent timeExtent,
                                                TimeSeriesData::Extent dataExtent, const QString& machineName,
                                                const QList<float>& dwellTimeList,
                                                const QList<QPair<QString, QString>>& massesList,
                                                const QStringList& collectorNames)
{
    auto channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput, std::move(time),
                                                          std::move(values), timeExtent, dataExtent);
    channel->setMachineName(machineName);
    channel->setUnits(QStringLiteral("CPS"));
    if (i < dwellTimeList.size())
        channel->setDwellTimeInMSecs(double(dwellTimeList.at(i)) * 1000.0);

    static const QRegularExpression elementMass(QStringLiteral("([A-Z][a-z]{0,2})(\\d{1,3})"));
    static const QRegularExpression number(QStringLiteral("([\\d.]+)"));
    const QString simple = name.simplified();
    const QRegularExpressionMatch m = elementMass.match(simple);
    if (m.hasMatch()) {
        channel->setProperty("Element", m.captured(1));
        channel->setProperty("Mass", m.captured(2));
    } else {
        channel->setProperty("Mass", number.match(simple).captured(1));
    }
    if (i < massesList.size()) {
        channel->setProperty("Pre-shift mass", massesList.at(i).first);
        channel->setProperty("Post-shift mass", massesList.at(i).second);
    }
    if (i < collectorNames.size())
        channel->setProperty("Collector", collectorNames.at(i));
    return channel;
}

// Calls each(i) for every vector i of the list, side by side on several threads when the vectors
// are large, each thread taking every threads-th vector.
void forEachVector(const std::vector<const OstrelArray*>& vectors, const std::function<void(size_t)>& each)
{
    size_t bytes = 0;
    for (const OstrelArray* v : vectors)
        bytes += size_t(v->n_elem) * sizeof(double);
    constexpr size_t parallelBytes = size_t(32) << 20;
    // (Asking for the number of processors reads a file of the system: only for large vectors.)
    const size_t threads = bytes >= parallelBytes && vectors.size() > 1
                               ? std::min<size_t>({usableCores(), 8, vectors.size()})
                               : 1;
    runOnThreads(threads, [&](size_t t) {
        for (size_t i = t; i < vectors.size(); i += threads)
            each(i);
    });
}

// Copies of many vectors, written on several threads when they are large: most of the cost of a
// copy is faulting in the fresh pages it writes, which threads share well. The vectors are allocated
// here, on the calling thread, so that their memory comes from its heap as before (memory allocated
// by short-lived threads stays in their heaps after it is freed, which raised the peak of the next
// import); each thread only writes the copies given to it.
std::vector<QSharedPointer<OstrelArray>> copiesOf(const std::vector<const OstrelArray*>& sources)
{
    std::vector<QSharedPointer<OstrelArray>> out;
    out.reserve(sources.size());
    for (const OstrelArray* s : sources)
        out.push_back(QSharedPointer<OstrelArray>::create(s->n_elem, arma::fill::none));
    forEachVector(sources, [&](size_t i) { std::copy(sources[i]->begin(), sources[i]->end(), out[i]->begin()); });
    return out;
}

// The data bounds of many vectors (TimeSeriesData::extentOf), found side by side on several threads
// when they are large: reading every channel once is most of a large file's hand-off.
std::vector<TimeSeriesData::Extent> dataExtentsOf(const std::vector<const OstrelArray*>& vectors)
{
    std::vector<TimeSeriesData::Extent> out(vectors.size());
    forEachVector(vectors, [&](size_t i) { out[i] = TimeSeriesData::extentOf(*vectors[i], true); });
    return out;
}

// Doubles in a mapping of their own, given back to the system (not to the heap) when freed.
class MappedDoubles
{
public:
    explicit MappedDoubles(size_t count) : m_count(count)
    {
        void* p = ::mmap(nullptr, count * sizeof(double), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        m_data = static_cast<double*>(p);
    }
    ~MappedDoubles()
    {
        if (m_data)
            ::munmap(m_data, m_count * sizeof(double));
    }
    MappedDoubles(MappedDoubles&& other) noexcept : m_data(other.m_data), m_count(other.m_count)
    {
        other.m_data = nullptr;
    }
    MappedDoubles& operator=(MappedDoubles&& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_count, other.m_count);
        return *this;
    }
    MappedDoubles(const MappedDoubles&) = delete;
    MappedDoubles& operator=(const MappedDoubles&) = delete;

    double* data() const { return m_data; }

private:
    double* m_data = nullptr;
    size_t m_count = 0;
};

// Index of the first element of v not less than x (v ascending).
size_t lowerBound(const OstrelArray& v, double x)
{
    return size_t(std::lower_bound(v.begin(), v.end(), x) - v.begin());
}

// The element symbol a channel name gives its "Element" property, or empty.
QString elementOf(const QString& simpleName)
{
    static const QRegularExpression elementMass(QStringLiteral("([A-Z][a-z]{0,2})(\\d{1,3})"));
    return elementMass.match(simpleName).captured(1);
}

// The name of a mass-shifted channel whose own name is held by a channel of other masses: symbol,
// selected mass, "_" and final mass (P31_47), as mass-shifted acquisitions name repeated elements.
QString shiftedName(const QString& name, const QString& pre, const QString& post)
{
    const QString element = elementOf(name);
    return element.isEmpty() ? QStringLiteral("%1_%2_%3").arg(name, pre, post)
                             : QStringLiteral("%1%2_%3").arg(element, pre, post);
}

// The name of a plain channel whose own name is held by a mass-shifted one. Mass-shifted names end in
// digits, so this one cannot meet them.
QString plainCounterpart(const QString& name)
{
    return name + QStringLiteral("_plain");
}

// Machine and masses of a mass-shifted channel as one key.
QString pairKey(const QString& machine, const QString& pre, const QString& post)
{
    return machine + QChar(0) + pre + QChar(0) + post;
}

QString criteriaText(const QVariantMap& criteria)
{
    QString text;
    for (auto it = criteria.begin(); it != criteria.end(); ++it)
        text += it.key() + QStringLiteral(": ") + it.value().toString() + QStringLiteral("; ");
    return text;
}

} // namespace

// What one call of addRawDataToInputData will do, worked out completely before anything changes.
struct DataManager::Ingestion {
    // The call's arguments.
    QString sampleName;
    const QStringList& channels;
    const QHash<QString, OstrelArray*>& inputdata;
    const OstrelArray& time;
    QDateTime start;
    QDateTime end;
    QString machineName;
    const QList<float>& dwellTimeList;
    const QList<QPair<QString, QString>>& massesList;
    const QStringList& collectorNames;
    int count = 0; // the number of channels handled: the first `count` names of `channels`

    // One channel of the file: merged into `target` at `at`, or a new channel named `name`.
    struct Round {
        int index = 0;
        QString name;
        const OstrelArray* values = nullptr;
        QSharedPointer<TimeSeriesData> target;
        size_t at = 0;
    };
    std::vector<Round> rounds;

    // Messages, logged once the locks are released; notes only when the file is taken.
    QString warning;
    QStringList notes;
    QString error;
    QStringList debugLines;
};

// The blocks of a batch's files that wait to join one existing channel.
struct DataManager::PendingJoin {
    struct Block {
        double first;
        double last;
        // One file's times, shared by the blocks of all its channels.
        QSharedPointer<const OstrelArray> time;
        // A large block's values in a vector of their own; a small block's wait packed (`offset` in
        // the channel's packed values), and this is empty.
        OstrelArray values;
        size_t offset = 0;
    };
    QSharedPointer<TimeSeriesData> channel;
    std::vector<Block> blocks;
    // The blocks' spans, first time to last: a new block is tested against its neighbours only, so a
    // batch of many files costs in proportion to the files, not to their square.
    std::multimap<double, double> spans;

    // Blocks below this many points are packed one after another into pieces of their channel, each
    // a mapping of its own. Freed at the join, the pieces go back to the system whole; thousands of
    // small vectors, interleaved in the heap with those of the other channels, would stay with the
    // heap and raise the batch's peak by all the data it joins.
    static constexpr size_t piecePoints = size_t(1) << 17; // 1 MiB
    std::vector<MappedDoubles> pieces;
    size_t packed = 0;
    // Points of the last piece already mapped: the piece is mapped ahead of its writes in steps of
    // 128 KiB, one call each instead of a page fault per 4 KiB, and no more of it than is used.
    static constexpr size_t mapStepPoints = size_t(1) << 14;
    size_t mapped = 0;

    // The block's values are copied, or moved from `movable` when it is given.
    void add(Block block, const OstrelArray& values, OstrelArray* movable)
    {
        const size_t n = values.n_elem;
        if (n >= piecePoints / 4) {
            block.values = movable ? std::move(*movable) : values;
        } else {
            block.offset = packed;
            for (size_t done = 0; done < n;) {
                const size_t at = packed % piecePoints;
                if (at == 0) {
                    pieces.emplace_back(piecePoints);
                    mapped = 0;
                }
                const size_t k = std::min(n - done, piecePoints - at);
                if (at + k > mapped) {
                    const size_t upTo = std::min(piecePoints, (at + k + mapStepPoints - 1) / mapStepPoints * mapStepPoints);
                    prefaultPages(pieces.back().data() + mapped, (upTo - mapped) * sizeof(double));
                    mapped = upTo;
                }
                std::copy(values.begin() + done, values.begin() + done + k, pieces.back().data() + at);
                done += k;
                packed += k;
            }
        }
        // The span last: a block that could not be stored (no memory) leaves no span that would refuse
        // later files.
        const double first = block.first;
        const double last = block.last;
        blocks.push_back(std::move(block));
        spans.emplace(first, last);
    }

    // Writes the block's values (as many as its times) to out.
    void copyValues(const Block& block, double* out) const
    {
        const size_t n = block.time->n_elem;
        if (!block.values.is_empty() || n == 0) {
            std::copy(block.values.begin(), block.values.begin() + std::min<size_t>(n, block.values.n_elem), out);
            return;
        }
        for (size_t done = 0, from = block.offset; done < n;) {
            const size_t at = from % piecePoints;
            const size_t k = std::min(n - done, piecePoints - at);
            const double* piece = pieces[from / piecePoints].data();
            std::copy(piece + at, piece + at + k, out + done);
            done += k;
            from += k;
        }
    }

    // Whether [first, last] overlaps a block (open intervals: blocks may touch). The blocks never
    // overlap one another, so those that start before `last` end in the order they start; walking back
    // from there, the first block of some length that ends by `first` ends the search (single-point
    // blocks sharing its start are passed over).
    bool overlaps(double first, double last) const
    {
        for (auto it = spans.lower_bound(last); it != spans.begin();) {
            --it;
            if (first < it->second && it->first < last)
                return true;
            if (it->first < it->second && it->second <= first)
                break;
        }
        return false;
    }
};

// The spans of the loaded mass-spectrometer files in milliseconds, as the records' date-times hold
// them, sorted by start with the running maximum of their ends: a new file is tested against the files
// that start before it ends, walking back only while one of them can still reach its start. Files
// appended since the last test are added as they come; any other change of the list rebuilds it.
struct DataManager::FileSpanIndex {
    struct Span {
        qint64 start;
        qint64 end;
        int order; // place in the list of imported files: the first overlapping file is the one named
        QSharedPointer<OstrelImportedFile> file;
    };
    std::vector<Span> spans;
    std::vector<qint64> maxEnd;
    int covered = 0;
    QSharedPointer<OstrelImportedFile> last; // the last record covered, held so its address stays its own

    static qint64 ms(double seconds) { return qint64(std::llround(seconds * 1000.0)); }

    void update(const QList<QSharedPointer<OstrelImportedFile>>& files)
    {
        const int n = files.size();
        if (covered > n || (covered > 0 && files.at(covered - 1) != last)) {
            spans.clear();
            maxEnd.clear();
            covered = 0;
            last.reset();
        }
        for (int i = covered; i < n; ++i) {
            const QSharedPointer<OstrelImportedFile>& file = files.at(i);
            if (!file || file->fileType() != OstrelImportedFile::MassSpec)
                continue;
            const Span span{ms(file->startTimestamp()), ms(file->endTimestamp()), i, file};
            const auto at = std::upper_bound(spans.begin(), spans.end(), span.start,
                                             [](qint64 v, const Span& s) { return v < s.start; });
            const size_t from = size_t(at - spans.begin());
            spans.insert(at, span);
            maxEnd.resize(spans.size());
            for (size_t k = from; k < spans.size(); ++k)
                maxEnd[k] = k == 0 ? spans[k].end : std::max(maxEnd[k - 1], spans[k].end);
        }
        covered = n;
        last = n > 0 ? files.at(n - 1) : QSharedPointer<OstrelImportedFile>();
    }

    // The first file in list order of that instrument whose span overlaps (start, end), or null.
    QSharedPointer<OstrelImportedFile> firstOverlap(qint64 start, qint64 end, const QString& machine) const
    {
        const auto stop = std::partition_point(spans.begin(), spans.end(), [end](const Span& s) { return s.start < end; });
        const Span* found = nullptr;
        for (size_t k = size_t(stop - spans.begin()); k-- > 0;) {
            if (maxEnd[k] <= start)
                break;
            const Span& s = spans[k];
            if (start < s.end && (!found || s.order < found->order) && s.file->machineName() == machine)
                found = &s;
        }
        return found ? found->file : QSharedPointer<OstrelImportedFile>();
    }
};

bool DataManager::overlapsPendingBlock(const TimeSeriesData* channel, double first, double last) const
{
    const QSharedPointer<PendingJoin> join = m_pendingJoins.value(channel);
    return join && join->overlaps(first, last);
}

void DataManager::beginIngestionBatch()
{
    std::lock_guard<std::mutex> session(Session().sessionDataMutex());
    ++m_ingestionBatches;
}

void DataManager::endIngestionBatch()
{
    {
        std::lock_guard<std::mutex> session(Session().sessionDataMutex());
        if (m_ingestionBatches == 0 || --m_ingestionBatches > 0)
            return;
    }
    joinPendingBlocks();
}

void DataManager::joinPendingBlocks()
{
    // The joins write under the session data mutex, as every merge does; they emit no change signal.
    std::lock_guard<std::mutex> session(Session().sessionDataMutex());
    QHash<const TimeSeriesData*, QSharedPointer<PendingJoin>> joins;
    joins.swap(m_pendingJoins);
    QSet<const TimeSeriesData*> registered;
    {
        std::lock_guard<std::mutex> lock(m_inputsMutex);
        for (const auto& c : m_inputs)
            registered.insert(c.data());
    }
    // Channels that shared their times before the join and take blocks of the same files share the
    // joined times too: the times are built once for all of them. Keyed by the channel's time vector,
    // its length and the blocks' time vectors in order.
    std::map<std::vector<quintptr>, QSharedPointer<OstrelArray>> joinedTimes;
    for (const QSharedPointer<PendingJoin>& join : joins) {
        // A channel let go of during the batch (a new session) takes nothing.
        if (!registered.contains(join->channel.data()) || join->blocks.empty())
            continue;
        TimeSeriesData& channel = *join->channel;
        std::vector<PendingJoin::Block>& blocks = join->blocks;
        std::sort(blocks.begin(), blocks.end(),
                  [](const PendingJoin::Block& a, const PendingJoin::Block& b) { return a.first < b.first; });

        // Where each block goes, by the rule of a single file's merge; the channel's vectors and the
        // blocks are then copied once into new vectors, swapped in together, so that whoever holds the
        // old ones (a view, another thread) keeps reading them unchanged.
        const QSharedPointer<OstrelArray> t = channel.time();
        const QSharedPointer<OstrelArray> d = channel.data();
        const size_t n = std::min(t->n_elem, d->n_elem);
        const double tmin = channel.timeMin();
        const double tmax = channel.timeMax();
        std::vector<size_t> places;
        arma::uword total = n;
        std::vector<quintptr> key{quintptr(t.data()), quintptr(n)};
        for (const PendingJoin::Block& b : blocks) {
            const size_t at = tmin > b.last ? 0 : tmax < b.first ? n : lowerBound(*t, b.first);
            places.push_back(std::min(at, n));
            total += b.time->n_elem;
            key.push_back(quintptr(b.time.data()));
        }
        QSharedPointer<OstrelArray>& sharedTime = joinedTimes[key];
        const bool timeBuilt = !sharedTime.isNull();
        // The new vectors are mapped in whole before they are written: a page fault for every 4 KiB
        // cost more than the copies themselves.
        auto freshVector = [total] {
            auto v = QSharedPointer<OstrelArray>::create(total, arma::fill::none);
            preferLargePages(v->memptr(), total * sizeof(double));
            prefaultPages(v->memptr(), total * sizeof(double));
            return v;
        };
        if (!timeBuilt)
            sharedTime = freshVector();
        const QSharedPointer<OstrelArray> time = sharedTime;
        // Every element is written below: no zero fill first.
        auto values = freshVector();
        size_t from = 0;
        arma::uword out = 0;
        auto copyChannel = [&](size_t to) {
            if (to > from) {
                if (!timeBuilt)
                    std::copy(t->begin() + from, t->begin() + to, time->begin() + out);
                std::copy(d->begin() + from, d->begin() + to, values->begin() + out);
                out += to - from;
                from = to;
            }
        };
        for (size_t i = 0; i < blocks.size(); ++i) {
            copyChannel(std::max(places[i], from));
            if (!timeBuilt)
                std::copy(blocks[i].time->begin(), blocks[i].time->end(), time->begin() + out);
            join->copyValues(blocks[i], values->memptr() + out);
            out += blocks[i].time->n_elem;
        }
        copyChannel(n);
        channel.replaceTimeAndData(time, values);
        // The blocks are in the channel now: freed channel by channel, the batch's peak stays near the
        // data it holds.
        std::vector<PendingJoin::Block>().swap(blocks);
        std::vector<MappedDoubles>().swap(join->pieces);
        join->packed = 0;
        join->mapped = 0;
    }
}

bool DataManager::addRawDataToInputData(const QString& sampleName, const QStringList& channels,
                                        const QHash<QString, OstrelArray*>& inputdata, const OstrelArray* inputtime,
                                        const QDateTime& sampleStartTime, const QDateTime& sampleEndTime, int nlines,
                                        const QString& machineName, const QList<float>& dwellTimeList,
                                        const QList<QPair<QString, QString>>& massesList,
                                        const QStringList& collectorNames)
{
    Q_UNUSED(nlines)
    // Without take the vectors are only read.
    return ingest(sampleName, channels, inputdata, const_cast<OstrelArray*>(inputtime), sampleStartTime,
                  sampleEndTime, machineName, dwellTimeList, massesList, collectorNames, false);
}

bool DataManager::moveRawDataToInputData(const QString& sampleName, const QStringList& channels,
                                         const QHash<QString, OstrelArray*>& inputdata, OstrelArray* inputtime,
                                         const QDateTime& sampleStartTime, const QDateTime& sampleEndTime, int nlines,
                                         const QString& machineName, const QList<float>& dwellTimeList,
                                         const QList<QPair<QString, QString>>& massesList,
                                         const QStringList& collectorNames)
{
    Q_UNUSED(nlines)
    return ingest(sampleName, channels, inputdata, inputtime, sampleStartTime, sampleEndTime, machineName,
                  dwellTimeList, massesList, collectorNames, true);
}

bool DataManager::ingest(const QString& sampleName, const QStringList& channels,
                         const QHash<QString, OstrelArray*>& inputdata, OstrelArray* inputtime,
                         const QDateTime& sampleStartTime, const QDateTime& sampleEndTime, const QString& machineName,
                         const QList<float>& dwellTimeList, const QList<QPair<QString, QString>>& massesList,
                         const QStringList& collectorNames, bool take)
{
    const QString origin = QString::fromLatin1(Q_FUNC_INFO);
    const auto refuse = [&origin](const QString& why) {
        OvLog().errorWithOrigin(why, origin);
        return false;
    };

    // Malformed input is refused before anything is looked at.
    if (!inputtime || inputtime->is_empty())
        return refuse(tr("[DataManager::addRawDataToInputData] %1 holds no time points. No data loaded.").arg(sampleName));
    const int count = inputdata.size();
    if (channels.size() < count)
        return refuse(tr("[DataManager::addRawDataToInputData] %1 names %2 channels but holds data for %3. "
                         "No data loaded.")
                          .arg(sampleName)
                          .arg(channels.size())
                          .arg(count));
    QSet<QString> seen;
    for (int i = 0; i < count; ++i) {
        const QString& raw = channels.at(i);
        const OstrelArray* values = inputdata.value(raw, nullptr);
        if (!values)
            return refuse(tr("[DataManager::addRawDataToInputData] %1 holds no data for channel %2. No data loaded.")
                              .arg(sampleName, raw));
        if (values->n_elem != inputtime->n_elem)
            return refuse(tr("[DataManager::addRawDataToInputData] channel %1 of %2 has %3 values for %4 time "
                             "points. No data loaded.")
                              .arg(raw, sampleName)
                              .arg(values->n_elem)
                              .arg(inputtime->n_elem));
        if (seen.contains(raw))
            return refuse(tr("[DataManager::addRawDataToInputData] %1 names channel %2 twice. No data loaded.")
                              .arg(sampleName, raw));
        seen.insert(raw);
    }
    // A vector can be moved from once only: one given for two channels (or for a channel and the
    // time) is copied.
    if (take) {
        QSet<const OstrelArray*> vectors{inputtime};
        for (int i = 0; i < count && take; ++i) {
            const OstrelArray* values = inputdata.value(channels.at(i));
            take = !vectors.contains(values);
            vectors.insert(values);
        }
    }
    // The vectors of the i-th channel handled, as given.
    const auto valuesOf = [&inputdata](const QString& raw) { return inputdata.value(raw, nullptr); };

    Ingestion plan{sampleName,    channels,       inputdata,      *inputtime,
                   sampleStartTime, sampleEndTime, machineName,   dwellTimeList,
                   massesList,    collectorNames, count,          {},
                   QString(),     QStringList(),  QString(),      QStringList()};
    bool accepted = true;
    {
        std::lock_guard<std::mutex> session(Session().sessionDataMutex());

        // The first data file of a session: no Input channel but the total beam exists yet.
        bool firstFile = true;
        {
            std::lock_guard<std::mutex> lock(m_inputsMutex);
            firstFile = std::all_of(m_inputs.begin(), m_inputs.end(), [](const QSharedPointer<TimeSeriesData>& c) {
                return c->name() == OstrelTotalBeamName;
            });
        }
        if (firstFile) {
            QList<QSharedPointer<TimeSeriesData>> created;
            // The bounds of the file's vectors, the time's once for all its channels.
            const TimeSeriesData::Extent timeExtent = TimeSeriesData::extentOf(*inputtime, false);
            std::vector<const OstrelArray*> given;
            for (int i = 0; i < count; ++i)
                given.push_back(valuesOf(channels.at(i)));
            const std::vector<TimeSeriesData::Extent> extents = dataExtentsOf(given);
            if (take) {
                // The file's vectors become the channels': one time for all of them.
                const auto time = QSharedPointer<OstrelArray>::create(std::move(*inputtime));
                for (int i = 0; i < count; ++i)
                    created.append(makeInputChannel(
                        channels.at(i), i, time,
                        QSharedPointer<OstrelArray>::create(std::move(*valuesOf(channels.at(i)))), timeExtent,
                        extents[size_t(i)], machineName, dwellTimeList, massesList, collectorNames));
            } else {
                // Every channel its own copy of the time and of its values.
                std::vector<const OstrelArray*> sources;
                for (int i = 0; i < count; ++i)
                    sources.insert(sources.end(), {inputtime, valuesOf(channels.at(i))});
                const std::vector<QSharedPointer<OstrelArray>> copies = copiesOf(sources);
                for (int i = 0; i < count; ++i)
                    created.append(makeInputChannel(channels.at(i), i, copies[size_t(2 * i)],
                                                    copies[size_t(2 * i + 1)], timeExtent, extents[size_t(i)],
                                                    machineName, dwellTimeList, massesList, collectorNames));
            }
            for (const auto& channel : qAsConst(created))
                watch(channel.data());
            std::lock_guard<std::mutex> lock(m_inputsMutex);
            m_inputs += created;
        } else {
            accepted = planIngestion(plan);
            if (accepted) {
                QList<QSharedPointer<TimeSeriesData>> created;
                // Taken over, the file's times are one vector for its new channels and its waiting
                // blocks; copied, one copy is shared by its waiting blocks and each new channel has its own.
                QSharedPointer<OstrelArray> fileTime;
                if (take)
                    fileTime = QSharedPointer<OstrelArray>::create(std::move(*inputtime));
                const OstrelArray& times = take ? *fileTime : *inputtime;
                QSharedPointer<const OstrelArray> blockTime = fileTime;
                std::vector<const OstrelArray*> sources;
                for (const Ingestion::Round& round : plan.rounds) {
                    if (!round.target && !take)
                        sources.insert(sources.end(), {inputtime, round.values});
                }
                const std::vector<QSharedPointer<OstrelArray>> copies = copiesOf(sources);
                // The bounds of the new channels' vectors, the time's once for all of them.
                std::vector<const OstrelArray*> fresh;
                for (const Ingestion::Round& round : plan.rounds) {
                    if (!round.target)
                        fresh.push_back(round.values);
                }
                const std::vector<TimeSeriesData::Extent> freshExtents = dataExtentsOf(fresh);
                const TimeSeriesData::Extent timeExtent =
                    fresh.empty() ? TimeSeriesData::Extent{0, 0} : TimeSeriesData::extentOf(times, false);
                size_t nextFresh = 0;
                size_t next = 0;
                for (const Ingestion::Round& round : plan.rounds) {
                    // The caller gave these vectors up (take): moving from them is allowed.
                    OstrelArray& given = *const_cast<OstrelArray*>(round.values);
                    if (round.target && m_ingestionBatches > 0) {
                        QSharedPointer<PendingJoin>& join = m_pendingJoins[round.target.data()];
                        if (!join)
                            join = QSharedPointer<PendingJoin>::create(PendingJoin{round.target, {}, {}, {}, 0});
                        if (!blockTime)
                            blockTime = QSharedPointer<const OstrelArray>::create(times);
                        join->add({times.front(), times.back(), blockTime, {}, 0}, given, take ? &given : nullptr);
                    } else if (round.target) {
                        // Both vectors at once: a reader on another thread never sees one lengthened
                        // without the other.
                        round.target->insertTimeAndData(round.at, times, given);
                        // No change signal per channel, but the cached extents must follow the data.
                        round.target->extendBounds(times, given);
                    } else if (take) {
                        created.append(makeInputChannel(round.name, round.index, fileTime,
                                                        QSharedPointer<OstrelArray>::create(std::move(given)),
                                                        timeExtent, freshExtents[nextFresh++], machineName,
                                                        dwellTimeList, massesList, collectorNames));
                    } else {
                        created.append(makeInputChannel(round.name, round.index, copies[next], copies[next + 1],
                                                        timeExtent, freshExtents[nextFresh++], machineName,
                                                        dwellTimeList, massesList, collectorNames));
                        next += 2;
                    }
                }
                for (const auto& channel : qAsConst(created))
                    watch(channel.data());
                std::lock_guard<std::mutex> lock(m_inputsMutex);
                m_inputs += created;
            }
        }
    }

    for (const QString& line : plan.debugLines)
        qCDebug(lcData) << line;
    if (!plan.warning.isEmpty())
        OvLog().warning(plan.warning);
    if (accepted)
        for (const QString& note : plan.notes)
            OvLog().warning(note);
    if (!plan.error.isEmpty())
        OvLog().errorWithOrigin(plan.error, origin);
    return accepted;
}

bool DataManager::planIngestion(Ingestion& plan) const
{
    const QStringList inputList = namesWithSessionLock(TimeSeriesData::tsInput);
    // Sets and hashes: a file of many channels meets many loaded ones.
    const QSet<QString> inputNames(inputList.begin(), inputList.end());
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");

    // A file of the same instrument whose time span overlaps a loaded one, sharing a channel with it,
    // would interleave two acquisitions.
    const bool sharesChannel = std::any_of(plan.channels.begin(), plan.channels.end(),
                                           [&inputNames](const QString& c) { return inputNames.contains(c); });
    {
        // In milliseconds, as the records' date-times hold them: making a local date-time of every
        // record for every new file cost more than the rest of an import of a thousand files.
        const qint64 start = plan.start.toMSecsSinceEpoch();
        const qint64 end = plan.end.toMSecsSinceEpoch();
        std::lock_guard<std::mutex> lock(m_importedFilesMutex);
        if (!m_fileSpans)
            m_fileSpans = QSharedPointer<FileSpanIndex>::create();
        m_fileSpans->update(m_importedFiles);
        if (const QSharedPointer<OstrelImportedFile> file =
                sharesChannel ? m_fileSpans->firstOverlap(start, end, plan.machineName) : nullptr) {
            plan.warning = tr("The timespan for %1 (%2 - %3) overlaps with %4. No data loaded.")
                               .arg(plan.sampleName, plan.start.toString(format), plan.end.toString(format),
                                    file->filePath().path());
            plan.debugLines << QStringLiteral("Aborting import due to overlap");
            return false;
        }
    }

    const double first = plan.time.front();
    const double last = plan.time.back();
    const QList<QSharedPointer<TimeSeriesData>> inputs = listWithSessionLock(TimeSeriesData::tsInput, QVariantMap());
    QHash<QString, QSharedPointer<TimeSeriesData>> byName;
    QMultiHash<QString, QSharedPointer<TimeSeriesData>> byPair; // mass-shifted channels by machine and masses
    for (const auto& c : inputs) {
        if (!byName.contains(c->name()))
            byName.insert(c->name(), c);
        if (c->hasProperty(QStringLiteral("Pre-shift mass")))
            byPair.insert(pairKey(c->machineName(), c->property("Pre-shift mass").toString(),
                                  c->property("Post-shift mass").toString()),
                          c);
    }
    auto inputNamed = [&byName](const QString& name) { return byName.value(name); };
    QSet<const TimeSeriesData*> targets;
    QSet<QString> newNames;
    QStringList renamed;
    auto taken = [&](const QString& name) { return inputNames.contains(name) || newNames.contains(name); };
    for (int i = 0; i < plan.count; ++i) {
        Ingestion::Round round;
        round.index = i;
        const QString& raw = plan.channels.at(i);
        round.values = plan.inputdata.value(raw);
        const QString simple = raw.simplified();
        const QString suffixed = QStringLiteral("%1 %2").arg(simple, plan.machineName);
        const bool shifted = i < plan.massesList.size();
        // A file without mass pairs is a plain acquisition; in a file with pairs, a channel left
        // without one (a shorter list) is found by its name alone.
        const bool plain = plan.massesList.isEmpty();

        if (shifted) {
            // A mass-shifted channel goes to the channel of this instrument that measured the same
            // element with the same pair of masses, whatever its name.
            const QString element = elementOf(simple);
            const QString pre = plan.massesList.at(i).first;
            const QString post = plan.massesList.at(i).second;
            QList<QSharedPointer<TimeSeriesData>> found;
            for (const auto& c : byPair.values(pairKey(plan.machineName, pre, post))) {
                if (c->property("Element").toString() == element)
                    found.append(c);
            }
            if (found.size() > 1) {
                QVariantMap criteria;
                criteria.insert(QStringLiteral("Pre-shift mass"), pre);
                criteria.insert(QStringLiteral("Post-shift mass"), post);
                plan.error = tr("There was an error finding a channel with the following criteria: %1 "
                                "(there was more than one match).")
                                 .arg(criteriaText(criteria));
                return false;
            }
            if (found.size() == 1) {
                round.target = found.first();
                plan.debugLines << QStringLiteral("Matched channel %1 by masses %2 / %3")
                                       .arg(round.target->name(), pre, post);
            }
        } else {
            // A plain channel goes to the plain channel of this instrument under its name, under the
            // name given for another instrument's channel of that name, or under the name it was given
            // beside a mass-shifted channel of that name.
            const QStringList candidates{simple, suffixed, plainCounterpart(simple), plainCounterpart(suffixed)};
            for (const QString& name : candidates) {
                const auto c = inputNamed(name);
                if (c && c->machineName() == plan.machineName
                    && (!plain || !c->hasProperty(QStringLiteral("Pre-shift mass")))) {
                    round.target = c;
                    break;
                }
            }
        }

        if (round.target) {
            if (targets.contains(round.target.data())) {
                plan.error = tr("[DataManager::addRawDataToInputData] two channels of %1 go to the same channel %2. "
                                "No data loaded.")
                                 .arg(plan.sampleName, round.target->name());
                return false;
            }
            targets.insert(round.target.data());

            // Where the block goes: in front, at the end, or at the first later time.
            const QSharedPointer<OstrelArray> t = round.target->time();
            const size_t n = t->n_elem;
            if (round.target->timeMin() > last)
                round.at = 0;
            else if (round.target->timeMax() < first)
                round.at = n;
            else
                round.at = lowerBound(*t, first);
            round.at = std::min(round.at, size_t(round.target->length()));
            // The channel's times must stay ascending: the block has to fit between its neighbours.
            const bool fits = (round.at == 0 || (*t)[round.at - 1] <= first) && (round.at == n || last <= (*t)[round.at]);
            if (!fits || overlapsPendingBlock(round.target.data(), first, last)) {
                plan.error = tr("[DataManager::addRawDataToInputData] the times of %1 fall inside those already "
                                "loaded for channel %2. No data loaded.")
                                 .arg(plan.sampleName, round.target->name());
                return false;
            }
        } else {
            // A new channel: its own name when free; another instrument's channel of that name makes it
            // "<name> <machine>"; a channel of other masses (or a plain one beside a mass-shifted one)
            // makes it a name of its masses.
            QString name = simple;
            if (taken(name)) {
                const auto holder = inputNamed(simple);
                if (holder && holder->machineName() != plan.machineName)
                    name = suffixed;
            }
            if (taken(name)) {
                const QString base = shifted ? shiftedName(name, plan.massesList.at(i).first,
                                                           plan.massesList.at(i).second)
                                             : plainCounterpart(name);
                name = base;
                for (int k = 2; taken(name); ++k)
                    name = QStringLiteral("%1_%2").arg(base).arg(k);
                renamed << QStringLiteral("%1 as %2").arg(raw, name);
            }
            newNames.insert(name);
            round.name = name;
        }
        plan.rounds.push_back(round);
    }
    if (!renamed.isEmpty())
        plan.notes << tr("Channels of %1 share their names with loaded channels of other masses (with or without "
                         "mass shifting); they were loaded as new channels: %2.")
                          .arg(plan.sampleName, renamed.join(QStringLiteral(", ")));
    return true;
}

void DataManager::registerTimeSeriesFromOstrelArrays(const QString& typeString, const QString& name,
                                                     const QVariantMap& properties, const OstrelArray& data,
                                                     const OstrelArray& time)
{
    OvLog().debugWithOrigin(name, QString::fromLatin1(Q_FUNC_INFO));
    TimeSeriesData::TimeSeriesType type = TimeSeriesData::tsInput;
    if (typeString == tr("intermediate"))
        type = TimeSeriesData::tsIntermediate;
    else if (typeString == tr("output"))
        type = TimeSeriesData::tsOutput;
    // The form without times puts the values on the index time (shared, as for every channel made
    // on it); the values must then be one per index-time point.
    QSharedPointer<OstrelArray> times;
    if (time.is_empty() && !data.is_empty()) {
        std::lock_guard<std::mutex> session(Session().sessionDataMutex());
        times = m_indexTime;
    } else {
        times = QSharedPointer<OstrelArray>::create(time);
    }
    auto channel = QSharedPointer<TimeSeriesData>::create(name, type, times, QSharedPointer<OstrelArray>::create(data));
    for (auto it = properties.begin(); it != properties.end(); ++it)
        channel->setProperty(it.key().toLocal8Bit().constData(), it.value());
    registerTimeSeries(type, channel, true);
}

namespace {

// Internal-standard values are stored in weight percent: a value given in other units is converted
// through the element's conversion factor.
double internalValueToWeightPercent(const QString& propertyName, const QSharedPointer<Selection>& s)
{
    if (propertyName != QLatin1String("Internal value"))
        return 1.0;
    const QString units = s->property(QStringLiteral("Internal units")).toString();
    if (units.isEmpty() || units == QLatin1String("wtpc"))
        return 1.0;
    bool known = false;
    const int from = QMetaEnum::fromType<Result::Units>().keyToValue(units.toLatin1().constData(), &known);
    if (!known)
        return 1.0;
    return Result::unitConversionFactor(Result::Units(from), Result::wtpc,
                                        s->property(QStringLiteral("Internal element")).toString());
}

} // namespace

void DataManager::createTimeSeriesFromMetaData(const QString& propertyName, QList<QSharedPointer<Selection>> selections,
                                               const QString& name, double defaultValue, double missingValue)
{
    QSharedPointer<OstrelArray> time;
    {
        std::lock_guard<std::mutex> session(Session().sessionDataMutex());
        time = m_indexTime;
    }
    auto values = QSharedPointer<OstrelArray>::create(time->n_elem);
    values->fill(defaultValue);

    if (selections.isEmpty())
        for (const auto& group : selectionGroups())
            selections += group->selections();

    QStringList categories;
    for (const auto& s : selections) {
        const QString text = s ? s->property(propertyName).toString() : QString();
        if (!text.isEmpty() && !categories.contains(text))
            categories.append(text);
    }
    std::sort(categories.begin(), categories.end());

    for (const auto& s : selections) {
        if (!s)
            continue;
        // The points n..m-1 lie in [start, end], the points a selection's statistics count (a
        // selection that ends on a sample holds that sample); fewer than two leave the default.
        const size_t n = lowerBound(*time, s->startTimestamp());
        const size_t m = size_t(std::upper_bound(time->begin(), time->end(), s->endTimestamp()) - time->begin());
        if (m < n + 2)
            continue;
        const QVariant p = s->property(propertyName);
        bool isNumber = false;
        const double number = p.isValid() ? p.toDouble(&isNumber) : 0.0;
        double value = missingValue;
        if (isNumber)
            value = number * internalValueToWeightPercent(propertyName, s);
        else if (p.isValid() && categories.contains(p.toString()))
            value = categories.indexOf(p.toString());
        values->subvec(n, m - 1).fill(value);
    }

    auto channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsIntermediate, time, values);
    emitReplaced(name, replaceIntermediate(channel));
}

void DataManager::createTimeSeriesFromSums(QSharedPointer<TimeSeriesData> baseChannel, const QString& name,
                                           const QList<QPair<QDateTime, QDateTime>>& intervals, bool overwrite,
                                           bool interpolate)
{
    if (!baseChannel)
        throw std::runtime_error(tr("[DataManager::createTimeSeriesFromSums] no base channel").toStdString());
    const bool exists = timeSeriesExists(name, TimeSeriesData::AllTimeSeriesTypes);
    if (exists && !overwrite)
        throw std::runtime_error(
            tr("Cannot create time series from sums as output channel name \"%1\" already exists.").arg(name).toStdString());

    // Everything is worked out before an existing channel is removed, so a failure leaves it in place.
    const QSharedPointer<OstrelArray> t = baseChannel->time();
    const QSharedPointer<OstrelArray> d = baseChannel->data();
    OstrelArray sums(arma::uword(intervals.size()));
    OstrelArray mids(arma::uword(intervals.size()));
    for (int i = 0; i < intervals.size(); ++i) {
        const qint64 startMs = intervals.at(i).first.toMSecsSinceEpoch();
        const qint64 endMs = intervals.at(i).second.toMSecsSinceEpoch();
        const size_t a = lowerBound(*t, double(startMs) / 1000.0);
        const size_t b1 = lowerBound(*t, double(endMs) / 1000.0); // one past the last point
        if (b1 <= a || b1 > d->n_elem)
            throw std::out_of_range(kSubvecError);
        sums[arma::uword(i)] = arma::sum(d->subvec(a, b1 - 1));
        mids[arma::uword(i)] = double(startMs + (endMs - startMs) / 2) / 1000.0;
    }

    QSharedPointer<TimeSeriesData> channel;
    if (interpolate) {
        const QSharedPointer<OstrelArray> index = indexTime();
        auto values = QSharedPointer<OstrelArray>::create();
        arma::interp1(mids, sums, *index, *values, "linear", 0.0);
        channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsIntermediate, index, values);
    } else {
        channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsIntermediate,
                                                         QSharedPointer<OstrelArray>::create(mids),
                                                         QSharedPointer<OstrelArray>::create(sums));
    }
    if (exists)
        removeTimeSeries(timeSeries(name, TimeSeriesData::AllTimeSeriesTypes));
    emitReplaced(name, replaceIntermediate(channel));
}

void DataManager::createTimeSeriesFromSums(QSharedPointer<TimeSeriesData> baseChannel, const QString& name,
                                           const QList<QSharedPointer<Selection>>& selections, double interval,
                                           double gap, bool overwrite, const QString& interpMethod)
{
    if (!baseChannel)
        throw std::runtime_error(tr("[DataManager::createTimeSeriesFromSums] no base channel").toStdString());
    const bool exists = timeSeriesExists(name, TimeSeriesData::AllTimeSeriesTypes);
    if (exists && !overwrite)
        throw std::runtime_error(
            tr("Cannot create time series from sums as output channel name \"%1\" already exists.").arg(name).toStdString());
    const QString mode = interpMethod;
    if (mode != QLatin1String("none") && mode != QLatin1String("fill") && mode != QLatin1String("interpolate"))
        throw std::runtime_error(tr("The interpolate mode must be one of \"none\", \"fill\" or \"interpolate\". "
                                    "Received \"%1\" instead.")
                                     .arg(interpMethod)
                                     .toStdString());
    // Windows advance by interval + gap: a step that is not positive would never reach the end.
    const double step = interval + gap;
    if (!(interval > 0.0) || !(step > 0.0))
        throw std::runtime_error(tr("[DataManager::createTimeSeriesFromSums] the window length (%1 s) and the step "
                                    "from one window to the next (%2 s) must be positive.")
                                     .arg(interval)
                                     .arg(step)
                                     .toStdString());

    const QSharedPointer<OstrelArray> t = baseChannel->time();
    const QSharedPointer<OstrelArray> d = baseChannel->data();
    const QString origin = QString::fromLatin1(Q_FUNC_INFO);
    const QString format = QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz");

    std::vector<std::pair<size_t, size_t>> windows;
    for (const auto& s : selections) {
        if (!s)
            continue;
        const size_t p = lowerBound(*t, s->startTimestamp());
        if (p >= t->n_elem)
            throw std::out_of_range("Mat::operator(): index out of bounds");
        const double end = s->endTimestamp();
        for (double h = (*t)[p]; end > h; h += step) {
            if (!(h + step > h))
                throw std::runtime_error(tr("[DataManager::createTimeSeriesFromSums] the step of %1 s is too small "
                                            "for times of this size.")
                                             .arg(step)
                                             .toStdString());
            const size_t a = lowerBound(*t, h);
            const size_t b1 = lowerBound(*t, h + interval);
            const QString at = Selection::dateTimeFromSeconds(h).toString(format);
            if (b1 >= a + 2) {
                windows.emplace_back(a, b1 - 1);
            } else if (b1 == a + 1) {
                OvLog().warningWithOrigin(
                    tr("There was an issue with an interval starting at %1. Start point and end point were the same. "
                       "Have you set the frequency correctly? This interval has been skipped...")
                        .arg(at),
                    origin);
            } else {
                OvLog().debugWithOrigin(
                    tr("There was an issue with an interval starting at %1. It has been skipped...").arg(at), origin);
            }
        }
    }

    std::vector<double> sums;
    std::vector<double> mids;
    OstrelArray filled;
    if (mode == QLatin1String("fill"))
        filled.zeros(d->n_elem);
    for (size_t j = 0; j < windows.size(); ++j) {
        const size_t a = windows[j].first;
        const size_t b = windows[j].second;
        if (b >= d->n_elem || b >= t->n_elem) {
            qCDebug(lcData) << "Error occurred processing index " << j;
            continue;
        }
        const double sum = arma::sum(d->subvec(a, b));
        if (mode == QLatin1String("fill")) {
            filled.subvec(a, b).fill(sum);
        } else {
            sums.push_back(sum);
            mids.push_back((*t)[(a + b) / 2]);
        }
    }

    QSharedPointer<TimeSeriesData> channel;
    if (mode == QLatin1String("none")) {
        channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsIntermediate,
                                                         QSharedPointer<OstrelArray>::create(mids),
                                                         QSharedPointer<OstrelArray>::create(sums));
    } else if (mode == QLatin1String("interpolate")) {
        const QSharedPointer<OstrelArray> index = indexTime();
        auto values = QSharedPointer<OstrelArray>::create();
        arma::interp1(OstrelArray(mids), OstrelArray(sums), *index, *values, "linear", 0.0);
        channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsIntermediate, index, values);
    } else {
        // The filled values lie on the base channel's points: they share the index time when the base
        // channel is on it, and take the base channel's own time otherwise.
        const QSharedPointer<OstrelArray> index = indexTime();
        const bool onIndexTime =
            index == t || (index->n_elem == t->n_elem && std::equal(t->begin(), t->end(), index->begin()));
        const QSharedPointer<OstrelArray> time = onIndexTime ? index : t;
        channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsIntermediate, time,
                                                         QSharedPointer<OstrelArray>::create(filled));
    }
    if (exists)
        removeTimeSeries(timeSeries(name, TimeSeriesData::AllTimeSeriesTypes));
    registerTimeSeries(TimeSeriesData::tsIntermediate, channel, true);
}
