#pragma once

#include "io/delimitedtextreader.h"
#include "io/importtable.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string_view>
#include <utility>
#include <vector>

using MassShiftPairs = QList<QPair<QString, QString>>;

// The comma-separated time-resolved export of Agilent ICP-MS software, in its English, Chinese
// (GB18030) and Japanese (Shift_JIS) versions: the acquisition's path on line 0, the column header on
// line 3, data rows from line 4, an acquisition line and a printing line with time stamps; and the batch
// XML files of the acquisition's data folder.
class AgilentFormat
{
public:
    static constexpr int formatTestLines = 50;
    static constexpr int headerLine = 3;
    static constexpr int firstDataLine = 4;

    // The acquisition line in one of the three languages.
    static bool isSignatureLine(const QByteArray& line);
    static bool hasSignature(const QByteArrayList& firstLines);

    // The data rows as they are read: lines from line 4 (or from the line after a header whose quoted
    // names hold line breaks) up to the first whose first field is empty, the last one counted with or
    // without its line break, whatever its numbers look like.
    static int countDataRows(const DelimitedTextReader& reader);
    // The layout of the data rows from firstLine on, columns and limits aside.
    static ImportTable::RowLayout rowLayout(int firstLine = firstDataLine);

    // Fields of a line split at ",", a last empty one (a trailing separator) not counted when
    // dropTrailing.
    static int fieldCount(std::string_view line, bool dropTrailing = true);

    // The last folder of the Windows path on line 0, or empty.
    static QString sampleName(const DelimitedTextReader& reader);

    // The time-stamp text of the acquisition line (or, with printed, of the printing line), in the first
    // language that has one; a null text when none has.
    static QString timeStampLine(const DelimitedTextReader& reader, bool printed);
    // The date and time fields of a time stamp joined by single blanks, in the order written; a null
    // text when the stamp is not of the date-and-time shape.
    static QString timeStampFields(const QString& stamp);

    // The channels of the column header on line 3. valid tells whether line 3 is a column header of the
    // format; the names are read from its fields after the first in any case, so that a header whose
    // first field is not recognised can still be matched against the batch method's channels. The header
    // is read as a record: quoted names (a header that quotes every name included) may hold commas and
    // line breaks, and the header then ends on a later line.
    struct HeaderChannels {
        int lastLine = headerLine; // the header's last line: the data rows begin on the next
        bool valid = false;
        bool massShifting = false;
        QStringList names;
        MassShiftPairs massShifts; // one per name when massShifting
        std::vector<int> columns;  // field of each name
        int fields = 0;            // fields of the header line, a trailing empty one not counted
        QStringList renamings;     // the warnings for repeated names, to log when these names are used
        // The columns of a mass-shift header that make no channel (field, text), to name in a warning
        // when these names are used.
        std::vector<std::pair<int, QString>> unread;
        // The columns of a mass-shift header whose one field holds several names ("Ti48 -> 48Ti64 -> 64"),
        // (field, text): one column of values cannot be two channels, and the file is refused by them.
        std::vector<std::pair<int, QString>> crowded;
    };
    static HeaderChannels headerChannels(const DelimitedTextReader& reader);
    // A name for a mass-shifted channel that is not yet among names: symbol + mass, else symbol + final
    // mass, else symbol + mass + "_" + final mass (and "_2", "_3", … after that).
    static QString massShiftName(const QString& symbol, const QString& mass, const QString& finalMass,
                                 NameRegister& names);

    // What the batch XML of the data folder says about the acquisition.
    struct XmlMetadata {
        QString sampleLabel;
        QString instrumentName;
        QDateTime acquisitionTime;
        QStringList channels;
        QList<float> dwellTimes;
        MassShiftPairs massShifts; // one per channel, or empty when no element is mass-shifted
    };
    // Reads "AcqMethod.xml" beside the CSV file and "sample_info.xml" in its "AcqData" folder (or beside
    // it); true when both belong to this CSV file and were read. labelField is the setting
    // "agilentXMLLabelField"; the readers are made children of parent; origin names the caller in the
    // debug entry.
    static bool readBatchXml(const QString& csvFileName, const QString& firstLine, const QString& labelField,
                             QObject* parent, const QString& origin, XmlMetadata& metadata);

    // The element keys of a method read by AgilentXmlReader, ordered by the first mass (the selected m/z,
    // or the measured one without mass shifting), then the second (the measured m/z), then the key.
    static QStringList sortedChannels(const QHash<QString, QVariant>& method);

    // Where each XML channel stands in the column header: the header's field for every channel, or empty
    // when the two do not name the same channels (with the same mass pairs).
    static std::vector<int> xmlColumns(const XmlMetadata& xml, const HeaderChannels& header);
};
