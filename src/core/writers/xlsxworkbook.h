#pragma once

#include "ostrelcore_global.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

class ReplacementFile;
struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// The program's one way of writing .xlsx workbooks. Sheets are added in order and written cell by
// cell (rows and columns counted from 1); nothing reaches the target file until save(), which
// writes a temporary file beside it and renames it over the target only when the workbook was
// written completely, so a failed save leaves an older file as it was.
//
// Every cell goes through the same checks, so that no input makes the file unreadable:
// - a number that is infinite (either sign) becomes the text "inf", a NaN an empty text;
// - a text longer than a cell holds (32,767 characters) is cut, with a warning naming the cell;
// - a cell outside the sheet's rows and columns, or any other refusal of the library, is an error:
//   save() then fails rather than leave cells out silently.
class OSTREL_CORE_EXPORT XlsxWorkbook
{
public:
    // Heading: bold, font size 15, centred (the header row of a saved table).
    enum Format { Plain = 0, Bold, Italic, Date, Heading };

    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;
    static constexpr int kMaxTextLength = 32767;
    static constexpr int kMaxSheetNameLength = 31;

    explicit XlsxWorkbook(const QString& fileName);
    ~XlsxWorkbook();
    XlsxWorkbook(const XlsxWorkbook&) = delete;
    XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

    QString fileName() const { return m_fileName; }

    // A name the format accepts: the characters []:*?/\ and control characters become "_",
    // apostrophes at either end are
    // dropped, the name is cut to 31 characters (never inside a character outside the basic
    // plane), and an empty result becomes "Sheet".
    static QString validSheetName(const QString& name);
    // The same without the cut and the default: characters the format refuses in sheet names
    // ([]:*?/\ and control characters) become "_", apostrophes at either end are dropped.
    static QString sheetNameCharacters(const QString& name);

    // How a sheet holds its cells until the save. In memory, cells may be written in any order; a
    // streamed sheet writes each row out when the next begins (rows in increasing order only), so
    // that large sheets need little memory. A streamed sheet keeps a temporary file open until the
    // save: when the process could run out of file descriptors, further sheets are held in memory.
    enum class Storage { InMemory, Streamed };

    // Adds a sheet under exactly this name; -1 and an error when the name is not valid for the
    // format or is already used (ignoring case). The sheet added first is the active one.
    int addSheet(const QString& name, Storage storage = Storage::InMemory);
    bool isStreamed(int sheet) const { return sheet >= 0 && sheet < m_sheets.size() && m_sheets.at(sheet).streamed; }
    int sheetCount() const { return int(m_sheets.size()); }
    QString sheetName(int sheet) const;
    // Whether a sheet of that name (ignoring case) exists.
    bool hasSheet(const QString& name) const;
    // The sheet shown when the file is opened.
    void activate(int sheet);

    void writeText(int sheet, int row, int column, const QString& text, Format format = Plain);
    void writeNumber(int sheet, int row, int column, double value, Format format = Plain);
    void writeBool(int sheet, int row, int column, bool value, Format format = Plain);
    // A date and time cell in the date format, at the local time of the value.
    void writeDateTime(int sheet, int row, int column, const QDateTime& time, Format format = Date);
    // A number, truth value, date or text as what it is; anything else as its text form.
    void writeValue(int sheet, int row, int column, const QVariant& value, Format format = Plain);
    // Cells written without a format of their own take the row's.
    void setRowFormat(int sheet, int row, Format format);
    void setColumnWidth(int sheet, int firstColumn, int lastColumn, double width);
    // A PNG image with its top-left corner in the cell, moved right and down by the offsets (pixels).
    void insertImage(int sheet, int row, int column, const QByteArray& png, int xOffset = 0, int yOffset = 0);

    // Cells that were written changed (cut texts), one line each naming sheet and cell.
    QStringList warnings() const { return m_warnings; }
    // Refused writes: the number and the first one's description.
    int errorCount() const { return m_errorCount; }
    QString firstError() const { return m_firstError; }

    // Writes the workbook to the file name; false with the reason in errorString() when it could not
    // be written, or when cells were refused before. The workbook cannot be used afterwards.
    bool save();
    QString errorString() const { return m_errorString; }

    // "B7": the spreadsheet name of a cell.
    static QString cellName(int row, int column);

private:
    struct Sheet
    {
        lxw_worksheet* handle = nullptr;
        QString name;
        QHash<int, Format> rowFormats;
        bool streamed = false;
    };

    lxw_format* format(Format f) const;
    lxw_format* cellFormat(const Sheet& sheet, int row, Format f) const;
    Sheet* sheetFor(int sheet, int row, int column, const char* what);
    void check(int result, const Sheet* sheet, int row, int column, const char* what);
    void addError(const QString& text);
    void discard();

    QString m_fileName;
    // The file the library writes, put in the target's place by save().
    std::unique_ptr<ReplacementFile> m_replacement;
    QString m_targetError;
    QByteArray m_temporaryFolder;
    lxw_workbook* m_workbook = nullptr;
    lxw_format* m_formats[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    QVector<Sheet> m_sheets;
    int m_streamBudget = 0;
    QStringList m_warnings;
    int m_errorCount = 0;
    QString m_firstError;
    QString m_errorString;
};
