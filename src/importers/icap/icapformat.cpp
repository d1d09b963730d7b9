/*
 * Recognises and takes apart the text of an iCAP export through static functions that keep no
 * state between calls. A reader of the format uses hasSignature() on the first lines, takes the
 * sample name and time from stamp(), and passes the index found by headerLine() to columns(),
 * which relies on parseHeader() for the channel names. isDataRow() and lastLine() serve to delimit
 * the rows, and missingHeaderNote() supplies wording for an error when no header was found.
 */
#include "icapformat.h"

#include <QObject>
#include <QRegularExpression>

bool ICAPFormat::hasSignature(const QByteArrayList& firstLines)
{
    static const QRegularExpression machine(QStringLiteral("Configuration:Machine=iCAP"));
    for (int i = 0; i < firstLines.size() && i < formatTestLines; ++i) {
        if (machine.match(QString::fromUtf8(firstLines.at(i))).hasMatch())
            return true;
    }
    return false;
}

ICAPFormat::Stamp ICAPFormat::stamp(const DelimitedTextReader& reader)
{
    static const QRegularExpression pattern(QString::fromUtf8(
        "(\\d+|[A-Za-z]+)[ -\\/]+([\\d]+|[A-Za-z]+)[ -\\/]+([\\d]+)\\W+(\\d{1,2}):(\\d{1,2}):([\\d.]+) "
        "{0,}([午前後APMpam?.]{0,})"));
    Stamp s;
    const QString line = reader.lineText(0);
    s.sampleName = line.section(QLatin1Char(':'), 0, 0).trimmed();
    // Takes everything after the first colon, so the colons within the time survive. "Std1:
    // 3/14/2020 2:05:09 PM" gives the name "Std1" and, further down, the text "3 14 2020 2 05 09
    // PM".
    s.dateText = line.section(QLatin1Char(':'), 1);
    const QRegularExpressionMatch m = pattern.match(s.dateText);
    if (!m.hasMatch())
        return s;
    s.matched = true;
    QStringList parts;
    for (int i = 1; i <= 7; ++i)
        parts << m.captured(i);
    s.unreadableMarker = m.captured(7).contains(QLatin1String("??"));
    s.text = parts.join(QLatin1Char(' '));
    s.text.replace(QLatin1String("??"), QLatin1String("AM"));
    s.text.replace(QString::fromUtf8("午前"), QLatin1String("AM"));
    s.text.replace(QString::fromUtf8("午後"), QLatin1String("PM"));
    return s;
}

int ICAPFormat::headerLine(const DelimitedTextReader& reader)
{
    int found = -1;
    for (int i = 1; i < 30 && i < reader.lineCount(); ++i) {
        // There is no break on a match, so a later "Time," line overrides an earlier one. Taking
        // substr() from position 0 is valid for short and empty lines too.
        if (reader.rawLine(i).substr(0, 5) == "Time,")
            found = i;
    }
    return found;
}

int ICAPFormat::lastLine(const DelimitedTextReader& reader)
{
    const int count = reader.lineCount();
    for (int i = count - 1; i >= 0 && i >= count - 19; --i) {
        if (!reader.rawLine(i).empty())
            return i;
    }
    return -1;
}

bool ICAPFormat::isDataRow(std::string_view line)
{
    return DelimitedTextReader::firstFieldIsNumber(line, ',');
}

// For "75As|75As16O" the part before the bar yields As75 and pre-shift mass 75; the digit runs
// after it are summed, 75 + 16 = 91. Text without a mass-element pair leaves the name empty.
ICAPFormat::Column ICAPFormat::parseHeader(const QString& header)
{
    static const QRegularExpression massElement(QStringLiteral("(\\d{1,3})([A-Za-z]{1,3})"));
    static const QRegularExpression digits(QStringLiteral("(\\d+)+"));
    Column c;
    const QString measured = header.section(QLatin1Char('|'), 0, 0).simplified();
    const QString shift = header.section(QLatin1Char('|'), 1, 1).simplified();
    QRegularExpressionMatchIterator it = massElement.globalMatch(measured);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (c.preShiftMass.isEmpty())
            c.preShiftMass = m.captured(1);
        c.name += m.captured(2) + m.captured(1);
    }
    if (!shift.isEmpty()) {
        long long sum = 0;
        QRegularExpressionMatchIterator d = digits.globalMatch(shift);
        while (d.hasNext())
            sum += d.next().captured(1).toLongLong();
        c.postShiftMass = QString::number(sum);
    }
    return c;
}

QString ICAPFormat::shiftedName(const QString& name, const QString& postShiftMass)
{
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    QString shifted = name;
    // postShiftMass must not be empty here, or the digits would simply vanish and As75 would
    // become As.
    shifted.replace(digits, postShiftMass);
    return shifted;
}

std::vector<ICAPFormat::Column> ICAPFormat::columns(const DelimitedTextReader& reader, int header, int* fields)
{
    static const QRegularExpression dwellXcal(QStringLiteral("dwell time=(\\d+.\\d+);xcal factor=(\\d+.\\d+)"));
    // The header is a record: a quoted name may hold commas and line breaks, and the dwell line follows
    // its last line.
    const int last = reader.recordEnd(header, ',');
    const QString headerText = reader.recordText(header, last);
    const QStringList headers = DelimitedTextReader::splitText(headerText);
    const QStringList below = DelimitedTextReader::splitText(reader.lineText(last + 1));
    // A trailing separator after the last name is no column of its own.
    if (fields)
        *fields = DelimitedTextReader::headerFields(headerText).size();
    std::vector<Column> result;
    // Starts at 1 because field 0 is the time. c.field keeps the position in the row, not in the
    // result: "Time,7Li,,75As" yields two columns with fields 1 and 3.
    for (int f = 1; f < headers.size(); ++f) {
        const QString& h = headers.at(f);
        // A lone carriage return is what a trailing comma leaves before a Windows line ending.
        if (h.isEmpty() || h == QLatin1String("\r"))
            continue;
        Column c = parseHeader(h);
        c.field = f;
        c.text = h;
        // Dwell text is matched by field index; a dwell line shorter than the header gives an
        // empty string, and hasDwell stays false.
        const QRegularExpressionMatch m = dwellXcal.match(f < below.size() ? below.at(f) : QString());
        if (m.hasMatch()) {
            c.hasDwell = true;
            c.dwellSeconds = m.captured(1).toFloat();
            c.xcalFactor = m.captured(2).toDouble();
        }
        result.push_back(c);
    }
    return result;
}

QString ICAPFormat::missingHeaderNote(const DelimitedTextReader& reader)
{
    for (int i = 2; i < reader.lineCount(); ++i) {
        if (DelimitedTextReader::firstFieldIsNumber(reader.line(i), ','))
            return QObject::tr(" (line %1, \"%2\", two lines above the first data row, is none)")
                .arg(i - 1)
                .arg(reader.lineText(i - 2).simplified().left(80));
    }
    return QString();
}
