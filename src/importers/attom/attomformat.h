#pragma once

#include "io/delimitedtextreader.h"

#include <QByteArrayList>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

// The comma-separated export of Attom instruments: a header of quoted fields (sample identifier,
// analysis file name, date), a channel header line "Cycle,Timestamp,<isotopes>…", a line not read, the
// rows (cycle, seconds from the start, one intensity per channel), and an optional "NICE Data" section
// after them. The analysis file beside it describes every isotope ("Item: \tPb(208)" … "END").
class AttomFormat
{
public:
    static constexpr int formatTestLines = 50;
    static bool hasSignature(const QByteArrayList& lines);

    // The channel header line (the last one), -1 when none; the end marker, the line count when none
    // or only line 0 holds it.
    static int channelHeaderLine(const DelimitedTextReader& reader);
    static int endMarkerLine(const DelimitedTextReader& reader);

    // The text the header fields are searched in: the lines before the channel header (every line
    // when there is none), joined without separator as stored.
    static QString headerText(const DelimitedTextReader& reader, int headerLine);
    static QString sampleId(const QString& header);
    static QString analysisFileName(const QString& header);
    // The analysis file's path: the last component of the name the file gives (split at "\" and "/"),
    // in the main file's folder; a name that is no plain file name there gives an empty path.
    static QString analysisFilePath(const QString& mainFile, const QString& name);
    // The date field: its text, and the date and time read in the locale's language; the text is null
    // when the header has no date.
    static QString dateText(const QString& header, QString* joined);

    struct Channel {
        QString name;
        int column; // field index in the rows
    };
    // The channels of the header line: every field after "Cycle" and "Timestamp" but "Mode" and an
    // empty last field; "137Ba++(68)" gives Ba137, "Pb(208)" gives Pb208. Repeated names are made
    // unique; repeats receives "name -> new name" for each.
    static std::vector<Channel> channels(const QString& headerLine, QStringList* repeats);

    // The analysis file: number of sweeps (1 when absent; found tells) and the items by name.
    struct Analysis {
        int sweeps = 1;
        bool sweepsFound = false;
        QHash<QString, QMap<QString, QString>> items;
        QStringList doublyCharged;
    };
    static Analysis readAnalysis(const QString& text);

    // Item keys that would overwrite what the channel itself keeps.
    static bool isReservedKey(const QString& key);

    // The lines before the channel header that the reader reads by their keys ("Sample ID: "…"" and the
    // like): the first whose quotes do not enclose its value alone (a quote before the key, a value not
    // ended by its quote, text after it), -1 when none; and the first that holds none of the keys the
    // reader knows, -1 when none.
    static int strayQuoteLine(const DelimitedTextReader& reader, int headerLine);
    static int unknownKeyLine(const DelimitedTextReader& reader, int headerLine);
};
