/*
 * Takes a comma-separated export apart by line numbers. The result of headerLine, once known not
 * to be -1, goes to channelNames for the names and to dataRows for the range of number lines. That
 * range goes to entries, which searches the lines before and after it for the sample name, time
 * stamp and dwell times. No state is kept between calls, so the caller carries the line numbers
 * and must pass them with the same reader.
 */
#include "shimadzuformat.h"

#include "io/importtable.h"

#include <QRegularExpression>

#include <string_view>

namespace {

bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool isLower(char c)
{
    return c >= 'a' && c <= 'z';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether a channel of element and mass ("Li7", "U238"), quoted or not, begins at text[at].
bool channelAt(std::string_view text, size_t at)
{
    // Only the start is checked: "U238 passes the quote and the U, finds no small letter and ends
    // on the 2. A word such as Total fails at its third letter.
    if (at < text.size() && text[at] == '"')
        ++at;
    if (at >= text.size() || !isUpper(text[at]))
        return false;
    ++at;
    if (at < text.size() && isLower(text[at]))
        ++at;
    return at < text.size() && isDigit(text[at]);
}

// Whether the line's first field is a number: the first field of a row.
bool numberField(std::string_view line)
{
    return DelimitedTextReader::firstFieldIsNumber(line, ',');
}

} // namespace

bool ShimadzuFormat::hasSignature(const QByteArrayList& firstLines)
{
    static const QRegularExpression signature(QStringLiteral("Software:Name=Shimadzu"));
    for (int i = 0; i < firstLines.size() && i < formatTestLines; ++i) {
        if (signature.match(QString::fromUtf8(firstLines.at(i))).hasMatch())
            return true;
    }
    return false;
}

int ShimadzuFormat::headerLine(const DelimitedTextReader& reader)
{
    for (int i = 0; i < reader.lineCount(); ++i) {
        // The header ends in a line break.
        const std::string_view raw = reader.rawLine(i);
        // A header cut off at the end of the text could lack channels, so a line with no break is
        // passed over; a carriage return ending the raw line counts as a break.
        if (!reader.hasLineBreak(i) && (raw.empty() || raw.back() != '\r'))
            continue;
        const std::string_view line = reader.line(i);
        // The first "Time," need not be the right one: in Time,Total,Time,Li7 no channel follows
        // the one at 0, and the search goes on to the one at 11. The 5 is the length of "Time,".
        for (size_t at = line.find("Time,"); at != std::string_view::npos; at = line.find("Time,", at + 1)) {
            if (channelAt(line, at + 5))
                return i;
        }
    }
    return -1;
}

QStringList ShimadzuFormat::channelNames(const DelimitedTextReader& reader, int headerLine, int* fields)
{
    const std::string_view line = reader.line(headerLine);
    // Repeats the search of headerLine for the offset, so the line must be one that headerLine
    // returned.
    size_t at = line.find("Time,");
    while (at != std::string_view::npos && !channelAt(line, at + 5))
        at = line.find("Time,", at + 1);
    // The header is a record: a quoted name may hold commas and line breaks (which it keeps).
    const std::string_view header = reader.record(headerLine, reader.recordEnd(headerLine, ','));
    QString channels = DelimitedTextReader::decode(header.substr(at + 5), DelimitedTextReader::Encoding::Utf8);
    channels.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList names = DelimitedTextReader::splitText(channels);
    for (QString& name : names)
        name = DelimitedTextReader::simplifiedName(name);
    // Li7,U238, splits into three names and keeps two, so fields becomes 3. A single empty name
    // stays.
    if (names.size() > 1 && names.last().isEmpty())
        names.removeLast();
    // The time column and one per channel: a trailing separator is no column of its own.
    if (fields)
        *fields = names.size() + 1;
    return names;
}

int ShimadzuFormat::dataRows(const DelimitedTextReader& reader, int headerLine, int* rows, int* stray)
{
    int found = -1;
    int first = reader.recordEnd(headerLine, ',') + 1;
    while (first < reader.lineCount() && !numberField(reader.line(first))) {
        if (found < 0 && ImportTable::beginsLikeRow(reader.line(first)))
            found = first;
        ++first;
    }
    int end = first;
    while (end < reader.lineCount() && numberField(reader.line(end)))
        ++end;
    // A suspect line before the rows takes precedence; the text after them is searched only when
    // there was none.
    if (found < 0)
        found = ImportTable::strayLine(reader, end, reader.lineCount(), numberField);
    if (rows)
        *rows = end - first;
    if (stray)
        *stray = found;
    return first;
}

ShimadzuFormat::Entries ShimadzuFormat::entries(const DelimitedTextReader& reader, int dataBegin, int dataEnd)
{
    static const QRegularExpression sample(QStringLiteral("Sample:Name=(.*);Number"));
    static const QRegularExpression stamp(QStringLiteral(
        ":(?<year>\\d{4})-(?<month>\\d{2})-(?<day>\\d{2}) (?<hours>\\d{2}):(?<minutes>\\d{2}):(?<seconds>\\d{2}):"
        "(?<mSecs>\\d{3});"));
    static const QRegularExpression dwell(QStringLiteral("Dwell Time=([\\d.]+);Integration Mode=([\\w]+);"));

    Entries found;
    bool sampleFound = false;
    int recordLast = -1;
    for (int i = 0; i < reader.lineCount(); ++i) {
        // Jumps over the rows: for 12 to 500, i becomes 499 and the loop's step makes it 500. An
        // empty range must not jump, as 12 to 12 would set i back to 11 and loop for ever.
        if (i == dataBegin && dataEnd > dataBegin) {
            i = dataEnd - 1;
            continue;
        }
        const std::string_view line = reader.line(i);
        // Each record is looked at whole: a quoted name of the column header may hold a line break.
        if (i > recordLast) {
            recordLast = reader.recordEnd(i, ',');
            if (found.strayQuoteLine < 0 && DelimitedTextReader::hasStrayQuote(reader.record(i, recordLast), ','))
                found.strayQuoteLine = i;
        }
        // All three patterns need a semicolon, so a line without one is dropped before the cost of
        // decoding.
        if (line.find(';') == std::string_view::npos)
            continue;
        const QString text = DelimitedTextReader::decode(line, DelimitedTextReader::Encoding::Utf8);
        if (!sampleFound && line.find("Sample:Name=") != std::string_view::npos) {
            const QRegularExpressionMatch m = sample.match(text);
            if (m.hasMatch()) {
                found.sampleName = m.captured(1);
                sampleFound = true;
            }
        }
        if (!found.stampFound) {
            const QRegularExpressionMatch m = stamp.match(text);
            if (m.hasMatch()) {
                QStringList parts;
                for (int g = 1; g <= 7; ++g)
                    parts << m.captured(g);
                found.stampText = parts.join(QLatin1Char(' ')).trimmed();
                found.stampFound = true;
            }
        }
        if (line.find("Dwell Time=") != std::string_view::npos) {
            QRegularExpressionMatchIterator it = dwell.globalMatch(text);
            while (it.hasNext()) {
                bool ok = false;
                const float seconds = it.next().captured(1).toFloat(&ok);
                // Text such as 1.2.3 fits the pattern but is no number; its 0 keeps the later
                // dwell times at their places.
                found.dwellSeconds << (ok ? seconds : 0.0f);
            }
        }
    }
    return found;
}
