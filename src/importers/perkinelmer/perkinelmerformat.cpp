#include "perkinelmerformat.h"

#include "importer/abstractimporter.h"
#include "io/delimitedtextreader.h"
#include "io/importfailure.h"
#include "ostrellogging.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QObject>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <cmath>

PerkinElmerFormat::Signature PerkinElmerFormat::signature(const QString& head)
{
    if (head.contains(QLatin1String("Intensity Vs Time, Counts")) && head.contains(QLatin1String("Sample Timestamp")))
        return Signature::CountExport;
    if (head.contains(QLatin1String("Intensity Vs Time, Counts Per Second"))
        && head.contains(QLatin1String("Time in Seconds")))
        return Signature::CountRateExport;
    return reportSignature(head);
}

PerkinElmerFormat::Signature PerkinElmerFormat::reportSignature(const QString& head)
{
    static const QRegularExpression analyteHeader(QStringLiteral("\"?Analyte\"?,\"?Mass\"?,\"?Dwell Time\"?"));
    if (head.contains(QLatin1String("Method File:")) && analyteHeader.match(head).hasMatch())
        return Signature::LabelledReport;
    if (head.contains(QLatin1String("ICPMS\\DataSet\\")) && head.contains(QLatin1String("ICPMS\\Method"))
        && head.contains(QLatin1String("ICPMS\\Conditions")))
        return Signature::UnlabelledReport;
    return Signature::None;
}

PerkinElmerFormat::Layout PerkinElmerFormat::layoutOf(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return Layout::CountExport;
    if (suffix.compare(QLatin1String("xl"), Qt::CaseInsensitive) == 0)
        return Layout::CountRateExport;
    if (suffix.compare(QLatin1String("rep"), Qt::CaseInsensitive) == 0)
        return Layout::Report;
    return Layout::Unknown;
}

QDateTime PerkinElmerFormat::parseTimeStamp(const QString& text, const QString& format)
{
    const int language = QSettings().value(QStringLiteral("ImportLocale"), int(QLocale::English)).toInt();
    const QLocale locale(QLocale::Language(language), QLocale::AnyCountry);
    const QPair<QString, QString> normal = AbstractImporter::normaliseTimeStamp(text, format);
    return locale.toDateTime(normal.first, normal.second);
}

bool PerkinElmerFormat::isPlausible(const QDateTime& time)
{
    return time.isValid() && time.toMSecsSinceEpoch() >= qint64(30000000) * 1000;
}

namespace {

// Separators that a spreadsheet leaves after the last cell of a line.
QString withoutTrailingSeparators(QString text)
{
    while (!text.isEmpty() && (text.back() == QLatin1Char(',') || text.back().isSpace()))
        text.chop(1);
    return text;
}

} // namespace

QString PerkinElmerFormat::countExportStampText(const QString& line)
{
    static const QRegularExpression pattern(QStringLiteral("Sample Timestamp, ([\\w: ,-]+)"));
    const QRegularExpressionMatch m = pattern.match(line);
    if (!m.hasMatch())
        return QString();
    QString stamp = withoutTrailingSeparators(m.captured(1));
    // A two-digit year only: a four-digit one is left as written.
    static const QRegularExpression twoDigitYear(QStringLiteral("-(\\d{2})(?!\\d)"));
    stamp.replace(twoDigitYear, QStringLiteral("-20\\1"));
    return stamp;
}

QString PerkinElmerFormat::countExportChannelName(const QString& field)
{
    static const QRegularExpression massPair(QStringLiteral("([A-Z]{1,2}[a-z]{0,3})(\\d{1,3})\\/(\\d{1,3})"));
    static const QRegularExpression bareElement(QStringLiteral("([A-Z]{1,2}[a-z]{0,3})\\/(\\d{1,3})"));
    QString name = field;
    QRegularExpressionMatch m = massPair.match(field);
    if (m.hasMatch() && m.captured(2).toInt() == m.captured(3).toInt())
        name = m.captured(1) + QString::number(m.captured(2).toInt());
    m = bareElement.match(field);
    if (m.hasMatch())
        name = m.captured(1) + m.captured(2);
    return DelimitedTextReader::simplifiedName(name);
}

QString PerkinElmerFormat::timeStampsEntry(const QString& dataFile)
{
    const QDir folder = QFileInfo(dataFile).absoluteDir();
    const QFileInfoList entries =
        folder.entryInfoList({QStringLiteral("*.pex")}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                             QDir::Name | QDir::IgnoreCase);
    return entries.isEmpty() ? QString() : entries.first().absoluteFilePath();
}

bool PerkinElmerFormat::holdsWholeName(std::string_view line, std::string_view name)
{
    if (name.empty())
        return false;
    // The name stands between separators of a path or a cell; after it only its suffix may follow.
    const auto before = [](char c) {
        return c == '\\' || c == '/' || c == ',' || c == '"' || c == '\'' || c == ':' || c == ';' || c == ' '
            || c == '\t' || c == '\n';
    };
    const auto after = [](char c) {
        return c == '.' || c == ',' || c == '"' || c == '\'' || c == ';' || c == ' ' || c == '\t' || c == '\r';
    };
    for (size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at == 0 || before(line[at - 1])) && (end == line.size() || after(line[end])))
            return true;
    }
    return false;
}

int PerkinElmerFormat::findEntry(const DelimitedTextReader& timeStamps, const QString& baseName)
{
    const QByteArray name = baseName.toUtf8();
    const std::string_view wanted(name.constData(), size_t(name.size()));
    for (int k = 0; k < timeStamps.lineCount(); ++k) {
        const std::string_view line = timeStamps.line(k);
        if (line.find("New Entry") == std::string_view::npos && line.find("Sample Information") == std::string_view::npos)
            continue;
        if (holdsWholeName(timeStamps.line(k + 4), wanted))
            return k;
    }
    return -1;
}

QString PerkinElmerFormat::entrySampleName(const DelimitedTextReader& timeStamps, int entry)
{
    // The line is read by its fields: the key "Sample ID:" in the first, the id in the rest (a comma the id
    // holds, quoted or not, stays). A line that is one quoted field holds no key and no id.
    QStringList fields = DelimitedTextReader::splitText(timeStamps.lineText(entry + 1));
    if (fields.size() < 2 || fields.first().trimmed() != QLatin1String("Sample ID:"))
        return QString();
    fields.removeFirst();
    while (fields.size() > 1 && fields.last().trimmed().isEmpty())
        fields.removeLast();
    return fields.join(QLatin1Char(',')).simplified();
}

QString PerkinElmerFormat::entryStampText(const DelimitedTextReader& timeStamps, int entry)
{
    static const QRegularExpression pattern(QStringLiteral("Sample Date\\/Time:,[\\w]+, ([\\w \\d,:\\.]+)"));
    const QRegularExpressionMatch m = pattern.match(timeStamps.lineText(entry + 2));
    return m.hasMatch() ? withoutTrailingSeparators(m.captured(1)) : QString();
}

int PerkinElmerFormat::dataRowEnd(const DelimitedTextReader& reader, int firstLine, int* rows)
{
    int count = 0;
    int line = firstLine;
    for (; line < reader.lineCount(); ++line) {
        const std::string_view text = reader.line(line);
        if (DelimitedTextReader::isBlank(text))
            continue;
        if (!isDataRow(text))
            break;
        ++count;
    }
    if (rows)
        *rows = count;
    return line;
}

bool PerkinElmerFormat::isDataRow(std::string_view line)
{
    const std::string_view first = line.substr(0, line.find(','));
    return std::any_of(first.begin(), first.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool PerkinElmerFormat::spaceTimesEvenly(OstrelArray& time, int rows, const QString& timeColumn,
                                         const QString& fileName)
{
    if (rows < 1)
        return false;
    // The vector has one entry more than the rows, not yet written (0): its difference counts too.
    int changes = 0;
    for (int i = 0; i < rows; ++i) {
        const double next = i + 1 < rows ? time[i + 1] : 0.0;
        const double diff = next - time[i];
        if (diff != 0 || std::isnan(diff))
            ++changes;
    }
    if (changes >= rows)
        return false;
    qCDebug(lcData) << "Input time no of rows: " << rows + 1 << ". Non zero diff no of rows: " << changes;
    qCDebug(lcData) << "!! Found case where timestamps may match for different measurements. Interpolating...";
    const double first = time[0];
    double largest = 0.0;
    for (int i = 0; i < rows; ++i) {
        if (time[i] > largest)
            largest = time[i];
    }
    if (!(largest > first))
        throw ImportFailure(ImportFailure::Error,
                            QObject::tr("Could not load the file \"%1\" because its time column \"%2\" repeats times "
                                        "without rising above the first one, so the rows cannot be placed in time.")
                                .arg(fileName, timeColumn));
    const double step = (largest - first) / rows;
    for (int i = 0; i < rows; ++i)
        time[i] = first + i * step;
    return true;
}
