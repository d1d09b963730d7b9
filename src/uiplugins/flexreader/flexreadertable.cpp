#include "flexreadertable.h"

#include "elements/periodictabledb.h"
#include "records/epochtime.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace flexreader {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("GeneralImportWidget", text);
}

// A result that holds only the reason, none of the half-read data.
ImportTableResult refused(const QString& why)
{
    ImportTableResult r;
    r.error = why;
    return r;
}

QString utf8(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), int(bytes.size()));
}

// A field as a number. A comma may be the decimal sign, as files written with a European locale have
// it: "0,25" reads as 0.25 (where the separator is a comma, only a quoted field holds one). A field that
// holds a point as well, or two commas ("1.234,5", "1,2,3"), is no number.
bool numberOf(std::string_view field, double& value)
{
    if (DelimitedTextReader::toDouble(field, value)) return true;
    const size_t comma = field.find(',');
    if (comma == std::string_view::npos || field.find(',', comma + 1) != std::string_view::npos
        || field.find('.') != std::string_view::npos)
        return false;
    char buffer[64];
    if (field.size() > sizeof buffer) return false;
    std::copy(field.begin(), field.end(), buffer);
    buffer[comma] = '.';
    return DelimitedTextReader::toDouble(std::string_view(buffer, field.size()), value);
}

// The separator as the delimiter list names it.
QString separatorName(char separator)
{
    switch (separator) {
    case ',': return QStringLiteral("Comma");
    case '\t': return QStringLiteral("Tab");
    case ';': return QStringLiteral("Semi-colon");
    default: return QStringLiteral("\"%1\"").arg(QLatin1Char(separator));
    }
}

// A time field as seconds since the epoch; NaN when it reads as no time.
double timeValue(std::string_view field, TimeFormat format, double startSeconds)
{
    if (format == TimeFormat::Full) {
        const QString text = utf8(DelimitedTextReader::trimmed(field));
        for (const QString& pattern :
             {QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
              QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"), QStringLiteral("yyyy-MM-ddTHH:mm:ss")}) {
            const QDateTime t = QDateTime::fromString(text, pattern);
            if (t.isValid()) return double(t.toMSecsSinceEpoch()) / 1000.0;
        }
        return std::nan("");
    }
    double v = 0;
    if (!numberOf(field, v) || !std::isfinite(v)) return std::nan("");
    return (format == TimeFormat::Milliseconds ? v / 1000.0 : v) + startSeconds;
}

} // namespace

ColumnList parseColumnList(const QString& text)
{
    static const QRegularExpression range(QStringLiteral("^(\\d+)\\s*-\\s*(\\d+)$"));
    static const QRegularExpression single(QStringLiteral("^\\d+$"));
    ColumnList list;
    if (text.isEmpty()) return list;
    for (const QString& part : text.split(QLatin1Char(','))) {
        if (part.isEmpty()) continue;
        const QRegularExpressionMatch r = range.match(part);
        if (r.hasMatch()) {
            bool okFirst = false, okLast = false;
            const int first = r.captured(1).toInt(&okFirst);
            const int last = r.captured(2).toInt(&okLast);
            // A range running backwards, or numbers too large to be columns, name nothing.
            if (!okFirst || !okLast || first > last || first < 1 || last - first > 100000) {
                list.invalidParts << part;
                continue;
            }
            for (int c = first; c <= last; ++c)
                list.columns << c - 1;
        } else if (single.match(part).hasMatch()) {
            bool ok = false;
            const int c = part.toInt(&ok);
            if (ok && c >= 1)
                list.columns << c - 1;
            else
                list.invalidParts << part;
        } else {
            list.invalidParts << part;
        }
    }
    return list;
}

QString columnListProblem(const ColumnList& list)
{
    if (list.invalidParts.isEmpty()) return QString();
    return tr("Columns to ignore: \"%1\" is not a column number or a range like 3-5.")
        .arg(list.invalidParts.first());
}

QString patternProblem(const QString& pattern)
{
    const QRegularExpression re(pattern);
    if (re.isValid()) return QString();
    return tr("The channel format \"%1\" is no valid regular expression: %2.").arg(pattern, re.errorString());
}

QStringList renamedHeaders(const QStringList& fields, int timeIndex, const ColumnList& ignored,
                           const RenameRules& rules)
{
    const QRegularExpression re(rules.pattern);
    QStringList out;
    out.reserve(fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        if (i == timeIndex) {
            out << QStringLiteral("Time");
            continue;
        }
        if (ignored.contains(i)) {
            out << QStringLiteral("--skipped--");
            continue;
        }
        QRegularExpressionMatch m;
        if (re.isValid()) m = re.match(fields.at(i));
        const bool matched = m.hasMatch();
        const QString mass = matched ? m.captured(rules.massIndex) : QString();
        QString label = QStringLiteral("Mass");
        if (rules.elementChecked) {
            label = matched ? m.captured(rules.elementIndex) : QString();
        } else if (rules.determineElement) {
            bool ok = false;
            const unsigned number = mass.toUInt(&ok);
            const QStringList elements = PeriodicTable().elementsForMassNumber(ok ? number : 0u);
            if (!elements.isEmpty()) label = (ok && number == 204) ? QStringLiteral("Pb") : elements.first();
        }
        out << label + mass;
    }
    return out;
}

char detectedSeparator(std::string_view line)
{
    // The last comma or tab with at least one character on each side.
    for (size_t i = line.size() >= 2 ? line.size() - 2 : 0; i >= 1 && i + 1 < line.size(); --i) {
        if (line[i] == ',' || line[i] == '\t') return line[i];
    }
    return 0;
}

QStringList lineFields(std::string_view line, char separator)
{
    std::vector<std::string_view> fields;
    DelimitedTextReader::splitFields(line, separator, fields);
    QStringList out;
    out.reserve(int(fields.size()));
    for (std::string_view f : fields)
        out << utf8(DelimitedTextReader::trimmed(f));
    return out;
}

QStringList headerFields(std::string_view line, char separator)
{
    QStringList fields = lineFields(line, separator);
    if (fields.size() > 1 && fields.last().isEmpty()) fields.removeLast();
    return fields;
}

ImportTableResult readTable(const DelimitedTextReader& text, const ImportOptions& options,
                            const QString& fileName)
{
    ImportTableResult r;
    r.separator = options.separator;

    const ColumnList ignored = parseColumnList(options.columnsToIgnore);
    if (!ignored.invalidParts.isEmpty()) {
        r.error = columnListProblem(ignored);
        return r;
    }
    const int timeIndex = options.timeColumn - 1;
    if (ignored.contains(timeIndex)) {
        r.error = tr("Your selected time column (%1) is in your list of columns to ignore. Please check your "
                     "settings "
                     "and try again.")
                      .arg(options.timeColumn);
        return r;
    }
    if (!DelimitedTextReader::isText(text.view())) {
        int line = 0;
        while (line < text.lineCount() && DelimitedTextReader::isText(text.rawLine(line)))
            ++line;
        r.error = DelimitedTextReader::notTextMessage(fileName, line);
        return r;
    }
    const int headerLine = options.headerLinesToSkip;
    if (text.lineCount() - headerLine < 2) {
        r.error =
            tr("%1 has no data line after its header line (line %2).").arg(fileName).arg(headerLine + 1);
        return r;
    }

    // A quoted name may hold line breaks: the header, like every row, is a record of one or more lines.
    const int headerLast = text.recordEnd(headerLine, options.separatorChosen ? options.separator : ',');
    const std::string_view header = text.record(headerLine, headerLast);
    if (!options.separatorChosen) {
        if (const char found = detectedSeparator(header)) {
            r.separator = found;
            r.separatorDetected = true;
        }
    }
    const char separator = r.separator;
    const QStringList fields = headerFields(header, separator);
    const int headerCount = int(fields.size());
    if (timeIndex < 0 || timeIndex >= headerCount) {
        r.error = tr("The time column (%1) lies beyond the %2 columns of the header line of %3.")
                      .arg(options.timeColumn)
                      .arg(headerCount)
                      .arg(fileName);
        return r;
    }
    // The channel format is read when renaming and when the element or mass is taken from it.
    if (options.rename || options.rules.elementChecked || options.massChecked) {
        const QString problem = patternProblem(options.rules.pattern);
        if (!problem.isEmpty()) {
            r.error = problem;
            return r;
        }
    }
    const QStringList names =
        options.rename ? renamedHeaders(fields, timeIndex, ignored, options.rules) : fields;

    // The column each channel reads; two columns never share one channel.
    std::vector<int> slotOfColumn(size_t(headerCount), -1);
    QHash<QString, int> columnOfName;
    for (int j = 0; j < headerCount; ++j) {
        if (j == timeIndex || ignored.contains(j)) continue;
        const QString& name = names.at(j);
        if (name.isEmpty()) {
            r.error = tr("Column %1 of %2 has no name in its header line.").arg(j + 1).arg(fileName);
            return r;
        }
        if (columnOfName.contains(name)) {
            r.error = tr("Columns %1 and %2 of %3 would both become the channel \"%4\".")
                          .arg(columnOfName.value(name) + 1)
                          .arg(j + 1)
                          .arg(fileName, name);
            return r;
        }
        columnOfName.insert(name, j);
        slotOfColumn[size_t(j)] = int(r.channels.size());
        r.channels << name;
    }
    if (r.channels.isEmpty()) {
        r.error = tr("%1 has no column to import besides its time column.").arg(fileName);
        return r;
    }

    // At most one row per line; a row whose quoted field holds line breaks spans several.
    const int lines = text.lineCount() - headerLast - 1;
    const double startSeconds = double(options.startTime.toSecsSinceEpoch());
    r.time.set_size(arma::uword(lines));
    r.values.assign(size_t(r.channels.size()), arma::vec(arma::uword(lines), arma::fill::value(std::nan(""))));

    // What each channel's column held: cells with text, cells that read as numbers, and the first cell
    // with text that is no number (its line and text), for the warning about a column of no numbers.
    struct ColumnTally
    {
        arma::uword texts = 0;
        arma::uword numbers = 0;
        int firstLine = -1;
        QString firstText;
    };
    std::vector<ColumnTally> tally(size_t(r.channels.size()));
    // The first line with one field more than the header names, that field not blank: with a comma
    // as the delimiter, the decimal commas of its numbers split them.
    int splitLine = -1;

    std::vector<std::string_view> cells;
    std::string unquoted;
    arma::uword kept = 0;
    for (int lineIndex = headerLast + 1; lineIndex < text.lineCount(); ++lineIndex) {
        const int first = lineIndex;
        lineIndex = text.recordEnd(first, separator);
        ++r.pointCount;
        DelimitedTextReader::splitFields(text.record(first, lineIndex), separator, cells, unquoted);
        const int count = int(cells.size());
        if (count < headerCount) {
            ++r.droppedLines;
            continue;
        }
        if (count == headerCount + 1 && splitLine < 0 && !DelimitedTextReader::isBlank(cells.back()))
            splitLine = first;
        if (count > headerCount + 1) {
            r.error =
                tr("There was a mismatch between channel headers and measurements (more measurements than "
                   "channels) in %1: there were %2 items on line %3 and only %4 headers. Please check your "
                   "settings and try again.")
                    .arg(fileName)
                    .arg(count)
                    .arg(first + 1)
                    .arg(headerCount);
            return refused(r.error);
        }
        const double t = timeValue(cells[size_t(timeIndex)], options.timeFormat, startSeconds);
        if (!std::isfinite(t)) {
            ++r.droppedLines;
            continue;
        }
        // A time beyond the years a date can hold would overflow where it becomes the records' dates.
        if (!epochtime::isDate(t)) {
            r.error = tr("The time %1 at line %2 of %3 lies outside the years 1 to 9999.")
                          .arg(utf8(DelimitedTextReader::trimmed(cells[size_t(timeIndex)])))
                          .arg(first + 1)
                          .arg(fileName);
            return refused(r.error);
        }
        if (kept > 0 && t < r.time[kept - 1]) {
            r.error = tr("The times of %1 run backwards at line %2: %3 follows %4.")
                          .arg(fileName)
                          .arg(first + 1)
                          .arg(utf8(DelimitedTextReader::trimmed(cells[size_t(timeIndex)])))
                          .arg(utf8(DelimitedTextReader::trimmed(text.line(first - 1))));
            return refused(r.error);
        }
        r.time[kept] = t;
        for (int j = 0; j < headerCount; ++j) {
            const int slot = slotOfColumn[size_t(j)];
            if (slot < 0) continue;
            double v = 0;
            // A field that is no number, and an empty one, is a missing value, never a zero.
            const bool isNumber = numberOf(cells[size_t(j)], v);
            r.values[size_t(slot)][kept] = isNumber ? v : std::nan("");
            ColumnTally& c = tally[size_t(slot)];
            if (isNumber) {
                ++c.numbers;
            } else if (!DelimitedTextReader::isBlank(cells[size_t(j)])) {
                ++c.texts;
                if (c.firstLine < 0) {
                    c.firstLine = first;
                    c.firstText = utf8(DelimitedTextReader::trimmed(cells[size_t(j)]));
                }
            }
        }
        ++kept;
    }
    if (kept == 0) {
        r.error = tr("%1 has no line with a time and as many fields as its header line.").arg(fileName);
        return refused(r.error);
    }
    // Channels of nothing but missing values are no import: the separator or the columns were wrong.
    const bool anyNumber = std::any_of(r.values.begin(), r.values.end(), [kept](const arma::vec& v) {
        return std::any_of(v.begin(), v.begin() + kept, [](double x) { return std::isfinite(x); });
    });
    if (!anyNumber) {
        r.error = tr("No value of %1 reads as a number with the delimiter %2: every channel would hold only "
                     "missing values. Please check the delimiter and the columns and try again.")
                      .arg(fileName, separatorName(separator));
        return refused(r.error);
    }
    // Read, but not as the file means it: said before anything is imported.
    if (splitLine >= 0 && separator == ',')
        r.warnings << tr("Line %1 of %2 holds one field more than its header line names (\"%3\"): the "
                         "delimiter Comma seems to be the decimal mark of its numbers as well, and splits "
                         "them. Choose another delimiter, or write the numbers with decimal points.")
                          .arg(splitLine + 1)
                          .arg(fileName, utf8(DelimitedTextReader::trimmed(text.line(splitLine))));
    for (int j = 0; j < headerCount; ++j) {
        const int slot = slotOfColumn[size_t(j)];
        if (slot < 0) continue;
        const ColumnTally& c = tally[size_t(slot)];
        if (c.numbers == 0 && c.texts == kept)
            r.warnings << tr("Column %1 (\"%2\") of %3 holds no number: \"%4\" at line %5 and every other "
                             "value of it read as no number with the delimiter %6 (a thousands separator, or "
                             "another decimal mark?), so the channel would hold only missing values.")
                              .arg(j + 1)
                              .arg(fields.at(j), fileName, c.firstText)
                              .arg(c.firstLine + 1)
                              .arg(separatorName(separator));
    }

    // The closing point: every channel ends with a missing value one millisecond after its last time.
    r.time.resize(kept + 1);
    r.time[kept] = r.time[kept - 1] + 0.001;
    for (arma::vec& v : r.values) {
        v.resize(kept + 1);
        v[kept] = std::nan("");
    }
    r.startSeconds = options.timeFormat == TimeFormat::Full ? std::floor(r.time[0]) : startSeconds;
    r.duration = r.time[kept] - r.time[0];
    return r;
}

QPair<QString, QString> elementAndMass(const QString& channel, const ImportOptions& options)
{
    static const QRegularExpression fixed(QStringLiteral("([A-Z][a-z]?)(\\d+)"));
    if (options.rename) {
        const QRegularExpressionMatch m = fixed.match(channel);
        return {m.captured(1), m.captured(2)};
    }
    const QRegularExpression re(options.rules.pattern);
    if (!re.isValid()) return {};
    const QRegularExpressionMatch m = re.match(channel);
    return {m.captured(options.rules.elementIndex), m.captured(options.rules.massIndex)};
}

} // namespace flexreader
