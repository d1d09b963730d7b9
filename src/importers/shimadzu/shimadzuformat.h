#pragma once

#include "io/delimitedtextreader.h"

#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The comma-separated export of one Shimadzu acquisition: header lines of semicolon-separated entries
// (software, sample, acquisition time, one dwell-time entry per channel) standing anywhere before or
// after the data, a column header that begins with "Time," and one row per time slice.
class ShimadzuFormat
{
public:
    static constexpr int formatTestLines = 10;
    static bool hasSignature(const QByteArrayList& firstLines);

    // The column header: the first line where "Time," is followed by a channel of element and mass
    // and a line break; -1 for none.
    static int headerLine(const DelimitedTextReader& reader);
    // The channel fields after "Time," of the header record that begins on that line (a quoted name may
    // hold commas and line breaks), simplified; an empty last field is no channel.
    // fields receives the number of columns of a row: the time and one per channel.
    static QStringList channelNames(const DelimitedTextReader& reader, int headerLine, int* fields);

    // The data rows: the consecutive lines from the first line after the header record whose first field is
    // a number; the first other line (a blank line, a footer) ends them. Returns the first row's line
    // and sets rows. stray receives a line that stands among the rows without being one (a line before
    // the first row or the one that ends them, when it begins like a row or rows follow it), else -1.
    static int dataRows(const DelimitedTextReader& reader, int headerLine, int* rows, int* stray = nullptr);

    // What the header entries say, found in the lines outside the data rows [dataBegin, dataEnd).
    struct Entries {
        QString sampleName;
        bool stampFound = false;
        QString stampText; // year, month, day, hours, minutes, seconds and milliseconds joined by blanks
        QList<float> dwellSeconds;
        // The first line outside the data rows whose quotes enclose no field (a key or a value would be
        // read with the quote, or cut), -1 when none.
        int strayQuoteLine = -1;
    };
    static Entries entries(const DelimitedTextReader& reader, int dataBegin, int dataEnd);
    static constexpr const char* stampFormat = "yyyy MM dd hh mm ss zzz";
};
