#pragma once

#include "ostrelcore_global.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWeakPointer>

#include <functional>
#include <memory>

class AbstractImporter;

// What importers that are not instrument readers share: the guarded run that always ends an import
// with one finished(), and the hand-on of files to inner importers used by the containers (folders, zip
// and KLB archives, archives of line files). Inner importers run on the caller's thread, one at a time.
namespace importerframe {

// Deletes an importer the way its driver should: deferred, after a pool run has returned.
struct OSTREL_CORE_EXPORT DeferredDelete
{
    void operator()(AbstractImporter* importer) const;
};
using ImporterPtr = std::unique_ptr<AbstractImporter, DeferredDelete>;

// Runs the body of an importer's importData() so that the run ends with exactly one finished(),
// whatever happens: an exception leaving the body is logged as one error naming the file and the
// reason (origin: the import function's signature), markFailed is called, and finished() follows
// unless the body had emitted it already; a body that returns without emitting it gets it too.
OSTREL_CORE_EXPORT void guardedRun(AbstractImporter* importer, const QString& origin,
                                   const std::function<void()>& markFailed, const std::function<void()>& body);

// The importers a container offers its files to, in name order: every enabled importer except the
// session importers (a session file inside a container would replace the session under the running
// import) and the excluded names.
OSTREL_CORE_EXPORT QStringList innerImporterNames(const QStringList& excluded = QStringList());

// The files an import of a folder reads: the one listing of every road that imports a folder (the
// folder importer, the import action's look at a folder, the template's import step). The files of the
// folder and its subfolders whose names match an importer's pattern (in any letter case), session files
// (.ov4) left out, hidden files and folders left out, in path order. A link to a file is read as the
// file, once: a second path to a file already listed is left out. A link to a folder is not walked, so
// no link loop can make the walk endless.
OSTREL_CORE_EXPORT QStringList folderFiles(const QString& folder);

// The task message of an import that left out files it was given: "A problem occurred. Check messages."
OSTREL_CORE_EXPORT QString problemMessage();
// The task message a container importer ends with: "Finished loading sample data" when every file it
// was given was imported or held already, problemMessage() when it noted files it did not import
// (refusedEntries) or a folder without a file to import (emptyFolders), as a single file's import ends
// when it fails, and "Stopped at the user's request" when a stop left files of it unread.
OSTREL_CORE_EXPORT QString finishingMessage(const AbstractImporter* container);

// Why a file cannot be offered to the importers whatever its format: "it does not exist", "it was
// empty" (not one byte) or "it could not be read"; empty when it can be offered (a folder always can).
// Every road that imports files asks this first and names such a file with skippedText.
OSTREL_CORE_EXPORT QString unusableReason(const QString& file);
// "The following file was skipped because <reason>: <file>"
OSTREL_CORE_EXPORT QString skippedText(const QString& shownFile, const QString& reason);
// "The folder <folder> holds no file that an importer reads."
OSTREL_CORE_EXPORT QString emptyFolderText(const QString& shownFolder);
// The texts the drivers of imports (the template's step, a script's import) name a file with, each
// the same on every road: held already, taken by no importer, not loaded and why, and files of a
// container left out.
OSTREL_CORE_EXPORT QString alreadyLoadedText(const QString& shownFile);
OSTREL_CORE_EXPORT QString noImporterText(const QString& shownFile);
OSTREL_CORE_EXPORT QString notLoadedText(const QString& shownFile, const QString& why);
OSTREL_CORE_EXPORT QString leftOutInsideText(const QString& shownContainer, const QStringList& entries);

// The files the session holds already, as every road judges a file held and leaves it out without a
// failure: a file record of the same absolute path, or, for an archive whose entries have records, a
// record of every entry that an import of it reads (one that gained files is not held; a container
// importer judges each entry). A folder is held only by a record of its own path. Reads the data
// manager's records as their list grows; for one import on one thread.
class OSTREL_CORE_EXPORT HeldFiles
{
public:
    // readFrom: the file to list an archive's entries from when path is the name the user knows it by
    // (a copy extracted from an outer archive); path itself when empty.
    bool contains(const QString& path, const QString& readFrom = QString());
    // Whether a record of exactly this path exists (a KLB archive's laser log is recorded so).
    bool recorded(const QString& path);

private:
    void update();
    bool holdsEveryEntry(const QString& shown, const QString& file) const;

    QSet<QString> m_names;
    QSet<QString> m_containers;
    int m_seen = 0;
    QWeakPointer<QObject> m_last;
};

// Whether the importer reads session files (it accepts ".ov4" files).
OSTREL_CORE_EXPORT bool readsSessions(AbstractImporter* importer);

// The first importer of names (in that order) whose format test accepts the file, with the file name
// set; null when none does. The others are deleted at once; one that cannot be made, or whose test
// throws, counts as a refusal.
OSTREL_CORE_EXPORT ImporterPtr acceptingImporter(const QString& file, const QStringList& names);

// Runs an inner importer's importData() to its end on this thread, for the container (or none); once a
// stop is asked (stopRequested), it runs nothing and notes the file as left by the stop. An exception
// leaving it is logged as one error naming the file. Returns whether the file was imported (as
// ImportOutcome judges it); a file that was not is noted as refused by the container, with the warnings
// and errors its import logged on this thread, and the refusals of an inner container become the
// container's own.
OSTREL_CORE_EXPORT bool runInner(AbstractImporter* container, AbstractImporter* inner, const QString& origin);

// The files inside a container that were not imported, each as "<name the user knows>: <reason>", in the
// order they were met: noted by the container while it runs, read by its driver after the run (an
// import that went through with files of its archive refused ends with warnings, as a folder's does).
// Empty for importers that are not containers.
OSTREL_CORE_EXPORT void noteRefused(AbstractImporter* container, const QString& shownFile,
                                    const QString& reason);
OSTREL_CORE_EXPORT QStringList refusedEntries(const AbstractImporter* importer);
// The files inside a container that the session held already, by the names the user knows: left out,
// no failure. Carried up from inner containers as the refusals are.
OSTREL_CORE_EXPORT void noteHeld(AbstractImporter* container, const QString& shownFile);
OSTREL_CORE_EXPORT QStringList heldEntries(const AbstractImporter* importer);
// The folders (the container's own, or one inside it) in which no file was found to import, named for the
// driver, which says so; the container's import fails when it imported nothing else.
OSTREL_CORE_EXPORT void noteEmptyFolder(AbstractImporter* container, const QString& shownFolder);
OSTREL_CORE_EXPORT QStringList emptyFolders(const AbstractImporter* importer);
// A stop the user asked of the imports under way (the desktop's Stop Running Work during an import
// chain), from any thread: a container imports no further file of its own once it is asked (the file
// being read ends first) and notes each file it left (noteLeftByStop), which is no failure. The chain
// clears it when it starts.
OSTREL_CORE_EXPORT void requestStop();
OSTREL_CORE_EXPORT void clearStopRequest();
OSTREL_CORE_EXPORT bool stopRequested();
// The files of a container that a stop left unread, by the names the user knows; carried up from
// inner containers as the refusals are.
OSTREL_CORE_EXPORT void noteLeftByStop(AbstractImporter* container, const QString& shownFile);
OSTREL_CORE_EXPORT QStringList leftByStop(const AbstractImporter* importer);

// What a container left out, as its driver names it: each refused file with its reason, then each
// folder it found nothing in (emptyFolderText). Empty for an importer that is no container.
OSTREL_CORE_EXPORT QStringList leftOutInside(const AbstractImporter* importer);

// The format test of the zip-based containers: the name ends in suffix (in any case) and the file opens
// as a zip archive with at least one entry.
OSTREL_CORE_EXPORT bool isArchiveWithEntries(const QString& file, const QString& suffix);

// Containers being imported on this thread, outermost first: a scope per container run. A zip inside a
// zip goes one level deeper; an archive that holds itself ends at the depth limit.
class OSTREL_CORE_EXPORT NestingScope
{
public:
    NestingScope();
    ~NestingScope();
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;
    // 1 for the outermost container.
    int depth() const { return m_depth; }
    // Whether this container lies deeper than kMaximumArchiveDepth; the warning naming the archive (by
    // the chain of archives it lies in, shownName) is logged then (with origin), and the container is
    // not imported.
    bool tooDeep(const QString& archive, const QString& origin) const;

private:
    int m_depth;
};

// While a container imports files it copied into a temporary folder (or as one temporary file), the
// name the user knows the copy by: the container's name followed by the entry's. A scope per copy,
// on the thread that runs the inner imports; scopes nest as archives do.
class OSTREL_CORE_EXPORT CopyScope
{
public:
    CopyScope(const QString& copyPath, const QString& sourcePath);
    ~CopyScope();
    CopyScope(const CopyScope&) = delete;
    CopyScope& operator=(const CopyScope&) = delete;
};

// The path as the user knows it: a path at or below the copy of a CopyScope of this thread is named
// after its source (an archive inside an archive gives "outer.zip/inner.zip/entry"); any other path
// is returned as it is. Messages about files read from copies name them so.
OSTREL_CORE_EXPORT QString shownName(const QString& path);
// The text with every path at or below a copy of this thread's CopyScopes named as shownName names it.
// The log passes every entry made on the thread through it, so that no message names a copy that is
// removed after the import.
OSTREL_CORE_EXPORT QString shownInText(const QString& text);

// How many archive levels are extracted: an archive, and archives inside it.
constexpr int kMaximumArchiveDepth = 2;

// The imported-file, sample and laser-log sample records handed over since a mark, renamed from the
// temporary copy they were read from to the name of what they came from (an archive's path followed by
// the entry's), so that no record of the session names a file that is removed after the import.
struct RecordMark
{
    int files = 0;
    int samples = 0;
    int logSamples = 0;
};
OSTREL_CORE_EXPORT RecordMark markRecords();
OSTREL_CORE_EXPORT void renameRecords(const RecordMark& since, const QString& copyPath, const QString& sourcePath);

} // namespace importerframe
