/*
 * Reads an experiment archive from two sources: the index, parsed once by the constructor and kept
 * in m_index, and the zip entries, fetched through a ZipArchive opened anew in each call that
 * needs one. The pattern lookups and the metadata walk only the parsed tree. dataFiles joins both
 * sources, taking entry names from the zip and pattern names from the index. logFiles describes
 * the laser logs, and mergeLogFilesIntoTemporaryFile takes such descriptions and reads the entries
 * again by path.
 */
#include "klb/klbfile.h"

#include "klb/klblogtable.h"
#include "ostrellogging.h"
#include "plugins/pluginmanager.h"
#include "zip/ziparchive.h"

#include <QHash>
#include <QRegularExpression>

#include <pugixml.hpp>

#include <stdexcept>

namespace {

const char kIndexName[] = "Experiment.xml";
const char kLogPrefix[] = "AlmanacData/LaserLog";

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// The value of a name: the first text or CDATA of the first child element of that name.
QString value(const pugi::xml_node& node, const char* name)
{
    // pugixml answers a missing child with a null node whose text is empty, so a missing element
    // and an empty one both give an empty string.
    return QString::fromUtf8(node.child(name).text().get());
}

// Text lying between the elements is skipped, so it is not taken for a record. A null parent has
// no children, so f is not called and callers need no check of their own.
template <typename F>
void forEachElement(const pugi::xml_node& parent, F f)
{
    for (const pugi::xml_node& child : parent.children()) {
        if (child.type() == pugi::node_element)
            f(child);
    }
}

pugi::xml_node drawings(const pugi::xml_document& index)
{
    return index.child("Experiment").child("Drawings");
}

// The name of the last pattern with each id (empty names kept, so they can be refused).
QHash<QString, QString> patternNamesById(const pugi::xml_document& index)
{
    QHash<QString, QString> names;
    forEachElement(drawings(index), [&names](const pugi::xml_node& pattern) {
        names.insert(value(pattern, "PatternId"), value(pattern, "Name"));
    });
    return names;
}

} // namespace

KLBFile::KLBFile(const QString& filePath)
    : m_filePath(filePath)
    , m_index(std::make_unique<pugi::xml_document>())
{
    // The bytes may go when the constructor ends, since load_buffer parses a copy of its own.
    const QByteArray index = readFile(QString::fromLatin1(kIndexName));
    // A malformed index is not reported: lookups find what could be parsed. Entity declarations of a
    // DOCTYPE are never expanded by the parser.
    m_index->load_buffer(index.constData(), size_t(index.size()), pugi::parse_default, pugi::encoding_auto);
    parseImages();
}

// Defined here because the header only forward-declares pugi::xml_document, and unique_ptr needs
// the complete type to delete it.
KLBFile::~KLBFile() = default;

void KLBFile::parseImages()
{
    // Clearing first keeps a repeated call from listing the names twice.
    m_imageNames.clear();
    m_sampleMapNames.clear();
    const pugi::xml_node experiment = m_index->child("Experiment");
    forEachElement(experiment.child("ImportedImages"),
                   [this](const pugi::xml_node& image) { m_imageNames << value(image, "SampleName"); });
    forEachElement(experiment.child("SampleMaps"),
                   [this](const pugi::xml_node& map) { m_sampleMapNames << value(map, "SampleName"); });
}

QByteArray KLBFile::readFile(const QString& filePath, bool binary) const
{
    Q_UNUSED(binary) // both reads give the entry's bytes unchanged
    return ZipArchive(m_filePath).read(filePath);
}

QStringList KLBFile::allNames() const
{
    return ZipArchive(m_filePath).names();
}

QList<KLBDataFile> KLBFile::dataFiles() const
{
    const QString patterns = Plugins().getListOfImportFileTypes();
    const ZipArchive zip(m_filePath);
    const QStringList names = zip.names();
    const QHash<QString, QString> patternNames = patternNamesById(*m_index);
    // Inverted greediness makes the group stop at the first "/" it can.
    // "ScanData/ab12/Images/x.png" gives "ab12", where a greedy group would give "ab12/Images".
    // "ScanData/run.csv" has no second separator, does not match and leaves the id empty.
    static const QRegularExpression idPattern(QStringLiteral("ScanData\\/(.+)\\/.+$"),
                                              QRegularExpression::InvertedGreedinessOption);

    QList<KLBDataFile> files;
    for (const QString& name : names) {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        // The part after the last dot, so "ScanData/ab12/run.CSV" gives "CSV"; a name without a
        // dot is tested whole. The test below looks for it anywhere in the string of file types,
        // ignoring case.
        const QString suffix = dot < 0 ? name : name.mid(dot + 1);
        const bool scanData = name.startsWith(QLatin1String("ScanData"))
                              && patterns.contains(suffix, Qt::CaseInsensitive);
        // Data stream entries are taken whatever their suffix; the laser logs beside them are the
        // business of logFiles.
        const bool dataStream = name.startsWith(QLatin1String("AlmanacData")) && !name.contains(QLatin1String("LaserLog"));
        if (!scanData && !dataStream)
            continue;

        KLBDataFile file;
        file.path = name;
        const QRegularExpressionMatch match = idPattern.match(name);
        if (match.hasMatch())
            file.patternID = match.captured(1);
        file.patternName = patternNames.value(file.patternID);
        // An id that the index does not know and a pattern whose name is empty both end here as
        // "Unknown", so the entry is still listed.
        if (file.patternName.isEmpty()) {
            qCDebug(lcFiles) << "Couldn't find pattern name for uuid" << file.patternID << "and file name" << name;
            file.patternName = QStringLiteral("Unknown");
        }
        file.size = zip.entry(zip.indexOf(name)).compressedSize;
        files << file;
    }
    return files;
}

QList<KLBLogFile> KLBFile::logFiles() const
{
    const ZipArchive zip(m_filePath);
    QList<KLBLogFile> logs;
    std::vector<std::string> cells;
    const QString timeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
    for (const QString& name : zip.names()) {
        if (!name.startsWith(QLatin1String(kLogPrefix)) || !name.endsWith(QLatin1String("csv"), Qt::CaseInsensitive))
            continue;
        const QByteArray bytes = zip.read(name);
        const KLBLogTable table(bytes);
        // A log with only a header is skipped. Past this point there is a row, so the loop sets
        // both first and last; with a single row they are equal.
        if (table.rowCount() == 0)
            continue;

        KLBLogFile log;
        log.path = name;
        log.size = bytes.size();
        std::string first;
        std::string last;
        for (int row = 0; row < table.rowCount(); ++row) {
            table.readRow(row, cells, 5); // the time stamp and the sample are all that is needed
            if (row == 0)
                first = KLBLogTable::cell(cells, 0, row);
            if (row == table.rowCount() - 1)
                last = KLBLogTable::cell(cells, 0, row);
            // The limit of 5 yields columns 0 to 4, just enough for this one. A row with fewer
            // cells throws std::out_of_range, which ends the whole listing and not only this log.
            const std::string& sample = KLBLogTable::cell(cells, 4, row);
            if (!sample.empty())
                log.sampleNames << QString::fromUtf8(sample.data(), int(sample.size()));
        }
        // A time stamp in another form gives an invalid QDateTime, not an exception, so the log
        // stays in the list.
        log.startTime = QDateTime::fromString(QString::fromStdString(first), timeFormat);
        log.endTime = QDateTime::fromString(QString::fromStdString(last), timeFormat);
        logs << log;
    }
    return logs;
}

std::unique_ptr<QTemporaryFile> KLBFile::mergeLogFilesIntoTemporaryFile(const QList<KLBLogFile>& logs) const
{
    // The file gets Qt's own temporary name; entry names never become file names.
    auto merged = std::make_unique<QTemporaryFile>();
    merged->setAutoRemove(true);
    if (!merged->open())
        fail(QStringLiteral("Could not create temporary file for merged logs."));

    const ZipArchive zip(m_filePath);
    for (int i = 0; i < logs.size(); ++i) {
        // Paths are looked up in this object's archive, so the logs must come from the same one.
        QByteArray bytes = zip.read(logs.at(i).path);
        if (i > 0) {
            // Every later log without its header line.
            const int lineEnd = bytes.indexOf('\n');
            // "time,a\n1,2\n" becomes "1,2\n". Text without any line break is written whole.
            if (lineEnd >= 0)
                bytes.remove(0, lineEnd + 1);
        }
        // The extra line break keeps the last row of a log that lacks a final one from running
        // into the first row of the next log. A short write counts as a failure too.
        if (merged->write(bytes) != bytes.size() || merged->write("\n", 1) != 1)
            fail(QStringLiteral("Could not write the merged logs to %1: %2").arg(merged->fileName(), merged->errorString()));
        qCDebug(lcFiles).noquote() << "Adding log file" << logs.at(i).path << "to temporary file with data:\n"
                                   << QString::fromUtf8(bytes);
    }
    // Closing flushes the buffered data, so a reader that opens the file by name sees all of it.
    // The file stays on disk as long as the returned object lives.
    merged->close();
    return merged;
}

QString KLBFile::patternID(const QString& patternName) const
{
    QString id;
    // The walk does not stop at a match, so of several patterns with this name the last one gives
    // the id.
    forEachElement(drawings(*m_index), [&](const pugi::xml_node& pattern) {
        if (value(pattern, "Name") == patternName)
            id = value(pattern, "PatternId");
    });
    // Empty means either that no pattern matched or that the matching one has no id; both are
    // refused, so a returned id is never empty.
    if (id.isEmpty())
        fail(QStringLiteral("Could not find pattern matching the specified name"));
    return id;
}

QString KLBFile::patternName(const QString& patternID) const
{
    QString name;
    forEachElement(drawings(*m_index), [&](const pugi::xml_node& pattern) {
        if (value(pattern, "PatternId") == patternID)
            name = value(pattern, "Name");
    });
    // As in patternID, a match with an empty value is refused like no match.
    if (name.isEmpty())
        fail(QStringLiteral("Could not find pattern matching the specified name"));
    return name;
}

QMap<QString, QMap<QString, QVariant>> KLBFile::patternMetadata() const
{
    QMap<QString, QMap<QString, QVariant>> metadata;
    forEachElement(drawings(*m_index), [&metadata](const pugi::xml_node& pattern) {
        QMap<QString, QVariant> items;
        forEachElement(pattern.child("OstrelMetaData"), [&items](const pugi::xml_node& item) {
            const QString key = value(item, "SampleName");
            const QString text = value(item, "SampleValue");
            // Leaves only this item out; the walk goes on with the next one.
            if (key.isEmpty() || text.isEmpty())
                return;
            bool isNumber = false;
            // The whole text must be a number in C notation: "0.50" is stored as 0.5, while "0,5"
            // and "12 Hz" stay text.
            const double number = text.toDouble(&isNumber);
            items.insert(key, isNumber ? QVariant(number) : QVariant(text));
        });
        // A pattern without metadata still gets an entry, with an empty map. Patterns that share a
        // name share one key, and the last one replaces the earlier ones.
        metadata.insert(value(pattern, "Name"), items);
    });
    return metadata;
}
