#include "xseriesformat.h"

#include <QRegularExpression>

bool XSeriesFormat::hasSignature(const QByteArray& head)
{
    static const QRegularExpression header(QStringLiteral("(Region|Time),\\d{1,3}[A-Z][a-z]{0,1},"));
    // The pattern reads the names as written, without their quotes: a header that quotes a name (one
    // that holds a comma or a line break) is the same header.
    const DelimitedTextReader lines(head, DelimitedTextReader::LineBreak::LineFeed);
    bool headerFound = false;
    for (int i = 0; i < formatTestLines && i < lines.lineCount() && !headerFound; ++i) {
        const int last = lines.recordEnd(i, ',');
        headerFound = header.match(DelimitedTextReader::splitText(lines.recordText(i, last)).join(QLatin1Char(',')))
                          .hasMatch();
        i = last;
    }
    return headerFound && runMarks(std::string_view(head.constData(), size_t(head.size()))) > 0;
}

QByteArray XSeriesFormat::clean(QByteArray bytes)
{
    char* d = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype w = 0;
    for (qsizetype r = 0; r < size; ++r) {
        if (d[r] != '\r')
            d[w++] = d[r];
    }
    const qsizetype withoutReturns = w;
    w = 0;
    for (qsizetype r = 0; r < withoutReturns;) {
        if (d[r] == '\n' && r + 1 < withoutReturns && d[r + 1] == '\n') {
            d[w++] = '\n';
            r += 2;
        } else {
            d[w++] = d[r++];
        }
    }
    bytes.truncate(int(w));
    return bytes;
}

int XSeriesFormat::runMarks(std::string_view text)
{
    int marks = 0;
    for (size_t at = text.find("(Run: "); at != std::string_view::npos; at = text.find("(Run: ", at + 1)) {
        size_t p = at + 6;
        const size_t digits = p;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9')
            ++p;
        if (p > digits && p < text.size() && text[p] == ')')
            ++marks;
    }
    return marks;
}

QStringList XSeriesFormat::channelNames(const DelimitedTextReader& reader, QStringList* errors)
{
    static const QRegularExpression massElement(QStringLiteral("(\\d{1,3})([A-Za-z]{1,3})"));
    // The header is a record: a quoted name may hold commas and line breaks.
    QStringList fields = reader.headerRecord(0);
    fields.removeFirst();
    QStringList names;
    int unnamed = 0;
    for (const QString& field : fields) {
        const QRegularExpressionMatch m = massElement.match(field.simplified());
        if (m.hasMatch()) {
            names << m.captured(2) + m.captured(1);
            continue;
        }
        ++unnamed;
        names << (unnamed == 1 ? QStringLiteral("ErrChannel") : QStringLiteral("ErrChannel_%1").arg(unnamed));
        if (errors)
            *errors << field.simplified();
    }
    return names;
}

bool XSeriesFormat::isStartLine(std::string_view line)
{
    // Some text, then four blanks.
    return line.find("    ", 1) != std::string_view::npos;
}

bool XSeriesFormat::isEndLine(std::string_view line)
{
    return line.size() >= 2 && line[0] == ',' && line[1] == ',';
}

std::vector<XSeriesFormat::Run> XSeriesFormat::runs(const DelimitedTextReader& reader)
{
    // The text ends after its last non-empty line.
    int textEnd = reader.lineCount();
    while (textEnd > 1 && reader.line(textEnd - 1).empty())
        --textEnd;
    // The runs follow the header, whose quoted names may hold line breaks.
    const int afterHeader = reader.recordEnd(0, ',') + 1;
    std::vector<int> starts;
    std::vector<int> ends;
    for (int i = afterHeader; i < textEnd; ++i) {
        const std::string_view line = reader.line(i);
        if (isEndLine(line))
            ends.push_back(i);
        else if (isStartLine(line))
            starts.push_back(i);
    }
    if (starts.empty())
        starts.push_back(afterHeader + 1);
    ends.push_back(textEnd);
    std::vector<Run> result;
    size_t e = 0;
    for (int start : starts) {
        while (e < ends.size() && ends[e] <= start)
            ++e;
        const int end = e < ends.size() ? ends[e] : textEnd;
        // A start line before the end of the previous run's rows would give two runs the same rows.
        if (!result.empty() && result.back().end > start)
            result.back().end = start;
        result.push_back({start, std::max(end, start)});
    }
    return result;
}

QString XSeriesFormat::startText(const QString& startLine)
{
    // Read by its fields: a start line quoted whole, or its name quoted because it holds a comma, is the
    // same line without the quotes.
    return DelimitedTextReader::splitText(startLine).join(QLatin1Char(','));
}

QString XSeriesFormat::sampleName(const QString& startLine)
{
    // The name is everything before the gap of four blanks that parts it from the time stamp: a name of
    // several words, or one that holds a comma, is kept whole.
    QString text = startText(startLine);
    if (text.startsWith(QLatin1Char(',')))
        text.remove(0, 1);
    const int gap = text.indexOf(QLatin1String("    "), 1);
    const QString name = (gap < 0 ? QString() : text.left(gap)).trimmed();
    return name.isEmpty() ? QStringLiteral("[No Sample Name]") : name;
}

QString XSeriesFormat::stampText(const QString& line)
{
    const QString startLine = startText(line);
    static const QRegularExpression pattern(QStringLiteral(
        "(\\d+|[A-Za-z]+)[ -\\/,]+([\\d]+|[A-Za-z]+)[ -\\/,]+([\\d]+|[A-Za-z]+)\\W+(\\d{1,2}):(\\d{1,2}):?"
        "(?<seconds>[\\d.]+)?\\s+(?<AMPM>[APMpam.]{0,2})"));
    const QRegularExpressionMatch m = pattern.match(startLine);
    if (!m.hasMatch())
        return QString();
    QStringList parts;
    for (int i = 1; i <= 7; ++i)
        parts << m.captured(i);
    QString text = parts.join(QLatin1Char(' ')).trimmed();
    if (m.captured(QStringLiteral("seconds")).isEmpty() || m.captured(QStringLiteral("AMPM")).isEmpty())
        text.replace(QLatin1String("  "), QLatin1String(" "));
    return text;
}
