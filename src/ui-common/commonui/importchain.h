#pragma once

#include "ostrelui_global.h"

#include <QString>

// Pieces of the import actions that other code (and the tests) reach on their own.
namespace importchain {

// One megabyte in the import texts; the size warning comes above ten of them.
constexpr qint64 kBytesPerMegabyte = 1000000;
constexpr qint64 kSizeWarningBytes = 10000000;

// "Import summary: ..." with the counts of one chain.
OSTREL_UI_COMMON_EXPORT QString summaryText(int selected, int imported, int unmatched, int failed);
// Scans a folder (subfolders too, links to folders not followed) the way the importers will see it:
// the byte total of the files an importer accepts; empty files are skipped with a debug entry. With
// importerNames, the names of the importers that accept them are added to it.
OSTREL_UI_COMMON_EXPORT qint64 scanFolder(const QString& folder, QStringList* importerNames = nullptr);
// The entries of a chain that did not become imported files: those selected less those imported and
// those no importer took. Inner importers of a folder or archive do not end their outer one failed, so
// the count comes from what the session gained, not from the importers' own flags.
OSTREL_UI_COMMON_EXPORT int failedEntries(int selected, int imported, int unmatched);
// True from the start of a chain until its last importer has ended.
OSTREL_UI_COMMON_EXPORT bool chainRunning();
OSTREL_UI_COMMON_EXPORT int pendingCount();
// The date-format prompt of a format asked about once; false when cancelled.
OSTREL_UI_COMMON_EXPORT bool askDateFormat(const QString& formatName, const QString& formatKey, const QString& flagKey);
// After the last importer: bounds of every input channel (in parallel), the total beam, the views
// told, and the dwell-time warning.
OSTREL_UI_COMMON_EXPORT void runPostImportStep();

} // namespace importchain
