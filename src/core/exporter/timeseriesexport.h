#pragma once

#include "ostrelcore_global.h"
#include "ostreltypes.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <vector>

class LaserPositionTracks;
class Selection;
class SelectionGroup;
class TimeSeriesData;
struct ExportOptions;

// What both exporters need to write a selection's raw time series: its samples on the index time,
// each channel's value at those samples, and names unique within one export.
namespace TimeSeriesExport {

// The selection's samples on the index time as (first, last) index pairs, both included: one pair,
// or one per part of a linked selection, in time order. Throws std::runtime_error when a part has
// no sample on the index time.
OSTREL_CORE_EXPORT QVector<QPair<arma::uword, arma::uword>> sampleRanges(const QSharedPointer<Selection>& selection,
                                                                         const OstrelArray& indexTime);

// A channel's values at samples of the index time. A channel that shares the index time is read by
// position; one with a time vector of its own (it came with a file of other channels) is read at the
// sample's time, NaN where it has no sample then.
class OSTREL_CORE_EXPORT ChannelSampler
{
public:
    ChannelSampler(const QSharedPointer<TimeSeriesData>& channel, const QSharedPointer<OstrelArray>& indexTime);
    double at(arma::uword index) const;

private:
    QSharedPointer<OstrelArray> m_index;
    QSharedPointer<OstrelArray> m_time;
    QSharedPointer<OstrelArray> m_data;
    bool m_sameTime = false;
};

// The time series of the exported selections on the index time, laid out as both exporters write
// them: one table per selection, with the absolute and the elapsed time, X and Y (and Z) when the
// tracks are ready and the options ask for them, and every exported channel.
class OSTREL_CORE_EXPORT SelectionTables
{
public:
    SelectionTables(const QList<QSharedPointer<TimeSeriesData>>& channels, const LaserPositionTracks* tracks,
                    const ExportOptions& options);

    // False when the session has no index time (or an empty one): nothing can be exported then.
    bool hasIndexTime() const { return m_index && !m_index->is_empty(); }
    // "Absolute Time", "Elapsed Time", "X", "Y" (and "Z") with positions, then the channels' names.
    const QStringList& header() const { return m_header; }

    // One selection's table: its name in the export (its own, or "<group>_<n>" when it has none, n one
    // more than the tables of the group written before it, named or not) and its samples as
    // sampleRanges() gives them.
    struct Table
    {
        QSharedPointer<SelectionGroup> group;
        QSharedPointer<Selection> selection;
        QString name;
        QVector<QPair<arma::uword, arma::uword>> ranges;
        qint64 sampleCount() const;
    };
    // Visits the selections of the groups in order. One whose samples cannot be found on the index time
    // is left out with an error entry (with origin); visit returns whether it wrote the table.
    void forEachTable(const QList<QSharedPointer<SelectionGroup>>& groups, const QString& origin,
                      const std::function<bool(const Table&)>& visit) const;

    // One row of a table: the sample's time ("yyyy-MM-dd hh:mm:ss.zzz", cut to the millisecond), the
    // time since the table's first sample, the position (none, X and Y, or X, Y and Z) and the value of
    // every channel (NaN where it has none).
    struct Row
    {
        QString absoluteTime;
        double elapsed = 0.0;
        std::vector<double> position;
        std::vector<double> values;
    };
    // Visits the rows of a table in time order; one row object serves them all.
    void forEachRow(const Table& table, const std::function<void(const Row&)>& visit) const;

private:
    QSharedPointer<OstrelArray> m_index;
    const LaserPositionTracks* m_tracks = nullptr;
    bool m_positions = false;
    bool m_withZ = false;
    QVector<ChannelSampler> m_samplers;
    QStringList m_header;
};

// Names made unique within one export, compared ignoring case (as workbooks and most file systems
// do). A name already used becomes name-1, name-2, ...: an existing "-digits" part is replaced by the
// counter, else the counter is appended. `fit` shapes each candidate (cuts it to a length, keeping
// its "-digits" ending); names that are equal after fitting count as equal.
class OSTREL_CORE_EXPORT UniqueNames
{
public:
    QString take(const QString& name, const std::function<QString(const QString&)>& fit = {});
    bool contains(const QString& name) const { return m_used.contains(name.toCaseFolded()); }

    // Cuts a name to at most `length` UTF-16 units, keeping a "-digits" ending and never splitting a
    // character outside the basic plane.
    static QString fitted(const QString& name, int length);

private:
    QSet<QString> m_used;
};

// A file or folder name that stays inside its folder: path separators, NUL, control characters and
// <>:"|?* become "_", a leading "." becomes "_" (no hidden or parent names), an empty name becomes
// "_", and the name with its extension is cut to 255 bytes of UTF-8.
OSTREL_CORE_EXPORT QString safeFileName(const QString& name, const QString& extension = QString());

} // namespace TimeSeriesExport
