/*
 * Builds an .xlsx workbook through libxlsxwriter and puts it at its target only when it is
 * complete. The constructor reserves a temporary file through ReplacementFile and opens the
 * library's workbook on it; sheets are then added, and cells, formats, widths and images go in by
 * the index addSheet() returned, with rows and columns counted from 1. Refused writes do not stop
 * the caller: they are counted and the first text is kept, and save() then fails instead of
 * delivering a workbook with gaps. save() closes the workbook, checks its XML parts for cut ends
 * and renames or copies the file to the target. After that the workbook pointer is null, and later
 * cell writes do nothing.
 */
#include "writers/xlsxworkbook.h"

#include "log/log.h"
#include "writers/outputfile.h"
#include "zip/ziparchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <xlsxwriter.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Looks the text up under the context "XlsxWorkbook", so the helpers and the class share one set
// of translations; a text without a translation comes back as it is.
QString tr(const char* text)
{
    return QCoreApplication::translate("XlsxWorkbook", text);
}

// Cuts a text to at most n UTF-16 units without splitting a surrogate pair.
QString cutText(const QString& text, int n)
{
    if (text.size() <= n)
        return text;
    int end = n;
    // With n = 3 and the units a, b, high, low, c, the cut would fall between the two surrogates;
    // end goes back to 2 and "ab" is returned. The result can therefore be one unit shorter than
    // n.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

// How many more files this process may open, keeping a reserve for everything else: the soft limit
// is raised to the hard one first.
int streamableSheets()
{
    // A result of 0 is a normal answer: addSheet() then keeps its sheets in memory instead of
    // streaming them.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // The raised limit counts only when the system accepted it; otherwise the old soft limit
        // stays the base of the calculation.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    const qint64 open = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
    const qint64 soft = limit.rlim_cur == RLIM_INFINITY ? 65536 : qint64(limit.rlim_cur);
    constexpr qint64 reserve = 128;
    // With a soft limit of 1024 and 40 files open, 1024 - 40 - 128 leaves 856 sheets. With a limit
    // of 150 the difference is -18, which the clamp turns into 0; the upper bound also keeps a
    // huge limit within an int.
    return int(std::clamp<qint64>(soft - open - reserve, 0, 60000));
}

QString libraryError(int error)
{
    return QString::fromUtf8(lxw_strerror(lxw_error(error)));
}

// The first XML part of a written workbook that does not end with the end of the element it begins
// with (its text was cut short), or an empty text when every part is whole.
QString shortPart(const QString& path)
{
    // ZipArchive reports trouble by exceptions; an archive that cannot be read is returned as a
    // short part too, so that save() has one test for both cases.
    try {
        const ZipArchive zip(path);
        for (const QString& name : zip.names()) {
            if (!name.endsWith(QLatin1String(".xml")) && !name.endsWith(QLatin1String(".rels")))
                continue;
            ZipArchive::Stream stream(zip, name);
            QByteArray head;
            QByteArray tail;
            char buffer[1 << 16];
            for (qint64 n; (n = stream.read(buffer, sizeof buffer)) > 0;) {
                // Only the first 1024 bytes are kept for finding the root element, so its name has
                // to lie within them.
                if (head.size() < 1024)
                    head.append(buffer, int(qMin<qint64>(n, 1024 - head.size())));
                tail.append(buffer, int(n));
                // The tail is cut back to 256 bytes only after it has passed 131072, so a large
                // sheet is checked in bounded memory and without a copy for each block read. The
                // 256 bytes must hold the root's end tag and any blanks after it.
                if (tail.size() > (1 << 17))
                    tail = tail.right(256);
            }
            // The root element: the first one after the declaration.
            int start = head.indexOf('<');
            // Skips the declaration, comments and a document type, which begin with "<?" or "<!".
            // A part without any element, an empty one included, leaves start at -1 and counts as
            // short.
            while (start >= 0 && start + 1 < head.size() && (head.at(start + 1) == '?' || head.at(start + 1) == '!'))
                start = head.indexOf('<', start + 1);
            if (start < 0)
                return name;
            int end = start + 1;
            // The name ends at a blank, a slash or the closing bracket: "<worksheet xmlns=..."
            // gives "worksheet", and the part must then end with "</worksheet>". A zero byte ends
            // the name as well, since strchr also finds the terminator of its list.
            while (end < head.size() && !std::strchr(" \t\r\n/>", head.at(end)))
                ++end;
            const QByteArray root = head.mid(start + 1, end - start - 1);
            const QByteArray last = tail.trimmed();
            const int close = head.indexOf('>', start);
            // A root such as "<a/>" has no end tag; it is whole when the slash stands before the
            // first closing bracket and the part ends with "/>".
            const bool selfClosed = close > 0 && head.at(close - 1) == '/' && last.endsWith("/>");
            if (root.isEmpty() || !(last.endsWith("</" + root + ">") || selfClosed))
                return name;
        }
    } catch (const std::exception&) {
        return QStringLiteral("(the archive)");
    }
    return QString();
}

} // namespace

XlsxWorkbook::XlsxWorkbook(const QString& fileName) : m_fileName(fileName)
{
    // The library writes the whole file when the workbook is closed; it goes to a temporary name
    // (beside the target, or in the temporary folder for a device or a pipe) and then takes the
    // target's place.
    m_replacement = std::make_unique<ReplacementFile>(fileName);
    m_targetError = m_replacement->reserve();
    // A target that may not be written still gets its workbook, so that the cells go in as usual;
    // save() then fails with the reason, and the library, never closed, writes nothing.
    const QString written = m_targetError.isEmpty() ? m_replacement->temporaryPath() : fileName;
    // The library's own temporary files (the sheets' text) go where the check of a short part
    // looks for room.
    m_temporaryFolder = QFile::encodeName(QDir::tempPath());
    // Zeroed first, so that the options not set here are off and hold no stray values from the
    // stack.
    lxw_workbook_options options;
    std::memset(&options, 0, sizeof(options));
    options.tmpdir = m_temporaryFolder.data();
    m_workbook = workbook_new_opt(QFile::encodeName(written).constData(), &options);
    // Without a workbook the object stays usable: sheetFor() returns null for the writes,
    // addSheet() returns -1, and save() reports the error recorded here.
    if (!m_workbook) {
        addError(tr("The workbook could not be created in memory."));
        return;
    }
    // A null format means the library's default look, so Plain needs no format object of its own.
    m_formats[Plain] = nullptr;
    m_formats[Bold] = workbook_add_format(m_workbook);
    m_formats[Italic] = workbook_add_format(m_workbook);
    m_formats[Date] = workbook_add_format(m_workbook);
    m_formats[Heading] = workbook_add_format(m_workbook);
    // The workbook is kept here and still accepts cells, but the recorded error makes save() fail.
    if (!m_formats[Bold] || !m_formats[Italic] || !m_formats[Date] || !m_formats[Heading]) {
        addError(tr("The cell formats of the workbook could not be made."));
        return;
    }
    format_set_bold(m_formats[Bold]);
    format_set_italic(m_formats[Italic]);
    // In a number format, month and minute share one letter and are told apart by position: after
    // the hours it means minutes, whatever its case.
    format_set_num_format(m_formats[Date], "yyyy-mm-dd hh:MM:ss.000");
    format_set_bold(m_formats[Heading]);
    format_set_font_size(m_formats[Heading], 15);
    format_set_align(m_formats[Heading], LXW_ALIGN_CENTER);
    // Measured once. Each streamed sheet keeps a temporary file open until the workbook is closed,
    // so addSheet() takes one from this budget for each of them.
    m_streamBudget = streamableSheets();
}

XlsxWorkbook::~XlsxWorkbook()
{
    discard();
}

// May be called repeatedly: the pointer is cleared after the free, so the destructor does nothing
// after a save() or an earlier call. The sheet handles die with the workbook. The reserved
// temporary file is not touched here; it goes with m_replacement.
void XlsxWorkbook::discard()
{
    if (!m_workbook)
        return;
    // Dropped unwritten: nothing was written to disk yet.
    lxw_workbook_free(m_workbook);
    m_workbook = nullptr;
}

// Replaces what a sheet name may not contain and strips apostrophes at both ends, without limiting
// the length: "'a/b'" becomes "a_b". The result can be empty.
QString XlsxWorkbook::sheetNameCharacters(const QString& name)
{
    QString valid = name;
    for (QChar& c : valid) {
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    while (valid.startsWith(QLatin1Char('\'')))
        valid.remove(0, 1);
    while (valid.endsWith(QLatin1Char('\'')))
        valid.chop(1);
    return valid;
}

QString XlsxWorkbook::validSheetName(const QString& name)
{
    QString valid = cutText(sheetNameCharacters(name), kMaxSheetNameLength);
    // The cut can leave an apostrophe from the middle of the name at its end, so the end is
    // stripped again. Shortening comes first for that reason.
    while (valid.endsWith(QLatin1Char('\'')))
        valid.chop(1);
    // A name of nothing but apostrophes ends up here. The fallback is not made unique; a second
    // "Sheet" is refused by addSheet().
    if (valid.isEmpty())
        valid = QStringLiteral("Sheet");
    return valid;
}

// Compares without regard to case, because spreadsheet programs take "Data" and "data" for the
// same sheet.
bool XlsxWorkbook::hasSheet(const QString& name) const
{
    for (const Sheet& s : m_sheets) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Returns the index that the other methods take, counted from 0, or -1 with the reason recorded.
// The name is not repaired here: it must already be what validSheetName() would return, so that a
// caller never gets a sheet under a name it did not ask for. A refused sheet also makes save()
// fail.
int XlsxWorkbook::addSheet(const QString& name, Storage storage)
{
    if (!m_workbook)
        return -1;
    if (name != validSheetName(name) || hasSheet(name)) {
        addError(tr("The sheet name \"%1\" is not valid in a workbook or is already used.").arg(name));
        return -1;
    }
    const QByteArray utf8 = name.toUtf8();
    const lxw_error valid = workbook_validate_sheet_name(m_workbook, utf8.constData());
    if (valid != LXW_NO_ERROR) {
        addError(tr("The sheet name \"%1\" was refused: %2").arg(name, libraryError(valid)));
        return -1;
    }
    // The library streams the sheets added while its constant-memory option is set.
    const bool streamed = storage == Storage::Streamed && m_streamBudget > 0;
    m_workbook->options.constant_memory = streamed ? LXW_TRUE : LXW_FALSE;
    lxw_worksheet* handle = workbook_add_worksheet(m_workbook, utf8.constData());
    // Reset at once, so that the option applies to this one sheet and not to the workbook as a
    // whole.
    m_workbook->options.constant_memory = LXW_FALSE;
    if (streamed && handle)
        --m_streamBudget;
    if (!handle) {
        addError(tr("The sheet \"%1\" could not be added.").arg(name));
        return -1;
    }
    Sheet s;
    s.handle = handle;
    s.name = name;
    s.streamed = streamed;
    m_sheets.append(s);
    return int(m_sheets.size()) - 1;
}

QString XlsxWorkbook::sheetName(int sheet) const
{
    return sheet >= 0 && sheet < m_sheets.size() ? m_sheets.at(sheet).name : QString();
}

void XlsxWorkbook::activate(int sheet)
{
    if (sheet >= 0 && sheet < m_sheets.size())
        worksheet_activate(m_sheets[sheet].handle);
}

// Column letters have no zero digit, hence the c - 1 in both steps. Column 28 gives 27 % 26 = 1,
// "B", then 27 / 26 = 1, "A": "AB". Column 26 gives "Z" and stops, as 25 / 26 is 0.
QString XlsxWorkbook::cellName(int row, int column)
{
    QString letters;
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(QLatin1Char('A').unicode() + (c - 1) % 26));
    return letters + QString::number(row);
}

// Keeps the first text only, since later errors often follow from it; the count tells save() how
// many there were.
void XlsxWorkbook::addError(const QString& text)
{
    if (m_errorCount++ == 0)
        m_firstError = text;
}

lxw_format* XlsxWorkbook::format(Format f) const
{
    return f >= Plain && f <= Heading ? m_formats[f] : nullptr;
}

// Plain takes on the format set for the row, and any other format wins over it. The row's format
// is looked up at the moment of the write, so setRowFormat() should come before the cells of its
// row.
lxw_format* XlsxWorkbook::cellFormat(const Sheet& sheet, int row, Format f) const
{
    if (f == Plain)
        return format(sheet.rowFormats.value(row, Plain));
    return format(f);
}

// The common gate of the writing methods: null means the write must be dropped. A missing workbook
// adds no error, as its cause was recorded before or it was already saved. The pointer leads into
// m_sheets and should not be kept across addSheet(), which may move the entries.
XlsxWorkbook::Sheet* XlsxWorkbook::sheetFor(int sheet, int row, int column, const char* what)
{
    if (!m_workbook)
        return nullptr;
    if (sheet < 0 || sheet >= m_sheets.size()) {
        addError(tr("A %1 was written to a sheet that does not exist.").arg(QLatin1String(what)));
        return nullptr;
    }
    Sheet* s = &m_sheets[sheet];
    // The range is checked before the callers subtract 1 and cast to the library's unsigned types,
    // where row 0 would wrap round to a huge number.
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns) {
        addError(tr("The %1 at row %2, column %3 of the sheet \"%4\" lies outside the %5 rows and %6 columns "
                    "a sheet holds.")
                     .arg(QLatin1String(what))
                     .arg(row)
                     .arg(column)
                     .arg(s->name)
                     .arg(kMaxRows)
                     .arg(kMaxColumns));
        return nullptr;
    }
    return s;
}

void XlsxWorkbook::check(int result, const Sheet* sheet, int row, int column, const char* what)
{
    if (result == LXW_NO_ERROR)
        return;
    addError(tr("The %1 %2!%3 could not be written: %4")
                 .arg(QLatin1String(what), sheet->name, cellName(row, column), libraryError(result)));
}

void XlsxWorkbook::writeText(int sheet, int row, int column, const QString& text, Format f)
{
    Sheet* s = sheetFor(sheet, row, column, "cell");
    if (!s)
        return;
    QString value = text;
    // A cut is a warning and not an error: it does not raise m_errorCount, so save() can still
    // succeed. The length is counted in UTF-16 units, and cutText() may give one less than the
    // limit.
    if (value.size() > kMaxTextLength) {
        value = cutText(value, kMaxTextLength);
        const QString warning = tr("The text of the cell %1!%2 had %3 characters; a cell holds %4, so it was cut.")
                                    .arg(s->name, cellName(row, column))
                                    .arg(text.size())
                                    .arg(kMaxTextLength);
        m_warnings.append(warning);
        OvLog().warningWithOrigin(warning, OV_ORIGIN);
    }
    lxw_format* fmt = cellFormat(*s, row, f);
    if (value.isEmpty()) {
        // An empty text is no cell; with a format it is a formatted blank.
        if (fmt)
            check(worksheet_write_blank(s->handle, lxw_row_t(row - 1), lxw_col_t(column - 1), fmt), s, row, column,
                  "cell");
        return;
    }
    // The format spells characters as "_xHHHH_" (the library does so for control characters); a
    // text that holds such a spelling itself gets its underscore escaped, or readers would decode it.
    if (value.contains(QLatin1String("_x"))) {
        static const QRegularExpression spelling(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
        value.replace(spelling, QStringLiteral("_x005F_\\1"));
    }
    const QByteArray utf8 = value.toUtf8();
    check(worksheet_write_string(s->handle, lxw_row_t(row - 1), lxw_col_t(column - 1), utf8.constData(), fmt), s, row,
          column, "cell");
}

void XlsxWorkbook::writeNumber(int sheet, int row, int column, double value, Format f)
{
    // A number cell cannot hold NaN or infinity. NaN takes the way of an empty text: a formatted
    // blank where a format applies, else no cell.
    if (std::isnan(value)) {
        writeText(sheet, row, column, QString(), f);
        return;
    }
    if (std::isinf(value)) {
        writeText(sheet, row, column, QStringLiteral("inf"), f);
        return;
    }
    Sheet* s = sheetFor(sheet, row, column, "cell");
    if (!s)
        return;
    check(worksheet_write_number(s->handle, lxw_row_t(row - 1), lxw_col_t(column - 1), value, cellFormat(*s, row, f)),
          s, row, column, "cell");
}

void XlsxWorkbook::writeBool(int sheet, int row, int column, bool value, Format f)
{
    Sheet* s = sheetFor(sheet, row, column, "cell");
    if (!s)
        return;
    check(worksheet_write_boolean(s->handle, lxw_row_t(row - 1), lxw_col_t(column - 1), value ? 1 : 0,
                                  cellFormat(*s, row, f)),
          s, row, column, "cell");
}

// Writes the moment in local time, as the format stores no time zone. The format f is passed on as
// given; replacing Plain with Date is done in writeValue(). An invalid time is treated as an empty
// text.
void XlsxWorkbook::writeDateTime(int sheet, int row, int column, const QDateTime& time, Format f)
{
    if (!time.isValid()) {
        writeText(sheet, row, column, QString(), f);
        return;
    }
    const QDateTime local = time.toLocalTime();
    const QDate d = local.date();
    // The format counts days from 1900 and ends with the year 9999.
    if (d.year() < 1900 || d.year() > 9999) {
        writeText(sheet, row, column, local.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")), f);
        return;
    }
    Sheet* s = sheetFor(sheet, row, column, "cell");
    if (!s)
        return;
    const QTime t = local.time();
    lxw_datetime dt;
    dt.year = d.year();
    dt.month = d.month();
    dt.day = d.day();
    dt.hour = t.hour();
    dt.min = t.minute();
    // The library takes the milliseconds as a fraction of the seconds: 5 s and 250 ms become 5.25.
    dt.sec = t.second() + t.msec() / 1000.0;
    check(worksheet_write_datetime(s->handle, lxw_row_t(row - 1), lxw_col_t(column - 1), &dt, cellFormat(*s, row, f)),
          s, row, column, "cell");
}

// Chooses the cell's type by the type the variant holds, not by what its text looks like: a string
// "12" stays text.
void XlsxWorkbook::writeValue(int sheet, int row, int column, const QVariant& value, Format f)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
        writeText(sheet, row, column, QString(), f);
        return;
    case QMetaType::Bool:
        writeBool(sheet, row, column, value.toBool(), f);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        // Cells hold doubles, so whole numbers are exact up to 2^53 (9007199254740992); beyond
        // that neighbouring integers can fall together.
        writeNumber(sheet, row, column, value.toDouble(), f);
        return;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        // A date without a time is written as midnight. Plain becomes Date, since the cell would
        // otherwise show its bare day number; this also means that a date does not take on its
        // row's format.
        writeDateTime(sheet, row, column, value.toDateTime(), f == Plain ? Date : f);
        return;
    default:
        writeText(sheet, row, column, value.toString(), f);
        return;
    }
}

void XlsxWorkbook::setRowFormat(int sheet, int row, Format f)
{
    Sheet* s = sheetFor(sheet, row, 1, "row format");
    if (!s)
        return;
    // Remembered here as well as given to the library, because cellFormat() needs it for the cells
    // written later. Column 1 in the call above only satisfies the range check.
    s->rowFormats.insert(row, f);
    check(worksheet_set_row(s->handle, lxw_row_t(row - 1), LXW_DEF_ROW_HEIGHT, format(f)), s, row, 1, "row format");
}

void XlsxWorkbook::setColumnWidth(int sheet, int firstColumn, int lastColumn, double width)
{
    // Checking the last column is enough for the upper limit, since the first may not exceed it. A
    // first column below 1 or past the last is ignored without an error.
    Sheet* s = sheetFor(sheet, 1, lastColumn, "column width");
    if (!s || firstColumn < 1 || firstColumn > lastColumn)
        return;
    check(worksheet_set_column(s->handle, lxw_col_t(firstColumn - 1), lxw_col_t(lastColumn - 1), width, nullptr), s, 1,
          firstColumn, "column width");
}

void XlsxWorkbook::insertImage(int sheet, int row, int column, const QByteArray& png, int xOffset, int yOffset)
{
    Sheet* s = sheetFor(sheet, row, column, "image");
    if (!s || png.isEmpty())
        return;
    lxw_image_options options;
    // Only the two offsets are set; the zeroing keeps the other options from holding stray values.
    std::memset(&options, 0, sizeof(options));
    options.x_offset = xOffset;
    options.y_offset = yOffset;
    check(worksheet_insert_image_buffer_opt(s->handle, lxw_row_t(row - 1), lxw_col_t(column - 1),
                                            reinterpret_cast<const unsigned char*>(png.constData()), size_t(png.size()),
                                            &options),
          s, row, column, "image");
}

// Can succeed once: it ends with the workbook closed or dropped, and a further call returns false.
// The steps go from cheap to final, and the target is touched only by replaceTarget() at the end.
bool XlsxWorkbook::save()
{
    if (!m_targetError.isEmpty()) {
        m_errorString = m_targetError;
        discard();
        return false;
    }
    if (!m_workbook) {
        // Reached when the constructor could not make the workbook (its error is the first one) or
        // when save() has already run.
        m_errorString = m_firstError.isEmpty() ? tr("The workbook was already saved.") : m_firstError;
        return false;
    }
    // A single refused write fails the whole save. The workbook is dropped unclosed and the
    // temporary file removed, so an existing file target stays as it was.
    if (m_errorCount > 0) {
        m_errorString = m_errorCount == 1
                            ? m_firstError
                            : tr("%1 writes were refused; the first: %2").arg(m_errorCount).arg(m_firstError);
        discard();
        m_replacement.reset();
        return false;
    }
    // Cleared so that an errno left by some earlier call is not reported as the reason for a
    // failed close.
    errno = 0;
    const lxw_error closed = workbook_close(m_workbook);
    // workbook_close() frees the workbook even when it fails, so the pointer must be cleared
    // before any return, or discard() would free it a second time.
    m_workbook = nullptr;
    if (closed != LXW_NO_ERROR) {
        // The library names the step that failed; the system's reason is what the user can act on.
        const int systemError = errno;
        m_errorString = systemError != 0 ? QStringLiteral("%1 (%2)").arg(outputfile::systemReason(systemError),
                                                                          libraryError(closed))
                                         : libraryError(closed);
        m_replacement.reset();
        return false;
    }
    // The library does not check its writes into its temporary files: a sheet cut short there by a
    // full disk is zipped as it is and the save reported as done. Every part must end as it began.
    const QString part = shortPart(m_replacement->temporaryPath());
    if (!part.isEmpty()) {
        // Tries to write as many bytes as the finished archive has, plus 1 MiB, to learn the
        // system's reason. The size has to be read before the reset below, which removes the file.
        // When the trial succeeds, a general text stands in for the reason.
        const QString noRoom = outputfile::roomRefusal(QDir::tempPath(), QFileInfo(m_replacement->temporaryPath()).size() + (1 << 20));
        m_errorString = tr("the part %1 of the workbook was cut short in the temporary folder %2: %3")
                            .arg(part, QDir::tempPath(), noRoom.isEmpty() ? tr("it had no room") : noRoom);
        m_replacement.reset();
        return false;
    }
    const QString error = m_replacement->replaceTarget();
    // Removes the temporary file if the replacement failed; a committed file is left alone.
    m_replacement.reset();
    if (!error.isEmpty()) {
        m_errorString = error;
        return false;
    }
    return true;
}
