/*
 * Turns selections into tables of time-series samples and provides the names under which they can
 * be written. SelectionTables settles the columns once, then forEachTable resolves each selection
 * to sample ranges on the session's index time, and forEachRow walks those ranges and asks one
 * ChannelSampler per channel for its value. Positions in the ranges always refer to the index
 * time, so channels with times of their own are matched by time. UniqueNames and safeFileName work
 * independently of the tables, on names alone.
 */
#include "exporter/timeseriesexport.h"

#include "datamanager/datamanager.h"
#include "exporter/exportoptions.h"
#include "exporter/laserpositiontracks.h"
#include "log/log.h"
#include "records/epochtime.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace TimeSeriesExport {

// Keeps the pointer to the tracks, which forEachRow reads later, so they must outlive this object.
SelectionTables::SelectionTables(const QList<QSharedPointer<TimeSeriesData>>& channels,
                                 const LaserPositionTracks* tracks, const ExportOptions& options)
    : m_tracks(tracks)
{
    try {
        m_index = Session().data()->indexTime();
    } catch (const std::exception&) {
        // A failure to get the index time is not passed on: the header and samplers stay empty and
        // forEachTable visits nothing.
        m_index.reset();
    }
    if (!hasIndexTime()) return;
    m_positions = options.spotxy && tracks && tracks->isReady();
    // Z needs X and Y: with spotz set but spotxy off there are no position columns at all.
    m_withZ = m_positions && options.spotz;
    // The order of the header is the order in which forEachRow fills a row: times, positions, then
    // channels. Change both together.
    m_header << QStringLiteral("Absolute Time") << QStringLiteral("Elapsed Time");
    if (m_positions) m_header << QStringLiteral("X") << QStringLiteral("Y");
    if (m_withZ) m_header << QStringLiteral("Z");
    for (const QSharedPointer<TimeSeriesData>& c : channels) {
        m_samplers.append(ChannelSampler(c, m_index));
        m_header << c->name();
    }
}

qint64 SelectionTables::Table::sampleCount() const
{
    qint64 samples = 0;
    // Both ends of a range belong to it, hence the 1: (10, 14) and (20, 20) make 5 + 1 = 6
    // samples.
    for (const auto& r : ranges)
        samples += qint64(r.second - r.first) + 1;
    return samples;
}

void SelectionTables::forEachTable(const QList<QSharedPointer<SelectionGroup>>& groups, const QString& origin,
                                   const std::function<bool(const Table&)>& visit) const
{
    if (!hasIndexTime()) return;
    for (const QSharedPointer<SelectionGroup>& group : groups) {
        // Counts the tables the visitor accepted in this group, named ones included. After one
        // accepted selection named "A", an unnamed one in group "G" becomes "G_2"; a refused or
        // failed selection uses up no number.
        int n = 1;
        for (const QSharedPointer<Selection>& s : group->selections()) {
            Table table;
            table.group = group;
            table.selection = s;
            table.name = s->name().isEmpty() ? QStringLiteral("%1_%2").arg(group->name()).arg(n) : s->name();
            // Only the search for the ranges is guarded. An exception from the visitor ends the
            // whole walk and reaches the caller.
            try {
                table.ranges = sampleRanges(s, *m_index);
            } catch (const std::exception&) {
                OvLog().errorWithOrigin(
                    QStringLiteral(
                        "Could not export selection \"%1\" in group \"%2\" due to an error with its start "
                        "(%3) or end time (%4). No time-series data for this selection exported.")
                        .arg(table.name, group->name(),
                             s->startDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                             s->endDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))),
                    origin);
                continue;
            }
            if (visit(table)) ++n;
        }
    }
}

// Expects a table with at least one range, as forEachTable delivers. The same Row object is
// refilled for every sample, so a visitor must copy what it wants to keep.
void SelectionTables::forEachRow(const Table& table, const std::function<void(const Row&)>& visit) const
{
    const OstrelArray& index = *m_index;
    // Elapsed time counts from the first sample of the first part and runs on through the gaps:
    // with parts starting at 100 s and 130 s, the second begins at 30, not at 0.
    const double t0 = index(table.ranges.first().first);
    Row row;
    row.values.resize(size_t(m_samplers.size()));
    for (const auto& r : table.ranges) {
        for (arma::uword i = r.first; i <= r.second; ++i) {
            const double t = index(i);
            row.absoluteTime = epochtime::toDateTime(t).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
            row.elapsed = t - t0;
            row.position.clear();
            if (m_positions) {
                // The tracks are read at index-time positions, so they must have one value per
                // index-time sample.
                row.position.push_back(m_tracks->x()(i));
                row.position.push_back(m_tracks->y()(i));
                if (m_withZ) row.position.push_back(m_tracks->z()(i));
            }
            for (int k = 0; k < m_samplers.size(); ++k)
                row.values[size_t(k)] = m_samplers.at(k).at(i);
            visit(row);
        }
    }
}

// Gives one inclusive pair of positions per linked part, or a single pair for an unlinked
// selection. Needs ascending index times, because it searches by bisection. One part without
// samples makes the whole selection fail.
QVector<QPair<arma::uword, arma::uword>> sampleRanges(const QSharedPointer<Selection>& selection,
                                                      const OstrelArray& indexTime)
{
    QList<QSharedPointer<Selection>> parts;
    if (selection->isLinked())
        parts = selection->linkedSelections();
    if (parts.isEmpty())
        parts << selection;
    std::stable_sort(parts.begin(), parts.end(), Selection::lessThanForSortByStart);
    QVector<QPair<arma::uword, arma::uword>> ranges;
    for (const QSharedPointer<Selection>& part : parts) {
        if (!part)
            continue;
        const double start = part->startTimestamp();
        const double end = part->endTimestamp();
        // With times 0, 0.5, 1, 1.5, 2 and a part from 0.5 to 1.2, first is at 1 and after at 3,
        // which gives the pair (1, 2). Samples exactly on the start or end are included.
        const double* first = std::lower_bound(indexTime.begin(), indexTime.end(), start);
        const double* after = std::upper_bound(indexTime.begin(), indexTime.end(), end);
        // Also true when the end lies before the start. Without this test the subtraction of 1
        // below could wrap round at position 0.
        if (first >= after)
            throw std::runtime_error(QCoreApplication::translate("TimeSeriesExport",
                                                                 "no sample of the index time lies inside %1")
                                         .arg(part->name())
                                         .toStdString());
        ranges.append({arma::uword(first - indexTime.begin()), arma::uword(after - indexTime.begin()) - 1});
    }
    // Reached only when every linked part was null.
    if (ranges.isEmpty())
        throw std::runtime_error("the selection has no parts");
    return ranges;
}

ChannelSampler::ChannelSampler(const QSharedPointer<TimeSeriesData>& channel,
                               const QSharedPointer<OstrelArray>& indexTime)
    : m_index(indexTime), m_time(channel->time()), m_data(channel->data())
{
    // Decides whether positions can be used directly, without a search per sample. Separate arrays
    // count as equal when their lengths, first and last times agree; the times between are not
    // compared. The test for empty arrays comes before the reads of their first and last elements.
    m_sameTime = m_time && m_index &&
                 (m_time.data() == m_index.data() ||
                  (m_time->n_elem == m_index->n_elem &&
                   (m_time->is_empty() || ((*m_time)(0) == (*m_index)(0) &&
                                           (*m_time)(m_time->n_elem - 1) == (*m_index)(m_index->n_elem - 1)))));
}

// Returns NaN wherever the channel has no sample for this position; nothing is interpolated.
double ChannelSampler::at(arma::uword index) const
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (!m_data || !m_time || !m_index || index >= m_index->n_elem)
        return nan;
    if (m_sameTime)
        return index < m_data->n_elem ? (*m_data)(index) : nan;
    const double t = (*m_index)(index);
    // Finds the first channel time not before t. For t = 1.5 and times 0, 1, 2 that is 2, which is
    // 0.5 away and therefore gives NaN below.
    const double* hit = std::lower_bound(m_time->begin(), m_time->end(), t);
    if (hit == m_time->end())
        return nan;
    const arma::uword j = arma::uword(hit - m_time->begin());
    // Samples of one instrument file lie on the same times; allow for rounding in the copies.
    if (std::abs(*hit - t) > 1e-6 || j >= m_data->n_elem)
        return nan;
    return (*m_data)(j);
}

// Shortens a name to at most length UTF-16 units but keeps a final counter: "Sample-12" cut to 6
// becomes "Sam-12". Losing the counter would make the numbered names from take equal again.
QString UniqueNames::fitted(const QString& name, int length)
{
    if (name.size() <= length)
        return name;
    static const QRegularExpression ending(QStringLiteral("-\\d+$"));
    const QRegularExpressionMatch m = ending.match(name);
    QString tail = m.hasMatch() ? m.captured(0) : QString();
    if (tail.size() >= length)
        tail.clear();
    int keep = length - tail.size();
    // Cutting between the halves of a surrogate pair would leave a broken character, so the name
    // gets one unit shorter instead.
    if (keep > 0 && name.at(keep - 1).isHighSurrogate())
        --keep;
    return name.left(keep) + tail;
}

// Compares names after fitting and without regard to case, since two long names may differ only in
// the part cut off. A fit function must let the counter through, or the loop cannot reach a free
// name.
QString UniqueNames::take(const QString& name, const std::function<QString(const QString&)>& fit)
{
    static const QRegularExpression counter(QStringLiteral("-\\d+"));
    const auto shaped = [&fit](const QString& n) { return fit ? fit(n) : n; };
    QString candidate = name;
    int r = 1;
    while (m_used.contains(shaped(candidate).toCaseFolded())) {
        // An existing counter is replaced, not extended: "Spot" asked for three times gives
        // "Spot", "Spot-1", "Spot-2", and a second "Glass-5" becomes "Glass-1".
        if (candidate.contains(counter))
            candidate.replace(counter, QStringLiteral("-%1").arg(r));
        else
            candidate += QStringLiteral("-%1").arg(r);
        ++r;
    }
    const QString final = shaped(candidate);
    m_used.insert(final.toCaseFolded());
    return final;
}

// Different names can come out equal, as "a/b" and "a:b" both give "a_b", so uniqueness has to be
// checked on the result.
QString safeFileName(const QString& name, const QString& extension)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool bad = u < 0x20 || u == 0x7f || QStringLiteral("/\\<>:\"|?*").contains(c);
        safe.append(bad ? QLatin1Char('_') : c);
    }
    // A leading dot is replaced, as it would hide the file on Unix systems: ".run" becomes "_run".
    if (safe.isEmpty() || safe.startsWith(QLatin1Char('.')))
        safe.replace(0, safe.isEmpty() ? 0 : 1, QLatin1Char('_'));
    // 255 bytes with the extension, cut at a whole character.
    const int room = 255 - extension.toUtf8().size();
    int bytes = 0;
    int keep = 0;
    for (int i = 0; i < safe.size(); ++i) {
        const QChar c = safe.at(i);
        // UTF-8 length of the character. With ".csv" there is room for 251 bytes, so of 100
        // three-byte characters 83 are kept, 249 bytes.
        int n = c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
        int width = 1;
        if (c.isHighSurrogate() && i + 1 < safe.size() && safe.at(i + 1).isLowSurrogate()) {
            n = 4;
            width = 2;
        }
        if (bytes + n > room)
            break;
        bytes += n;
        // Steps over the second half of a pair, so that keep never falls inside one.
        i += width - 1;
        keep = i + 1;
    }
    safe.truncate(keep);
    if (safe.isEmpty())
        safe = QStringLiteral("_");
    return safe + extension;
}

} // namespace TimeSeriesExport
