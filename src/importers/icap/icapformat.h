#pragma once

#include "io/delimitedtextreader.h"

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <vector>

// The comma-separated export of Thermo iCAP (Qtegra) instruments, one sample per file: the sample name
// and acquisition time on line 0, a machine line among the first 20, a column header "Time,…" with
// optional mass-shift notation ("75As|75As16O"), below it a line of dwell times and XCal factors, then
// the data rows.
class ICAPFormat
{
public:
    static constexpr int formatTestLines = 20;
    static bool hasSignature(const QByteArrayList& firstLines);

    // Line 0: the sample name before the first colon, then the date and time.
    struct Stamp {
        QString sampleName;
        QString dateText;        // as written after the first colon
        bool matched = false;
        QString text;            // the date and time parts joined by single spaces, markers made AM/PM
        bool unreadableMarker = false; // the marker was written as "??" (read as AM)
    };
    static Stamp stamp(const DelimitedTextReader& reader);

    // The column header: the last of lines 1 to 29 that begins with "Time,"; -1 for none.
    static int headerLine(const DelimitedTextReader& reader);
    // Where the header missing stood: " (line %1, \"%2\", two lines above the first data row, is none)",
    // or empty when no line begins like a row.
    static QString missingHeaderNote(const DelimitedTextReader& reader);
    // The last non-empty line among the last 19 (a line holding only a carriage return is not empty);
    // -1 for none.
    static int lastLine(const DelimitedTextReader& reader);
    // Whether the line is a data row: its first field is a number.
    static bool isDataRow(std::string_view line);

    // One column of the header with the dwell and XCal text below it.
    struct Column {
        int field = 0;           // field index in a row
        QString text;            // the header text as written
        QString name;            // empty: the header names no channel
        QString preShiftMass;    // the digits of the first mass and element
        QString postShiftMass;   // empty without a shift part
        bool hasDwell = false;
        float dwellSeconds = 0;
        double xcalFactor = 0;
    };
    // The columns of the header record that begins on line header (a quoted name may hold commas and
    // line breaks) and of the dwell line after it, every empty header text left out.
    static std::vector<Column> columns(const DelimitedTextReader& reader, int header, int* fields);
    // The channel name of a header text ("7Li" gives Li7, "16O1H" O16H1, "75As|75As16O" As75 with the
    // post-shift mass 91).
    static Column parseHeader(const QString& header);
    // A repeated name with a post-shift mass: every digit run replaced by that mass (As75 -> As91).
    static QString shiftedName(const QString& name, const QString& postShiftMass);
};
