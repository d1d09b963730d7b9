#pragma once

#include "ostrelcore_global.h"
#include "ostreltypes.h"

#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <functional>

class Selection;
class TimeSeriesData;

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
