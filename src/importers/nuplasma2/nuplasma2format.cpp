#include "nuplasma2format.h"

#include "io/importfailure.h"
#include "log/log.h"

#include <QFileInfo>
#include <QObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The header's lines stand at fixed places: a blank line above the one looked at moved it down.
QString blankAbove(const DelimitedTextReader& reader, int line)
{
    for (int i = 0; i <= line; ++i) {
        if (DelimitedTextReader::isBlank(reader.line(i)))
            return QObject::tr(" Line %1 is blank, where the header has no blank line: the lines below it are not "
                               "where the layout puts them.")
                .arg(i + 1);
    }
    return QString();
}

// A line shaped like a data row: a whole number, a comma, a number (digits and points), a comma.
bool looksLikeDataRow(std::string_view line)
{
    size_t p = 0;
    while (p < line.size() && isDigit(line[p]))
        ++p;
    if (p == 0 || p >= line.size() || line[p] != ',')
        return false;
    const size_t start = ++p;
    while (p < line.size() && (isDigit(line[p]) || line[p] == '.'))
        ++p;
    return p > start && p < line.size() && line[p] == ',';
}

} // namespace

bool NuPlasma2Format::hasSignature(const QByteArrayList& firstLines)
{
    const int lines = std::min(int(firstLines.size()), formatTestLines);
    for (int i = 0; i < lines; ++i) {
        if (firstLines.at(i).contains("Analysis Information"))
            return i + 1 < firstLines.size() && firstLines.at(i + 1).contains("====================");
    }
    return false;
}

QString NuPlasma2Format::sampleName(const DelimitedTextReader& reader, const QString& fileName, int* nearMiss)
{
    if (nearMiss)
        *nearMiss = -1;
    // The first "Description," followed by at least one character and a line feed.
    const std::string_view text = reader.view();
    constexpr std::string_view key = "Description,";
    for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
        const size_t from = at + key.size();
        const size_t end = text.find('\n', from);
        if (end == std::string_view::npos)
            break;
        if (end == from)
            continue;
        // The description is read by its fields: a quote that encloses no field would stay in the name
        // or cut it; a quoted description may hold commas, and a line quoted whole holds no key.
        const int line = reader.lineAt(qsizetype(at));
        if (DelimitedTextReader::hasStrayQuote(reader.line(line), ','))
            throw ImportTable::strayQuoteFailure(fileName, line, reader.lineText(line));
        QStringList fields = DelimitedTextReader::splitText(reader.lineText(line));
        if (fields.size() < 2 || fields.first().trimmed() != QLatin1String("Description"))
            continue;
        fields.removeFirst();
        const QString name = fields.join(QLatin1Char(',')).simplified();
        if (!name.isEmpty())
            return name;
    }
    // No description: a line above the column header whose key is nearly "Description", or that key with
    // nothing after it, is the one that lost it.
    if (nearMiss) {
        const int header = reader.findLine(headerText, 0, 99);
        *nearMiss = ImportTable::nearKeyLine(reader, 0, header < 0 ? 99 : header - 1, QStringLiteral("Description"));
    }
    return QString();
}

int NuPlasma2Format::countDataRows(const DelimitedTextReader& reader)
{
    int rows = 0;
    for (int i = 1; i < reader.lineCount(); ++i) {
        if (looksLikeDataRow(reader.line(i)))
            ++rows;
    }
    return rows;
}

NuPlasma2Format::Header NuPlasma2Format::readHeader(const DelimitedTextReader& reader, const QString& fileName)
{
    Header header;
    int nearMiss = -1;
    header.sampleName = sampleName(reader, fileName, &nearMiss);
    if (header.sampleName.isEmpty()) {
        header.sampleName = QFileInfo(fileName).fileName();
        if (nearMiss >= 0)
            header.notes << QObject::tr("Line %1 (\"%2\") of \"%3\" is no line \"Description,<name>\" that can be "
                                        "read: the sample is named after the file.")
                                .arg(nearMiss + 1)
                                .arg(reader.lineText(nearMiss).simplified().left(80), fileName);
    }

    header.dataRows = countDataRows(reader);
    if (header.dataRows == 0)
        throw ImportFailure(ImportFailure::Error,
                            QObject::tr("Could not load the file \"%1\" because ostrel could not find any lines of "
                                        "data within the file.")
                                .arg(fileName));

    const bool newerLayout = reader.line(0).find("Version") != std::string_view::npos;
    const QString dateLine = reader.lineText(newerLayout ? 5 : 3);
    const QString timeLine = reader.lineText(newerLayout ? 6 : 4);

    static const QRegularExpression datePattern(
        QStringLiteral("Date,(?<day>[\\d]{1,2})\\/(?<month>[\\d]{1,2})\\/(?<year>[\\d]{4})"));
    const QRegularExpressionMatch date = datePattern.match(dateLine);
    if (!date.hasMatch()) {
        QString text = QObject::tr("Could not load the file \"%1\" due to an invalid date stamp \"%2\". It should "
                                   "be in the format dd/mm/yyyy.")
                           .arg(fileName, dateLine);
        // The date on the line of the other layout: the first line, which tells the layouts apart, is
        // what was wrong.
        if (datePattern.match(reader.lineText(newerLayout ? 3 : 5)).hasMatch())
            text += (newerLayout ? QObject::tr(" Line 1 (\"%1\") holds \"Version\", so the date is looked for on "
                                               "line 6; it stands on line 4, where a file has it whose first line "
                                               "does not hold that word.")
                                 : QObject::tr(" Line 1 (\"%1\") does not hold \"Version\", so the date is looked "
                                               "for on line 4; it stands on line 6, where a file has it whose first "
                                               "line holds that word."))
                        .arg(reader.lineText(0).simplified());
        text += blankAbove(reader, newerLayout ? 5 : 3);
        throw ImportFailure(ImportFailure::Error, text);
    }

    static const QRegularExpression timePattern(
        QStringLiteral("Start Time,(?<hour>[\\d]{1,2}):(?<minutes>[\\d]{2}):?(?<seconds>[\\d.]*)"));
    const QRegularExpressionMatch time = timePattern.match(timeLine);
    if (!time.hasMatch())
        throw ImportFailure(ImportFailure::Error,
                            QObject::tr("Could not load the file \"%1\" due to an invalid time stamp \"%2\".")
                                    .arg(fileName, timeLine)
                                + blankAbove(reader, newerLayout ? 6 : 4));

    const QString seconds = time.captured(QStringLiteral("seconds"));
    header.timeStampText = QStringList{date.captured(QStringLiteral("day")), date.captured(QStringLiteral("month")),
                                       date.captured(QStringLiteral("year")), time.captured(QStringLiteral("hour")),
                                       time.captured(QStringLiteral("minutes")),
                                       seconds.isEmpty() ? QStringLiteral("00") : seconds}
                               .join(QLatin1Char(' '));
    return header;
}

int NuPlasma2Format::rowsAfter(const DelimitedTextReader& reader, int end, int* count)
{
    int first = -1;
    int rows = 0;
    for (int i = std::max(end, 0); i < reader.lineCount(); ++i) {
        if (looksLikeDataRow(reader.line(i)) && rows++ == 0)
            first = i;
    }
    if (count)
        *count = rows;
    return first;
}

QString NuPlasma2Format::nextMassName(const QString& name)
{
    return massVariant(name, 1);
}

QString NuPlasma2Format::massVariant(const QString& name, int k)
{
    return QStringLiteral("m") + QString::number(name.midRef(1).toDouble() + 0.5 * k, 'g', 6);
}

ImportTable::RowLayout NuPlasma2Format::addChannels(const DelimitedTextReader& reader, int headerLine,
                                                    ImportTable& table, const QString& fileName)
{
    static const QRegularExpression columnPattern(QStringLiteral("(?<collector>[A-Za-z0-9]{2}) - (?<mass>[\\d.]+)"));
    // The header is a record: a quoted name may hold commas and line breaks, and the rows follow its last line.
    int headerLast = headerLine;
    const QStringList fields = reader.headerRecord(headerLine, ',', &headerLast);
    if (!DelimitedTextReader::isText(reader.record(headerLine, headerLast)))
        throw ImportFailure(ImportFailure::Error, DelimitedTextReader::notTextMessage(fileName, headerLine));
    // A quote that encloses no field would make one name of several columns, or keep the quote in one.
    ImportTable::refuseStrayQuote(reader, headerLine, headerLast, fileName);

    ImportTable::RowLayout layout;
    layout.firstLine = headerLast + 1;
    layout.timeColumn = 1;
    layout.maxFields = fields.size();
    layout.headerLine = headerLine;
    layout.stopAtEmptyFirstField = true;
    layout.refuseRowsBeyondRoom = true;
    // Names of the masses measured: a repeated mass never takes the name of one measured elsewhere.
    QSet<QString> measured;
    for (const QString& field : fields) {
        const QRegularExpressionMatch m = columnPattern.match(field);
        if (m.hasMatch()) measured.insert(QStringLiteral("m") + m.captured(QStringLiteral("mass")));
    }
    int firstOther = -1; // the first column from 2 on that heads no collector
    for (int column = 0; column < fields.size(); ++column) {
        const QString& field = fields.at(column);
        const QRegularExpressionMatch m = columnPattern.match(field);
        if (!m.hasMatch()) {
            if (column >= 2 && firstOther < 0)
                firstOther = column;
            continue;
        }
        // Channel k reads column k + 2: a collector after a column of another kind would read the
        // values of its left neighbour.
        const int valueColumn = int(layout.valueColumns.size()) + 2;
        if (valueColumn != column) {
            const int other = firstOther >= 0 ? firstOther : column;
            throw ImportFailure(ImportFailure::Error,
                                QObject::tr("Could not load the file \"%1\" because its column %2 (\"%3\") is no "
                                            "collector column \"<collector> - <mass>\", so the collector columns "
                                            "after it cannot be matched to their values.")
                                    .arg(fileName)
                                    .arg(other + 1)
                                    .arg(fields.at(other)));
        }
        // The second column of a mass takes half a mass more unless that mass was measured; later ones
        // (or that one) take the collector's name, so no two channels share a name and none claims a
        // mass another column measured.
        const QString collector = m.captured(QStringLiteral("collector"));
        const auto variant = [&measured, &collector](const QString& base, int k) {
            if (k == 1) {
                const QString half = massVariant(base, 1);
                if (!measured.contains(half)) return half;
            }
            const QString own = base + QLatin1Char('_') + collector;
            return k <= 2 ? own : NameRegister::withLetter(own, k - 2);
        };
        const QString name = table.freeName(QStringLiteral("m") + m.captured(QStringLiteral("mass")), variant);
        layout.valueColumns.push_back(valueColumn);
        table.addChannel(name, collector);
    }
    // Columns after the collectors that head none (a trailing separator aside) are not read: said.
    for (int column = std::max(firstOther, 2); firstOther >= 0 && table.channelCount() > 0 && column < fields.size();
         ++column) {
        if (!fields.at(column).trimmed().isEmpty())
            OvLog().warning(QObject::tr("Column %1 (\"%2\") of the header of \"%3\" is no collector column "
                                        "\"<collector> - <mass>\": its values are not imported.")
                                .arg(column + 1)
                                .arg(fields.at(column).simplified(), fileName));
    }
    return layout;
}
