#include "attomformat.h"

#include "io/importtable.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QRegularExpression& channelHeaderPattern()
{
    static const QRegularExpression re(
        QStringLiteral("Cycle,Timestamp,([A-Z]{1}[a-z]{0,1}\\(\\d{1,3}\\)|\\d+\\w{1,2}\\+{0,2})"));
    return re;
}

bool contains(std::string_view line, std::string_view needle)
{
    return line.find(needle) != std::string_view::npos;
}

} // namespace

bool AttomFormat::hasSignature(const QByteArrayList& lines)
{
    bool servo = false;
    bool header = false;
    for (const QByteArray& line : lines) {
        servo = servo || line.contains("Servo Integration Time");
        header = header || line.contains("Cycle,Timestamp");
    }
    return servo && header;
}

int AttomFormat::channelHeaderLine(const DelimitedTextReader& reader)
{
    for (int i = reader.lineCount() - 1; i >= 0; --i) {
        const std::string_view line = reader.rawLine(i);
        // The cheap test first: the pattern only runs on lines that can hold it.
        if (contains(line, "Cycle,Timestamp,") && channelHeaderPattern().match(reader.lineText(i)).hasMatch())
            return i;
    }
    return -1;
}

int AttomFormat::endMarkerLine(const DelimitedTextReader& reader)
{
    for (int i = reader.lineCount() - 1; i > 0; --i) {
        if (contains(reader.rawLine(i), "NICE Data"))
            return i;
    }
    return reader.lineCount();
}

QString AttomFormat::headerText(const DelimitedTextReader& reader, int headerLine)
{
    const int last = headerLine < 0 ? reader.lineCount() : headerLine;
    QByteArray text;
    for (int i = 0; i < last; ++i) {
        const std::string_view line = reader.rawLine(i);
        text.append(line.data(), qsizetype(line.size()));
    }
    return QString::fromUtf8(text);
}

QString AttomFormat::sampleId(const QString& header)
{
    static const QRegularExpression re(QStringLiteral("Sample ID: \"+([\\w.]+)\"+"));
    const QRegularExpressionMatch m = re.match(header);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString AttomFormat::analysisFileName(const QString& header)
{
    static const QRegularExpression re(QStringLiteral("Analysis Filename: \"+(.*\\.csv)\"+"));
    const QRegularExpressionMatch m = re.match(header);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString AttomFormat::analysisFilePath(const QString& mainFile, const QString& name)
{
    // Whatever folder the file names (another computer's drive, a path climbing out of the folder), the
    // companion is looked for beside the main file only.
    const QString last = name.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return QString();
    return QDir(QFileInfo(mainFile).absolutePath()).absoluteFilePath(last);
}

QString AttomFormat::dateText(const QString& header, QString* joined)
{
    static const QRegularExpression re(QStringLiteral(
        "Date: \"+(?<hours>\\d+):(?<minutes>\\d+):?(?<seconds>\\d+)?\\s+(?<day>\\d+)\\/(?<month>\\d+)\\/(?<year>\\d+)\"+"));
    const QRegularExpressionMatch m = re.match(header);
    if (!m.hasMatch())
        return QString();
    const QString seconds = m.captured(QStringLiteral("seconds"));
    *joined = QStringList{m.captured(QStringLiteral("hours")), m.captured(QStringLiteral("minutes")),
                          seconds.isEmpty() ? QStringLiteral("00") : seconds, m.captured(QStringLiteral("day")),
                          m.captured(QStringLiteral("month")), m.captured(QStringLiteral("year"))}
                  .join(QLatin1Char(' '));
    return m.captured(0);
}

std::vector<AttomFormat::Channel> AttomFormat::channels(const QString& headerLine, QStringList* repeats)
{
    static const QRegularExpression charged(QStringLiteral("(\\d+)([A-Z][a-z]{0,2})\\++\\((\\d+)\\)"));
    QStringList fields = DelimitedTextReader::splitText(headerLine);
    // A header written with a trailing comma ends in an empty field, which is no channel; a last field
    // with a name is one.
    if (!fields.isEmpty() && fields.last().trimmed().isEmpty())
        fields.removeLast();
    std::vector<Channel> result;
    NameRegister names;
    for (int i = 2; i < fields.size(); ++i) {
        const QString field = fields.at(i);
        if (field == QLatin1String("Mode"))
            continue;
        QString name;
        const QRegularExpressionMatch m = charged.match(field);
        if (m.hasMatch())
            name = m.captured(2) + m.captured(1);
        else
            name = DelimitedTextReader::simplifiedName(QString(field).remove(QLatin1Char('(')).remove(QLatin1Char(')')));
        const QString unique = names.claim(name, NameRegister::withLetter);
        if (unique != name && repeats)
            *repeats << NameRegister::duplicateWarning(name, unique);
        result.push_back({unique, i});
    }
    return result;
}

AttomFormat::Analysis AttomFormat::readAnalysis(const QString& text)
{
    static const QRegularExpression sweepsRe(QStringLiteral("Num\\. Sweeps: (\\d+)"));
    static const QRegularExpression single(QStringLiteral("Item: \\t([A-Z][a-z]{0,2})\\((\\d+)\\)"));
    static const QRegularExpression multiple(QStringLiteral("Item: \\t(\\d+)([A-Z][a-z]{0,2})\\++\\((\\d+)\\)"));
    Analysis analysis;
    const QRegularExpressionMatch sweeps = sweepsRe.match(text);
    if (sweeps.hasMatch()) {
        bool ok = false;
        const int value = sweeps.captured(1).toInt(&ok);
        if (ok) {
            analysis.sweeps = value;
            analysis.sweepsFound = true;
        }
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (!line.contains(QLatin1String("Item")) || (i > 0 && lines.at(i - 1).contains(QLatin1String("Mass Groups"))))
            continue;
        QString name;
        QRegularExpressionMatch m = single.match(line);
        if (m.hasMatch()) {
            name = m.captured(1) + m.captured(2);
        } else {
            m = multiple.match(line);
            if (!m.hasMatch())
                continue;
            name = m.captured(2) + m.captured(1);
            analysis.doublyCharged << name;
        }
        QMap<QString, QString> properties;
        for (int j = i + 1; j < lines.size() && !lines.at(j).contains(QLatin1String("END")); ++j) {
            QString property = lines.at(j);
            property.remove(QLatin1Char('\t')).remove(QLatin1Char('\r'));
            const int colon = property.indexOf(QLatin1Char(':'));
            const QString key = colon < 0 ? property : property.left(colon);
            const int separator = property.indexOf(QLatin1String(": "));
            QString value;
            if (separator >= 0) {
                value = property.mid(separator + 2);
                const int further = value.indexOf(QLatin1String(": "));
                if (further >= 0)
                    value.truncate(further);
            }
            properties.insert(key, value);
        }
        analysis.items.insert(name, properties);
    }
    return analysis;
}

bool AttomFormat::isReservedKey(const QString& key)
{
    static const QStringList reserved{"Name",         "Units",        "Element",      "Dwell Time (ms)",
                                      "Machine Name", "Time Minimum", "Time Maximum", "Data Minimum",
                                      "Data Maximum", "DwellTime"};
    return reserved.contains(key);
}

namespace {

// A header line of the shape the instrument writes: a key, a colon, a blank and the value in quotes.
const QRegularExpression& keyLinePattern()
{
    static const QRegularExpression re(QStringLiteral("^([^\":]+): \"+([^\"]*)\"+\\s*$"));
    return re;
}

} // namespace

int AttomFormat::strayQuoteLine(const DelimitedTextReader& reader, int headerLine)
{
    const int last = headerLine < 0 ? reader.lineCount() : headerLine;
    for (int i = 0; i < last; ++i) {
        const std::string_view line = reader.line(i);
        if (line.find('"') != std::string_view::npos && !keyLinePattern().match(reader.lineText(i)).hasMatch())
            return i;
    }
    return -1;
}

int AttomFormat::unknownKeyLine(const DelimitedTextReader& reader, int headerLine)
{
    static const QStringList keys = {QStringLiteral("Sample ID"), QStringLiteral("Analysis Filename"),
                                     QStringLiteral("Date"), QStringLiteral("Servo Integration Time")};
    const int last = headerLine < 0 ? reader.lineCount() : headerLine;
    for (int i = 0; i < last; ++i) {
        if (DelimitedTextReader::isBlank(reader.line(i)))
            continue;
        const QRegularExpressionMatch m = keyLinePattern().match(reader.lineText(i));
        if (!m.hasMatch() || !keys.contains(m.captured(1).trimmed()))
            return i;
    }
    return -1;
}
