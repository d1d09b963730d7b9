#include "perkinelmerreport.h"

#include "io/delimitedtextreader.h"
#include "io/importfailure.h"
#include "log/log.h"
#include "perkinelmerformat.h"

#include <QObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

using Sample = InstrumentImport::Sample;
using Context = PerkinElmerReport::Context;

const QString timeStampProblem = QStringLiteral("A timestamp problem occurred. Check messages.");
const QString noLabel = QStringLiteral("[no sample label]");

// The lines of one sample block, counted from 0. Split at carriage returns, every line of a CR-LF file
// but the first begins with the line feed of the line break; it is no part of the line's text.
class Block
{
public:
    Block(const DelimitedTextReader& reader, int first, int end, int number)
        : m_reader(reader), m_first(first), m_end(end), m_number(number)
    {
    }

    int size() const { return m_end - m_first; }
    int number() const { return m_number; }
    // 1-based line number in the file.
    int fileLine(int j) const { return m_first + j + 1; }

    // Line j; beyond the block it reads as empty.
    std::string_view line(int j) const
    {
        if (j < 0 || j >= size())
            return {};
        std::string_view l = m_reader.line(m_first + j);
        if (!l.empty() && l.front() == '\n')
            l.remove_prefix(1);
        return l;
    }
    QString text(int j) const { return DelimitedTextReader::decode(line(j), DelimitedTextReader::Encoding::Utf8); }
    QStringList fields(int j) const { return DelimitedTextReader::splitText(text(j).simplified()); }

private:
    const DelimitedTextReader& m_reader;
    int m_first;
    int m_end;
    int m_number;
};

bool containsNoCase(std::string_view text, std::string_view lowerNeedle)
{
    if (lowerNeedle.size() > text.size())
        return false;
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    for (size_t at = 0; at + lowerNeedle.size() <= text.size(); ++at) {
        size_t k = 0;
        while (k < lowerNeedle.size() && lower(text[at + k]) == lowerNeedle[k])
            ++k;
        if (k == lowerNeedle.size())
            return true;
    }
    return false;
}

bool contains(std::string_view text, std::string_view needle)
{
    return text.find(needle) != std::string_view::npos;
}

// A line as a message quotes it: on one line, cut after 80 characters.
QString shownLine(const QString& text)
{
    const QString line = text.simplified();
    return line.size() > 80 ? line.left(80) + QStringLiteral("…") : line;
}

// Blank, a byte-order mark (of a file appended to another) aside.
bool isBlankLine(std::string_view line)
{
    while (DelimitedTextReader::startsWithByteOrderMark(line))
        line.remove_prefix(DelimitedTextReader::byteOrderMark().size());
    return DelimitedTextReader::isBlank(line);
}

// The refusal of a line that stands before the first sample block but holds what a block reads: the
// sample it belongs to would be lost, its block having no line that starts one.
[[noreturn]] void failBeforeFirstBlock(const DelimitedTextReader& reader, int line, int firstBlock,
                                       const QString& startText, const PerkinElmerReport::Context& context)
{
    throw ImportFailure(ImportFailure::Error,
                        QObject::tr("Could not load the file \"%1\" because line %2 (\"%3\") stands before the first "
                                    "sample block (line %4) but holds what a block reads: the sample it belongs to "
                                    "has no %5 line that can be read, and would be lost.")
                            .arg(context.fileName)
                            .arg(line + 1)
                            .arg(shownLine(reader.lineText(line)))
                            .arg(firstBlock + 1)
                            .arg(startText),
                        context.origin, QObject::tr("A problem occurred. Check messages."));
}

bool number(const QString& text, double& value)
{
    const QByteArray bytes = text.toUtf8();
    return DelimitedTextReader::toDouble(std::string_view(bytes.constData(), size_t(bytes.size())), value);
}

// Lines read by their fields (the sample id, the analyte table) are refused with a quote that does not
// enclose a field: the id would lose its end, an analyte its mass or another name.
void refuseStrayQuote(const Block& block, int j, const Context& context)
{
    if (DelimitedTextReader::hasStrayQuote(block.line(j), ','))
        throw ImportTable::strayQuoteFailure(context.fileName, block.fileLine(j) - 1, block.text(j), context.origin);
}

// The sample id after "Sample ID:,", as written: every field up to the last that holds text (a comma
// the id holds stays, quoted or not; the empty fields a spreadsheet pads the line with do not), each
// read without its quotes, blanks simplified.
QString sampleIdText(const QString& written)
{
    QStringList fields = DelimitedTextReader::splitText(written);
    while (fields.size() > 1 && fields.last().trimmed().isEmpty())
        fields.removeLast();
    return fields.join(QLatin1Char(',')).simplified();
}

QString blockName(const Block& block, const QString& sample)
{
    return QObject::tr("block %1 (sample \"%2\")").arg(block.number()).arg(sample);
}

[[noreturn]] void failWarning(const QString& text, const Context& context, const QString& taskMessage)
{
    throw ImportFailure(ImportFailure::Warning, text, context.origin, taskMessage);
}

[[noreturn]] void failBlock(const QString& reason, const Context& context, const Block& block, const QString& sample)
{
    throw ImportFailure(ImportFailure::Error,
                        QObject::tr("Could not load the file \"%1\" because %2 %3")
                            .arg(context.fileName, blockName(block, sample), reason),
                        context.origin, QObject::tr("A problem occurred. Check messages."));
}

// The block's start from the six captures of its date line (month name, day, year, hour, minute,
// seconds); the invalid-time-stamp failure when they make no plausible time.
QDateTime blockStart(const QRegularExpressionMatch& m, const Context& context)
{
    QStringList parts;
    for (int i = 1; i <= 6; ++i)
        parts << m.captured(i);
    QString joined = parts.join(QLatin1Char(' '));
    static const QRegularExpression fraction(QStringLiteral("\\.\\d+"));
    if (!fraction.match(m.captured(6)).hasMatch())
        joined += QStringLiteral(".000");
    const QDateTime start = PerkinElmerFormat::parseTimeStamp(joined, QStringLiteral("MMMM dd yyyy hh mm ss.zzz"));
    if (!PerkinElmerFormat::isPlausible(start))
        failWarning(QObject::tr("Could not load the file \"%1\" due to an impossible or invalid time stamp \"%2\"")
                        .arg(context.fileName, joined),
                    context, timeStampProblem);
    return start;
}

[[noreturn]] void failNoTimeStamps(const Context& context, const QString& detail = QString())
{
    failWarning(QObject::tr("Could not load the file \"%1\" as it appears there are no valid time stamps")
                        .arg(context.fileName)
                    + detail,
                context, timeStampProblem);
}

// A line of a text split at carriage returns without the line feed that begins it in a CR-LF file.
QString lineWithoutFeed(const DelimitedTextReader& reader, int i)
{
    std::string_view l = reader.line(i);
    if (!l.empty() && l.front() == '\n')
        l.remove_prefix(1);
    return DelimitedTextReader::decode(l, DelimitedTextReader::Encoding::Utf8);
}

// The failures name the line where the block lacks what they miss (detail, after the message).
[[noreturn]] void failNoChannelHeader(const Context& context, const QString& detail = QString())
{
    failWarning(QObject::tr("Could not load the file \"%1\" due to no channel header info").arg(context.fileName)
                    + detail,
                context, QObject::tr("A channel data error occurred. Check messages."));
}

[[noreturn]] void failScanTimeStamps(const Context& context, const QString& detail = QString())
{
    failWarning(QObject::tr("Could not load the file \"%1\" due to a problem with the scan time stamps")
                        .arg(context.fileName)
                    + detail,
                context, QObject::tr("A time stamp error occurred. Check messages."));
}

// " (block 2: line 31, "…", is none)": where a block's line of some kind was looked for.
QString whereLooked(const Block& block, int j, const QString& what)
{
    return QObject::tr(" (block %1: line %2, \"%3\", %4)")
        .arg(block.number())
        .arg(block.fileLine(j))
        .arg(shownLine(block.text(j)), what);
}

// Reads the time stamp of line j of the block (seconds from the block's start).
double stampAt(const Block& block, int j, const Context& context, const QString& sample)
{
    double value = 0;
    if (!number(block.text(j).simplified(), value))
        failBlock(QObject::tr("has the time stamp \"%1\" in line %2, which is not a number.")
                      .arg(block.text(j).simplified())
                      .arg(block.fileLine(j)),
                  context, block, sample);
    return value;
}

// The block's sample: its channels, room for its time stamps and the trailing point, and the times of
// the stamps, stamp i on line firstStamp + stampStep * i.
Sample newSample(const Block& block, const QString& name, const QDateTime& start, const QStringList& channels,
                 int stamps, int firstStamp, int stampStep, const Context& context)
{
    Sample sample;
    sample.name = name;
    sample.start = start;
    ImportTable& table = sample.table;
    for (const QString& channel : channels) {
        if (table.hasChannel(channel))
            failBlock(QObject::tr("names the channel %1 twice.").arg(channel), context, block, name);
        table.addChannel(channel);
    }
    table.allocate(stamps + 1);
    const double startSeconds = double(start.toMSecsSinceEpoch()) / 1000.0;
    for (int i = 0; i < stamps; ++i)
        table.time()[size_t(i)] = stampAt(block, firstStamp + stampStep * i, context, name) + startSeconds;
    return sample;
}

// Reads one scan-group line (mass and counts) into the channel's value of the group; a mass that is
// not the channel's would put the counts under another isotope. The fields are read as bytes: the
// lines are many.
void readCounts(const Block& block, int j, ImportTable& table, int channel, int group, double expectedMass,
                int channelLine, const Context& context, const QString& sample)
{
    thread_local std::vector<std::string_view> fields;
    DelimitedTextReader::splitFields(block.line(j), ',', fields);
    double mass = 0;
    double counts = 0;
    if (fields.size() < 2 || !DelimitedTextReader::toDouble(fields[1], counts))
        failBlock(QObject::tr("has no count in line %1 (\"%2\") of scan group %3.")
                      .arg(block.fileLine(j))
                      .arg(block.text(j).simplified())
                      .arg(group + 1),
                  context, block, sample);
    if (!std::isnan(expectedMass) && DelimitedTextReader::toDouble(fields[0], mass)
        && std::lround(mass) != std::lround(expectedMass))
        failBlock(QObject::tr("has the mass %1 in line %2 of scan group %3 where the channel %4 is expected.%5")
                      .arg(DelimitedTextReader::decode(DelimitedTextReader::trimmed(fields[0]),
                                                       DelimitedTextReader::Encoding::Utf8))
                      .arg(block.fileLine(j))
                      .arg(group + 1)
                      .arg(table.channelNames().at(channel))
                      .arg(channelLine < 0 ? QString()
                                           : QObject::tr(" Line %1 (\"%2\") names that channel.")
                                                 .arg(block.fileLine(channelLine))
                                                 .arg(shownLine(block.text(channelLine)))),
                  context, block, sample);
    table.values(channel)[size_t(group)] = counts;
}

// Given once, when the whole file has been read: a refused file needs no word about its labels.
void warnDefaultLabel(const Context& context)
{
    OvLog().warningWithOrigin(
        QObject::tr("Could not find a sample label for file %1. Default sample label given.").arg(context.fileName),
        context.origin);
}

// Reads the scan groups of the block from line `from` on into the sample, one per time stamp, and
// finishes its table. A group begins at a line isStart accepts; its counts are one line per channel
// from countsOffset lines after that line, and the next group is looked for groupLines lines after it.
// A scan group beyond the time stamps has no time; a time stamp without its group has no counts.
// channelLines holds the line of the block that named each channel (-1: none), stampsNote where the
// time stamps end, for the failures.
void readScanGroups(const Block& block, int from, const std::function<bool(const Block&, int)>& isStart,
                    int countsOffset, int groupLines, const std::vector<double>& masses,
                    const std::vector<int>& channelLines, int stamps, const QString& stampsNote,
                    const Context& context, Sample& sample)
{
    ImportTable& table = sample.table;
    const int channels = table.channelCount();
    int groups = 0;
    // Every line from `from` on is a group's or blank: a line that no group takes would hold counts of no
    // channel (a group whose header cannot be read, or counts of a channel the table lacks).
    const auto refuseUntaken = [&](int j) {
        failBlock(QObject::tr("has the line %1 (\"%2\") among its scan groups, which no scan group takes: its "
                              "counts would be lost.")
                      .arg(block.fileLine(j))
                      .arg(shownLine(block.text(j))),
                  context, block, sample.name);
    };
    for (int c = from; c < block.size();) {
        if (!isStart(block, c)) {
            if (c > from && !isBlankLine(block.line(c)))
                refuseUntaken(c);
            ++c;
            continue;
        }
        if (groups >= stamps)
            failBlock(QObject::tr("has more scan groups than its %1 time stamps.").arg(stamps) + stampsNote, context,
                      block, sample.name);
        for (int j = 0; j < channels; ++j)
            readCounts(block, c + countsOffset + j, table, j, groups, masses[size_t(j)], channelLines[size_t(j)],
                       context, sample.name);
        ++groups;
        // The lines after the counts up to the next group's place are passed over: blank, or refused.
        for (int j = c + countsOffset + channels; j < c + groupLines && j < block.size(); ++j) {
            if (!isBlankLine(block.line(j)))
                refuseUntaken(j);
        }
        c += groupLines;
    }
    if (groups != stamps)
        failBlock(QObject::tr("has %1 scan groups for %2 time stamps.").arg(groups).arg(stamps) + stampsNote,
                  context, block, sample.name);
    table.finish(stamps);
}

// Reads the blocks, each from its start to the next one's (the last to the end of the file), with
// progress. readBlock gives the block's sample and sets defaultLabel when it gave the sample the default
// label; the warning about that comes once, when the whole file has been read.
std::vector<Sample> readBlocks(const DelimitedTextReader& reader, const std::vector<int>& starts,
                               const Context& context,
                               const std::function<Sample(const Block&, bool& defaultLabel)>& readBlock)
{
    if (starts.empty())
        failNoTimeStamps(context);
    std::vector<Sample> samples;
    bool defaultLabels = false;
    const int blocks = int(starts.size());
    for (int b = 0; b < blocks; ++b) {
        const Block block(reader, starts[size_t(b)], b + 1 < blocks ? starts[size_t(b) + 1] : reader.lineCount(), b + 1);
        context.progress(10 + 85.0 * b / blocks, QObject::tr("Reading sample data..."));
        samples.push_back(readBlock(block, defaultLabels));
    }
    if (defaultLabels)
        warnDefaultLabel(context);
    return samples;
}

} // namespace

bool PerkinElmerReport::isLabelled(const DelimitedTextReader& reader)
{
    return contains(reader.view(), "Sample Date/Time:");
}

std::vector<InstrumentImport::Sample> PerkinElmerReport::readLabelled(const DelimitedTextReader& reader,
                                                                      const Context& context)
{
    static const QRegularExpression datePattern(
        QStringLiteral("\"?Sample Date\\/Time\\:\"?,\"?\\w+, (\\w+) (\\d{2}), (\\d{4}) (\\d{2}):(\\d{2}):([\\d\\.]+)\"?"));
    // The id is the rest of the line as written: punctuation ("Zrn (rim)", "NIST612 #2/3") is part of it.
    static const QRegularExpression sampleId(QStringLiteral("\"?Sample ID:\"?,(.*)$"));
    static const QRegularExpression analyteHeader(QStringLiteral("(?i)\"?Analyte\"?,\"?Mass\"?,\"?Dwell Time\"?"));
    static const QRegularExpression scanHeader(QStringLiteral("(?i)Scan time stamps"));
    static const QRegularExpression groupHeader(QStringLiteral("(?i)\"?Mass\"?,\"?Dual Counts\"?"));

    const auto isGroupHeader = [](const Block& b, int j) {
        const std::string_view l = b.line(j);
        return containsNoCase(l, "dual counts") && groupHeader.match(b.text(j)).hasMatch();
    };

    // Every date line starts a block one line before it. A line that holds a sample's date and time
    // after a key that names a date or a time, but not as a date line can be read, is one whose sample
    // would be lost.
    static const QRegularExpression dateValue(
        QStringLiteral("(?i)^(.*(date|time).*),\"?\\w+, (\\w+) (\\d{2}), (\\d{4}) (\\d{2}):(\\d{2}):([\\d\\.]+)"));
    std::vector<int> starts;
    int unread = -1;
    for (int i = 0; i < reader.lineCount(); ++i) {
        const std::string_view l = reader.line(i);
        const bool key = contains(l, "Sample Date/Time:");
        if (!key && !(containsNoCase(l, "date") || containsNoCase(l, "time")))
            continue;
        if (key && datePattern.match(reader.lineText(i)).hasMatch())
            starts.push_back(std::max(i - 1, 0));
        else if (unread < 0 && (key || dateValue.match(lineWithoutFeed(reader, i)).hasMatch()))
            unread = i;
    }
    // A date line among others that cannot be read starts no block: its sample's counts would go to the
    // block before it, or be lost. With no block at all, the file has no time stamp, naming the line.
    if (starts.empty() && unread >= 0)
        failNoTimeStamps(context, QObject::tr(" (line %1, \"%2\", holds a date that cannot be read)")
                                      .arg(unread + 1)
                                      .arg(shownLine(lineWithoutFeed(reader, unread))));
    if (unread >= 0)
        failWarning(QObject::tr("Could not load the file \"%1\" because the time stamp on line %2 (\"%3\") cannot be "
                                "read, so the sample it begins would be lost.")
                        .arg(context.fileName)
                        .arg(unread + 1)
                        .arg(reader.lineText(unread).simplified()),
                    context, timeStampProblem);
    // The lines before the first block are the report's own (its title): one that a block reads (a
    // sample id, an analyte or scan table, counts) belongs to a sample that no date line starts.
    if (!starts.empty()) {
        for (int i = 0; i < starts.front(); ++i) {
            const std::string_view l = reader.line(i);
            if (contains(l, "Sample ID:") || containsNoCase(l, "analyte") || containsNoCase(l, "scan time stamps")
                || containsNoCase(l, "raw data") || containsNoCase(l, "dual counts")
                || DelimitedTextReader::firstFieldIsNumber(DelimitedTextReader::trimmed(l), ','))
                failBeforeFirstBlock(reader, i, starts.front() + 1, QStringLiteral("\"Sample Date/Time:\""), context);
        }
    }
    QString current;
    // Said once the whole file has been read: a refused file needs no word about its names.
    QStringList notes;
    std::vector<Sample> samples = readBlocks(reader, starts, context, [&](const Block& block, bool& defaultLabels) {
        int analyte = -1;
        int scan = -1;
        bool ownId = false;
        int idLike = -1; // a line of the block's head whose key looks like an id's
        QDateTime start;
        for (int j = 0; j < 150; ++j) {
            const std::string_view l = block.line(j);
            if (l.empty())
                continue;
            // The id line is read by its fields: the key in the first (a line quoted whole holds none).
            if (contains(l, "Sample ID:") && block.fields(j).first().trimmed() == QLatin1String("Sample ID:")) {
                refuseStrayQuote(block, j, context);
                const QRegularExpressionMatch m = sampleId.match(block.text(j));
                const QString id = m.hasMatch() ? sampleIdText(m.captured(1)) : QString();
                if (!id.isEmpty()) {
                    current = id;
                    ownId = true;
                }
            } else if (idLike < 0 && analyte < 0 && (containsNoCase(l, "id:") || containsNoCase(l, "sample id"))) {
                idLike = j;
            }
            if (contains(l, "Sample Date/Time:")) {
                const QRegularExpressionMatch m = datePattern.match(block.text(j));
                if (m.hasMatch())
                    start = blockStart(m, context);
            }
            if (containsNoCase(l, "analyte") && analyteHeader.match(block.text(j)).hasMatch())
                analyte = j;
            if (containsNoCase(l, "scan time stamps") && scanHeader.match(block.text(j)).hasMatch())
                scan = j;
        }
        if (!start.isValid())
            failNoTimeStamps(context);
        if (current.isEmpty()) {
            current = noLabel;
            defaultLabels = true;
        }
        // A block without an id of its own takes the name of the block before it: two samples under one
        // name, which the user is told of, naming the line that looks like the id's where there is one.
        if (!ownId && (block.number() > 1 || idLike >= 0))
            notes << (
                QObject::tr("The block %1 of the file \"%2\" (line %3) has no \"Sample ID:\" line that can be read%4; "
                            "its sample is named \"%5\"%6.")
                    .arg(block.number())
                    .arg(context.fileName)
                    .arg(block.fileLine(0))
                    .arg(idLike >= 0 ? QObject::tr(" (line %1, \"%2\", is none)")
                                           .arg(block.fileLine(idLike))
                                           .arg(shownLine(block.text(idLike)))
                                     : QString())
                    .arg(current)
                    .arg(block.number() > 1 && current != noLabel ? QObject::tr(", as the block before it")
                                                                   : QString()));
        if (analyte < 0 || scan < 0) {
            // The header missed stands above the first analyte row, or below the last.
            static const QRegularExpression analyteRow(QStringLiteral("^[A-Za-z]{1,3},[\\d.]+,[\\d.]+"));
            int firstRow = -1;
            int lastRow = -1;
            for (int j = 0; j < 150 && j < block.size(); ++j) {
                if (analyteRow.match(block.text(j)).hasMatch()) {
                    firstRow = firstRow < 0 ? j : firstRow;
                    lastRow = j;
                }
            }
            if (analyte < 0 && firstRow > 0)
                failNoChannelHeader(context, whereLooked(block, firstRow - 1,
                                                         QObject::tr("above its first analyte row, is no "
                                                                     "\"Analyte,Mass,Dwell Time\" header")));
            if (scan < 0 && lastRow >= 0)
                failNoChannelHeader(context, whereLooked(block, lastRow + 1,
                                                         QObject::tr("below its last analyte row, is no \"Scan Time "
                                                                     "Stamps\" line")));
            failNoChannelHeader(context, QObject::tr(" (block %1, from line %2)").arg(block.number()).arg(block.fileLine(0)));
        }

        // Channels from the analyte table (analyte and mass), or from the first scan group's masses.
        QStringList names;
        std::vector<double> masses;
        std::vector<int> channelLines;
        if (scan - analyte >= 3) {
            for (int j = analyte + 1; j < scan; ++j) {
                if (DelimitedTextReader::isBlank(block.line(j)))
                    continue;
                refuseStrayQuote(block, j, context);
                const QStringList fields = block.fields(j);
                double mass = NAN;
                // An analyte, its mass as a number, its dwell time: a row of another shape (a quoted field
                // holding the comma, a mass cut off) would name a channel that holds another's counts.
                if (fields.size() < 2 || fields.at(0).trimmed().isEmpty() || fields.at(0).contains(QLatin1Char(','))
                    || !number(fields.at(1), mass))
                    failBlock(QObject::tr("has the line %1 (\"%2\") in its analyte table, which is no row of an "
                                          "analyte, its mass and its dwell time.")
                                  .arg(block.fileLine(j))
                                  .arg(shownLine(block.text(j))),
                              context, block, current);
                names << fields.at(0) + fields.at(1);
                masses.push_back(mass);
                channelLines.push_back(j);
            }
        } else {
            int first = -1;
            int second = -1;
            for (int j = 0; j < block.size() && second < 0; ++j) {
                if (!isGroupHeader(block, j))
                    continue;
                (first < 0 ? first : second) = j;
            }
            if (first < 0 || second < 0)
                failWarning(QObject::tr("Could not load the file \"%1\" due to a problem finding the count data.")
                                .arg(context.fileName),
                            context, QObject::tr("A count data error occurred. Check messages."));
            for (int j = first + 1; j <= second - 2; ++j) {
                names << QStringLiteral("mass") + block.fields(j).at(0);
                masses.push_back(NAN);
                channelLines.push_back(j);
            }
        }
        if (names.isEmpty())
            failNoChannelHeader(context);

        // Time stamps: every second line from two lines below the last scan-time-stamp header before
        // the raw data.
        int raw = -1;
        for (int j = 0; j < block.size() && raw < 0; ++j) {
            if (containsNoCase(block.line(j), "raw data"))
                raw = j;
        }
        int lastScan = -1;
        for (int j = 0; j <= raw; ++j) {
            if (containsNoCase(block.line(j), "scan time stamps"))
                lastScan = j;
        }
        if (raw < 0 || lastScan < 0)
            failScanTimeStamps(context, raw < 0 ? QObject::tr(" (block %1, from line %2, has no \"Raw Data\" line)")
                                                      .arg(block.number())
                                                      .arg(block.fileLine(0))
                                                : whereLooked(block, std::max(scan, 0), QObject::tr("the last \"Scan Time "
                                                                                        "Stamps\" line, stands after "
                                                                                        "its \"Raw Data\" line")));
        const int firstStamp = lastScan + 2;
        const int n = (raw - firstStamp + 1) / 2 + 1;
        const int stamps = n - 1;
        if (stamps < 1)
            failBlock(QObject::tr("has no scan time stamp before its raw data."), context, block, current);

        // The lines between the stamps are blank: a number there would be a stamp left unread.
        for (int i = 0; i + 1 < stamps; ++i) {
            const int between = firstStamp + 2 * i + 1;
            if (!isBlankLine(block.line(between)))
                failBlock(QObject::tr("has the line %1 (\"%2\") between its scan time stamps, where a blank line "
                                      "stands: the stamps are read from every second line.")
                              .arg(block.fileLine(between))
                              .arg(shownLine(block.text(between))),
                          context, block, current);
        }
        Sample sample = newSample(block, current, start, names, stamps, firstStamp, 2, context);
        sample.filePoints = n;
        // Scan groups after the raw-data line: a header, one line per channel, one line passed over.
        readScanGroups(block, raw, isGroupHeader, 1, names.size() + 2, masses, channelLines, stamps,
                       QObject::tr(" The stamps are read from line %1 to line %2.").arg(block.fileLine(firstStamp)).arg(block.fileLine(raw)),
                       context, sample);
        return sample;
    });
    for (const QString& note : notes)
        OvLog().warningWithOrigin(note, context.origin);
    return samples;
}

std::vector<InstrumentImport::Sample> PerkinElmerReport::readUnlabelled(const DelimitedTextReader& reader,
                                                                        const Context& context)
{
    static const QRegularExpression datePattern(
        QStringLiteral("\\w+, (\\w+) (\\d{2}), (\\d{4}) (\\d{2}):(\\d{2}):([\\d\\.]+)"));
    static const QRegularExpression elementRow(QStringLiteral("([A-Za-z]{1,3}),([\\d.]+),([\\d.]+)"));
    static const QRegularExpression stampRow(QStringLiteral("\\d+\\.\\d+$"));
    static const QRegularExpression groupRow(QStringLiteral("^[\\d+.]+,\\d+"));

    const auto isGroupLine = [](const Block& b, int j) {
        const std::string_view l = b.line(j);
        return !l.empty() && ((l.front() >= '0' && l.front() <= '9') || l.front() == '.' || l.front() == '+')
            && groupRow.match(b.text(j)).hasMatch();
    };

    // Every line holding "\DataSet\" starts a block four lines before it. A line that names a data set
    // otherwise (its marker damaged) starts none, and its sample would be lost.
    std::vector<int> starts;
    for (int i = 0; i < reader.lineCount(); ++i) {
        const std::string_view l = reader.line(i);
        if (contains(l, "\\DataSet\\"))
            starts.push_back(std::max(i - 4, 0));
        else if (containsNoCase(l, "dataset") || containsNoCase(l, "data set"))
            failWarning(QObject::tr("Could not load the file \"%1\" because line %2 (\"%3\") names a data set but "
                                    "holds no marker \"\\DataSet\\\" that can be read, so the sample it begins "
                                    "would be lost.")
                            .arg(context.fileName)
                            .arg(i + 1)
                            .arg(shownLine(reader.lineText(i))),
                        context, timeStampProblem);
    }
    // Every block's date stands four lines above its marker, and every date has its marker four lines
    // below it: a line added or lost between them (or a marker cut) would give a block another's lines.
    for (const int start : starts) {
        if (!datePattern.match(reader.lineText(start)).hasMatch())
            failWarning(QObject::tr("Could not load the file \"%1\" due to a missing or invalid time stamp \"%2\"")
                                .arg(context.fileName, lineWithoutFeed(reader, start))
                            + QObject::tr(" (line %1, four lines above the \"\\DataSet\\\" line %2)")
                                  .arg(start + 1)
                                  .arg(start + 5),
                        context, timeStampProblem);
    }
    for (int i = 0; i < reader.lineCount(); ++i) {
        if (!datePattern.match(reader.lineText(i)).hasMatch()
            || std::find(starts.begin(), starts.end(), i) != starts.end())
            continue;
        failWarning(QObject::tr("Could not load the file \"%1\" because line %2 (\"%3\"), four lines below the date "
                                "on line %4, holds no marker \"\\DataSet\\\": the sample that date begins would "
                                "be lost.")
                        .arg(context.fileName)
                        .arg(i + 5)
                        .arg(shownLine(lineWithoutFeed(reader, i + 4)))
                        .arg(i + 1),
                    context, timeStampProblem);
    }
    // The lines before the first block are the report's own: one that a block reads (a date, an element
    // row, a time stamp, counts) belongs to a sample that no marker starts.
    if (!starts.empty()) {
        for (int i = 0; i < starts.front(); ++i) {
            const QString text = reader.lineText(i);
            if (datePattern.match(text).hasMatch() || elementRow.match(text).hasMatch()
                || DelimitedTextReader::firstFieldIsNumber(DelimitedTextReader::trimmed(reader.line(i)), ','))
                failBeforeFirstBlock(reader, i, starts.front() + 4, QStringLiteral("\"\\DataSet\\\""), context);
        }
    }
    return readBlocks(reader, starts, context, [&](const Block& block, bool& defaultLabels) {
        const QRegularExpressionMatch date = datePattern.match(block.text(0));
        if (!date.hasMatch())
            failWarning(QObject::tr("Could not load the file \"%1\" due to a missing or invalid time stamp \"%2\"")
                                .arg(context.fileName, block.text(0))
                            + QObject::tr(" (line %1, four lines above the \"\\DataSet\\\" line %2)")
                                  .arg(block.fileLine(0))
                                  .arg(block.fileLine(4)),
                        context, timeStampProblem);
        const QDateTime start = blockStart(date, context);

        // The name is the whole line: a quote that encloses no field would stay in it.
        refuseStrayQuote(block, 5, context);
        QString name = block.text(5).simplified();
        if (name.isEmpty()) {
            name = noLabel;
            defaultLabels = true;
        }

        // Element table: mass number -> element, a later row of the same mass replacing an earlier one.
        std::map<long, QString> elements;
        std::map<long, int> elementLines;
        int tableRows = 0;
        int lastRow = -1;
        for (int j = 8; j < 150; ++j) {
            if (block.line(j).empty())
                continue;
            const QRegularExpressionMatch m = elementRow.match(block.text(j));
            if (!m.hasMatch())
                continue;
            // The pattern finds its fields anywhere in the line: a quote inside one ("P"b,207.977,50")
            // would name the channel after what follows it.
            refuseStrayQuote(block, j, context);
            elements[std::lround(m.captured(2).toDouble())] = m.captured(1);
            elementLines[std::lround(m.captured(2).toDouble())] = j;
            ++tableRows;
            lastRow = j;
        }
        // The time stamps follow the table's k rows from line 9 on: rows elsewhere (a line added or lost
        // above them) would put the stamps on other lines.
        if (tableRows > 0 && lastRow != 8 + tableRows)
            failBlock(QObject::tr("has its element table out of its place: its %1 rows should stand on lines %2 to %3, "
                                  "but line %4 (\"%5\") holds one.")
                          .arg(tableRows)
                          .arg(block.fileLine(9))
                          .arg(block.fileLine(8 + tableRows))
                          .arg(block.fileLine(lastRow))
                          .arg(shownLine(block.text(lastRow))),
                      context, block, name);

        const int firstStamp = 9 + tableRows;
        int stamps = 0;
        while (!block.line(firstStamp + stamps).empty() && stampRow.match(block.text(firstStamp + stamps)).hasMatch())
            ++stamps;
        if (stamps == 0)
            failScanTimeStamps(context, whereLooked(block, firstStamp, QObject::tr("where its time stamps begin, is none")));
        const int dataStart = firstStamp + stamps + 1;

        // Masses measured but missing from the table are named after their mass.
        for (int j = dataStart; j < block.size() && !contains(block.line(j), " 2"); ++j) {
            if (!isGroupLine(block, j))
                continue;
            double mass = 0;
            if (number(block.fields(j).at(0), mass))
                elements.emplace(std::lround(mass), QStringLiteral("mass"));
        }
        QStringList names;
        std::vector<double> masses;
        std::vector<int> channelLines;
        for (const auto& [mass, element] : elements) {
            names << element + QString::number(mass);
            masses.push_back(double(mass));
            channelLines.push_back(elementLines.count(mass) ? elementLines.at(mass) : -1);
        }
        if (names.isEmpty())
            failNoChannelHeader(context, whereLooked(block, 9, QObject::tr("where its element table begins, is no row")));

        Sample sample = newSample(block, name, start, names, stamps, firstStamp, 1, context);
        sample.filePoints = stamps;
        // Scan groups: a run of one line per channel, in ascending mass, then one line passed over.
        readScanGroups(block, dataStart, isGroupLine, 0, names.size() + 1, masses, channelLines, stamps,
                       QObject::tr(" The stamps end at line %1 (\"%2\").")
                           .arg(block.fileLine(firstStamp + stamps))
                           .arg(shownLine(block.text(firstStamp + stamps))),
                       context, sample);
        return sample;
    });
}
