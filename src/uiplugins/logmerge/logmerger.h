#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QWidget;

#include <vector>

// One data row of a laser-log file: its time (milliseconds on a naive calendar clock, valid false
// when the first field is not "yyyy-MM-dd H:mm:ss.zzz"), its bytes with their line ending, and its
// number below the header line of its file (from 1).
struct LogLine
{
    qint64 time = 0;
    bool valid = false;
    QByteArray line;
    int lineNumber = 0;
};

// Joins laser-log files into one whose rows are in time order: the first file's header line, then
// every data row of every file, each exactly as read. Rows with equal times keep their order by line
// number; rows whose time stamp does not parse go last, in the order read. A last line without a line
// ending gets the file's own ending, so that it never fuses with the next row. Files whose header names
// other columns than the first file's cannot be combined with it (their rows would land under the
// wrong names): then nothing is written and the report names them.
class LogMerger
{
public:
    struct Report
    {
        int filesRead = 0;
        int rows = 0;
        int badTimeStamps = 0;
        QString headerFile;            // the file whose header the combined file has
        QStringList unreadable;        // files that could not be opened
        QStringList differentHeaders;  // files whose columns are not the header file's: nothing written
        QString writeError;            // empty when the output was written
        bool written = false;
        // Whether anything needs the user's attention (a file left out or refused, a row without a time).
        bool hasProblems() const;
        // The text for the user: what was combined and every problem met.
        QString summary(const QString& outputPath) const;
    };

    // The time of a time field, false when it does not match the format.
    static bool parseTime(const char* text, int size, qint64* msecs);
    // The column names of a header line: its fields, trimmed and without enclosing quotes.
    static QStringList columnNames(const QByteArray& header);
    // Merges the inputs (in the order given) into the output (replaced only when all of it is written).
    static Report merge(const QStringList& inputs, const QString& output);
    // Tells what a merge did: the summary goes to the log (a warning when something needs attention),
    // and, unless the program runs unattended, to a notice window that does not wait for an answer.
    // Returns the notice (deleted when closed), or null.
    static QWidget* announce(const Report& report, const QString& outputPath);
};
