#pragma once

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVector>

class LaserPositionTracks;
class ResultTable;
class SelectionGroup;
class TimeSeriesData;
class XlsxWorkbook;
struct ExportOptions;

// The sheets of an export workbook that hold what the session keeps besides the result table.
// Each adds its sheet to the workbook and returns the sheet's index.
namespace WorkbookSections {

// The imported mass-spectrometer files and laser logs.
int writeMetadata(XlsxWorkbook& workbook);
// Every data reduction scheme's settings.
int writeDrsSettings(XlsxWorkbook& workbook);
// Every reference material with its accepted values.
int writeReferenceMaterials(XlsxWorkbook& workbook);
// The session's messages.
int writeProcessingLog(XlsxWorkbook& workbook);
// The citations, the program's own among them.
int writeThingsToCite(XlsxWorkbook& workbook);

// One sheet per exported selection with its samples of every exported channel on the index time,
// with absolute and elapsed time and, when the tracks are ready and the options ask, X, Y (and Z).
void writeTimeSeries(XlsxWorkbook& workbook, const QList<QSharedPointer<SelectionGroup>>& groups,
                     const QList<QSharedPointer<TimeSeriesData>>& channels, const LaserPositionTracks* tracks,
                     const ExportOptions& options, const QString& origin);

// The reports of the session's QA/QC modules: names, settings, table rows as cells and the figures
// (PNG images, one list per module in the session's order).
int writeQaqc(XlsxWorkbook& workbook, const QVector<QList<QByteArray>>& figures);

// The result table into the "Data" sheet: header and group titles bold, summary rows italic, start
// and end times as dates.
void writeResultTable(XlsxWorkbook& workbook, int sheet, const ResultTable& table);

} // namespace WorkbookSections
