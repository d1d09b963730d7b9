#include "vitesselinefile.h"

#include "io/delimitedtextreader.h"
#include "records/epochtime.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>

QSharedPointer<OstrelArray> FileData::channel(const QString& name) const
{
    const int k = channels.indexOf(name);
    return k >= 0 && k < data.size() ? data.at(k) : QSharedPointer<OstrelArray>();
}

namespace vitesse {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The longest numeric prefix of a field as std::from_chars reads it; NaN when there is none.
double number(std::string_view field)
{
    double value = kNaN;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    return result.ec == std::errc() ? value : kNaN;
}

QString headerValue(const QString& header, const char* key)
{
    const QRegularExpression pattern(QLatin1String(key) + QStringLiteral(":\\s?,\\s?(.+)\\n"));
    const QRegularExpressionMatch m = pattern.match(header);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

double headerNumber(const QString& header, const char* key)
{
    const QByteArray text = headerValue(header, key).toUtf8();
    const double v = number(std::string_view(text.constData(), size_t(text.size())));
    return std::isnan(v) ? 0.0 : v;
}

int headerInteger(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

// One line of the column section, without its line feed, with its number in the file (from 1).
struct SectionLine
{
    std::string_view text;
    int number;
};

// The lines of the column section, whose first line is line `firstNumber` of the file; blank lines
// left out (but counted). Each is a record: a quoted name of the header may hold commas and line
// breaks, and the header then ends on a later line.
std::vector<SectionLine> linesOf(std::string_view section, int firstNumber)
{
    const DelimitedTextReader reader(QByteArray::fromRawData(section.data(), int(section.size())),
                                     DelimitedTextReader::LineBreak::LineFeed);
    std::vector<SectionLine> lines;
    for (int first = 0; first < reader.lineCount(); ++first) {
        const int last = reader.recordEnd(first, ',');
        // The views point into the section, not into the reader.
        const std::string_view line = reader.record(first, last);
        if (!line.empty()) lines.push_back({line, firstNumber + first});
        first = last;
    }
    return lines;
}

QString fieldText(std::string_view field)
{
    return QString::fromUtf8(field.data(), int(field.size()));
}

// Why a row's cycle time (milliseconds from the line's start) cannot be taken, or an empty text: it
// must be a finite number, give a date of the years 1 to 9999, and not be earlier than the row before.
QString timeProblem(std::string_view field, double milliseconds, double startSeconds, const SectionLine& line,
                    double previous, int previousLine)
{
    double value = 0;
    const auto parsed = std::from_chars(field.data(), field.data() + field.size(), value);
    // A time cell that holds the separator is a quoted cell of several (a row written as one field):
    // its leading number is no cycle time of its own.
    if (parsed.ec != std::errc() || field.find(',') != std::string_view::npos)
        return QStringLiteral("the time \"%1\" in line %2 is not a number").arg(fieldText(field)).arg(line.number);
    if (!std::isfinite(milliseconds))
        return QStringLiteral("the time \"%1\" in line %2 is not a finite number")
            .arg(fieldText(field))
            .arg(line.number);
    if (!epochtime::isDate(startSeconds + milliseconds / 1000.0))
        return QStringLiteral("the time \"%1\" in line %2 lies outside the years 1 to 9999")
            .arg(fieldText(field))
            .arg(line.number);
    if (previousLine > 0 && milliseconds < previous)
        return QStringLiteral("the time \"%1\" in line %2 is earlier than the time of the row before it (line %3)")
            .arg(fieldText(field))
            .arg(line.number)
            .arg(previousLine);
    return QString();
}

// A value cell: its leading number (a unit or a carriage return after it is ignored), or a missing
// value (NaN) when it has none. A cell that holds the delimiter or a line break (a quoted one, "101,7")
// refuses the line: its leading number would stand for a value the cell does not hold.
double value(std::string_view field, const SectionLine& line)
{
    if (field.find_first_of(",\n") != std::string_view::npos)
        throw std::runtime_error(QStringLiteral("the value \"%1\" in line %2 is not a number")
                                     .arg(fieldText(field))
                                     .arg(line.number)
                                     .toStdString());
    return number(field);
}

// The normalised names of the column header, the time column first.
QStringList columnsOf(std::string_view header)
{
    QStringList columns;
    std::vector<std::string_view> names;
    DelimitedTextReader::splitFields(header, ',', names);
    for (const std::string_view name : names)
        columns << normalisedName(QString::fromUtf8(name.data(), int(name.size())).replace(QLatin1String("\r\n"),
                                                                                             QLatin1String("\n")));
    return columns;
}

const std::string kMarker = "Cycle time";

// The keys of the header lines, as the instrument writes them.
const char* const kKeys[] = {"Timestamp",       "Laser line number", "Laser line name", "Laser image name",
                             "Starting X",      "Starting Y",        "Starting Z",      "Spot size",
                             "Spot spacing",    "Number of shots",   "Direction of ablation",
                             "Laser rep rate"};

// A line as a message quotes it: on one line, cut after 80 characters.
QString shown(std::string_view line)
{
    const QString text = QString::fromUtf8(line.data(), int(line.size())).simplified();
    return text.size() > 80 ? text.left(80) + QStringLiteral("…") : text;
}

std::runtime_error strayQuote(int lineNumber, std::string_view line)
{
    return std::runtime_error(QStringLiteral("line %1 holds a quote that does not enclose a field (one that closes "
                                             "nowhere, or stands inside a field): \"%2\"")
                                  .arg(lineNumber)
                                  .arg(shown(line))
                                  .toStdString());
}

// Every line of the header section is a key the reader reads, or blank: a line that holds a stray
// quote refuses the file (its value would be read with the quote, or without its end); a line of any
// other key is named as not read.
void checkHeaderLines(std::string_view header, QStringList& warnings)
{
    int number = 0;
    for (size_t at = 0; at < header.size();) {
        const size_t feed = header.find('\n', at);
        std::string_view line = header.substr(at, feed == std::string_view::npos ? std::string_view::npos : feed - at);
        at = feed == std::string_view::npos ? header.size() : feed + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (DelimitedTextReader::isBlank(line))
            continue;
        if (DelimitedTextReader::hasStrayQuote(line, ','))
            throw strayQuote(number, line);
        const size_t colon = line.find(':');
        const std::string_view key = DelimitedTextReader::trimmed(line.substr(0, colon));
        const bool known = colon != std::string_view::npos && line.find(',', colon) != std::string_view::npos
            && std::any_of(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return key == k; });
        if (!known)
            warnings << QStringLiteral("line %1 (\"%2\") is no header line of a key this reader reads; it was "
                                       "not read")
                            .arg(number)
                            .arg(shown(line));
    }
}

// Where the column section starts; throws when there is none.
size_t columnSectionOf(const std::string& content)
{
    const size_t start = content.size() < kMarker.size() ? std::string::npos : content.find(kMarker);
    if (start == std::string::npos) {
        // The column header would stand above the first row.
        const DelimitedTextReader reader(QByteArray::fromRawData(content.data(), int(content.size())),
                                         DelimitedTextReader::LineBreak::LineFeed);
        for (int i = 1; i < reader.lineCount(); ++i) {
            if (DelimitedTextReader::firstFieldIsNumber(reader.line(i), ','))
                throw std::runtime_error(QStringLiteral("Could not find cycle time in file. (Line %1, \"%2\", above the "
                                                        "first row, is no column header \"Cycle time…\".)")
                                             .arg(i)
                                             .arg(shown(reader.line(i - 1)))
                                             .toStdString());
        }
        throw std::runtime_error("Could not find cycle time in file.");
    }
    return start;
}

} // namespace

QString normalisedName(const QString& column)
{
    static const QRegularExpression isotope(QStringLiteral("^(\\d+)([A-Z][a-z]?)"));
    const QRegularExpressionMatch m = isotope.match(column);
    return m.hasMatch() ? m.captured(2) + m.captured(1) : column;
}

QStringList channelNames(const std::string& content)
{
    const size_t start = columnSectionOf(content);
    const std::vector<SectionLine> lines = linesOf(std::string_view(content).substr(start), 1);
    return lines.empty() ? QStringList() : columnsOf(lines.front().text).mid(1);
}

FileData parseFileData(const std::string& content)
{
    const size_t start = columnSectionOf(content);
    const QString header = QString::fromUtf8(content.data(), int(start));
    const int firstNumber = int(std::count(content.begin(), content.begin() + std::ptrdiff_t(start), '\n')) + 1;
    const std::vector<SectionLine> lines = linesOf(std::string_view(content).substr(start), firstNumber);

    FileData line;
    checkHeaderLines(std::string_view(content).substr(0, start), line.warnings);
    // The start comes first: every cycle's time is checked as a date.
    const QString stamp = headerValue(header, "Timestamp").rightJustified(23, QLatin1Char(' '), true);
    const QDateTime started = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
    if (!started.isValid())
        throw std::runtime_error(
            QStringLiteral("its Timestamp \"%1\" is no date and time").arg(stamp.trimmed()).toStdString());
    line.startTimestamp = started.toMSecsSinceEpoch() / 1000.0;

    // The column header is read by its fields: a quote that closes nowhere would make one name of every
    // later column.
    if (DelimitedTextReader::hasStrayQuote(lines.front().text, ','))
        throw strayQuote(lines.front().number, lines.front().text);
    const QStringList columns = columnsOf(lines.front().text);
    line.allChannels = columns.mid(1);
    const size_t rows = lines.size() - 1;
    if (rows == 0) throw std::runtime_error("the line has no data rows");

    QStringList chosen = QSettings().value(QStringLiteral("Vitesse/Channels")).toStringList();
    if (chosen.isEmpty()) chosen = columns;
    if (!chosen.contains(QStringLiteral("y [um]"))) chosen.prepend(QStringLiteral("y [um]"));
    if (!chosen.contains(QStringLiteral("x [um]"))) chosen.prepend(QStringLiteral("x [um]"));

    // Every row plus the closing point.
    const arma::uword n = arma::uword(rows + 1);
    std::vector<int> target(size_t(columns.size()), -1);
    std::vector<OstrelArray*> vectors;
    auto time = QSharedPointer<OstrelArray>::create(n);
    time->fill(kNaN);
    target[0] = 0;
    vectors.push_back(time.data());
    for (int k = 1; k < columns.size(); ++k) {
        if (!chosen.contains(columns.at(k))) continue;
        auto v = QSharedPointer<OstrelArray>::create(n);
        v->fill(kNaN);
        target[size_t(k)] = int(vectors.size());
        vectors.push_back(v.data());
        line.channels << columns.at(k);
        line.data << v;
    }
    double previous = 0;
    int previousLine = 0;
    std::vector<std::string_view> fields;
    // Rows whose cells were left as missing values: the first one's line, and how many.
    int firstShort = 0;
    int shortRows = 0;
    for (size_t r = 0; r < rows; ++r) {
        const SectionLine& row = lines[r + 1];
        DelimitedTextReader::splitFields(row.text, ',', fields);
        // A field beyond the columns would be a value without its column: the header lost a name.
        size_t used = fields.size();
        while (used > size_t(columns.size()) && DelimitedTextReader::isBlank(fields[used - 1]))
            --used;
        if (used > size_t(columns.size()))
            throw std::runtime_error(QStringLiteral("line %1 has %2 fields, more than the %3 columns of its header "
                                                    "(line %4)")
                                         .arg(row.number)
                                         .arg(fields.size())
                                         .arg(columns.size())
                                         .arg(lines.front().number)
                                         .toStdString());
        bool missing = fields.size() < size_t(columns.size());
        for (size_t k = 0; k < target.size() && k < fields.size(); ++k) {
            const std::string_view field = fields[k];
            if (target[k] >= 0) {
                const double v = value(field, row);
                missing = missing || std::isnan(v);
                (*vectors[size_t(target[k])])[r] = v;
            }
            if (k == 0) {
                // The lines of an archive are put in order by their times, and the times of a line
                // become dates: a time that is none, or runs back, refuses the line.
                const double ms = (*time)[r];
                const QString problem = timeProblem(field, ms, line.startTimestamp, row, previous, previousLine);
                if (!problem.isEmpty()) throw std::runtime_error(problem.toStdString());
                previous = ms;
                previousLine = row.number;
            }
        }
        if (missing && shortRows++ == 0)
            firstShort = row.number;
    }
    if (shortRows > 0)
        line.warnings << QStringLiteral("line %1 (and %2 rows in all) lacks a value in a column read (a cell missing "
                                        "or holding no number); those cells were read as missing values")
                             .arg(firstShort)
                             .arg(shortRows);
    *time /= 1000.0;
    (*time)[n - 1] = (*time)[n - 2] + 0.000001;

    line.lineNumber = headerInteger(headerValue(header, "Laser line number"));
    line.lineName = headerValue(header, "Laser line name");
    line.imageName = headerValue(header, "Laser image name");
    line.startX = headerNumber(header, "Starting X");
    line.startY = headerNumber(header, "Starting Y");
    line.startZ = headerNumber(header, "Starting Z");
    line.spotSize = headerNumber(header, "Spot size");
    line.spotSpacing = headerNumber(header, "Spot spacing");
    line.shotCount = headerInteger(headerValue(header, "Number of shots"));
    line.direction =
        headerInteger(headerValue(header, "Direction of ablation").split(QLatin1Char(',')).value(0));
    line.repRate = headerNumber(header, "Laser rep rate");
    *time += line.startTimestamp;
    line.time = time;

    line.endX = line.startX;
    line.endY = line.startY;
    if (const auto x = line.channel(QStringLiteral("x [um]"))) {
        line.startX = (*x)[0];
        line.endX = (*x)[n - 2];
    }
    if (const auto y = line.channel(QStringLiteral("y [um]"))) {
        line.startY = (*y)[0];
        line.endY = (*y)[n - 2];
    }
    const double duration = (*time)[n - 1] - (*time)[0];
    line.scanSpeed =
        duration > 0 ? std::hypot(line.endX - line.startX, line.endY - line.startY) / duration : 0.0;
    return line;
}

} // namespace vitesse
