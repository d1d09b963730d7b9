#pragma once

#include "io/delimitedtextreader.h"
#include "io/importtable.h"

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <vector>

// The ".FIN2" text export of Thermo Element and Neptune instruments: the instrument signature on line 0,
// the acquisition time stamp on line 1, then a comma-separated table of the time in seconds from the
// start and one column per isotope. The instrument's ".FIN" method file beside it lists the dwell times.
class ThermoElementFormat
{
public:
    static constexpr int formatTestLines = 3;
    static constexpr const char* timeStampFormat = "MMMMddyyyyhhmmss.zzz";

    // Line 0 holds one of the two signatures and line 2 names no MSPeak method.
    static bool hasSignature(const QByteArrayList& firstLines);
    // Neptune files say "Thermo Fisher" on line 0.
    static QString machineName(const DelimitedTextReader& reader);

    // Month name, day, year, hour, minutes and seconds of line 1 joined without separators; throws an
    // ImportFailure when line 1 is not a time stamp.
    static QString timeStampText(const DelimitedTextReader& reader, const QString& fileName);

    // What the column header line holds.
    static constexpr const char* headerText = "Time,";

    // Channels named from the header fields other than "Time" (symbol and mass in either order, or a
    // bare mass); a repeated name gets "_a" appended, with a warning, until it is free. Throws an
    // ImportFailure for a field that names no channel.
    static ImportTable::RowLayout addChannels(const DelimitedTextReader& reader, int headerLine, ImportTable& table,
                                              const QString& fileName);

    // One block of the method file: channel names and their dwell times as written (whole milliseconds).
    struct DwellBlock {
        QStringList channels;
        QStringList dwellTimes;
    };
    // Whether the method file lists the data file (by its name without folder), and its blocks.
    static bool listsDataFile(const DelimitedTextReader& method, const QString& dataFileName);
    static std::vector<DwellBlock> dwellBlocks(const DelimitedTextReader& method);
};
