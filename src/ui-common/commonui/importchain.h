#pragma once

#include "ostrelui_global.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class AbstractImporter;
class ImportedMassSpecFile;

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

// "Import summary: ..." with the counts of one chain.
OSTREL_UI_COMMON_EXPORT QString summaryText(int selected, int imported, int unmatched, int failed);
// Scans a folder (subfolders too, links to folders not followed) the way the importers will see it:
// the byte total of the files an importer accepts; empty files are skipped with a debug entry. With
// importerNames, the names of the importers that accept them are added to it, and with firstFiles the
// first file of each of those importers.
OSTREL_UI_COMMON_EXPORT qint64 scanFolder(const QString& folder, QStringList* importerNames = nullptr,
                                          QList<DatedFile>* firstFiles = nullptr);
// The entries of a chain that did not become imported files: those selected less those imported and
// those no importer took. The summary takes the larger of this and failedFiles.
OSTREL_UI_COMMON_EXPORT int failedEntries(int selected, int imported, int unmatched);
// The files a chain's importers did not import: a folder or archive counts the files inside it that it
// noted as not imported, any other importer one when it failed.
OSTREL_UI_COMMON_EXPORT int failedFiles(const QList<AbstractImporter*>& importers);
// True from the start of a chain until its last importer has ended.
OSTREL_UI_COMMON_EXPORT bool chainRunning();
// Stops a running chain after the file being read (a Python importer's script is stopped through
// PythonScriptRun): the files not started yet end at once, unread. False when no chain runs.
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
