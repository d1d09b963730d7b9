#pragma once

#include "ostrelcore_global.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ImportedLaserLogFile;
class ImportedMassSpecFile;

// What the text and the workbook export write besides the result table, walked the same way for
// both: the imported-file tables, the reference-material labels, the log, the QA/QC reports' tables
// and the citations. Each export gives the rows its own lines or cells.
namespace SessionSections {

// The column headers of the imported mass-spectrometer files and of the laser logs.
OSTREL_CORE_EXPORT QStringList massSpecFileHeader();
OSTREL_CORE_EXPORT QStringList laserLogFileHeader();
// Every imported mass-spectrometer file (laser log) of the session in its order, visited under the
// data manager's imported-files lock: the visitor must not ask the data manager for its files.
OSTREL_CORE_EXPORT void forEachMassSpecFile(const std::function<void(const ImportedMassSpecFile&)>& visit);
OSTREL_CORE_EXPORT void forEachLaserLogFile(const std::function<void(const ImportedLaserLogFile&)>& visit);

// The properties written under each reference material's name, in order.
OSTREL_CORE_EXPORT const QStringList& referenceMaterialLabels();

// One entry of the session's log: its type as a word ("Information", "Warning", ...; empty for a type
// without one).
struct LogRow
{
    QString time;
    QString type;
    QString origin;
    QString message;
};
OSTREL_CORE_EXPORT QList<LogRow> logRows();

// One row of a QA/QC report's HTML tables: its header cells' texts, then its data cells' texts.
struct ReportRow
{
    QStringList headers;
    QStringList cells;
};
OSTREL_CORE_EXPORT QList<ReportRow> reportRows(const QString& html);

// What the session asks to be cited: the program's own reference first (when it has one), then the
// others in alphabetical order, the same in every run. Works without a reference are not listed.
OSTREL_CORE_EXPORT QStringList citations();

} // namespace SessionSections
