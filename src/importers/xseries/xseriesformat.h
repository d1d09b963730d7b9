#pragma once

#include "io/delimitedtextreader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The comma-separated export of Thermo X Series II instruments: the channel header on line 0 ("Time"
// or "Region", then one mass-and-element column such as "7Li" each), then one or more runs, each marked
// "(Run: n)": a start line with the sample name and the run's time stamp, the rows (time in
// milliseconds, one intensity per channel), and an end line of commas.
class XSeriesFormat
{
public:
    // The format test: the column header among the first lines, and a run mark within the head.
    static constexpr int formatTestLines = 5;
    static constexpr qint64 runMarkHead = 1 << 20;
    static bool hasSignature(const QByteArray& head);

    // The bytes without carriage returns, and every pair of line feeds made one (in one pass).
    static QByteArray clean(QByteArray bytes);

    // The number of "(Run: n)" marks in the text.
    static int runMarks(std::string_view text);

    // The channels of the header record on line 0 (a quoted name may hold commas and line breaks): "7Li" gives Li7; a column without mass and element is "ErrChannel"
    // (made unique), an empty last column is none. errors receives the texts of the columns that gave
    // "ErrChannel".
    static QStringList channelNames(const DelimitedTextReader& reader, QStringList* errors);

    // A run: its start line and the line that ends its rows.
    struct Run {
        int start;
        int end;
    };
    // Each start line after the header paired with the next end line (or the end of the text); the
    // second line after the header when the text has no start line.
    static std::vector<Run> runs(const DelimitedTextReader& reader);
    static bool isStartLine(std::string_view line);
    static bool isEndLine(std::string_view line);

    // A start line read by its fields, joined by commas again: the line as written without the quotes
    // of a field (the whole line, or a name that holds a comma).
    static QString startText(const QString& startLine);
    // The sample name of a start line: the text before the gap of four blanks (after the optional
    // comma), "[No Sample Name]" when it has none.
    static QString sampleName(const QString& startLine);
    // The time stamp of a start line, its parts joined by single spaces; a null text when it has none.
    static QString stampText(const QString& startLine);
};
