/*
 * Lists the files of folders and archives, finds an importer for each, runs it, and records what
 * became of every file it is asked to run. A container picks an importer with acceptingImporter()
 * and passes it to runInner(), which leaves notes (refused, held, empty, left by a stop) as
 * properties on the container; finishingMessage() and leftOutInside() read them afterwards.
 * Temporary copies are hidden by a stack of scopes per thread, which shownName() and shownInText()
 * consult, while renameRecords() corrects the session's records from a mark taken before the
 * import. The scopes must end in reverse order, on the thread that made them.
 */
#include "io/importerframe.h"

#include "datamanager/datamanager.h"
#include "datamanager/ostrelimportedfile.h"
#include "importer/abstractimporter.h"
#include "io/importoutcome.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "plugins/pluginmanager.h"
#include "records/samplemetadata.h"
#include "sessionmanager.h"
#include "zip/ziparchive.h"
#include "zip/zipextractor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <vector>

namespace importerframe {

namespace {

// The number of NestingScopes alive on this thread. Each thread starts at 0, so imports on other
// threads do not add to the depth.
thread_local int t_depth = 0;

// The copies of the running containers of this thread, outermost first: the copy's absolute path and
// the name shown for it (already shown as the outer scopes name it).
struct Copy
{
    // Without a trailing slash, because CopyScope passes it through QDir::absolutePath();
    // renamed() relies on that when it appends the slash itself.
    QString copy;
    QString shown;
};
thread_local std::vector<Copy> t_copies;

// The importer's properties that hold the files of a container it refused, those it found held
// already, and the folders in which it found nothing to import.
const char kRefusedProperty[] = "refusedEntries";
const char kHeldProperty[] = "heldEntries";
const char kEmptyFoldersProperty[] = "emptyFolders";
const char kLeftByStopProperty[] = "leftByStop";

// One flag for the whole process, not one per thread, so a request from the user's thread reaches
// an import on any other. It stays set until clearStopRequest(), and until then runInner() starts
// nothing.
std::atomic<bool> g_stopRequested{false};

// A property cannot be appended to, so the list is read, extended and written back. The first note
// needs no preparation, since an unset property reads as an empty list. Without a container the
// notes are dropped. The notes live on the importer object and must be read before it is deleted.
void appendNote(AbstractImporter* container, const char* property, const QStringList& notes)
{
    if (!container || notes.isEmpty()) return;
    QStringList all = container->property(property).toStringList();
    all << notes;
    container->setProperty(property, all);
}

// Throws the stored exception again, the only way to reach its type and text. The pointer must not
// be null: rethrowing a null one is undefined.
QString reasonOf(std::exception_ptr thrown)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// Either branch ends the caller's right to use the importer, even where the deletion itself comes
// later.
void DeferredDelete::operator()(AbstractImporter* importer) const
{
    if (!importer) return;
    // An inner importer has ended when its importData() returned; on a pool thread, which runs no event
    // loop, a deferred deletion would wait until the thread ends.
    if (importer->isRunning())
        importer->deleteLaterWhenDone();
    else
        delete importer;
}

// The number of finished() signals seen while the body runs decides what is still to be sent. A
// body that emits finished() and then throws gets the error logged and markFailed called, but no
// second finished(). markFailed runs outside the try block, so it must not throw.
void guardedRun(AbstractImporter* importer, const QString& origin, const std::function<void()>& markFailed,
                const std::function<void()>& body)
{
    // Counted through a direct connection, so that an emission from any thread is seen at once.
    auto count = std::make_shared<std::atomic<int>>(0);
    const QMetaObject::Connection counter = QObject::connect(
        importer, &AbstractImporter::finished, importer, [count] { ++*count; }, Qt::DirectConnection);
    std::exception_ptr thrown;
    try {
        body();
    } catch (...) {
        thrown = std::current_exception();
    }
    QObject::disconnect(counter);
    if (thrown) {
        OvLog().errorWithOrigin(
            QObject::tr("The import of %1 failed: %2").arg(shownName(importer->fileName()), reasonOf(thrown)),
                                origin);
        // Before finished() is emitted below, so that its listeners already find the import marked
        // as failed.
        if (markFailed) markFailed();
        // Skipped when the body has already emitted finished(): listeners would otherwise get
        // progress and a message for a run they hold to be over.
        if (*count == 0) {
            emit importer->progress(100);
            emit importer->message(QObject::tr("Error loading data"));
        }
    }
    if (*count == 0) emit importer->finished();
}

QStringList folderFiles(const QString& folder)
{
    QStringList patterns = Plugins().getListOfImportFileTypes().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Session files are never imported from a folder: they would replace the session being filled.
    patterns.removeAll(QStringLiteral("*.ov4"));
    // An empty pattern list has to end here, because QDirIterator takes no name filter to mean
    // every file.
    if (patterns.isEmpty() || folder.isEmpty()) return QStringList();
    QStringList found;
    // Without FollowSymlinks the walk does not enter links to folders; links to files are listed.
    QDirIterator it(folder, patterns, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    // The order of a folder's entries is the file system's: sorted, every road reads them alike.
    std::sort(found.begin(), found.end());
    QStringList files;
    QSet<QString> targets;
    for (const QString& path : qAsConst(found)) {
        // Two paths to one file share a canonical path, and the one first in sort order stays: of
        // /d/a.csv and a link /d/b.csv to it, only a.csv is listed. A path that cannot be resolved
        // gives an empty text and is kept, not merged with others like it.
        const QString target = QFileInfo(path).canonicalFilePath();
        if (!target.isEmpty() && targets.contains(target)) continue;
        targets.insert(target);
        files << path;
    }
    return files;
}

QString problemMessage()
{
    return QObject::tr("A problem occurred. Check messages.");
}

QString finishingMessage(const AbstractImporter* container)
{
    // A problem outranks a stop: an import with both a refused file and files left unread ends
    // with the problem message. Held files are not asked about, as they are no failure.
    if (!refusedEntries(container).isEmpty() || !emptyFolders(container).isEmpty()) return problemMessage();
    return leftByStop(container).isEmpty() ? QStringLiteral("Finished loading sample data")
                                           : QObject::tr("Stopped at the user's request");
}

void requestStop()
{
    g_stopRequested = true;
}

void clearStopRequest()
{
    g_stopRequested = false;
}

bool stopRequested()
{
    return g_stopRequested.load();
}

void noteLeftByStop(AbstractImporter* container, const QString& shownFile)
{
    appendNote(container, kLeftByStopProperty, {shownFile});
}

QStringList leftByStop(const AbstractImporter* importer)
{
    // A null importer and one without notes both give an empty list, so callers need not know
    // whether they hold a container.
    return importer ? importer->property(kLeftByStopProperty).toStringList() : QStringList();
}

QString unusableReason(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists()) return QObject::tr("it does not exist");
    // Must come before the tests below: QFile cannot open a folder, which would then be reported
    // as unreadable.
    if (info.isDir()) return QString();
    if (info.size() <= 0) return QObject::tr("it was empty");
    // isReadable() goes by the permissions; opening the file for a moment also finds one that
    // refuses despite them.
    QFile probe(file);
    if (!info.isReadable() || !probe.open(QIODevice::ReadOnly)) return QObject::tr("it could not be read");
    return QString();
}

QString skippedText(const QString& shownFile, const QString& reason)
{
    // The reason fills %1 and the file %2, the reverse of the parameter order.
    return QObject::tr("The following file was skipped because %1: %2").arg(reason, shownFile);
}

QString emptyFolderText(const QString& shownFolder)
{
    return QObject::tr("The folder %1 holds no file that an importer reads.").arg(shownFolder);
}

QString alreadyLoadedText(const QString& shownFile)
{
    return QObject::tr("The file \"%1\" has already been loaded. No data loaded.").arg(shownFile);
}

QString noImporterText(const QString& shownFile)
{
    return QObject::tr("Couldn't find a suitable mass-spectrometer file importer for file %1. This file was skipped.")
        .arg(shownFile);
}

QString notLoadedText(const QString& shownFile, const QString& why)
{
    // Both texts go into one arg() call, which fills the places in a single pass: a file name that
    // contains "%2" is not taken for a place to fill. Two chained calls would lose that.
    return QObject::tr("Couldn't load file %1: %2").arg(shownFile, why);
}

QString leftOutInsideText(const QString& shownContainer, const QStringList& entries)
{
    return QObject::tr("Couldn't load %1 of the files inside %2: %3")
        .arg(entries.size())
        .arg(shownContainer, entries.join(QStringLiteral("; ")));
}

// Reads only the records added since the last call: m_seen counts those already read and m_last
// remembers the last of them. A record's path is taken once, so records of a temporary copy must
// be renamed before the next query, or the old name stays in the set.
void HeldFiles::update()
{
    DataManager* data = Session().data();
    // The lock covers only the copying of the list; the shared pointers in the copy keep the
    // records alive while they are read below.
    data->lockImportedFilesList();
    const QList<QSharedPointer<OstrelImportedFile>> files = data->importedFilesList();
    data->unlockImportedFilesList();
    // A list that shrank or whose last record read is gone (a new session meanwhile) is read anew.
    if (files.size() < m_seen || (m_seen > 0 && files.at(m_seen - 1).staticCast<QObject>() != m_last.toStrongRef())) {
        // The length alone would not show a new session: after 5 records read, a new list of 7 is
        // not shorter, but its fifth record is another object. m_last is weak, so a deleted record
        // turns to null and cannot match a new one at the same address.
        m_names.clear();
        m_containers.clear();
        m_seen = 0;
    }
    for (; m_seen < files.size(); ++m_seen) {
        if (!files.at(m_seen)) continue;
        const QString name = files.at(m_seen)->filePath().absolutePath();
        m_names.insert(name);
        // Enters every folder above the record: /d/a.zip/x/b.csv gives /d/a.zip/x, /d/a.zip and
        // /d. That is how contains() learns that an archive has records of its entries. The loop
        // ends before the root's slash at 0.
        for (int slash = name.lastIndexOf(QLatin1Char('/')); slash > 0;
             slash = name.lastIndexOf(QLatin1Char('/'), slash - 1))
            m_containers.insert(name.left(slash));
    }
    m_last = m_seen > 0 ? files.at(m_seen - 1).staticCast<QObject>() : QSharedPointer<QObject>();
}

bool HeldFiles::contains(const QString& path, const QString& readFrom)
{
    update();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Records are looked up under path, entries are listed from readFrom: for /d/o.zip/in.zip
    // extracted to /tmp/o/in.zip, the first is the name in the records and the second the file
    // that can be opened.
    const QString file = readFrom.isEmpty() ? absolute : QFileInfo(readFrom).absoluteFilePath();
    // Records inside a folder leave the folder to be walked; an archive with records of its entries is
    // held only when each of its files is, so that one that gained files imports them.
    if (m_containers.contains(absolute) && !QFileInfo(file).isDir()) return holdsEveryEntry(absolute, file);
    return m_names.contains(absolute);
}

bool HeldFiles::recorded(const QString& path)
{
    update();
    // Looks only at records of the path itself: an archive of which only the entries have records
    // gives false here, though contains() may give true.
    return m_names.contains(QFileInfo(path).absoluteFilePath());
}

// Ends with false at the first entry that would be read and has no record. Entries that an import
// would pass over do not count, so true is also the answer when none is left to check.
bool HeldFiles::holdsEveryEntry(const QString& shown, const QString& file) const
{
    // The entries an import of the archive would read: files (no folder entries, links or names the
    // extraction refuses, no hidden ones) whose names an importer's pattern takes, as the walk of the
    // extracted folder lists them.
    QStringList patterns = Plugins().getListOfImportFileTypes().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    patterns.removeAll(QStringLiteral("*.ov4"));
    // The regular expressions made from the wildcards match whole names, so "*.csv" does not take
    // "a.csv2". Letter case is ignored, as in the name filters of QDirIterator in folderFiles().
    QVector<QRegularExpression> filters;
    for (const QString& pattern : qAsConst(patterns))
        filters << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                      QRegularExpression::CaseInsensitiveOption);
    try {
        const ZipArchive archive(file);
        const qint64 n = archive.count();
        for (qint64 i = 0; i < n; ++i) {
            const QString name = archive.entry(i).name;
            if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'))) continue;
            if (!ZipExtractor::unsafeNameReason(name).isEmpty() || archive.isSymbolicLink(i)) continue;
            const QString cleaned = ZipExtractor::cleanedName(name);
            if (cleaned.isEmpty()) continue;
            // A hidden folder anywhere in the path hides the entry too: both ".x/a.csv" and
            // "x/.a.csv" are passed over, since QDirIterator does not enter hidden folders unless
            // told to.
            const QStringList parts = cleaned.split(QLatin1Char('/'));
            if (std::any_of(parts.cbegin(), parts.cend(),
                            [](const QString& part) { return part.startsWith(QLatin1Char('.')); }))
                continue;
            // Only the last part is matched, because the patterns describe file names and not
            // paths.
            const bool read = std::any_of(filters.cbegin(), filters.cend(), [&parts](const QRegularExpression& f) {
                return f.match(parts.last()).hasMatch();
            });
            // For shown /d/a.zip and the entry run1/b.csv the record looked for is
            // /d/a.zip/run1/b.csv, the form renameRecords() gives to records read from a copy.
            if (read && !m_names.contains(shown + QLatin1Char('/') + cleaned)) return false;
        }
    } catch (const std::exception& e) {
        // An archive that cannot be read is left to its importer, which names the reason.
        qCDebug(lcPlugins) << "The entries of" << file << "could not be listed:" << e.what();
        return false;
    }
    return true;
}

bool readsSessions(AbstractImporter* importer)
{
    // Compares whole extensions between the semicolons, so a longer one that merely begins with
    // .ov4 does not count.
    const QStringList extensions = importer->acceptedFileExtensions().split(QLatin1Char(';'));
    return extensions.contains(QStringLiteral(".ov4"), Qt::CaseInsensitive);
}

// Makes an instance of each importer just to ask for its extensions, so the list is better fetched
// once per container than once per file. An importer that cannot be made is passed over and the
// others remain.
QStringList innerImporterNames(const QStringList& excluded)
{
    QStringList names;
    for (const QString& name : Plugins().importerMetaData().keys()) {
        if (excluded.contains(name)) continue;
        std::unique_ptr<AbstractImporter> probe;
        try {
            probe.reset(Plugins().createImporter(name));
        } catch (const std::exception& e) {
            qCDebug(lcPlugins) << "Could not make the importer" << name << e.what();
            continue;
        }
        if (!probe) continue;
        if (readsSessions(probe.get())) continue;
        names << name;
    }
    return names;
}

// The order of names decides when several importers would accept a file, since the first to accept
// ends the search.
ImporterPtr acceptingImporter(const QString& file, const QStringList& names)
{
    for (const QString& name : names) {
        // A plain unique_ptr is enough for the candidates, which have not run when they are
        // refused. Only the accepted one is handed to ImporterPtr, whose deleter allows for an
        // importer still running.
        std::unique_ptr<AbstractImporter> candidate;
        try {
            candidate.reset(Plugins().createImporter(name));
        } catch (const std::exception& e) {
            qCDebug(lcPlugins) << "Could not make the importer" << name << e.what();
            continue;
        }
        if (!candidate) continue;
        // Set before the test, because correctFormat() takes no argument and has to find the file
        // through the importer.
        candidate->setFileName(file);
        bool accepted = false;
        try {
            accepted = candidate->correctFormat();
        } catch (const std::exception& e) {
            qCDebug(lcPlugins) << "The format test of" << name << "failed for" << file << e.what();
        }
        if (accepted) return ImporterPtr(candidate.release());
    }
    return ImporterPtr();
}

bool runInner(AbstractImporter* container, AbstractImporter* inner, const QString& origin)
{
    // Tested before anything is connected or run. The file goes to the list of those left by the
    // stop and not to the refused ones, so it does not turn the final message into a problem.
    if (stopRequested()) {
        noteLeftByStop(container, shownName(inner->fileName()));
        return false;
    }
    // What the inner import logs on this thread says why its file was refused.
    QStringList logged;
    // The direct connection calls the lambda on whichever thread logs. Comparing threads keeps out
    // the messages of other imports and also keeps the unguarded list "logged" to a single thread.
    QThread* const here = QThread::currentThread();
    const QMetaObject::Connection watch = QObject::connect(
        &OvLog(), &Log::newEntryAdded, &OvLog(),
        [&logged, here](const LogEntry& entry) {
            if (QThread::currentThread() != here) return;
            if (entry.type() == LogEntry::Warning || entry.type() == LogEntry::Error ||
                entry.type() == LogEntry::CriticalError)
                logged << entry.message();
        },
        Qt::DirectConnection);
    const QString importer = QString::fromLatin1(inner->metaObject()->className());
    const ImportOutcome outcome(Session().data());
    bool threw = false;
    try {
        inner->importData();
    } catch (...) {
        threw = true;
        // Logged while the watch is still connected, so that this error can become part of the
        // reason noted for the file.
        OvLog().errorWithOrigin(
            QObject::tr("The import of %1 by %2 failed: %3")
                .arg(shownName(inner->fileName()), importer, reasonOf(std::current_exception())),
            origin);
    }
    // The lambda holds a reference to the local list, so the connection must end before this
    // function returns. The catch above takes every exception, so this line is reached in each
    // case.
    QObject::disconnect(watch);
    const bool imported = !threw && outcome.imported(inner);
    // An inner container names the files it refused, those it held and the folders it found empty; its
    // own file is named only when it says nothing of that kind.
    const QStringList inside = refusedEntries(inner);
    const QStringList held = heldEntries(inner);
    const QStringList empty = emptyFolders(inner);
    const QStringList stopped = leftByStop(inner);
    appendNote(container, kRefusedProperty, inside);
    appendNote(container, kHeldProperty, held);
    appendNote(container, kEmptyFoldersProperty, empty);
    appendNote(container, kLeftByStopProperty, stopped);
    // An inner zip with one of three files refused passes up that one entry and is not named as
    // well, which would report the same failure twice.
    if (!imported && inside.isEmpty() && held.isEmpty() && empty.isEmpty() && stopped.isEmpty()) {
        logged.removeDuplicates();
        noteRefused(container, shownName(inner->fileName()),
                    logged.isEmpty() ? QObject::tr("the importer %1 read nothing").arg(importer)
                                     : logged.join(QStringLiteral("; ")));
    }
    return imported;
}

void noteRefused(AbstractImporter* container, const QString& shownFile, const QString& reason)
{
    // "a.csv" with the reason "it was empty" is noted as "a.csv (it was empty)"; without a reason
    // the name stands alone.
    appendNote(container, kRefusedProperty,
               {reason.isEmpty() ? shownFile : QStringLiteral("%1 (%2)").arg(shownFile, reason)});
}

QStringList refusedEntries(const AbstractImporter* importer)
{
    return importer ? importer->property(kRefusedProperty).toStringList() : QStringList();
}

void noteHeld(AbstractImporter* container, const QString& shownFile)
{
    appendNote(container, kHeldProperty, {shownFile});
}

QStringList heldEntries(const AbstractImporter* importer)
{
    return importer ? importer->property(kHeldProperty).toStringList() : QStringList();
}

void noteEmptyFolder(AbstractImporter* container, const QString& shownFolder)
{
    appendNote(container, kEmptyFoldersProperty, {shownFolder});
}

QStringList emptyFolders(const AbstractImporter* importer)
{
    return importer ? importer->property(kEmptyFoldersProperty).toStringList() : QStringList();
}

QStringList leftOutInside(const AbstractImporter* importer)
{
    // Held files and files left by a stop are not included, as neither is a failure.
    QStringList left = refusedEntries(importer);
    for (const QString& folder : emptyFolders(importer))
        left << emptyFolderText(folder);
    return left;
}

bool isArchiveWithEntries(const QString& file, const QString& suffix)
{
    // The name is tested first, so that files with another suffix are not opened at all.
    if (file.isEmpty() || !file.endsWith(suffix, Qt::CaseInsensitive)) return false;
    try {
        const ZipArchive archive(file);
        return archive.count() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// Counts up before storing, so the outermost scope has depth 1. The destructor lowers the counter
// of the thread it runs on, which must therefore be the same one.
NestingScope::NestingScope() : m_depth(++t_depth) {}

NestingScope::~NestingScope()
{
    --t_depth;
}

bool NestingScope::tooDeep(const QString& archive, const QString& origin) const
{
    // With a limit of 2, an archive and an archive inside it pass; the next one down has depth 3
    // and is refused as lying inside 2 others.
    if (m_depth <= kMaximumArchiveDepth) return false;
    OvLog().warningWithOrigin(
        QObject::tr("The archive %1 lies inside %2 other archives and was not imported: archives "
                    "are extracted at most %3 levels deep.")
            .arg(shownName(archive))
            .arg(m_depth - 1)
            .arg(kMaximumArchiveDepth),
        origin);
    return true;
}

// The mark is the length of each list, which works because new records are added at the end. The
// three locks are taken one after another and never held together.
RecordMark markRecords()
{
    DataManager* data = Session().data();
    RecordMark mark;
    data->lockImportedFilesList();
    mark.files = data->importedFilesList().size();
    data->unlockImportedFilesList();
    data->lockImportedSamplesList();
    mark.samples = data->samplesMetaDataList().size();
    data->unlockImportedSamplesList();
    data->lockImportedLaserLogsList();
    mark.logSamples = data->laserLogSamples().size();
    data->unlockImportedLaserLogsList();
    return mark;
}

namespace {

// The path under the source's name, or a null text when the path is not the copy or below it.
QString renamed(const QString& path, const QString& copy, const QString& source)
{
    if (path == copy) return source;
    // The slash in the test keeps /tmp/x1 from passing as something below /tmp/x. With the copy
    // /tmp/x and the source /d/a.zip, /tmp/x/r/b.csv becomes /d/a.zip/r/b.csv.
    if (path.startsWith(copy + QLatin1Char('/'))) return source + path.mid(copy.size());
    return QString();
}

} // namespace

// Compares paths as text only, so the copy need not exist any more. The source is not passed
// through shownName(): records of an inner archive named by its extracted path,
// /tmp/o/in.zip/b.csv, get their final name when the outer container renames /tmp/o in turn.
void renameRecords(const RecordMark& since, const QString& copyPath, const QString& sourcePath)
{
    DataManager* data = Session().data();
    const QString copy = QDir(copyPath).absolutePath();
    const QString source = QDir(sourcePath).absolutePath();
    data->lockImportedFilesList();
    const QList<QSharedPointer<OstrelImportedFile>> files = data->importedFilesList();
    for (int i = since.files; i < files.size(); ++i) {
        const QString name = files.at(i) ? renamed(files.at(i)->filePath().absolutePath(), copy, source) : QString();
        // A null name means that the record was not read from this copy. Such records after the
        // mark, whoever added them, keep their path.
        if (!name.isNull()) files.at(i)->setFilePath(QDir(name));
    }
    data->unlockImportedFilesList();
    data->lockImportedSamplesList();
    const QList<QSharedPointer<OstrelSampleMetaData>> samples = data->samplesMetaDataList();
    for (int i = since.samples; i < samples.size(); ++i) {
        const QString name =
            samples.at(i) ? renamed(samples.at(i)->sourceFilePath().absolutePath(), copy, source) : QString();
        if (!name.isNull()) samples.at(i)->setSourceFilePath(QDir(name));
    }
    data->unlockImportedSamplesList();
    data->lockImportedLaserLogsList();
    const QList<QSharedPointer<LaserLogSample>> logSamples = data->laserLogSamples();
    for (int i = since.logSamples; i < logSamples.size(); ++i) {
        const QString name = logSamples.at(i)
                                 ? renamed(logSamples.at(i)->sourceFileDir().absolutePath(), copy, source)
                                 : QString();
        if (!name.isNull()) logSamples.at(i)->setSourceFileDir(QDir(name));
    }
    data->unlockImportedLaserLogsList();
}

CopyScope::CopyScope(const QString& copyPath, const QString& sourcePath)
{
    // shownName() is evaluated before the push, so it sees only the outer scopes: with /tmp/o
    // shown as /d/o.zip, the source /tmp/o/in.zip is stored as /d/o.zip/in.zip.
    t_copies.push_back({QDir(copyPath).absolutePath(), shownName(sourcePath)});
}

CopyScope::~CopyScope()
{
    // Removes whatever lies on top, not a particular entry, so an inner scope must end before the
    // outer one.
    t_copies.pop_back();
}

namespace {

// Whether a path found in a text ends at this place: the text ends, a folder separator follows, or a
// character that no file name continues with (a name "copy.csv2" does not end after "copy.csv").
bool pathEndsAt(const QString& text, int at)
{
    if (at >= text.size()) return true;
    const QChar c = text.at(at);
    if (c == QLatin1Char('/')) return true;
    if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-')) return false;
    // A full stop ends the path only when no letter or digit follows: after the copy /tmp/a,
    // "/tmp/a. Next" is the end of a sentence, while "/tmp/a.csv" is another file.
    if (c == QLatin1Char('.')) return at + 1 >= text.size() || !text.at(at + 1).isLetterOrNumber();
    return true;
}

} // namespace

QString shownInText(const QString& text)
{
    if (t_copies.empty() || text.isEmpty()) return text;
    QString shown = text;
    // Each copy's shown name is already the whole chain the user knows, which names no copy.
    for (auto it = t_copies.rbegin(); it != t_copies.rend(); ++it) {
        int from = 0;
        while ((from = shown.indexOf(it->copy, from)) >= 0) {
            const int end = from + it->copy.size();
            if (!pathEndsAt(shown, end)) {
                // Another, longer name that merely begins like the copy: it is left as it is and
                // the search goes on behind it.
                from = end;
                continue;
            }
            shown.replace(from, it->copy.size(), it->shown);
            // Continues behind the inserted name, so a shown name that itself contains the copy's
            // path cannot be replaced again without end.
            from += it->shown.size();
        }
    }
    return shown;
}

QString shownName(const QString& path)
{
    if (t_copies.empty() || path.isEmpty()) return path;
    const QString absolute = QDir(path).absolutePath();
    for (auto it = t_copies.rbegin(); it != t_copies.rend(); ++it) {
        const QString name = renamed(absolute, it->copy, it->shown);
        if (!name.isNull()) return name;
    }
    // Returned as given and not in the absolute form used for comparing, so a relative path stays
    // relative.
    return path;
}

} // namespace importerframe
