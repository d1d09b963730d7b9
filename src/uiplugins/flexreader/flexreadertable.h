#pragma once

#include "io/delimitedtextreader.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <armadillo>

#include <string_view>
#include <vector>

// The rules of the general import wizard that do not need a window: the list of columns to leave
// out, the renaming of header fields into channel names, the separator a header line shows, and the
// reading of a whole delimited-text file into one time vector and one value vector per channel.
namespace flexreader {

// The columns named by a text like "1,3-5": parts separated by commas, each a column number counted
// from 1 or a range "a-b" (both included). Columns are kept as indices from 0, in text order.
struct ColumnList
{
    QVector<int> columns;
    // Parts that name no column: not a number or a range, a range running backwards, blanks around a
    // number. Empty parts (as in "1,,2") name nothing and are not listed here.
    QStringList invalidParts;

    bool contains(int index) const { return columns.contains(index); }
};
ColumnList parseColumnList(const QString& text);
// "Columns to ignore: "%1" is not a column number or a range like 3-5." for the first invalid part,
// empty when there is none.
QString columnListProblem(const ColumnList& list);

// How header fields become channel names when "Rename" is checked.
struct RenameRules
{
    QString pattern = QStringLiteral("([A-Z][a-z]?)(\\d+)");
    bool elementChecked = false;
    int elementIndex = 1;
    int massIndex = 2;
    bool determineElement = false;
};
// The header fields renamed: the time column becomes "Time", ignored columns "--skipped--", the others
// the label (the element captured, the element of the mass number, or "Mass") followed by the mass
// captured. A pattern that does not compile matches nothing.
QStringList renamedHeaders(const QStringList& fields, int timeIndex, const ColumnList& ignored,
                           const RenameRules& rules);
// The error text of a pattern that does not compile, empty when it compiles.
QString patternProblem(const QString& pattern);

// The separator a header line shows: the last comma or tab with at least one character on each side
// of it; 0 when there is none.
char detectedSeparator(std::string_view line);

// The fields of one line split at the separator, each trimmed of blanks at both ends, as UTF-8 text.
QStringList lineFields(std::string_view line, char separator);
// The names of a header line: its fields, without one blank last field (a header written with a
// trailing separator names no column there).
QStringList headerFields(std::string_view line, char separator);

enum class TimeFormat { Seconds = 0, Milliseconds = 1, Full = 2 };

// The form of the wizard as the whole-file import reads it.
struct ImportOptions
{
    int headerLinesToSkip = 0;
    // The user's separator; detection from the header line replaces it only when the user made no choice.
    char separator = ',';
    bool separatorChosen = false;
    int timeColumn = 1; // counted from 1, ignored columns included
    QString columnsToIgnore;
    bool rename = false;
    bool massChecked = false;
    RenameRules rules;
    TimeFormat timeFormat = TimeFormat::Seconds;
    // Seconds and Milliseconds are counted from the start time's whole second.
    QDateTime startTime;
};

// A file read whole: the channels in file order, the time vector, each ending with the closing point
// (NaN one millisecond after the last time), or the reason the file was refused.
struct ImportTableResult
{
    QString error; // empty when the file was read
    // Read, but likely not as the file means it: a column of text in every row and no number, a
    // delimiter that is also the decimal mark. Each names the column or the line.
    QStringList warnings;
    QStringList channels;
    std::vector<arma::vec> values; // one per channel, beside channels
    arma::vec time;
    char separator = ',';
    bool separatorDetected = false;
    int pointCount = 0;      // lines after the header line, dropped ones included
    int droppedLines = 0;    // too few fields, or no time
    double startSeconds = 0; // the first time's whole second for Full, else the start time's
    double duration = 0;     // seconds from the first to the closing time
};

// Reads the whole text. Fields are read as RFC 4180 writes them (a quoted field may hold the separator
// and line breaks). A field that is no number, or is empty, reads as NaN; a decimal comma is read as the
// decimal sign ("0,25", quoted where the separator is a comma). Refused (nothing read):
// no data line after the header, an ignored time column, a time column beyond the header, a line with
// more fields than the header plus one, times outside the years 1 to 9999 or that run backwards, two
// columns with one channel name, an invalid column list or (with "Rename") an invalid channel pattern,
// text that holds control characters, channels that hold no number at all. `fileName` names the file
// in the messages.
ImportTableResult readTable(const DelimitedTextReader& text, const ImportOptions& options,
                            const QString& fileName);

// The channel's "Element" and "Mass" as the wizard sets them after the import: with "Rename" from the
// new name by the fixed pattern (groups 1 and 2), else by the channel format with its indices. Empty
// texts when the pattern does not match.
QPair<QString, QString> elementAndMass(const QString& channel, const ImportOptions& options);

} // namespace flexreader
