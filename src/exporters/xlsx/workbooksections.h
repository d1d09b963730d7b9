#pragma once

class ResultTable;
class XlsxWorkbook;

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

// The result table into the "Data" sheet: header and group titles bold, summary rows italic, start
// and end times as dates.
void writeResultTable(XlsxWorkbook& workbook, int sheet, const ResultTable& table);

} // namespace WorkbookSections
