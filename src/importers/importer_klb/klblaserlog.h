#pragma once

#include "ostreltypes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

class LaserLogSample;

// The laser logs of a KLB archive as one table: the rows of every log table read, ordered by time, the
// laser-on events the settings drop switched off, cut into laser-log samples, and the arrays of the
// log's file record with every change of the laser state drawn as a step half a microsecond wide.
class KLBLaserLog
{
public:
    // The arrays of the table, by position; kArrays names them.
    enum Array {
        Time,
        SequenceNumber,
        SubpointNumber,
        VertexNumber,
        X,
        Y,
        IntendedX,
        IntendedY,
        ScanSpeed,
        LaserState,
        RepRate,
        SpotWidth,
        SpotHeight,
        Z,
        SpotShape,
        SpotAngle,
        ArrayCount
    };
    static const char* arrayName(Array array);

    struct Settings
    {
        double minimumOnDuration = 0.0; // seconds: shorter laser-on events are switched off
        int eventsToKeep = 0;           // 0 all, 1 only the first, 2 only the last of each sample name
    };

    // Appends the data rows of one log table (the entry's bytes); returns the warnings to log: rows too
    // short to hold the columns read, or whose time stamp cannot be read, are skipped.
    QStringList append(const QByteArray& csv, const QString& entryName);

    int rowCount() const { return int(m_arrays[Time].size()); }
    const std::vector<double>& array(Array a) const { return m_arrays[a]; }
    const QStringList& names() const { return m_names; }

    // Orders the rows by time (stable) and runs the event pass; returns the number of events switched
    // off for being shorter than the minimum duration.
    int filterEvents(const Settings& settings);

    // One sample per change from on to off: from the last on row to the first off row.
    QList<QSharedPointer<LaserLogSample>> samples(const QString& archivePath) const;

    // The arrays with a step row in front of every row where the laser state changes: the old state, at
    // that row's time less 5e-7 s, every other array that row's value.
    QHash<QString, OstrelArray> steppedArrays() const;

    // Seconds since the epoch of a local "yyyy-MM-dd hh:mm:ss.zzz" time stamp; false when it is not one.
    static bool parseTime(const std::string& text, double* seconds);
    // A decimal number after optional leading blanks, text after it ignored; NaN when there is none.
    static double number(const std::string& text);
    // Width and height of a spot size cell: "50x30" or "50"; a part that is no number gives 0.
    static std::pair<double, double> spotSize(const std::string& text);

private:
    std::array<std::vector<double>, ArrayCount> m_arrays;
    QStringList m_names;
};
