#pragma once

#include "ostreltypes.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <string>

// One laser line of a Vitesse text export: a header of "key:, value" lines, then from "Cycle time" a
// comma-separated table with one row per acquisition cycle (column 0 the cycle time in ms, "x [um]"
// and "y [um]" the stage position, every other column a channel).
struct FileData
{
    // Absolute time of every cycle (seconds since the epoch), then one closing point one microsecond
    // after the last cycle: the data rows plus one.
    QSharedPointer<OstrelArray> time;
    QStringList channels;                    // the columns read, in column order, without the time column
    QStringList allChannels;                 // every column after the first, normalised
    QList<QSharedPointer<OstrelArray>> data; // one vector per name of channels (NaN at the closing point)
    double startTimestamp = 0;
    double startX = 0, endX = 0, startY = 0, endY = 0, startZ = 0;
    double spotSize = 0, spotSpacing = 0, repRate = 0, scanSpeed = 0;
    int lineNumber = 0;
    QString lineName;
    QString imageName;
    int shotCount = 0;
    int direction = 0;
    QString memberName;
    // What the reader did not take, each naming its line: header lines of no key it reads, rows whose
    // cells it left as missing values.
    QStringList warnings;

    // The vector of a channel by name; null when the line has none.
    QSharedPointer<OstrelArray> channel(const QString& name) const;
};

namespace vitesse {

// A column name as a channel name: a leading mass number and element symbol become symbol then mass
// (238U followed by a unit is U238, 56Fe is Fe56); other names stay as they are.
QString normalisedName(const QString& column);

// The channels a line file offers, from its column header alone: every column after the first,
// normalised. Throws std::runtime_error "Could not find cycle time in file." when there is no header.
QStringList channelNames(const std::string& content);

// Parses the text of one line file, reading the time column, the position columns and the chosen
// channels (the setting "Vitesse/Channels"; empty or absent: all). Numbers are read as std::from_chars
// reads them (no leading blanks, no "+"); a field that is no number is NaN. A last row without a line
// feed counts like the others, blank lines are skipped. Throws std::runtime_error with a reason (no
// "Cycle time", no data rows, no valid "Timestamp", a header line or column header holding a quote that
// encloses no field, a row with more fields than the column header, or a row whose cycle time is no
// finite number, lies outside the years 1 to 9999 or is earlier than the row before: named with its
// line of the file). A header line of no key the reader reads, and rows with cells missing or holding no
// number (read as NaN), are named in `warnings`.
FileData parseFileData(const std::string& content);

} // namespace vitesse
