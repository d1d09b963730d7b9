/*
 * Imports a zip archive by handing its data entries to other importers and merging its laser logs
 * into one record aligned to the session's total beam. run selects the entries, drops refused and
 * already held ones, then imports data files, laser logs and pattern metadata in that order. The
 * order matters: alignToData needs the index time and total beam that importDataFiles leaves up to
 * date, and the metadata goes onto the samples of the log record. A selection made beforehand
 * arrives through two session properties. An entry that cannot be read is warned about and
 * skipped, while an archive that does not open fails the run.
 */
#include "klbimporter.h"

#include "klblaserlog.h"

#include "datamanager/datamanager.h"
#include "datamanager/laserlogalign.h"
#include "io/importerframe.h"
#include "klb/klbfile.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "plugins/pluginmanager.h"
#include "records/samplemetadata.h"
#include "sessionmanager.h"
#include "zip/ziparchive.h"
#include "zip/zipextractor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Both properties hold lists of entry names inside the archive. An empty or missing list makes run
// pick the entries itself by folder and extension.
const char kFilesProperty[] = "KLBImportFiles";
const char kLogsProperty[] = "KLBImportLogs";
// The largest laser-log table read (a day of logging at 10 Hz is a few tens of megabytes).
constexpr quint64 kMaximumLogBytes = 512ULL * 1024 * 1024;

// Leaves the data manager's ingestion batch however the step ends.
struct BatchScope
{
    explicit BatchScope(DataManager* d) : data(d) { data->beginIngestionBatch(); }
    ~BatchScope() { data->endIngestionBatch(); }
    DataManager* data;
};

// The choice of one archive is used once: cleared however the run ends.
struct ChoiceScope
{
    ~ChoiceScope()
    {
        // Qt removes a dynamic property when it is set to an invalid QVariant, so the next run
        // reads an empty list here and goes back to picking entries by name.
        Session().setProperty(kFilesProperty, QVariant());
        Session().setProperty(kLogsProperty, QVariant());
    }
};

} // namespace

KLBImporter::KLBImporter()
    : ShippedImporter({QStringLiteral("KLBImporter"), QStringLiteral("KLB importer"), QStringLiteral("1.0"),
                       QStringLiteral("KLB Importer"), QString(), QStringLiteral(".klb")})
{
}

bool KLBImporter::correctFormat()
{
    return importerframe::isArchiveWithEntries(fileName(), QStringLiteral("KLB"));
}

void KLBImporter::importData()
{
    // Kept in a member because the steps that run calls log under this origin without being handed
    // it.
    m_origin = QString::fromLatin1(Q_FUNC_INFO);
    importerframe::guardedRun(this, m_origin, [this] { setFailed(); }, [this] { run(m_origin); });
}

void KLBImporter::run(const QString& origin)
{
    qCDebug(lcPlugins) << origin;
    QElapsedTimer clock;
    clock.start();
    emit task(QStringLiteral("KLB importer"));
    // Stands before the archive is opened so that the early returns below clear the choice as
    // well.
    const ChoiceScope clearChoice;

    std::unique_ptr<ZipArchive> zip;
    try {
        zip = std::make_unique<ZipArchive>(fileName());
    } catch (const std::exception&) {
        emit progress(100);
        emit message(QStringLiteral("Error loading data"));
        emit finished();
        OvLog().error(QStringLiteral("Could not open KLB file as a zip."));
        setFailed();
        return;
    }

    // An archive inside archives stops at the depth limit, as a zip does.
    const importerframe::NestingScope nesting;
    if (nesting.tooDeep(fileName(), origin)) {
        setFailed();
        emit progress(100);
        emit message(QStringLiteral("Error loading data"));
        emit finished();
        return;
    }

    const QStringList entries = zip->names();
    const QStringList chosenFiles = Session().property(kFilesProperty).toStringList();
    const QStringList chosenLogs = Session().property(kLogsProperty).toStringList();
    // The two choices are independent: with data files chosen but no logs, the loop below leaves
    // the files as they are and still collects every matching log.
    QStringList files = chosenFiles;
    QStringList logs = chosenLogs;
    const QString patterns = Plugins().getListOfImportFileTypes();
    for (const QString& entry : entries) {
        // A zip marks a folder entry by a trailing slash, and a folder has no content to import.
        if (entry.endsWith(QLatin1Char('/'))) continue;
        const int dot = entry.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot < 0 ? entry : entry.mid(dot + 1);
        // The extension is looked up as text in the list of file types, so this is a first sieve:
        // "ScanData/run1.csv" is looked up as "csv". Whether an importer takes the file is settled
        // in importDataFiles by acceptingImporter.
        if (chosenFiles.isEmpty() && entry.startsWith(QLatin1String("ScanData"))
            && patterns.contains(extension, Qt::CaseInsensitive)) {
            files << entry;
            continue;
        }
        if (chosenLogs.isEmpty() && entry.startsWith(QLatin1String("AlmanacData/LaserLog"))
            && entry.endsWith(QLatin1String("csv"), Qt::CaseInsensitive))
            logs << entry;
    }
    // Entries are refused as the extractor refuses them (names that climb out with "..", absolute
    // names, links), one warning each: such a name would become the name of a record of the session.
    for (QStringList* list : {&files, &logs}) {
        QStringList kept;
        for (const QString& entry : qAsConst(*list)) {
            QString reason = ZipExtractor::unsafeNameReason(entry);
            // A chosen name need not exist in the archive. The index test keeps the link query off
            // such a name, which stays in the list for the later steps.
            const qint64 index = zip->indexOf(entry);
            if (reason.isEmpty() && index >= 0 && zip->isSymbolicLink(index))
                reason = QStringLiteral("it is a symbolic link");
            if (reason.isEmpty()) {
                kept << entry;
                continue;
            }
            OvLog().warningWithOrigin(
                tr("The entry \"%1\" of %2 was not imported: %3.").arg(entry, fileName(), reason), origin);
            importerframe::noteRefused(this, importerframe::shownName(fileName()) + QLatin1Char('/') + entry,
                                       reason);
        }
        *list = kept;
    }
    zip.reset();

    // What the session holds already is left out and counted as held: an archive that gained data files
    // imports only those, and its laser log, recorded under the archive's own path, is imported once.
    importerframe::HeldFiles held;
    const QString shown = importerframe::shownName(fileName());
    // The predicate also does the reporting. std::remove_if applies it exactly once per element,
    // so each held entry is noted once.
    const auto heldEntry = [this, &held, &shown](const QString& entry) {
        if (!held.contains(shown + QLatin1Char('/') + entry)) return false;
        importerframe::noteHeld(this, shown + QLatin1Char('/') + entry);
        return true;
    };
    // Counted before the held entries go, so the warning about an archive without data files stays
    // away when they are merely held: with 3 entries, all held, files ends up empty but this is 3.
    const qsizetype dataEntries = files.size();
    files.erase(std::remove_if(files.begin(), files.end(), heldEntry), files.end());
    // The logs are held or imported together, because importLaserLogs merges them into one record
    // under the archive's path and no single log can be told apart afterwards.
    const bool logHeld = !logs.isEmpty() && held.recorded(shown);
    if (logHeld)
        for (const QString& entry : qAsConst(logs))
            importerframe::noteHeld(this, shown + QLatin1Char('/') + entry);

    KLBFile archive(fileName());
    qCDebug(lcPlugins) << "KLB data files" << files << "laser logs" << logs;
    if (dataEntries == 0)
        OvLog().warningWithOrigin(tr("The KLB archive %1 holds no data file under \"ScanData\" that an importer reads.")
                                      .arg(fileName()),
                                  origin);
    // Called even when no file is left, because it also brings the total beam up to date for the
    // alignment of the logs.
    importDataFiles(archive, files);
    const QSharedPointer<ImportedLaserLogFile> record =
        logHeld ? QSharedPointer<ImportedLaserLogFile>() : importLaserLogs(archive, logs);
    // The record is null when the logs were held, when there were none, or when they gave no rows;
    // there are then no new samples to describe.
    if (record) applyPatternMetadata(archive, record);

    emit progress(100);
    emit message(QStringLiteral("Finished loading data"));
    emit finished();
    OvLog().debugWithOrigin(QStringLiteral("%1 ended after %2 ms").arg(origin).arg(clock.elapsed()), origin);
}

// Extracts one entry at a time into a temporary folder, lets the first step of importerframe find
// an importer for the copy, and deletes the copy before the next entry, so large archives are not
// unpacked whole.
void KLBImporter::importDataFiles(KLBFile& archive, const QStringList& entries)
{
    QTemporaryDir temporary;
    // Without a folder the data files are given up, but run goes on with the laser logs.
    if (!temporary.isValid()) {
        OvLog().errorWithOrigin(tr("The data files of %1 were not imported: no temporary folder could be made (%2).")
                                    .arg(fileName(), temporary.errorString()),
                                m_origin);
        return;
    }
    DataManager* data = Session().data();
    const ZipArchive zip(archive.filePath());
    ZipExtractor extractor(zip, fileName(), temporary.path());
    const QStringList importers = importerframe::innerImporterNames({QStringLiteral("FolderImporter")});
    const int n = int(entries.size());
    int i = 0;
    {
        // The enclosing braces end the batch before the pending blocks are joined below.
        BatchScope batch(data);
        for (const QString& entry : entries) {
            // The copy lies directly in the temporary folder, so separators become underscores:
            // "ScanData/a/b.h5" is written as "ScanData_a_b.h5", keeping the extension that
            // importers may look at.
            QString flat = entry;
            flat.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
            QString copy;
            try {
                // Streamed to disk, its declared size checked before anything is read.
                copy = extractor.extractEntry(entry, flat);
            } catch (const std::exception& e) {
                OvLog().warningWithOrigin(tr("The data file %1 of %2 was skipped: %3")
                                              .arg(entry, fileName(), QString::fromUtf8(e.what())),
                                          m_origin);
                importerframe::noteRefused(this,
                                           importerframe::shownName(fileName()) + QLatin1Char('/') + entry,
                                           QString::fromUtf8(e.what()));
                continue;
            }
            emit message(QStringLiteral("Importing %1").arg(flat));
            // i counts the entries handed on so far: four good entries report 0, 25, 50 and 75,
            // and run reports the 100. An entry that failed to extract does not advance it. n
            // cannot be zero inside the loop.
            emit progress(double(i) * 100.0 / double(n));
            if (importerframe::ImporterPtr inner = importerframe::acceptingImporter(copy, importers)) {
                // Has to be taken before the inner importer runs, since renameRecords uses it to
                // tell this entry's records from earlier ones.
                const importerframe::RecordMark mark = importerframe::markRecords();
                const importerframe::CopyScope shown(copy, fileName() + QLatin1Char('/') + entry);
                importerframe::runInner(this, inner.get(), m_origin);
                // The records name the archive and the entry, not the copy removed with the folder.
                importerframe::renameRecords(mark, copy, fileName() + QLatin1Char('/') + entry);
            } else {
                importerframe::noteRefused(this,
                                           importerframe::shownName(fileName()) + QLatin1Char('/') + entry,
                                           tr("no importer reads it"));
            }
            QFile::remove(copy);
            ++i;
        }
    }
    // The alignment reads the channels whole, also when an outer batch is still open.
    data->joinPendingBlocks();
    // Comes after the join so that the sum covers the data just imported; alignToData reads the
    // result through totalBeam().
    data->calculateTotalBeam();
}

// Collects the rows of all log entries in one KLBLaserLog, filters them, builds a single record
// with its samples, aligns it and hands it to the session. A null result means that nothing was
// added.
QSharedPointer<ImportedLaserLogFile> KLBImporter::importLaserLogs(KLBFile& archive, const QStringList& entries)
{
    emit message(QStringLiteral("Importing laser logs..."));
    if (entries.isEmpty()) {
        OvLog().warningWithOrigin(
            tr("The KLB archive %1 holds no laser log under \"AlmanacData/LaserLog\"; no laser log was imported.")
                .arg(fileName()),
            m_origin);
        return {};
    }
    KLBLaserLog log;
    const ZipArchive zip(archive.filePath());
    for (const QString& entry : entries) {
        QByteArray bytes;
        try {
            // A log is read whole: its declared size is checked before anything is allocated.
            const quint64 declared = zip.entry(entry).size;
            // The limit itself still passes: 536870912 bytes are read, 536870913 are refused. The
            // exception is caught just below, so an oversized log costs this one entry and the
            // others are still read.
            if (declared > kMaximumLogBytes)
                throw std::runtime_error(QStringLiteral("it declares %1 bytes, more than the %2 bytes a laser log may hold.")
                                             .arg(declared)
                                             .arg(kMaximumLogBytes)
                                             .toStdString());
            bytes = archive.readFile(entry, false);
        } catch (const std::exception& e) {
            OvLog().warningWithOrigin(tr("The laser log %1 of %2 was skipped: %3")
                                          .arg(entry, fileName(), QString::fromUtf8(e.what())),
                                      m_origin);
            importerframe::noteRefused(this, importerframe::shownName(fileName()) + QLatin1Char('/') + entry,
                                       QString::fromUtf8(e.what()));
            continue;
        }
        // Warnings from a log do not stop the import; what was appended stays and the next entry
        // adds to the same object.
        for (const QString& warning : log.append(bytes, entry))
            OvLog().warningWithOrigin(warning, m_origin);
    }
    // Besides giving a clear message, this keeps an empty log away from time.front() and
    // time.back() below, which need at least one element.
    if (log.rowCount() == 0) {
        OvLog().warningWithOrigin(
            tr("The laser logs of %1 hold no data rows; no laser log was imported.").arg(fileName()), m_origin);
        return {};
    }

    const QSettings settings;
    KLBLaserLog::Settings filter;
    // The duration is in seconds: a setting of 0.25 appears as 250 msec in the message below.
    filter.minimumOnDuration = settings.value(QStringLiteral("MinimumLaserLogOnDuration"), 0.0).toDouble();
    filter.eventsToKeep = settings.value(QStringLiteral("LogEventsToKeep"), 0).toInt();
    // Must come before samples() and steppedArrays(), so that both are built from the same
    // filtered events.
    const int skipped = log.filterEvents(filter);
    if (skipped > 0)
        OvLog().information(QStringLiteral("Skipped %1 \"on\" events during laser log import because they were shorter "
                                           "than the minimum event time (%2 msec)")
                                .arg(skipped)
                                .arg(QString::number(filter.minimumOnDuration * 1000.0)));

    const QList<QSharedPointer<LaserLogSample>> samples = log.samples(fileName());
    const QHash<QString, OstrelArray> arrays = log.steppedArrays();
    // value() returns a copy, and binding it to a const reference keeps that copy alive until the
    // end of the method.
    const OstrelArray& time = arrays.value(QStringLiteral("laserLogTime"));
    auto record = QSharedPointer<ImportedLaserLogFile>::create(time.front(), time.back(), QDir(fileName()),
                                                               QDateTime::currentDateTime(), samples, 0.0, arrays);
    // Records made on a pool thread live in the application's thread, as the session's others do.
    if (QCoreApplication::instance()) {
        QThread* application = QCoreApplication::instance()->thread();
        // Qt lets an object be moved away only from the thread it currently lives in, so the move
        // is made here, by the thread that created the records.
        record->moveToThread(application);
        for (const QSharedPointer<LaserLogSample>& sample : samples)
            sample->moveToThread(application);
    }

    // Shifted before the hand-over: the session never shows the log unaligned, and only this import's
    // samples move.
    alignToData(record);

    DataManager* data = Session().data();
    for (const QSharedPointer<LaserLogSample>& sample : samples)
        data->appendLogSampleToLogSampleList(sample);
    data->appendFileToFileList(record);
    // Sent after the samples and the file are both in place, so a listener that reads the session
    // finds them together.
    emit data->logsChanged();
    return record;
}

// Returns the time offset found, or NaN when there is nothing to align to or no offset fits. The
// caller does not look at the result: an unaligned log is still added to the session, with a
// warning.
double KLBImporter::alignToData(const QSharedPointer<ImportedLaserLogFile>& record)
{
    DataManager* data = Session().data();
    QSharedPointer<OstrelArray> indexTime;
    QSharedPointer<OstrelArray> totalBeam;
    // An exception from either call leaves a pointer null, so it ends in the same warning as a
    // session without data.
    try {
        indexTime = data->indexTime();
        totalBeam = data->totalBeam();
    } catch (const std::exception&) {
    }
    if (!indexTime || !totalBeam || indexTime->is_empty()) {
        OvLog().warningWithOrigin(tr("The laser log of %1 was not aligned in time: the session holds no "
                                     "mass-spectrometer data to align it to.")
                                      .arg(fileName()),
                                  m_origin);
        return std::nan("");
    }
    // The session's one alignment of a log: laser times, samples and the recorded offset together.
    const double offset = laserlog::alignToSignal(*data, record, *indexTime, *totalBeam);
    if (!std::isfinite(offset)) {
        OvLog().warningWithOrigin(tr("The laser log of %1 was not aligned in time: no time offset could be found "
                                     "between its laser state and the total beam.")
                                      .arg(fileName()),
                                  m_origin);
        return std::nan("");
    }
    qCDebug(lcPlugins) << "CALCULATED LASER OFFSET: " << offset;
    return offset;
}

// Copies the archive's pattern metadata onto the samples, matched by exact sample name. The
// session's list shares these sample objects, so values set after the hand-over show up there too.
void KLBImporter::applyPatternMetadata(KLBFile& archive, QSharedPointer<ImportedLaserLogFile> record)
{
    const QMap<QString, QMap<QString, QVariant>> metadata = archive.patternMetadata();
    for (const QSharedPointer<LaserLogSample>& sample : record->samples()) {
        const auto found = metadata.constFind(sample->sampleName());
        // A sample without a pattern of its name is left unchanged.
        if (found == metadata.constEnd()) continue;
        for (auto it = found->constBegin(); it != found->constEnd(); ++it)
            sample->setMetadata(it.key(), it.value());
    }
}
