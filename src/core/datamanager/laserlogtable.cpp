/*
 * Parses the fields of a laser log and tidies the table they are gathered in. The steps change the
 * table in place, except withEdgeRows(), which builds a new one. They work on neighbouring rows,
 * so sortByTime() belongs before the others, and the edge rows come after filterEvents(), which
 * changes the laser state they are drawn from. Every step keeps the columns and both string lists
 * at the same length.
 */
#include "datamanager/laserlogtable.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <numeric>

namespace laserlog {

namespace {

// Indexed by Column, so the order must follow the enum. The record of a laser log looks up
// "laserLogTime" and "LaserState" by exactly these names.
const char* const kNames[ColumnCount] = {
    "laserLogTime", "SequenceNumber", "SubpointNumber", "VertexNumber",    "X_um",
    "Y_um",         "Z_um",           "Intended_X_um",  "Intended_Y_um",   "ScanSpeed_um/s",
    "LaserState",   "LaserRepRate",   "SpotHeight_um",  "SpotWidth_um",    "SpotAngle_deg",
    "SpotShape",    "MFC1_ml_min",    "MFC2_ml_min",    "CellPressure_kPa"};

// Reads `count` digits (or, with count 0, one or two) at position i; false when they are not there.
bool digits(const QStringRef& text, int& i, int count, int* value)
{
    const int minimum = count == 0 ? 1 : count;
    const int maximum = count == 0 ? 2 : count;
    int n = 0;
    int v = 0;
    // Stops at the maximum even if more digits follow, and leaves i on the first character not
    // taken. With count 0, "9:" gives 9 and "12:" gives 12.
    while (n < maximum && i < text.size() && text.at(i).isDigit()) {
        v = v * 10 + text.at(i).digitValue();
        ++i;
        ++n;
    }
    *value = v;
    return n >= minimum;
}

// Moves past the character only when it matches.
bool expect(const QStringRef& text, int& i, QChar c)
{
    if (i >= text.size() || text.at(i) != c) return false;
    ++i;
    return true;
}

} // namespace

QString columnName(Column column)
{
    return QLatin1String(kNames[column]);
}

void Table::reserve(int rowCount)
{
    for (auto& column : columns)
        column.reserve(size_t(rowCount));
    sampleNames.reserve(rowCount);
    spotShapes.reserve(rowCount);
}

int Table::appendRow(const QString& sampleName, const QString& spotShape)
{
    // Every column grows, not just those the caller will fill, because rows() measures the time
    // column alone.
    for (auto& column : columns)
        column.push_back(0.0);
    sampleNames.append(sampleName);
    spotShapes.append(spotShape);
    return rows() - 1;
}

QHash<QString, OstrelArray> Table::arrays() const
{
    QHash<QString, OstrelArray> result;
    // A column that was never filled is still handed on, as zeros of full length.
    for (int c = 0; c < ColumnCount; ++c)
        result.insert(columnName(Column(c)), OstrelArray(columns[size_t(c)]));
    return result;
}

TimeForm timeFormOf(const QStringRef& field)
{
    // The length test comes first because the separator is looked up at index 4.
    if (field.size() < 5) return TimeForm::None;
    for (int i = 0; i < 4; ++i)
        if (!field.at(i).isDigit()) return TimeForm::None;
    if (field.at(4) == QLatin1Char('/')) return TimeForm::Slash;
    if (field.at(4) == QLatin1Char('-')) return TimeForm::Dash;
    return TimeForm::None;
}

bool parseTime(const QStringRef& field, double* seconds)
{
    const TimeForm form = timeFormOf(field);
    if (form == TimeForm::None) return false;
    const QChar separator = form == TimeForm::Slash ? QLatin1Char('/') : QLatin1Char('-');
    int i = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Each part starts where the one before stopped, and the first mismatch ends the chain. Only
    // the hour may have a single digit, as in "2024/03/05 9:07:30".
    if (!digits(field, i, 4, &year) || !expect(field, i, separator) || !digits(field, i, 2, &month) ||
        !expect(field, i, separator) || !digits(field, i, 2, &day) || !expect(field, i, QLatin1Char(' ')) ||
        !digits(field, i, 0, &hour) || !expect(field, i, QLatin1Char(':')) || !digits(field, i, 2, &minute) ||
        !expect(field, i, QLatin1Char(':')) || !digits(field, i, 2, &second))
        return false;
    // The fraction of the second, read to whole milliseconds; further digits are cut off.
    int ms = 0;
    if (i < field.size()) {
        // A point must be followed by at least one digit.
        if (!expect(field, i, QLatin1Char('.')) || i >= field.size()) return false;
        int scale = 100;
        for (; i < field.size(); ++i) {
            if (!field.at(i).isDigit()) return false;
            ms += field.at(i).digitValue() * scale;
            // The scale runs 100, 10, 1 and then 0, so ".25" gives 250 and ".1239" gives 123;
            // later digits add nothing but must still be digits.
            scale /= 10;
        }
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    // The digits were only counted so far; a month of 13 or an hour of 24 is turned down here,
    // with *seconds left untouched.
    if (!date.isValid() || !time.isValid()) return false;
    *seconds = double(QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch()) / 1000.0;
    return true;
}

double number(const QStringRef& field)
{
    bool ok = false;
    const double x = field.toDouble(&ok);
    return ok ? x : 0.0;
}

void sortByTime(Table& table)
{
    const int n = table.rows();
    const std::vector<double>& time = table.columns[Time];
    // order[i] is the old row that belongs at new position i: times 5, 3, 4 give 1, 2, 0. It has
    // to be complete before the columns are rearranged, since `time` refers to one of them.
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&time](int a, int b) { return time[size_t(a)] < time[size_t(b)]; });
    // Ascending indices mean that no row changes place.
    if (std::is_sorted(order.begin(), order.end())) return;
    for (auto& column : table.columns) {
        std::vector<double> sorted(column.size());
        for (int i = 0; i < n; ++i)
            sorted[size_t(i)] = column[size_t(order[size_t(i)])];
        column.swap(sorted);
    }
    QStringList names, shapes;
    names.reserve(n);
    shapes.reserve(n);
    for (int i : order) {
        names.append(table.sampleNames.at(i));
        shapes.append(table.spotShapes.at(i));
    }
    table.sampleNames = names;
    table.spotShapes = shapes;
}

void carrySequenceNumbers(Table& table)
{
    std::vector<double>& sequence = table.columns[SequenceNumber];
    // Going forward lets a number run through a whole gap: 3, 0, 0, 4 becomes 3, 3, 3, 4. The
    // first row has nothing to take over and stays as it is.
    for (size_t l = 1; l < sequence.size(); ++l)
        if (sequence[l] < 0.5) sequence[l] = sequence[l - 1];
}

void separateEqualTimes(Table& table)
{
    // Each time is compared with the one before as already adjusted, so a run of equal times climbs
    // in steps of 1e-6 instead of landing twice on the same value.
    std::vector<double>& time = table.columns[Time];
    // Expects sorted times: a row earlier than its predecessor would be lifted to just after it.
    for (size_t l = 1; l < time.size(); ++l)
        if (time[l] - time[l - 1] <= 1e-6) time[l] = time[l - 1] + 1e-6;
}

// Walks the rows once, collecting the laser-on periods of the current run of one sample name. A
// period is recorded at its last on row, so one that spans a change of name counts for the later
// name.
int filterEvents(Table& table, const EventFilter& filter)
{
    const int n = table.rows();
    std::vector<double>& state = table.columns[LaserState];
    const std::vector<double>& time = table.columns[Time];
    const auto switchOff = [&state](int first, int last) {
        for (int r = first; r <= last; ++r)
            state[size_t(r)] = 0.0;
    };

    QString groupName = QStringLiteral("---");
    // -1 means not set; the tests below take only times above 0 as set.
    double start = -1.0;
    double end = -1.0;
    int firstRow = 0;
    int lastRow = 0;
    std::vector<std::pair<int, int>> events;
    int dropped = 0;

    // With more than one period under one name, only the first or only the last may be kept.
    const auto closeGroup = [&] {
        if (events.size() > 1) {
            for (size_t e = 0; e < events.size(); ++e) {
                // With three periods, 2 keeps only the one at index 2 and 1 only the one at index
                // 0; other values keep them all.
                const bool keep = filter.eventsToKeep == 2   ? e + 1 == events.size()
                                  : filter.eventsToKeep == 1 ? e == 0
                                                             : true;
                if (!keep) switchOff(events[e].first, events[e].second);
            }
        }
        events.clear();
    };

    for (int l = 0; l < n; ++l) {
        if (table.sampleNames.at(l) != groupName) {
            closeGroup();
            groupName = table.sampleNames.at(l);
        }
        if (state[size_t(l)] > 0.5 && start < 0) {
            start = time[size_t(l)];
            firstRow = l;
        }
        // A period still on in the last row has no off row to end it, so it ends at that row's own
        // time.
        if (l == n - 1 && end < 0 && start > 0) {
            end = time[size_t(l)];
            lastRow = l;
        } else if (l + 1 < n && state[size_t(l + 1)] < 0.5 && end < 0 && start > 0) {
            // An event ends at the time of its first row that is off.
            end = time[size_t(l + 1)];
            // The last row is the last one on, although the end time is that of the row after it,
            // so switchOff() touches only rows of the period.
            lastRow = l;
        }
        if (start > 0 && end > 0) {
            events.emplace_back(firstRow, lastRow);
            // On at 10.0 and 10.1 and off at 10.2 makes 0.2 s, which a minimum of 0.3 drops; a
            // length equal to the minimum stays.
            if (filter.minimumDuration > end - start) {
                switchOff(firstRow, lastRow);
                ++dropped;
            }
            start = end = -1.0;
            firstRow = lastRow = 0;
        }
    }
    // No change of name follows the last run, so it is closed here.
    closeGroup();
    return dropped;
}

Table withEdgeRows(const Table& table)
{
    // The arrays an edge row takes from the row it precedes; the others stay 0.
    static const Column copied[] = {X, Y, Z, SpotShape, SpotHeight, SpotWidth, RepRate, SequenceNumber};
    const int n = table.rows();
    const std::vector<double>& state = table.columns[LaserState];
    // Both tests look at row l - 1, so they need l of at least 1.
    const auto rising = [&state](int l) { return state[size_t(l)] > 0.5 && state[size_t(l - 1)] < 0.5; };
    const auto falling = [&state](int l) { return state[size_t(l)] < 0.5 && state[size_t(l - 1)] > 0.5; };
    int edges = 0;
    // Counted beforehand so that the new table is reserved at its final size.
    for (int l = 1; l < n; ++l)
        if (rising(l) || falling(l)) ++edges;

    Table out;
    out.hasSpotAngle = table.hasSpotAngle;
    out.hasZ = table.hasZ;
    out.reserve(n + edges);
    const auto copyRow = [&](int from) {
        const int row = out.appendRow(table.sampleNames.at(from), table.spotShapes.at(from));
        for (int c = 0; c < ColumnCount; ++c)
            out.at(Column(c), row) = table.at(Column(c), from);
        return row;
    };
    // `before` is the index in the old table of the row that the new one precedes.
    const auto edgeRow = [&](int before, double laserState, double time) {
        // Named "-" and shaped like the row before it.
        const int row = out.appendRow(QStringLiteral("-"), table.spotShapes.at(before - 1));
        out.at(LaserState, row) = laserState;
        out.at(Time, row) = time;
        for (Column c : copied)
            out.at(c, row) = table.at(c, before);
        if (table.hasSpotAngle) out.at(SpotAngle, row) = table.at(SpotAngle, before);
    };

    if (n > 0) copyRow(0);
    for (int l = 1; l < n; ++l) {
        // Off at 1, on at 2 and 3, off at 4 becomes off at 1 and 2, on at 2.0000005, 3 and
        // 3.9999995, off at 4. The 5e-7 is half the gap separateEqualTimes() leaves, so, rounding
        // aside, two edges in neighbouring rows meet but do not cross.
        if (rising(l)) {
            edgeRow(l, 0.0, table.at(Time, l));
            const int row = copyRow(l);
            out.at(Time, row) += 5e-7;
        } else if (falling(l)) {
            edgeRow(l, 1.0, table.at(Time, l) - 5e-7);
            copyRow(l);
        } else {
            copyRow(l);
        }
    }
    return out;
}

} // namespace laserlog
