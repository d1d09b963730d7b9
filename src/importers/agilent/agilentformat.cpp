/*
 * Recognises and interprets the text exports of one instrument family in English, Chinese and
 * Japanese. A signature line near the top decides whether a file belongs here; the header record
 * then yields channel names with their column numbers, and the rows after it are counted as data.
 * Sample name and time stamp are picked out of the text by pattern. When the batch's XML files are
 * found, readBatchXml takes label, time and channels from them, and xmlColumns maps those channels
 * back to the columns found by headerChannels.
 */
#include "agilentformat.h"

#include "agilentxmlreader.h"
#include "log/log.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <tuple>

namespace {

using Encoding = DelimitedTextReader::Encoding;

// A line pattern of one language: the bytes that every matching line holds, and the pattern itself.
struct StampPattern {
    Encoding encoding;
    // Held in the file's own encoding, because the search runs over undecoded bytes; only a line
    // that holds them is decoded and matched.
    QByteArray anchor;
    QRegularExpression pattern;
};

StampPattern stampPattern(Encoding encoding, const char* anchor, const char* pattern)
{
    return {encoding, DelimitedTextReader::encode(QString::fromUtf8(anchor), encoding),
            QRegularExpression(QString::fromUtf8(pattern))};
}

// The first line of the text, in the pattern's language, that matches it: its first group, else null.
QString findStamp(const DelimitedTextReader& reader, const StampPattern& p)
{
    const std::string_view text = reader.view();
    const std::string_view anchor(p.anchor.constData(), size_t(p.anchor.size()));
    size_t at = text.find(anchor);
    while (at != std::string_view::npos) {
        const int line = reader.lineAt(qsizetype(at));
        const QRegularExpressionMatch m = p.pattern.match(reader.lineText(line, p.encoding));
        if (m.hasMatch())
            return m.captured(1);
        const std::string_view raw = reader.rawLine(line);
        const size_t next = size_t(raw.data() - text.data()) + raw.size();
        // Goes on behind the line just tried. The lower bound at + 1 forces progress, without
        // which a hit could be found again forever.
        at = text.find(anchor, std::max(next, at + 1));
    }
    return QString();
}

} // namespace

bool AgilentFormat::isSignatureLine(const QByteArray& line)
{
    static const QByteArray japanese = QByteArray::fromHex("91AA92E893FA8E9E");
    static const QString chinese = QString::fromUtf8("采集日期");
    // The same words in UTF-8, as a file saved as UTF-16 is read.
    static const QByteArray japaneseUtf8 = QStringLiteral("測定日時").toUtf8();
    static const QByteArray chineseUtf8 = chinese.toUtf8();
    if (line.contains(japaneseUtf8) || line.contains(chineseUtf8))
        return true;
    static const QRegularExpression english(QStringLiteral("Acquired      : .* using"));
    if (line.contains(japanese))
        return true;
    // A line of plain ASCII reads the same in GB18030 and cannot hold the Chinese words; nor can a line
    // match the English pattern without its fixed beginning. The format test of a folder's files looks
    // at up to 50 lines of each, most of them data rows.
    const bool ascii = std::all_of(line.cbegin(), line.cend(), [](char c) { return uchar(c) < 0x80; });
    if (!ascii && DelimitedTextReader::decode(line, Encoding::Gb18030).contains(chinese))
        return true;
    return line.contains("Acquired      : ") && english.match(QString::fromUtf8(line)).hasMatch();
}

// Lines past formatTestLines are ignored, a shorter list is read to its end, and an empty one
// gives false.
bool AgilentFormat::hasSignature(const QByteArrayList& firstLines)
{
    const int lines = std::min(int(firstLines.size()), formatTestLines);
    for (int i = 0; i < lines; ++i) {
        if (isSignatureLine(firstLines.at(i)))
            return true;
    }
    return false;
}

ImportTable::RowLayout AgilentFormat::rowLayout(int firstLine)
{
    ImportTable::RowLayout layout;
    layout.firstLine = firstLine;
    layout.timeColumn = 0;
    layout.stopAtEmptyFirstField = true;
    layout.refuseRowsBeyondRoom = true;
    return layout;
}

int AgilentFormat::countDataRows(const DelimitedTextReader& reader)
{
    return ImportTable::countRows(reader, rowLayout(reader.recordEnd(headerLine, ',') + 1));
}

QString AgilentFormat::sampleName(const DelimitedTextReader& reader)
{
    // The first part is greedy and takes backslashes too, so the group holds the last name of the
    // path: D:\Data\Run1\S01.d gives S01.d. A name directly under the drive does not match and
    // gives a null string.
    static const QRegularExpression pathPattern(
        QStringLiteral("[A-Z]:\\\\[_a-zA-Z0-9\\-\\.\\\\ #\\(\\)]+\\\\([_a-zA-Z0-9\\-\\. #\\(\\)]+)"));
    const QRegularExpressionMatch m = pathPattern.match(reader.lineText(0));
    return m.hasMatch() ? m.captured(1) : QString();
}

QString AgilentFormat::timeStampLine(const DelimitedTextReader& reader, bool printed)
{
    // The Chinese and Japanese lines also in UTF-8: a file saved as UTF-16 is read as UTF-8.
    static const std::vector<StampPattern> acquired{
        stampPattern(Encoding::Utf8, "Acquired      : ", "Acquired      : (.*) using"),
        stampPattern(Encoding::Gb18030, "采集日期      : ", "采集日期      : (.*) 使用批处理"),
        stampPattern(Encoding::ShiftJis, "測定日時      : ", "測定日時      : (.*) 使用バッチ"),
        stampPattern(Encoding::Utf8, "采集日期      : ", "采集日期      : (.*) 使用批处理"),
        stampPattern(Encoding::Utf8, "測定日時      : ", "測定日時      : (.*) 使用バッチ"),
    };
    static const std::vector<StampPattern> printing{
        stampPattern(Encoding::Utf8, "Printed:", "Printed:(.*)$"),
        stampPattern(Encoding::Gb18030, "打印日期:", "打印日期:(.*)$"),
        stampPattern(Encoding::ShiftJis, "印刷日時:", "印刷日時:(.*)$"),
        stampPattern(Encoding::Utf8, "打印日期:", "打印日期:(.*)$"),
        stampPattern(Encoding::Utf8, "印刷日時:", "印刷日時:(.*)$"),
    };
    // The order of the list decides, not the position in the file: the first pattern that matches
    // anywhere supplies the stamp.
    for (const StampPattern& p : printed ? printing : acquired) {
        const QString stamp = findStamp(reader, p);
        if (!stamp.isNull())
            return stamp;
    }
    return QString();
}

QString AgilentFormat::timeStampFields(const QString& stamp)
{
    // Three date parts, numbers or names, then hour, minute, optional seconds and optional AM or
    // PM. The parts keep their written order: "12/03/2020 14:05:33" becomes "12 03 2020 14 05 33".
    static const QRegularExpression shape(
        QStringLiteral("(\\d+|[A-Za-z]+)[ -\\/,]+([\\d]+|[A-Za-z]+)[ -\\/,]+([\\d]+|[A-Za-z]+)\\W+(\\d{1,2}):"
                       "(\\d{1,2}):?(?<seconds>[\\d.]+)?\\s*(?<AMPM>[APMpam.]{0,2})"));
    const QRegularExpressionMatch m = shape.match(stamp);
    if (!m.hasMatch())
        return QString();
    QStringList parts;
    for (int i = 1; i <= shape.captureCount(); ++i)
        parts << m.captured(i);
    QString text = parts.join(QLatin1Char(' ')).trimmed();
    // A group that took no part leaves an empty entry in the join. Without seconds, "3/12/2020
    // 2:05 PM" gives two spaces before PM, which are reduced to one here.
    if (m.captured(QStringLiteral("seconds")).isEmpty() || m.captured(QStringLiteral("AMPM")).isEmpty())
        text.replace(QStringLiteral("  "), QStringLiteral(" "));
    return text;
}

// Only looks names up: the caller has to insert the result before asking for the next one, or two
// channels could share a name. With Se80 and Se96 both taken, Se80 -> 96 becomes Se80_96.
QString AgilentFormat::massShiftName(const QString& symbol, const QString& mass, const QString& finalMass,
                                     NameRegister& names)
{
    QString name = symbol + mass;
    if (!names.contains(name))
        return name;
    name = symbol + finalMass;
    if (!names.contains(name))
        return name;
    // symbol + mass + "_" + final mass, then "_2", "_3", … after it.
    return names.freeName(symbol + mass + QLatin1Char('_') + finalMass,
                          [](const QString& base, int k) { return base + QLatin1Char('_') + QString::number(k + 1); });
}

// Counts the fields of one line without its line end. "a,b," has three, or two with dropTrailing,
// which removes at most one empty last field.
int AgilentFormat::fieldCount(std::string_view line, bool dropTrailing)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (line.empty()) return 0;
    int fields = 0;
    bool emptyLast = line.back() == ',';
    if (line.find('"') == std::string_view::npos) {
        fields = int(std::count(line.begin(), line.end(), ',')) + 1;
    } else {
        // A quoted field may hold commas.
        std::vector<std::string_view> split;
        DelimitedTextReader::splitFields(line, ',', split);
        fields = int(split.size());
        emptyLast = fields > 1 && split.back().empty();
    }
    if (dropTrailing && emptyLast) --fields;
    return fields;
}

// Field 0 is the time column, so channels start at field 1, and columns holds indexes into the
// whole record. names and columns grow together, and so does massShifts in a mass-shift header:
// one index describes the same channel in each list.
AgilentFormat::HeaderChannels AgilentFormat::headerChannels(const DelimitedTextReader& reader)
{
    HeaderChannels header;
    // Has to run before unquoted is called, because it sets the lastLine up to which the lambda
    // reads.
    const QStringList fields = reader.headerRecord(headerLine, ',', &header.lastLine);
    header.fields = fields.size();
    // The header as the format's patterns read it: one line of its fields without their quotes, so that
    // a header that quotes its names reads as the one that does not.
    const auto unquoted = [&](Encoding encoding) {
        return DelimitedTextReader::splitText(reader.recordText(headerLine, header.lastLine, encoding))
            .join(QLatin1Char(','))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
    };
    const QString line = unquoted(Encoding::Utf8);
    NameRegister names;

    static const QRegularExpression shifting(QStringLiteral(" -> \\d{1,3}"));
    // One shifted channel anywhere switches the whole header to this reading, and no time title is
    // required then. "Se80 -> 96" gives symbol Se, mass 80 and final mass 96.
    if (shifting.match(line).hasMatch()) {
        static const QRegularExpression shifted(
            QStringLiteral("(?<symbol>[A-Z]{1}[a-z]{0,1})(?<mass>\\d+) -> (?<final_mass>\\d+)"));
        static const QRegularExpression plain(QStringLiteral("^(?<symbol>[A-Z]{1}[a-z]{0,1})(?<mass>\\d+)$"));
        header.valid = true;
        header.massShifting = true;
        const auto add = [&](const QString& symbol, const QString& mass, const QString& finalMass, int k) {
            const QString name = massShiftName(symbol, mass, finalMass, names);
            names.insert(name);
            header.names << name;
            header.massShifts << qMakePair(mass, finalMass);
            header.columns.push_back(k);
        };
        // Every field from left to right, each read on its own, so that a column without "->" does not
        // shift the others; a field holds one name. A name is matched without the line breaks a quoted
        // name may hold.
        for (int k = 1; k < fields.size(); ++k) {
            const QString field =
                QString(fields.at(k)).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).simplified();
            QRegularExpressionMatchIterator it = shifted.globalMatch(field);
            if (!it.hasNext()) {
                // A plain name among shifted ones was measured on its own mass.
                const QRegularExpressionMatch m = plain.match(field);
                if (m.hasMatch()) {
                    const QString mass = m.captured(QStringLiteral("mass"));
                    add(m.captured(QStringLiteral("symbol")), mass, mass, k);
                } else {
                    header.unread.emplace_back(k, field);
                }
                continue;
            }
            const QRegularExpressionMatch m = it.next();
            // A second name in the same field sends the whole field to crowded; not even its first
            // name becomes a channel.
            if (it.hasNext()) {
                header.crowded.emplace_back(k, field);
                continue;
            }
            add(m.captured(QStringLiteral("symbol")), m.captured(QStringLiteral("mass")),
                m.captured(QStringLiteral("final_mass")), k);
        }
        return header;
    }

    static const QRegularExpression english(QStringLiteral("^Time \\[Sec\\],.+$"));
    static const QRegularExpression chinese(QString::fromUtf8("时间 \\[s\\],[A-Z]{1}[a-z]{0,1}\\d{1,3}"));
    static const QRegularExpression japanese(QString::fromUtf8("時間\\[Sec\\],[A-Z]{1}[a-z]{0,1}\\d{1,3}"));
    // The header is decoded once for each encoding it may have, and one match is enough.
    header.valid = english.match(line).hasMatch()
        || chinese.match(unquoted(Encoding::Gb18030)).hasMatch()
        || japanese.match(unquoted(Encoding::ShiftJis)).hasMatch()
        // A Chinese or Japanese file saved as UTF-16 is read as UTF-8.
        || chinese.match(line).hasMatch() || japanese.match(line).hasMatch();

    // Runs for an unrecognised header too, so filled names prove nothing; valid has to be checked.
    for (int k = 1; k < fields.size(); ++k) {
        const QString base = DelimitedTextReader::simplifiedName(fields.at(k));
        // A repeated name gets "_a", a third "_b", and so on.
        const QString name = names.claim(base, NameRegister::withLetter);
        if (name != base)
            header.renamings << NameRegister::duplicateWarning(base, name);
        header.names << name;
        header.columns.push_back(k);
    }
    return header;
}

// A hash has no fixed order, so channels are sorted by mass as numbers: 75 comes before 197, which
// text order would reverse. Equal first masses go by the second, so 80 -> 80 precedes 80 -> 96,
// and the key breaks remaining ties.
QStringList AgilentFormat::sortedChannels(const QHash<QString, QVariant>& method)
{
    struct Entry {
        int first;
        int second;
        QString key;
    };
    std::vector<Entry> entries;
    for (auto it = method.constBegin(); it != method.constEnd(); ++it) {
        const QVariantHash record = it.value().toHash();
        const bool shifted = record.contains(QStringLiteral("Post-shift mass"));
        const int mz = record.value(QStringLiteral("Element m/z")).toString().toInt();
        const int first = shifted ? record.value(QStringLiteral("Pre-shift mass")).toString().toInt() : mz;
        const int second = shifted ? record.value(QStringLiteral("Post-shift mass")).toString().toInt() : mz;
        entries.push_back({first, second, it.key()});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.first, a.second, a.key) < std::tie(b.first, b.second, b.key);
    });
    QStringList keys;
    for (const Entry& e : entries)
        keys << e.key;
    return keys;
}

// Writes metadata only at the very end, so each return of false leaves the caller's object as it
// was.
bool AgilentFormat::readBatchXml(const QString& csvFileName, const QString& firstLine, const QString& labelField,
                                 QObject* parent, const QString& origin, XmlMetadata& metadata)
{
    QDir folder = QFileInfo(csvFileName).absoluteDir();
    // Built before folder may move into AcqData: the method file is looked for beside the export,
    // sample_info.xml inside AcqData when that folder exists.
    const QString methodFile = folder.absoluteFilePath(QStringLiteral("AcqMethod.xml"));
    if (folder.exists(QStringLiteral("AcqData")))
        folder.cd(QStringLiteral("AcqData"));
    const QString sampleInfoFile = folder.absoluteFilePath(QStringLiteral("sample_info.xml"));
    if (!QFileInfo::exists(methodFile) || !QFileInfo::exists(sampleInfoFile))
        return false;

    OvLog().debugWithOrigin(QStringLiteral("Loading Agilent xml files\r%1\r%2").arg(methodFile, sampleInfoFile), origin);

    // The readers live as long as their parent; without one they end with this call.
    std::vector<std::unique_ptr<AgilentXmlReader>> owned;
    auto read = [&](const QString& path) {
        auto* reader = new AgilentXmlReader(parent, path);
        if (!parent)
            owned.emplace_back(reader);
        // Returned by value, so the result outlives a reader held in owned.
        return *reader->read();
    };

    const QHash<QString, QVariant> info = read(sampleInfoFile);
    auto value = [&info](const char* field) {
        return info.value(QLatin1String(field)).toHash().value(QStringLiteral("Value")).toString();
    };
    if (!info.contains(QStringLiteral("AcqTime")))
        return false;

    // The export's first line and the XML's data file must end in the same .d folder, such as
    // 001SMPL.d in D:\Batch\001SMPL.d; otherwise the XML describes another sample and is not used.
    static const QRegularExpression folderPattern(QStringLiteral("\\\\([^\\\\]+\\.d)\\W{0,2}$"));
    const QRegularExpressionMatch csvFolder = folderPattern.match(firstLine);
    const QRegularExpressionMatch xmlFolder = folderPattern.match(value("Data File"));
    if (!csvFolder.hasMatch() || !xmlFolder.hasMatch() || csvFolder.captured(1) != xmlFolder.captured(1))
        return false;

    XmlMetadata m;
    if (labelField == QLatin1String("Use Sample Name Field"))
        m.sampleLabel = value("Sample Name");
    else if (labelField == QLatin1String("Use Comment Field"))
        m.sampleLabel = value("Comment");
    else
        return false;

    m.instrumentName = (QStringLiteral("Agilent ") + value("InstrumentName")).simplified();

    QDateTime acquired = QDateTime::fromString(value("AcqTime"), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    if (!acquired.isValid())
        return false;
    // The Z was matched as a plain letter, so the value still counts as local time. setTimeSpec
    // keeps the clock reading and declares it UTC; toLocalTime then converts it: 10:00 becomes
    // 12:00 in a zone two hours ahead.
    acquired.setTimeSpec(Qt::UTC);
    m.acquisitionTime = acquired.toLocalTime();

    const QHash<QString, QVariant> method = read(methodFile);
    m.channels = sortedChannels(method);
    // One shifted channel is enough to give each channel a mass pair, so all are looked at before
    // the loop below. massShifts ends up either empty or as long as channels.
    bool anyShifted = false;
    for (const QString& channel : m.channels)
        anyShifted = anyShifted || method.value(channel).toHash().contains(QStringLiteral("Post-shift mass"));
    for (const QString& channel : m.channels) {
        const QVariantHash record = method.value(channel).toHash();
        // A missing or unreadable time is stored as 0, which keeps dwellTimes in step with
        // channels.
        m.dwellTimes << record.value(QStringLiteral("Element dwell time (s)")).toString().toFloat();
        if (!anyShifted)
            continue;
        if (record.contains(QStringLiteral("Post-shift mass"))) {
            m.massShifts << qMakePair(record.value(QStringLiteral("Pre-shift mass")).toString(),
                                      record.value(QStringLiteral("Post-shift mass")).toString());
        } else {
            // Without a selected m/z the mass is not shifted: both masses are the measured one.
            const QString mz = record.value(QStringLiteral("Element m/z")).toString();
            m.massShifts << qMakePair(mz, mz);
        }
    }
    metadata = m;
    return true;
}

// Gives the export's column for each XML channel, in XML order. XML channels P31, Ca44 and a
// header Time, Ca44, P31 give 2, 1. One channel without a counterpart empties the whole result, so
// a partial mapping is never returned.
std::vector<int> AgilentFormat::xmlColumns(const XmlMetadata& xml, const HeaderChannels& header)
{
    if (header.names.size() != xml.channels.size())
        return {};
    std::vector<int> columns;
    for (int j = 0; j < xml.channels.size(); ++j) {
        const int k = header.names.indexOf(xml.channels.at(j));
        if (k < 0)
            return {};
        if (header.massShifting) {
            // The size is compared first, because massShifts is empty when the XML has no shifted
            // channel and at(j) would read past its end. k indexes the header's lists, j those of
            // the XML.
            if (xml.massShifts.size() != xml.channels.size() || header.massShifts.at(k) != xml.massShifts.at(j))
                return {};
        }
        columns.push_back(header.columns[size_t(k)]);
    }
    return columns;
}
