#pragma once

#include "io/delimitedtextreader.h"
#include "io/importtable.h"

#include <QByteArrayList>
#include <QString>

// The comma-separated export of Nu Plasma II/III instruments: a header block (description, date and
// start time), then one row per cycle with the cycle number, the time stamp in seconds from the start and
// one value per Faraday collector, each column headed "<collector> - <mass>".
class NuPlasma2Format
{
public:
    static constexpr int formatTestLines = 20;
    static constexpr const char* timeStampFormat = "dd MM yyyy hh mm ss";

    struct Header {
        QString sampleName;
        int dataRows = 0;      // rows counted in the whole text
        QString timeStampText; // day, month, year, hour, minutes, seconds joined by blanks
        QStringList notes;     // warnings to give once the file has been read
    };

    // "Analysis Information" with a rule of twenty "=" on the next line, within the first lines.
    static bool hasSignature(const QByteArrayList& firstLines);

    // Sample name, row count, date and start time, in this order; throws an ImportFailure with this
    // format's message for a file without data rows or with a damaged date or time line.
    static Header readHeader(const DelimitedTextReader& reader, const QString& fileName);

    // What the column header line holds.
    static constexpr const char* headerText = "Cycle,Time Stamp";

    // One channel per "<collector> - <mass>" column of the header, named "m<mass>"; a mass already in
    // use gets 0.5 added until the name is free. Channel k reads column k + 2: a collector column after a
    // column of another kind, or a header that is not text, throws an ImportFailure. Returns where the
    // rows are and which fields they read (maxRows still to be set).
    static ImportTable::RowLayout addChannels(const DelimitedTextReader& reader, int headerLine, ImportTable& table,
                                              const QString& fileName);

    // The name a repeated mass takes: the mass of the given name plus 0.5.
    static QString nextMassName(const QString& name);
    // The k-th name a repeated mass takes: the mass plus 0.5 × k.
    static QString massVariant(const QString& name, int k);

    // Lines 1 onward that begin "<digits>,<digits or points>,".
    static int countDataRows(const DelimitedTextReader& reader);
    // The text after the first "Description," (read by its fields, blanks simplified), or empty; a line
    // whose quotes enclose no field is refused (an ImportFailure naming it). Without a description,
    // nearMiss (when given) receives the header line whose key is nearly "Description" (a damaged one), or -1.
    static QString sampleName(const DelimitedTextReader& reader, const QString& fileName, int* nearMiss = nullptr);
    // The rows after the line that ended the data rows (a blank line): the first line after it shaped
    // like a row (digits, a comma, a time, a comma), or -1, and how many such lines follow.
    static int rowsAfter(const DelimitedTextReader& reader, int end, int* count);
};
