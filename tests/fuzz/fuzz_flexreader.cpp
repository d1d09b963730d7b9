// The general import wizard's whole-file reader: the options of the form and a delimited text read
// into channels, as the wizard's Import and its preview read them.
//
// Input: four bytes of options, then the text.
//   byte 0: bits 0-1 the separator (0 none chosen, 1 comma, 2 tab, 3 semicolon); bit 2 "Rename";
//           bit 3 "Mass index:"; bit 4 "Element index:"; bit 5 "Determine Element From Mass?";
//           bit 6 a channel pattern capturing the mass first
//   byte 1: header lines to skip (low 3 bits) and the time format (bits 4-5, 3 reads as Seconds)
//   byte 2: the time column (low 3 bits, from 1) and the columns to ignore (bits 4-6, a small table)
//   byte 3: the capture indices (low nibble the element's, high nibble the mass's)
#include "fuzzsupport.h"

#include "flexreadertable.h"

#include <QDateTime>

#include <exception>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ostrelfuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    using namespace flexreader;
    ImportOptions o;
    static const char separators[] = {',', ',', '\t', ';'};
    o.separator = separators[data[0] & 3];
    o.separatorChosen = (data[0] & 3) != 0;
    o.rename = data[0] & 4;
    o.massChecked = data[0] & 8;
    o.rules.elementChecked = data[0] & 16;
    o.rules.determineElement = data[0] & 32;
    if (data[0] & 64) o.rules.pattern = QStringLiteral("(\\d+)([A-Z][a-z]?)");
    o.headerLinesToSkip = data[1] & 7;
    static const TimeFormat formats[] = {TimeFormat::Seconds, TimeFormat::Milliseconds, TimeFormat::Full,
                                         TimeFormat::Seconds};
    o.timeFormat = formats[(data[1] >> 4) & 3];
    o.timeColumn = 1 + (data[2] & 7);
    static const char* ignored[] = {"", "1", "2", "2-3", "1,3", "3-1", "x", "1,,4"};
    o.columnsToIgnore = QString::fromLatin1(ignored[(data[2] >> 4) & 7]);
    o.rules.elementIndex = data[3] & 15;
    o.rules.massIndex = data[3] >> 4;
    o.startTime = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

    const QByteArray text(reinterpret_cast<const char*>(data + 4), int(size - 4));
    try {
        const DelimitedTextReader reader(text, DelimitedTextReader::LineBreak::LineFeed);
        const ImportTableResult r = readTable(reader, o, QStringLiteral("fuzz.csv"));
        for (const QString& channel : r.channels)
            elementAndMass(channel, o);
        // The preview: the separator of the header line, its fields renamed, the first lines' fields.
        const std::string_view header = reader.line(o.headerLinesToSkip);
        const char found = detectedSeparator(header);
        const char separator = o.separatorChosen || !found ? o.separator : found;
        const ColumnList list = parseColumnList(o.columnsToIgnore);
        renamedHeaders(headerFields(header, separator), o.timeColumn - 1, list, o.rules);
        for (int i = 1; i <= 20; ++i)
            lineFields(reader.line(o.headerLinesToSkip + i), separator);
    } catch (const std::exception&) {
    }
    return 0;
}
