/*
 * Turns a script's raw bytes into header entries. lines() splits the text at whichever line ends
 * it finds; headerLines() matches a pattern against the first few of those lines, while typeName()
 * searches them all. readLeadingBytes() only fetches bytes and does no parsing.
 */
#include "plugins/pythonpluginheader.h"

#include <QFile>
#include <QRegularExpression>

namespace pythonpluginheader {

QStringList lines(const QByteArray& text, int count)
{
    QStringList out;
    const int n = text.size();
    int start = 0;
    while (start < n && (count < 0 || out.size() < count)) {
        int end = start;
        while (end < n && text[end] != '\n' && text[end] != '\r')
            ++end;
        out << QString::fromUtf8(text.constData() + start, end - start);
        // CRLF counts as one end: "a\r\nb" gives "a" and "b", with no empty line between them to
        // use up the header's line count.
        if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return out;
}

QList<Line> headerLines(const QByteArray& text, Grammar grammar)
{
    static const QRegularExpression strict(QStringLiteral("#/ ([A-Za-z]+): .*"));
    static const QRegularExpression loose(QStringLiteral("# ?/ ([A-Za-z]+): .*"));
    const QRegularExpression& pattern = grammar == Grammar::Strict ? strict : loose;
    QList<Line> out;
    for (const QString& line : lines(text, kHeaderLines)) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (!match.hasMatch())
            continue;
        // Cutting at the last colon shortens a value that contains one: "#/ Description: Ratio:
        // U/Pb" gives the key "description" and the value "U/Pb".
        out << Line{match.captured(1).toLower(), line.mid(line.lastIndexOf(QLatin1Char(':')) + 1).trimmed()};
    }
    return out;
}

QString typeName(const QByteArray& text)
{
    static const QRegularExpression pattern(QStringLiteral("#/ Type: (.*)"));
    for (const QString& line : lines(text)) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch())
            return match.captured(1).trimmed();
    }
    return QString();
}

bool readLeadingBytes(const QString& path, QByteArray* bytes)
{
    constexpr qint64 kHeaderBytes = 1024 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.read(kHeaderBytes);
    return true;
}

} // namespace pythonpluginheader
