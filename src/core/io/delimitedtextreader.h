#pragma once

#include "ostrelcore_global.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class MappedFile;

// A text file held in memory with one read and split into lines without copying; lines are split
// into fields and cells parsed as numbers without allocating per cell. Shared by every importer of
// delimited text.
class OSTREL_CORE_EXPORT DelimitedTextReader
{
public:
    // Auto splits at line feeds when the text holds any, else at carriage returns.
    enum class LineBreak { Auto, LineFeed, CarriageReturn };
    enum class Encoding { Utf8, Gb18030, ShiftJis };

    DelimitedTextReader() = default;
    explicit DelimitedTextReader(QByteArray text, LineBreak breaks = LineBreak::Auto);

    // The largest text a reader holds (a QByteArray holds fewer than 2^31 bytes).
    static constexpr qint64 maxFileSize() { return (qint64(1) << 31) - (qint64(1) << 20); }

    // How the text of a file is held: read into memory of its own, or, for a large file, the file
    // mapped (MappedFile): no fresh buffer to clear and copy into. A mapped text lives as long as the
    // reader (and its copies) hold it: a copy of text() must not outlive them.
    enum class Storage { Read, MayMap };
    // The size from which a file is mapped when the caller allows it.
    static constexpr qint64 mapFromBytes() { return qint64(4) << 20; }

    // Reads the whole file at once. On failure the text is empty, errorText (when given) receives the
    // device's error text (or says the file is larger than maxFileSize(), before anything is read) and
    // the result is false.
    bool readFile(const QString& fileName, QString* errorText = nullptr, LineBreak breaks = LineBreak::Auto,
                  Storage storage = Storage::Read);
    void setText(QByteArray text, LineBreak breaks = LineBreak::Auto);
    // Frees the text and the line index.
    void clear();

    const QByteArray& text() const { return m_text; }
    // Whether the text is the mapped file, and whether that file became shorter while it was held,
    // so that the bytes past its new end read as zeros: the text is then no longer the file's.
    bool isMapped() const { return m_mapping != nullptr; }
    bool cutShort() const;
    std::string_view view() const { return {m_text.constData(), size_t(m_text.size())}; }
    char lineBreak() const { return m_break; }

    // The number of pieces between line breaks, the (possibly empty) piece after a final break included.
    int lineCount() const { return int(m_starts.size()); }
    // Line i without its line break and without one trailing carriage return; a line index beyond the
    // last (or below 0) reads as an empty line.
    std::string_view line(int i) const;
    // Line i as stored: without its line break, a trailing carriage return kept.
    std::string_view rawLine(int i) const;
    // The line that holds the byte at offset.
    int lineAt(qsizetype offset) const;
    // Whether a line break follows line i.
    bool hasLineBreak(int i) const;
    // The first line in [first, last] that contains needle, or -1.
    int findLine(std::string_view needle, int first = 0, int last = INT_MAX) const;
    QString lineText(int i, Encoding encoding = Encoding::Utf8) const;

    static QString decode(std::string_view bytes, Encoding encoding);
    static QString decode(const QByteArray& bytes, Encoding encoding);
    static QByteArray encode(const QString& text, Encoding encoding);

    // Splits one line (or record, see recordEnd()) at the separator into its fields, empty ones kept, as
    // RFC 4180 reads them: a field that begins with a double quote (blanks before it allowed) runs to its
    // closing quote and may hold the separator, line breaks and doubled quotes, which read as one; what
    // follows the closing quote up to the separator is kept after the quoted text, and an unclosed quote
    // runs to the end of the line. A line without quotes is only cut at its separators.
    // The fields are views of the line, except those that held a doubled quote or text after the closing
    // quote: they are views of `unquoted`, which is cleared, reserved to the line's size (so that it never
    // moves while it is filled) and valid until its next use. The vector is reused: once it has grown to
    // the widest line nothing is allocated.
    static void splitFields(std::string_view line, char separator, std::vector<std::string_view>& fields,
                            std::string& unquoted);
    // As above with a buffer of the calling thread's own for the fields that need one: they are valid
    // until the thread's next split, so a caller that keeps the fields of two lines uses the form above.
    static void splitFields(std::string_view line, char separator, std::vector<std::string_view>& fields);
    // The same split of decoded text.
    static QStringList splitText(const QString& line, QChar separator = QLatin1Char(','));
    // Splits a header line into its names, empty ones kept, except one blank last field: a header
    // written with a trailing separator names no column there. Quoted names are read as splitFields does.
    static QStringList headerFields(const QString& line, QChar separator = QLatin1Char(','));

    // Whether a quoted field is still open at the end of the text (a line whose record goes on).
    static bool endsInsideQuotes(std::string_view text, char separator);
    static bool endsInsideQuotes(const QString& text, QChar separator);
    // Whether a record holds a quote that RFC 4180 does not write: a quoted field that closes nowhere, a
    // quote inside a field that does not begin with one ("7"Li"), or text after a field's closing quote.
    // A text rewritten by unquoteFields() holds no other quotes than those of the fields that need them,
    // so a quote this finds there is one the file got wrong; a line read by its fields cannot be read
    // as meant.
    static bool hasStrayQuote(std::string_view record, char separator);
    // The end of the record of decoded text that begins at `from`: the first line feed outside quoted
    // fields, or the text's size. A quote that closes nowhere ends the record at its line's feed.
    // A caller that walks the records in order passes the same `noCloseFrom` (starting at INT_MAX) to
    // every call: once a quote closed nowhere, no later one is looked for to the end again, and the walk
    // stays linear however many lines open quotes that never close.
    static int recordEnd(const QString& text, int from, QChar separator, int* noCloseFrom = nullptr);
    // The last line of the record that begins at line `first`: `first` itself unless a quoted field opened
    // there holds line breaks, then the line where it (and any later one opened on that line) closes. A
    // quote that closes nowhere leaves the record one line: the line is read as it stands. Once a quote
    // closed nowhere, no quote opened on a later line is looked for to the end again (it cannot close
    // either: every line after the first was read inside quotes), so a walk over the records is linear;
    // that memory makes the call unfit for several threads on one reader at once.
    int recordEnd(int first, char separator) const;
    // Lines first to last as the text holds them, the breaks between them kept, without one trailing
    // carriage return.
    std::string_view record(int first, int last) const;
    // The same lines decoded, every break between them one line feed (a quoted field written with
    // carriage returns and line feeds holds the same text as one written with line feeds).
    QString recordText(int first, int last, Encoding encoding = Encoding::Utf8) const;
    // The names of the header record that begins at line `first`, as headerFields splits them: a quoted
    // name may hold the separator and line breaks, and the record then runs on to the line where its
    // quote closes (recordEnd). `last` (when given) receives the record's last line: the rows begin after it.
    QStringList headerRecord(int first, char separator = ',', int* last = nullptr,
                             Encoding encoding = Encoding::Utf8) const;

    // Text saved as UTF-16 ("Unicode" in Windows programs): by its byte-order mark, or, without one, by
    // the zero bytes of plain characters at every other place of the first bytes (the little- or big-endian
    // form of ASCII text). Every reader of lines detects it by this one test.
    enum class Utf16 { None, LittleEndian, BigEndian };
    static Utf16 utf16Of(std::string_view head);
    // The bytes as UTF-8 when they are UTF-16 (utf16Of), begun with the UTF-8 byte-order mark so that a
    // reader takes it off as it does in a UTF-8 file; other bytes are handed back as they are. A
    // character that UTF-16 cannot hold (a lone surrogate) becomes U+FFFD.
    static QByteArray utf8OfUtf16(QByteArray bytes, bool* converted = nullptr);

    // The UTF-8 byte-order mark some programs write before a text's first byte.
    static constexpr std::string_view byteOrderMark() { return "\xEF\xBB\xBF"; }
    static bool startsWithByteOrderMark(std::string_view text) { return text.substr(0, 3) == byteOrderMark(); }
    // Takes a UTF-8 byte-order mark off the start of the held text, so that the first line's first field
    // is what the file wrote after it (a quoted field is then read as one); the line breaks stay those
    // the text was split at. False when the text has none (or is a mapped file that became shorter).
    bool dropByteOrderMark();
    // Takes the byte-order marks off the starts of the lines after the first (a file appended to another
    // brings its mark along), so that such a line reads as the line after the mark. False when there was
    // none (or the text is a mapped file that became shorter).
    bool dropInnerByteOrderMarks();

    // Rewrites the held text so that every record reads as before with no more quotes than its fields
    // need: a quoted field whose text holds neither the separator, nor a line break, nor begins with a
    // quote is written bare; the others are written quoted, their quotes doubled. Every line keeps its
    // index (a field that holds line breaks keeps them inside its quotes). A line whose quote closes
    // nowhere is left as written, and so is every line after it: whether that quote closes is read over
    // all of them, and one of them written anew could close it. Each record is rewritten on its own, so
    // a rewritten text is rewritten again to itself. Readers that look at lines by their shape (a number at the start of a
    // row, a key at the start of a header line) then read a row written with quotes, as a spreadsheet may
    // save it, as the same row without them. A record that holds a stray quote (hasStrayQuote: text after
    // a closing quote, a quote inside a field) is left as written, so that the readers' checks of the
    // lines they read by their fields find it as the file has it. False when nothing was changed: no
    // quote in the text, or a mapped file that became shorter while it was read (left to the caller's
    // cutShort() test).
    bool unquoteFields(char separator);
    // A line (or a few, with their breaks) rewritten as unquoteFields() rewrites a text.
    static QByteArray plainLine(const QByteArray& line, char separator);
    // The record's fields written as unquoteFields() writes them, appended to `out`.
    static void appendPlainFields(std::string_view record, char separator, std::string& out);

    // The cell as a number, as a user would read it: blanks around it are ignored, a leading "+" is
    // allowed, the whole cell must be the number. False (and 0) for anything else, the empty cell included.
    static bool toDouble(std::string_view cell, double& value);
    // Whether the line's first field, read as RFC 4180 reads it, is a number (toDouble): the first field
    // of a data row.
    static bool firstFieldIsNumber(std::string_view line, char separator);

    // Whether the bytes can be text: no control characters but tab, line feed and carriage return (a NUL
    // in a header would silently cut or change a name).
    static bool isText(std::string_view bytes);
    // "Could not load the file \"%1\" because line %2 holds characters that are not text."
    static QString notTextMessage(const QString& fileName, int lineIndex);

    // A name read from a header with its blanks simplified (QString::simplified), except that the line
    // breaks a quoted name holds stay, each line simplified on its own.
    static QString simplifiedName(const QString& field);

    static std::string_view trimmed(std::string_view text);
    static bool isBlank(std::string_view text) { return trimmed(text).empty(); }

private:
    void indexLines(LineBreak breaks);

    QByteArray m_text;
    std::shared_ptr<const MappedFile> m_mapping; // the bytes of m_text when it is mapped
    std::vector<qsizetype> m_starts;
    char m_break = '\n';
    // The first line from which recordEnd found a quoted field that closes nowhere, for its separator.
    mutable int m_noCloseFrom = INT_MAX;
    mutable char m_noCloseSeparator = 0;
};
