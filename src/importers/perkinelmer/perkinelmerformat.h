#pragma once

#include "io/delimitedtextreader.h"
#include "io/importtable.h"
#include "ostreltypes.h"

#include <QDateTime>
#include <QString>

#include <string_view>

// The text exports of PerkinElmer ICP-MS software: the count export (".csv", its start time on line 1),
// the count-rate export (".xl", its start time in a time-stamps file ".pex" of the same folder), and the
// labelled and unlabelled reports (".REP", one block of lines per sample).
class PerkinElmerFormat
{
public:
    // What the format test recognises in the first bytes of a file.
    static constexpr qint64 formatTestBytes = 200000;
    enum class Signature { None, CountExport, CountRateExport, LabelledReport, UnlabelledReport };
    // The signatures in the order they are tested; the count-rate export still needs its time-stamps
    // file, which the caller looks for.
    static Signature signature(const QString& head);
    // The two report signatures alone.
    static Signature reportSignature(const QString& head);

    // Which reader a file goes to: decided by the suffix of its name, in any letter case.
    enum class Layout { CountExport, CountRateExport, Report, Unknown };
    static Layout layoutOf(const QString& fileName);

    // Line numbers of the two delimited exports.
    struct Lines {
        int header;
        int firstData;
    };
    static constexpr Lines countExportLines{3, 5};
    static constexpr Lines countRateLines{1, 2};

    // A date-time written in one of the fixed layouts, read with the import locale as local time;
    // one-digit fields and fractions of a second are accepted. Invalid when it cannot be read.
    static QDateTime parseTimeStamp(const QString& text, const QString& format);
    // Valid and not before 30,000,000 s after the epoch.
    static bool isPlausible(const QDateTime& time);

    // The time-stamp text of the count export's line 1 ("Sample Timestamp, 14:02:33, Fri 05-Mar-21")
    // with a two-digit year made four-digit; a null text when the line holds none.
    static QString countExportStampText(const QString& line);
    static constexpr const char* countExportStampFormat = "HH:mm:ss, ddd dd-MMM-yyyy";

    // A channel name of the count export's header: Pb208/208 and Pb/208 become Pb208, simplified.
    static QString countExportChannelName(const QString& field);

    // The time-stamps file of a count-rate export: the first "*.pex" entry of its folder (of any kind),
    // by name in any letter case; empty when there is none.
    static QString timeStampsEntry(const QString& dataFile);

    // The entry of a time-stamps file that names the data file (its base name whole on the entry's
    // fifth line): the line of the entry, -1 for none.
    static int findEntry(const DelimitedTextReader& timeStamps, const QString& baseName);
    static bool holdsWholeName(std::string_view line, std::string_view name);
    // The sample ID of the entry (simplified; empty when the line gives none) and its time-stamp text
    // (null when the line holds none).
    static QString entrySampleName(const DelimitedTextReader& timeStamps, int entry);
    static QString entryStampText(const DelimitedTextReader& timeStamps, int entry);
    static constexpr const char* entryStampFormat = "MMMM dd, yyyy hh:mm:ss";

    // The end of the data rows that begin at firstLine: blank lines are passed over, the first other
    // line without a digit in its first field ends them. Counts the rows in between.
    static int dataRowEnd(const DelimitedTextReader& reader, int firstLine, int* rows);
    // Whether a line that is not blank is a data row by that rule.
    static bool isDataRow(std::string_view line);

    // Where two consecutive times of the rows (the unwritten trailing entry read as 0) are equal, the
    // vector of rows + 1 entries is spaced evenly from the first to the largest entry, and the rows keep
    // the first rows of those values (the last entry is the trailing point's). True when that happened;
    // throws an ImportFailure naming the time column when the times do not rise above the first.
    static bool spaceTimesEvenly(OstrelArray& time, int rows, const QString& timeColumn, const QString& fileName);
};
