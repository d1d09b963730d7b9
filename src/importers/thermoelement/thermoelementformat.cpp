/*
 * Reads two kinds of text: the data export and the method that may list it. For the export,
 * hasSignature judges the first lines, timeStampText rebuilds the date of the second line in fixed
 * widths, and addChannels both adds the channels to the caller's table and returns the layout for
 * reading the rows below the header. For the method, listsDataFile looks for the data file's name
 * and dwellBlocks collects channels with their dwell times. Unreadable dates and headers are
 * thrown as ImportFailure, while a repeated channel name is only logged.
 */
#include "thermoelementformat.h"

#include "io/importfailure.h"
#include "log/log.h"

#include <QObject>
#include <QRegularExpression>

bool ThermoElementFormat::hasSignature(const QByteArrayList& firstLines)
{
    if (firstLines.isEmpty())
        return false;
    const QByteArray& first = firstLines.at(0);
    if (!first.contains("Finnigan MAT ELEMENT Raw Data") && !first.contains("Thermo Fisher Raw Data"))
        return false;
    static const QRegularExpression methodPattern(QStringLiteral("MSPeak.*\\.FIN"));
    // With fewer than three lines the third counts as empty, which the pattern cannot match, so
    // the file is still accepted.
    const QString third = firstLines.size() > 2 ? QString::fromUtf8(firstLines.at(2)) : QString();
    return !methodPattern.match(third).hasMatch();
}

QString ThermoElementFormat::machineName(const DelimitedTextReader& reader)
{
    // Any first line without "Thermo Fisher" gives the second name, so this relies on hasSignature
    // having accepted the text.
    return reader.line(0).find("Thermo Fisher") != std::string_view::npos ? QStringLiteral("Thermo Neptune")
                                                                          : QStringLiteral("Thermo Element");
}

QString ThermoElementFormat::timeStampText(const DelimitedTextReader& reader, const QString& fileName)
{
    // Not anchored, so a weekday before the month is ignored; the month must be its full English
    // name.
    static const QRegularExpression pattern(
        QStringLiteral("(?<month>January|February|March|April|May|June|July|August|September|October|November|"
                       "December) (?<day>\\d+), (?<year>\\d+) (?<hour>\\d+):(?<minutes>\\d+):(?<seconds>[\\d.]+)"));
    const QString line = reader.lineText(1);
    const QRegularExpressionMatch m = pattern.match(line);
    if (!m.hasMatch())
        throw ImportFailure(ImportFailure::Error,
                            QObject::tr("Could not load the file \"%1\" due to an invalid date stamp \"%2\". It should "
                                        "be in the format \"Month dd, yyyy hh:mm:ss\".")
                                    .arg(fileName, line)
                                + QObject::tr(" (line 2)"));
    // The fields stand without separators, so each must have the width of its pattern field.
    auto twoDigits = [](QString field) { return field.size() == 1 ? field.prepend(QLatin1Char('0')) : field; };
    QString seconds = m.captured(QStringLiteral("seconds"));
    if (!seconds.contains(QLatin1Char('.')))
        seconds += QStringLiteral(".000");
    // Relies on the point added just above: 7 becomes 7.000 and then 07.000, while 12.5 has its
    // point at index 2 and stays.
    if (seconds.indexOf(QLatin1Char('.')) == 1)
        seconds.prepend(QLatin1Char('0'));
    return m.captured(QStringLiteral("month")) + twoDigits(m.captured(QStringLiteral("day")))
        + m.captured(QStringLiteral("year")) + twoDigits(m.captured(QStringLiteral("hour")))
        + twoDigits(m.captured(QStringLiteral("minutes"))) + seconds;
}

ImportTable::RowLayout ThermoElementFormat::addChannels(const DelimitedTextReader& reader, int headerLine,
                                                        ImportTable& table, const QString& fileName)
{
    // Both orders give one spelling: Li7 fits this pattern, while 238U fits only the next and
    // becomes U238.
    static const QRegularExpression symbolFirst(QStringLiteral("(?<symbol>[A-Z]{1}[a-z]{0,1})(?<mass>[\\d]{1,3})"));
    static const QRegularExpression massFirst(QStringLiteral("(?<mass>[\\d]{1,3})(?<symbol>[A-Z]{1}[a-z]{0,1})"));
    static const QRegularExpression bareMass(QStringLiteral("(?<mass>[\\d.]+)|Time"));

    // A repeated name gets "_a", a third "_b", and so on, with one warning each.
    auto freeName = [&table](const QString& base) {
        const QString name = table.freeName(base, NameRegister::withLetter);
        if (name != base)
            OvLog().warning(NameRegister::duplicateWarning(base, name));
        return name;
    };

    // The header is a record: a quoted name may hold commas and line breaks, and the rows follow its last line.
    int headerLast = headerLine;
    const QStringList fields = reader.headerRecord(headerLine, ',', &headerLast);
    // This refusal and the next come before the first addChannel and leave the table as it was;
    // the one for an unreadable channel header can come after earlier fields were added.
    if (!DelimitedTextReader::isText(reader.record(headerLine, headerLast)))
        throw ImportFailure(ImportFailure::Error, DelimitedTextReader::notTextMessage(fileName, headerLine));
    // A quote that encloses no field would make one name of several columns, or rename one ("L"i7 would
    // be m7).
    ImportTable::refuseStrayQuote(reader, headerLine, headerLast, fileName);
    ImportTable::RowLayout layout;
    layout.firstLine = headerLast + 1;
    layout.maxFields = fields.size();
    layout.headerLine = headerLine;
    layout.stopAtEmptyFirstField = false;
    layout.refuseRowsBeyondRoom = true;
    for (const QString& field : fields) {
        if (field == QLatin1String("Time"))
            continue;
        QString name;
        QRegularExpressionMatch m = symbolFirst.match(field);
        if (!m.hasMatch())
            m = massFirst.match(field);
        // The bare mass is tried last, since its pattern would also match the 7 of Li7 and name
        // the channel m7.
        if (m.hasMatch()) {
            name = freeName(m.captured(QStringLiteral("symbol")) + m.captured(QStringLiteral("mass")));
        } else if ((m = bareMass.match(field)).hasMatch()) {
            // A bare mass is not checked for repeats; a repeat still gets a free name so that no channel
            // is lost in the hand-off.
            name = freeName(QStringLiteral("m") + m.captured(QStringLiteral("mass")));
        } else {
            throw ImportFailure(ImportFailure::Error,
                                QObject::tr("Could not parse the channel headers in file \"%1\", in particular the "
                                            "channel header \"%2\".")
                                    .arg(fileName, field));
        }
        // The size is read before the push, so channels count from 1, after the time in column 0:
        // Time,Li7,U238 gives 1 and 2.
        layout.valueColumns.push_back(int(layout.valueColumns.size()) + 1);
        table.addChannel(name);
    }
    layout.timeColumn = (!fields.isEmpty() && fields.first() == QLatin1String("Time")) ? 0 : 1;
    return layout;
}

bool ThermoElementFormat::listsDataFile(const DelimitedTextReader& method, const QString& dataFileName)
{
    const QByteArray name = dataFileName.toUtf8();
    // Only a view of the bytes held by name, which must therefore outlive the loop.
    const std::string_view wanted(name.constData(), size_t(name.size()));
    for (int i = 0; i < method.lineCount(); ++i) {
        // The whole line must equal the name, letter case included; a path in front of it makes no
        // match.
        if (method.line(i) == wanted)
            return true;
    }
    return false;
}

std::vector<ThermoElementFormat::DwellBlock> ThermoElementFormat::dwellBlocks(const DelimitedTextReader& method)
{
    auto isBlockHead = [](std::string_view line) {
        // An empty line has no character to fail the loop below and would otherwise pass for a
        // number.
        if (line.empty())
            return false;
        for (char c : line) {
            if (c < '0' || c > '9')
                return false;
        }
        return true;
    };
    std::vector<DwellBlock> blocks;
    // A block is three lines: a whole number, the channels, the dwell times. A head at index 10
    // takes 11 and 12 with it, and the search goes on at 13.
    for (int i = 0; i < method.lineCount(); ++i) {
        if (!isBlockHead(method.line(i)))
            continue;
        DwellBlock block;
        // A carriage return left in the line would stick to the last field. The two lists are
        // split independently, and nothing here makes their lengths equal.
        block.channels = DelimitedTextReader::splitText(
            method.lineText(i + 1).remove(QStringLiteral(">MR<")).remove(QLatin1Char('\r')));
        block.dwellTimes = DelimitedTextReader::splitText(method.lineText(i + 2).remove(QLatin1Char('\r')));
        blocks.push_back(block);
        // The dwell line of a one-channel block is a number too; it belongs to this block.
        i += 2;
    }
    return blocks;
}
