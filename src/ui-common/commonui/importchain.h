#pragma once

#include "ostrelui_global.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

class AbstractImporter;
class ImportedMassSpecFile;
class LogEntry;

// Pieces of the import actions that other code (and the tests) reach on their own.
namespace importchain {

// One megabyte in the import texts; the size warning comes above ten of them.
constexpr qint64 kBytesPerMegabyte = 1000000;
constexpr qint64 kSizeWarningBytes = 10000000;

// A file whose importer reads its time stamps with a layout the user chooses, with the line of the file
// that layout is for and the time stamp the layout converts (each empty when the importer names none).
struct DatedFile
{
    QString importerName;
    QString path;
    QString stampLine;
    QString stamp;
};
// The file the importer was given, and its time line and stamp when the importer offers them (the
// invokables "dateStampLine()" and "dateStamp()").
OSTREL_UI_COMMON_EXPORT DatedFile datedFile(AbstractImporter* importer, const QString& importerName);

// "Import summary: ..." with the counts of one chain ("- n already loaded" only when files were held,
// "- n not read: the import was stopped at the user's request" only when a stop left files unread),
// then, line by line after "Not imported:", each file left out with its reason and each folder without a
// file to import.
OSTREL_UI_COMMON_EXPORT QString summaryText(int selected, int imported, int unmatched, int failed, int held = 0,
                                            const QStringList& notImported = QStringList(), int stopped = 0);
// Scans a folder (subfolders too, links to folders not followed) the way the importers will see it:
// the byte total of the files an importer accepts; empty files are skipped with a debug entry. With
// importerNames, the names of the importers that accept them are added to it, and with firstFiles the
// first file of each of those importers.
OSTREL_UI_COMMON_EXPORT qint64 scanFolder(const QString& folder, QStringList* importerNames = nullptr,
                                          QList<DatedFile>* firstFiles = nullptr);
// The entries of a chain that did not become imported files: those selected less those imported and
// those no importer took or the session held. The summary takes the larger of this and the failed files.
OSTREL_UI_COMMON_EXPORT int failedEntries(int selected, int imported, int notForImport);
// What a chain's importers left out. A folder or archive counts the files inside it that it noted as not
// imported and those it found held, and names them and the folders it found nothing in; any other
// importer that failed or did not import its file (imported, by chain order, as judged after its run)
// counts one, its file named with what its run logged (reasons, by chain order). The entries of the list
// skipped before the chain ("file (reason)") come first.
struct ChainOutcome
{
    int failedFiles = 0;
    int held = 0;
    // The files inside the containers that a stop left unread: no failure.
    int stopped = 0;
    QStringList notImported;
};
OSTREL_UI_COMMON_EXPORT ChainOutcome outcomeOf(const QList<AbstractImporter*>& importers,
                                               const QVector<QStringList>& reasons,
                                               const QStringList& skipped = QStringList(),
                                               const QVector<bool>& imported = QVector<bool>());
// Whether the logged error came while a chain runs: whether its summary names it is known once the
// summary is logged, so the desktop holds its box back until then.
OSTREL_UI_COMMON_EXPORT bool awaitsSummary(const LogEntry& entry);
// Whether the logged error is one that the error summary of the last chain names with a file it did not
// import: the desktop shows the summary's box instead of one for it. Errors of files that were imported,
// of other sources meanwhile, or of a chain whose summary names nothing keep their own box.
OSTREL_UI_COMMON_EXPORT bool shownInSummary(const LogEntry& entry);
// True from the start of a chain until its last importer has ended.
OSTREL_UI_COMMON_EXPORT bool chainRunning();
// Stops a running chain after the file being read (a Python importer's script is stopped through
// PythonScriptRun): the files not started yet end at once, unread, and so do the files of a folder or
// archive under way (importerframe::requestStop). False when no chain runs.
OSTREL_UI_COMMON_EXPORT bool stopChain();
OSTREL_UI_COMMON_EXPORT int pendingCount();
// The date-format prompt of a format asked about once, showing the file's time line, with the first of
// its layouts that reads the file's time stamp chosen (the first layout when none does); false when
// cancelled.
OSTREL_UI_COMMON_EXPORT bool askDateFormat(const QString& formatName, const QString& formatKey, const QString& flagKey,
                                           const DatedFile& file = DatedFile());
// After the last importer: bounds of every input channel (in parallel), the total beam, the views
// told, and the dwell-time warning about the channels of the files this import added (those not in
// `before`); an import that added none asks nothing.
OSTREL_UI_COMMON_EXPORT void runPostImportStep(const QList<QSharedPointer<ImportedMassSpecFile>>& before = {});

} // namespace importchain
