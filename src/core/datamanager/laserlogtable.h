#pragma once

// The table a laser log is read into and the steps that tidy it; used by the data manager's laser-log
// import, not part of the library's interface.

#include "ostreltypes.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringRef>

#include <array>
#include <vector>

namespace laserlog {

// The arrays of a read log, in the order they are made.
enum Column {
    Time,
    SequenceNumber,
    SubpointNumber,
    VertexNumber,
    X,
    Y,
    Z,
    IntendedX,
    IntendedY,
    ScanSpeed,
    LaserState,
    RepRate,
    SpotHeight,
    SpotWidth,
    SpotAngle,
    SpotShape,
    MFC1,
    MFC2,
    CellPressure,
    ColumnCount
};

// The name under which the column is handed on ("laserLogTime", "SequenceNumber", ...).
QString columnName(Column column);

// One element per log row in every column and in both lists.
struct Table
{
    std::array<std::vector<double>, ColumnCount> columns;
    QStringList sampleNames;
    QStringList spotShapes; // "rect" or "circle"
    bool hasSpotAngle = false;
    bool hasZ = false;

    int rows() const { return int(columns[Time].size()); }
    double& at(Column column, int row) { return columns[column][size_t(row)]; }
    double at(Column column, int row) const { return columns[column][size_t(row)]; }
    void reserve(int rows);
    // Appends a row of zeros with the given name and shape; returns its index.
    int appendRow(const QString& sampleName, const QString& spotShape);
    // The columns as named arrays.
    QHash<QString, OstrelArray> arrays() const;
};

// Time stamps of a log row: "yyyy/MM/dd H:mm:ss.zzz" or "yyyy-MM-dd H:mm:ss.zzz", local time.
enum class TimeForm { None, Slash, Dash };
// The form chosen by the field's beginning (four digits and a slash or a dash).
TimeForm timeFormOf(const QStringRef& field);
// Seconds since the epoch (whole milliseconds); false when the field does not hold a full time stamp
// of its form.
bool parseTime(const QStringRef& field, double* seconds);

// A number in the C locale; 0 for a field that is not one.
double number(const QStringRef& field);

// Rows in ascending time order, equal times keeping their file order.
void sortByTime(Table& table);
// A sequence number below 0.5 takes the one of the row before.
void carrySequenceNumbers(Table& table);
// Neighbouring times at least 1e-6 s apart: a run of equal times becomes t, t + 1e-6, t + 2e-6, ...
void separateEqualTimes(Table& table);

struct EventFilter
{
    double minimumDuration = 0.0; // seconds
    int eventsToKeep = 0;         // 0 all, 1 the first, 2 the last per run of one sample name
};
// Switches off the laser-on periods that the filter drops; returns the number dropped for being short.
int filterEvents(Table& table, const EventFilter& filter);

// A copy with a row inserted at every change of the laser state, so that the state drawn against
// time is a clean step: an off row at the time of each on row (which moves 5e-7 s later) and an on
// row 5e-7 s before each off row, both at the position of the row they precede. Built in one pass.
Table withEdgeRows(const Table& table);

} // namespace laserlog
