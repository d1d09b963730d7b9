#pragma once

#include "io/localtimecache.h"
#include "ostrelcore_global.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class ZipArchive;

// A rectangle of cells, rows and columns counted from 1; invalid (all 0) when there is none.
struct OSTREL_CORE_EXPORT XlsxRange
{
    int firstRow = 0;
    int firstColumn = 0;
    int lastRow = 0;
    int lastColumn = 0;

    bool isValid() const { return firstRow > 0 && firstColumn > 0 && lastRow >= firstRow && lastColumn >= firstColumn; }
    int rowCount() const { return isValid() ? lastRow - firstRow + 1 : 0; }
    int columnCount() const { return isValid() ? lastColumn - firstColumn + 1 : 0; }
    bool operator==(const XlsxRange& o) const
    {
        return firstRow == o.firstRow && firstColumn == o.firstColumn && lastRow == o.lastRow && lastColumn == o.lastColumn;
    }
};

// Reads the cells of an .xlsx workbook (Office Open XML spreadsheet): the sheet names in workbook
// order, and per sheet its used range and the value of any cell. Only reading; the program writes
// workbooks through XlsxWorkbook.
//
// Values, as read(): shared, rich and inline strings and cached text results of formulas as QString;
// numbers as double; booleans as bool; error values ("#N/A") as their text; numbers in a date or time
// format (built-in formats 14-22 and 45-47, or a custom format holding y, m, d, h or s outside quotes
// and brackets) and ISO date cells as local QDateTime, counted in the workbook's 1900 system (whose
// serial 60 is the 28th of February 1900, as the spreadsheet programs count it) or its 1904 system.
// A cell that is empty, or holds no value, reads as an invalid QVariant. A formula reads as its
// cached value.
//
// Sizes are bounded: the workbook, relationship and style parts are read whole up to 64 MiB each, a
// sheet and the shared strings are parsed piece by piece as they are inflated (the archive's own
// refusal of bombs applies to every part), a sheet holds at most 100 million cells with a value, and
// cells outside the format's 1,048,576 rows and 16,384 columns make the sheet unreadable. A damaged or
// hostile file gives one error text, never a partial sheet.
//
// A document is used by one thread at a time.
class OSTREL_CORE_EXPORT XlsxDocument
{
public:
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;
    static constexpr qint64 kMaxCells = 100000000;
    static constexpr qint64 kMaxSmallPartBytes = 64LL * 1024 * 1024;

    // Opens the workbook and reads its workbook part (sheet names, date system), its relationships and
    // its styles. With rowLimit above 0 only the rows up to that row are read of any sheet (and of the
    // shared strings only those these rows use): a quick look at the first rows of a large sheet.
    explicit XlsxDocument(const QString& fileName, int rowLimit = 0);
    ~XlsxDocument();
    XlsxDocument(const XlsxDocument&) = delete;
    XlsxDocument& operator=(const XlsxDocument&) = delete;

    // False when the file is no readable workbook; errorString() says why.
    bool isLoaded() const { return m_loaded; }
    // The last failure: of opening, or of selecting a sheet.
    QString errorString() const { return m_error; }
    bool uses1904Dates() const { return m_date1904; }

    QStringList sheetNames() const;
    // Makes the sheet of exactly this name the current one, reading it on its first selection (later
    // selections use what was read). False, the current sheet unchanged, when there is no such sheet
    // or it cannot be read (errorString() then says why).
    bool selectSheet(const QString& name);
    QString currentSheetName() const { return m_currentName; }

    // The current sheet's used range: its <dimension> when it has one, cut to the last row and column
    // that hold a cell element (a declared range cannot make a small sheet look vast), else the extent
    // of its cell elements. Invalid without a current sheet or without cells.
    XlsxRange dimension() const;
    // The value of one cell of the current sheet (row and column from 1).
    QVariant read(int row, int column) const;
    // The instant of a date cell (a date-formatted number) as milliseconds since the epoch, the same
    // instant read() gives as a local date-time, without building one: the local time's offset is
    // looked up once per hour of wall-clock time (every minute near a change of offset). False for a
    // cell that holds no such number.
    bool readEpochMSecs(int row, int column, qint64* msecs) const;

    // "B3" for row 3, column 2; "A1"-style references back to numbers (false when not one).
    static QString cellName(int row, int column);
    static bool parseCellName(const QString& name, int* row, int* column);
    // Whether a number format shows dates or times (the built-in id, with its code for custom ones).
    static bool isDateFormat(int numFmtId, const QString& formatCode);
    // The local date-time of a serial day number in the 1900 or the 1904 system; invalid when it lies
    // outside what a workbook can hold.
    static QDateTime serialToDateTime(double serial, bool date1904);

    struct Cell;
    struct Sheet;

private:
    struct SheetEntry {
        QString name;
        QString part; // the sheet's part in the archive; empty when the relationship is missing
    };

    void open(const QString& fileName);
    std::unique_ptr<Sheet> readSheet(const SheetEntry& entry);
    void loadSharedStrings(qint64 count);
    QVariant value(const Cell& cell, const Sheet& sheet) const;
    const Cell* cellAt(int row, int column) const;

    std::unique_ptr<ZipArchive> m_zip;
    int m_rowLimit = 0;
    bool m_loaded = false;
    bool m_date1904 = false;
    QString m_error;
    std::vector<SheetEntry> m_sheetEntries;
    QString m_sharedStringsPart;
    std::vector<QString> m_sharedStrings;
    bool m_sharedStringsComplete = false;
    std::vector<bool> m_dateStyles; // by cell style index (cellXfs)
    QHash<QString, std::shared_ptr<Sheet>> m_sheets;
    mutable LocalTimeCache m_localTimes;
    std::shared_ptr<Sheet> m_current;
    QString m_currentName;
};
