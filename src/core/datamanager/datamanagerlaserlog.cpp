// The data manager's laser logs: import, time offset, unloading and the list accessors.

#include "datamanager/datamanager.h"

#include "datamanager/laserlogtable.h"
#include "io/delimitedtextreader.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QThread>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace laserlog;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Columns 0 to 13 (time stamp to spot size) are the least a data row holds.
constexpr int kMinimumFields = 14;

QStringRef field(const QStringList& fields, int i)
{
    return i < fields.size() ? QStringRef(&fields.at(i)) : QStringRef();
}

// The fields of a row; a quoted field (a comment) may hold commas, quotes and line breaks.
QStringList fieldsOf(const QString& line)
{
    return DelimitedTextReader::splitText(line, QLatin1Char(','));
}

// The time stamp of a row, in seconds; false when it is none.
bool rowTime(const QString& line, double* seconds)
{
    const QString first = fieldsOf(line).value(0);
    return parseTime(QStringRef(&first), seconds);
}

// A comment whose quote never closes where it should takes the rows after it into its text, as RFC 4180
// reads it, until a later quote closes it: a record of lines first to last whose quoted field runs over
// lines that begin as data rows (with a time stamp).
struct RunawayQuote
{
    int first = 0;
    int last = 0;
    int rowShaped = 0; // the lines after the first that begin as data rows
};

// The lines of the record after its first that begin as data rows.
int rowShapedLines(const DelimitedTextReader& text, int first, int last)
{
    int rowShaped = 0;
    for (int i = first + 1; i <= last; ++i) {
        const std::string_view line = text.line(i);
        const QString firstField =
            DelimitedTextReader::decode(line.substr(0, line.find(',')), DelimitedTextReader::Encoding::Utf8);
        double seconds = 0.0;
        if (rowTime(firstField, &seconds)) ++rowShaped;
    }
    return rowShaped;
}

// How many runaway quotes a warning names by their lines; it counts the others.
constexpr int kRunawaysNamed = 3;

// The one warning for the runaway quotes of a file: the first few of them by their lines (named), and
// how many there are in all (count). A file whose every row opens a quote that the next row closes has
// one per two lines: one warning says so, not one per row.
QString runawayWarning(const QVector<RunawayQuote>& named, int count, const QString& fileName)
{
    if (count == 1) {
        const RunawayQuote& r = named.first();
        return QCoreApplication::translate("DataManager",
                                           "In the laser log file \"%1\", the quoted field that opens on line %2 "
                                           "runs on to line %3 over %4 lines that read as data rows: they are read "
                                           "as part of that field, not as rows. Check the quotes of line %2.")
            .arg(fileName)
            .arg(r.first + 1)
            .arg(r.last + 1)
            .arg(r.rowShaped);
    }
    QStringList where;
    for (const RunawayQuote& r : named)
        where << QString::number(r.first + 1);
    const QString lines = where.join(QStringLiteral(", "));
    const QString opening = count > named.size()
        ? QCoreApplication::translate("DataManager", "The first %1 open on lines %2.").arg(named.size()).arg(lines)
        : QCoreApplication::translate("DataManager", "They open on lines %1.").arg(lines);
    return QCoreApplication::translate("DataManager",
                                       "In the laser log file \"%1\", %2 quoted fields run on over lines that read as "
                                       "data rows: those lines are read as part of the fields, not as rows. %3 Check "
                                       "the quotes of those lines.")
        .arg(fileName)
        .arg(count)
        .arg(opening);
}

// The records made here live in the application's thread, wherever the import runs.
void moveToApplicationThread(QObject* object)
{
    if (QCoreApplication::instance() && object->thread() != QCoreApplication::instance()->thread())
        object->moveToThread(QCoreApplication::instance()->thread());
}

// The scan images of the samples: the first file of the folder (in name order) that matches one of
// the patterns as a whole goes to the sample and leaves the list, so no image serves two samples.
void attachImages(const QString& imagesPath, const QList<QSharedPointer<LaserLogSample>>& samples)
{
    qCDebug(lcData) << "Searching images path:" << imagesPath;
    QStringList files = QDir(imagesPath).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    static const char* const patterns[] = {"\\d+_\\d+_._%1.png", "ScanImage_%1_.+\\d+.png",
                                           "%1_Ablation_done.png"};
    for (const auto& sample : samples) {
        // The name is matched as it is written, never as a pattern of its own.
        const QString name = QRegularExpression::escape(sample->sampleName());
        bool attached = false;
        for (const char* pattern : patterns) {
            const QRegularExpression re(
                QRegularExpression::anchoredPattern(QString::fromLatin1(pattern).arg(name)));
            for (int i = 0; i < files.size(); ++i) {
                if (!re.match(files.at(i)).hasMatch()) continue;
                sample->setImageFileName(imagesPath + QLatin1Char('/') + files.takeAt(i));
                attached = true;
                break;
            }
            if (attached) break;
        }
    }
}

// The folder of scan images that belongs to the log: a sub-folder of the log's folder whose name,
// with "SnapTrail" read as "log", is the log's own file name. None when no folder matches.
QString imagesFolder(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QString base = info.absolutePath();
    const QStringList folders =
        QDir(base).entryList({QStringLiteral("*SnapTrail*")},
                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::CaseSensitive, QDir::Unsorted);
    if (folders.isEmpty()) return QString();
    qCDebug(lcData) << "Found image folders:" << folders;
    for (const QString& folder : folders) {
        QString logName = folder;
        logName.replace(QLatin1String("SnapTrail"), QLatin1String("log"), Qt::CaseSensitive);
        if (QFileInfo(base + QLatin1Char('/') + logName + QStringLiteral(".csv")).absoluteFilePath() ==
            info.absoluteFilePath()) {
            const QString path = base + QLatin1Char('/') + folder;
            qCDebug(lcData) << "Found match for log:" << path;
            return path;
        }
    }
    return QString();
}

// One sample per laser-on period of the tidied table (with its edge rows): from an on row that
// follows an off row to the row before the next off row that follows an on row.
QList<QSharedPointer<LaserLogSample>> samplesOf(const Table& rows, const QString& fileName, double offset_s)
{
    QList<QSharedPointer<LaserLogSample>> samples;
    const QDir source(fileName);
    const int n = rows.rows();
    const auto state = [&rows](int r) { return rows.at(LaserState, r); };
    for (int l = 1; l < n;) {
        if (!(state(l) > 0.5 && state(l - 1) < 0.01)) {
            ++l;
            continue;
        }
        int m = l;
        while (m < n && !(state(m) < 0.1 && state(m - 1) > 0.9))
            ++m;
        if (m >= n) {
            qCDebug(lcData) << "Did not find an Off event for On event starting at line " << l;
            ++l;
            continue;
        }
        auto sample = QSharedPointer<LaserLogSample>::create(
            rows.sampleNames.at(l), rows.at(Time, l), rows.at(Time, m - 1), source, rows.spotShapes.at(l),
            rows.at(SpotHeight, l), rows.at(SpotWidth, l), rows.at(RepRate, l), rows.at(ScanSpeed, l),
            rows.at(SpotAngle, l), 0.0);
        sample->setSourceFileName(fileName);
        sample->setStartX(rows.at(X, l));
        sample->setStartY(rows.at(Y, l));
        sample->setStartZ(rows.at(Z, l));
        sample->setEndX(rows.at(X, m - 1));
        sample->setEndY(rows.at(Y, m - 1));
        sample->setEndZ(rows.at(Z, m - 1));
        sample->setSequenceNumber(qint32(rows.at(SequenceNumber, l)));
        if (offset_s != OstrelNoOffset) sample->setOffset(offset_s);
        moveToApplicationThread(sample.data());
        samples.append(sample);
        l = m;
    }
    return samples;
}

} // namespace

QString DataManager::laserLogOverlap(double start, double end) const
{
    std::lock_guard<std::mutex> lock(m_importedFilesMutex);
    for (const auto& file : m_importedFiles) {
        if (!file || file->fileType() != OstrelImportedFile::LaserLog) continue;
        const double fStart = file->startTimestamp();
        const double fEnd = file->endTimestamp();
        if (fStart < start && start < fEnd)
            return tr("Log file start time overlaps with this log file: ") + file->fileName() +
                   tr(". No data loaded");
        if (fStart <= end && end <= fEnd)
            return tr("Log file end time overlaps with this log file: ") + file->fileName() +
                   tr(". No data loaded");
    }
    return QString();
}

QSharedPointer<ImportedLaserLogFile> DataManager::importLaserLog(const QString& fileName, double offset_s)
{
    {
        std::lock_guard<std::mutex> session(Session().sessionDataMutex());
        if (!m_indexTime || m_indexTime->is_empty())
            throw std::runtime_error(
                tr("You must import your mass spectrometer data before importing the laser log file.").toStdString());
    }
    QElapsedTimer clock;
    clock.start();
    const QString signature = QString::fromLatin1(Q_FUNC_INFO);
    const QString importer = QStringLiteral("log file importer");

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcData) << "DataManager::importLaserLog() reported the following error: "
                        << file.errorString();
        OvLog().warningWithOrigin(
            tr("Could not load the file \"%1\" as read-only. Reported Error is: %2. Import aborted.")
                .arg(fileName, file.errorString()),
            QStringLiteral("DataManager::importLaserLog"));
        return {};
    }
    QByteArray bytes = file.readAll();
    file.close();
    // Lines ended by carriage returns alone are read as if they ended by line feeds.
    if (!bytes.contains('\n') && bytes.contains('\r')) {
        OvLog().information(tr("The laser log file has \\r line endings, going to try something..."));
        bytes.replace('\r', '\n');
    }
    // One entry per row; a row whose quoted comment holds line breaks spans several lines of the file.
    const DelimitedTextReader text(std::move(bytes), DelimitedTextReader::LineBreak::LineFeed);
    QStringList lines;
    QVector<RunawayQuote> runaways;
    int runawayCount = 0;
    lines.reserve(text.lineCount());
    for (int i = 0; i < text.lineCount(); ++i) {
        const int last = text.recordEnd(i, ',');
        lines.append(text.recordText(i, last));
        if (last > i) {
            const int rowShaped = rowShapedLines(text, i, last);
            if (rowShaped > 0) {
                if (runaways.size() < kRunawaysNamed) runaways.append({i, last, rowShaped});
                ++runawayCount;
            }
        }
        i = last;
    }
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();

    // The header: the columns are taken by position; it tells only whether two optional ones exist.
    const QString header = lines.isEmpty() ? QString() : lines.first();
    static const QRegularExpression headerPattern(QStringLiteral("Timestamp,\\s?Sequence Number"));
    if (!headerPattern.match(header).hasMatch()) {
        OvLog().debugWithOrigin(
            QStringLiteral("No match for log file column headers. Headers read in were: ") + header,
            signature);
        OvLog().information(
            tr("Could not load file \"%1\" (incorrect headers). Are you sure this is a laser log file?")
                .arg(fileName));
        return {};
    }
    static const QRegularExpression timestampPattern(QStringLiteral("(Timestamp.*)"));
    const QRegularExpressionMatch headerMatch = timestampPattern.match(header.simplified());
    if (!headerMatch.hasMatch()) {
        OvLog().debugWithOrigin(QStringLiteral("Log File didn't match BOM... This shouldn't happen"),
                                signature);
        return {};
    }
    const QString headerText = headerMatch.captured(1);
    if (runawayCount > 0) OvLog().warningWithOrigin(runawayWarning(runaways, runawayCount, fileName), importer);

    // The span of the log, read from its first and last data rows in whichever form their time
    // stamps take, and the number of rows to expect.
    static const QRegularExpression dataRowPattern(QStringLiteral("[\\d-]+ [\\d:]+:[\\d.]+:[\\d.]+,"));
    double logStart = kNaN;
    double logEnd = kNaN;
    int expectedRows = 0;
    if (lines.size() > 1) {
        if (!rowTime(lines.at(1), &logStart)) logStart = kNaN;
        logEnd = logStart;
        expectedRows = 1;
    }
    for (int i = 2; i < lines.size(); ++i) {
        if (!dataRowPattern.match(lines.at(i)).hasMatch()) continue;
        double t = kNaN;
        logEnd = rowTime(lines.at(i), &t) ? t : kNaN;
        ++expectedRows;
    }

    // Logs of the early kind (ending before 2012) repeat every laser-on row with its scan speed: those
    // rows only carry the speed over to the row before.
    QSet<int> skipped;
    const double era =
        double(QDateTime(QDate(2012, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch()) / 1000.0;
    const bool early = logEnd < era;
    if (early) {
        for (int i = 1; i < lines.size(); ++i) {
            const QStringList fields = fieldsOf(lines.at(i));
            if (!field(fields, 9).isEmpty() && field(fields, 10).contains(QLatin1String("On")))
                skipped.insert(i - 1);
        }
        OvLog().information(tr("While loading log file, %1 lines will be skipped due to old log file bug")
                                .arg(skipped.size()));
    }

    const QString overlap = laserLogOverlap(logStart, logEnd);
    if (!overlap.isEmpty()) {
        OvLog().errorWithOrigin(overlap, importer);
        return {};
    }

    Table table;
    table.hasSpotAngle = headerText.contains(QRegularExpression(QStringLiteral("Spot Angle \\(deg\\)")));
    table.hasZ = headerText.contains(QRegularExpression(QStringLiteral("Z\\(um\\)")));
    table.reserve(std::max(0, expectedRows - int(skipped.size())));

    static const QRegularExpression onPattern(QStringLiteral("[Oo]n"));
    static const QRegularExpression spotPattern(QStringLiteral("([\\d.]+) x ([\\d.]+)"));
    const auto refuse = [&](const QString& message) {
        OvLog().errorWithOrigin(message, importer);
        return QSharedPointer<ImportedLaserLogFile>();
    };
    for (int i = 1; i < lines.size(); ++i) {
        const int position = i - 1;
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty()) {
            OvLog().debugWithOrigin(
                QStringLiteral("The laser log file loader encountered a blank line at %1: %2")
                    .arg(position + 1)
                    .arg(line),
                signature);
            continue;
        }
        const QStringList fields = fieldsOf(line);
        if (early && skipped.contains(position)) {
            if (table.rows() > 0) table.at(ScanSpeed, table.rows() - 1) = number(field(fields, 9));
            continue;
        }
        if (fields.size() < 19) table.hasZ = false;
        if (fields.size() < 15) table.hasSpotAngle = false;

        double time = 0.0;
        if (timeFormOf(field(fields, 0)) == TimeForm::None || !parseTime(field(fields, 0), &time))
            return refuse(
                tr("Could not read the date format in the the laser log file \"%1\". No data loaded.")
                    .arg(fileName));
        if (fields.size() < kMinimumFields)
            return refuse(
                tr("The laser log file \"%1\" is truncated or damaged at line %2: it has %3 fields where "
                   "at least %4 are needed. No data loaded.")
                    .arg(fileName)
                    .arg(i + 1)
                    .arg(fields.size())
                    .arg(kMinimumFields));

        const bool firstRow = table.rows() == 0;
        QString name = field(fields, 4).toString();
        if (name.isEmpty() && !firstRow) name = table.sampleNames.last();
        const QString spot = field(fields, 13).toString();
        const QRegularExpressionMatch rect = spotPattern.match(spot);
        const int r =
            table.appendRow(name, rect.hasMatch() ? QStringLiteral("rect") : QStringLiteral("circle"));

        table.at(Time, r) = time;
        // The sample keeps its sequence number as a 32-bit integer: a number beyond that range (or
        // none, such as "nan") would not convert.
        const double sequence = number(field(fields, 1));
        if (!(sequence >= double(std::numeric_limits<qint32>::min())
              && sequence <= double(std::numeric_limits<qint32>::max())))
            return refuse(tr("The laser log file \"%1\" is damaged at line %2: its sequence number \"%3\" is "
                             "out of range. No data loaded.")
                              .arg(fileName)
                              .arg(i + 1)
                              .arg(field(fields, 1).trimmed().toString()));
        table.at(SequenceNumber, r) = sequence;
        table.at(VertexNumber, r) = number(field(fields, 3));
        table.at(X, r) = number(field(fields, 5));
        table.at(Y, r) = number(field(fields, 6));
        if (table.hasZ && fields.size() > 18) table.at(Z, r) = number(QStringRef(&fields.at(18)).trimmed());
        const QStringRef speed = field(fields, 9);
        table.at(ScanSpeed, r) = speed.isEmpty() && !firstRow ? table.at(ScanSpeed, r - 1) : number(speed);
        table.at(LaserState, r) = onPattern.match(field(fields, 10).toString()).hasMatch() ? 1.0 : 0.0;
        table.at(RepRate, r) = number(field(fields, 11));
        if (rect.hasMatch()) {
            table.at(SpotWidth, r) = number(rect.capturedRef(1));
            table.at(SpotHeight, r) = number(rect.capturedRef(2));
            table.at(SpotShape, r) = 1.0;
        } else {
            const double diameter = number(field(fields, 13));
            table.at(SpotWidth, r) = diameter;
            table.at(SpotHeight, r) = diameter;
        }
        if (table.hasSpotAngle) table.at(SpotAngle, r) = number(field(fields, 14));
        if (fields.size() > 17) {
            table.at(MFC1, r) = number(QStringRef(&fields.at(15)));
            table.at(MFC2, r) = number(QStringRef(&fields.at(16)));
            table.at(CellPressure, r) = number(QStringRef(&fields.at(17)));
        }
    }
    if (table.rows() < 2) {
        OvLog().warningWithOrigin(
            tr("The laser log file \"%1\" contains less than 2 lines of data. No data loaded.").arg(fileName),
            importer);
        return {};
    }

    // Rows in time order, distinct in time, with the laser-on periods the settings keep.
    sortByTime(table);
    carrySequenceNumbers(table);
    separateEqualTimes(table);
    const QSettings settings;
    EventFilter filter;
    filter.minimumDuration = settings.value(QStringLiteral("MinimumLaserLogOnDuration"), 0.0).toDouble();
    filter.eventsToKeep = settings.value(QStringLiteral("LogEventsToKeep"), 0).toInt();
    const int dropped = filterEvents(table, filter);
    if (dropped > 0)
        OvLog().information(
            tr("Skipped %1 \"on\" events during laser log import because they were shorter than the "
               "minimum event time (%2 msec)")
                .arg(dropped)
                .arg(QString::number(filter.minimumDuration * 1000.0)));
    const Table rows = withEdgeRows(table);

    const QList<QSharedPointer<LaserLogSample>> samples = samplesOf(rows, fileName, offset_s);
    const std::vector<double>& times = rows.columns[Time];
    auto record = QSharedPointer<ImportedLaserLogFile>::create(times.front(), times.back(), QDir(fileName),
                                                               QDateTime::currentDateTime(), samples, 0.0,
                                                               rows.arrays());
    moveToApplicationThread(record.data());
    record->setImagesPath(imagesFolder(fileName));
    if (!record->imagesPath().isEmpty()) attachImages(record->imagesPath(), samples);

    {
        std::lock_guard<std::mutex> lock(m_laserLogSamplesMutex);
        m_laserLogSamples += samples;
    }
    appendFileToFileList(record);
    OvLog().information(
        tr("Loaded %1 laser log samples from the file \"%2\"").arg(samples.size()).arg(fileName));
    emit logsChanged();
    qCDebug(lcData) << "Time for laser log import: " << clock.elapsed() << " ms";
    return record;
}

void DataManager::applyOffsetToLaserLogSamples(const QString& pathToLogFile, double newOffset,
                                               bool adjustTime)
{
    const QDir log(pathToLogFile);
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(m_laserLogSamplesMutex);
        for (const auto& sample : m_laserLogSamples) {
            if (!sample || !(sample->sourceFileDir() == log)) continue;
            // The offset is a position against the log's own times, not a further step: the sample is
            // taken back by the offset it has before the new one is applied.
            const double previous = sample->offset();
            sample->setStartTimestamp(sample->startTimestamp() - previous);
            sample->setEndTimestamp(sample->endTimestamp() - previous);
            sample->setOffset(newOffset);
            ++count;
        }
    }
    OvLog().information(
        tr("Adjusted the time of %1 laser samples by %2 s").arg(count).arg(QString::number(newOffset)));
    if (!adjustTime) return;
    std::lock_guard<std::mutex> lock(m_importedFilesMutex);
    for (const auto& file : m_importedFiles)
        if (file && file->fileType() == OstrelImportedFile::LaserLog && file->filePath() == log)
            if (const auto record = file.dynamicCast<ImportedLaserLogFile>())
                record->setTimeOffset(newOffset);
}

void DataManager::unloadLaserLogFile(const QString& pathToLogFile)
{
    const QDir log(pathToLogFile);
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(m_laserLogSamplesMutex);
        const int before = m_laserLogSamples.size();
        m_laserLogSamples.erase(std::remove_if(m_laserLogSamples.begin(), m_laserLogSamples.end(),
                                               [&log](const QSharedPointer<LaserLogSample>& s) {
                                                   return s && s->sourceFileDir() == log;
                                               }),
                                m_laserLogSamples.end());
        count = before - m_laserLogSamples.size();
    }
    OvLog().information(tr("Unloaded %1 samples from the file \"%2\"").arg(count).arg(pathToLogFile));
    {
        std::lock_guard<std::mutex> lock(m_importedFilesMutex);
        const auto isThisLog = [&log](const QSharedPointer<OstrelImportedFile>& f) {
            return f && f->fileType() == OstrelImportedFile::LaserLog && f->filePath() == log;
        };
        for (const auto& file : m_importedFiles)
            if (isThisLog(file)) qCDebug(lcData) << "Unloading this file: " << file->fileName();
        m_importedFiles.erase(std::remove_if(m_importedFiles.begin(), m_importedFiles.end(), isThisLog),
                              m_importedFiles.end());
        m_laserLogFiles.erase(std::remove_if(m_laserLogFiles.begin(), m_laserLogFiles.end(),
                                             [&isThisLog](const QSharedPointer<ImportedLaserLogFile>& f) {
                                                 return isThisLog(f);
                                             }),
                              m_laserLogFiles.end());
    }
    emit logsChanged();
}

QList<QSharedPointer<ImportedLaserLogFile>> DataManager::importedLaserLogFiles() const
{
    std::lock_guard<std::mutex> lock(m_importedFilesMutex);
    return m_laserLogFiles;
}

void DataManager::appendLogSampleToLogSampleList(QSharedPointer<LaserLogSample> sample)
{
    std::lock_guard<std::mutex> lock(m_laserLogSamplesMutex);
    m_laserLogSamples.append(sample);
}

QString DataManager::dateFormatPrompt()
{
    const QStringList choices = {QStringLiteral("yyyy/mm/dd hh:xx:ss"), QStringLiteral("dd/mm/yyyy hh:xx:ss"),
                                 QStringLiteral("mm/dd/yyyy hh:xx:ss"), QStringLiteral("dd/MM/yyyy hh:xx:ss"),
                                 QStringLiteral("MM/dd/yyyy hh:xx:ss"), QStringLiteral("yyyy-mm-dd hh:xx:ss"),
                                 QStringLiteral("dd-mm-yyyy hh:xx:ss"), QStringLiteral("mm-dd-yyyy hh:xx:ss"),
                                 QStringLiteral("dd-MM-yyyy hh:xx:ss"), QStringLiteral("MM-dd-yyyy hh:xx:ss"),
                                 QStringLiteral("MM dd yyyy hh:xx:ss"), QStringLiteral("Other...")};
    return choices.first();
}
