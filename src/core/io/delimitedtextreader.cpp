#include "io/delimitedtextreader.h"

#include "io/mappedfile.h"

#include "system/largepages.h"
#include "system/usablecores.h"

#include <QFile>
#include <QObject>
#include <QTextCodec>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include <unistd.h>

DelimitedTextReader::DelimitedTextReader(QByteArray text, LineBreak breaks)
{
    setText(std::move(text), breaks);
}

namespace {

// A large file read in chunks on several threads, each with its own positioned reads of the one
// descriptor: most of the cost is faulting in the fresh pages of the buffer, which threads share
// well. Returns how many bytes from the start were read; the caller reads the rest (0 for a small
// file, or when a read fails, which the caller then meets itself).
qint64 readInParallel(QFile& file, char* buffer, qint64 size)
{
    constexpr qint64 parallelBytes = qint64(32) << 20;
    const int fd = file.handle();
    if (size < parallelBytes || fd < 0 || file.pos() != 0)
        return 0;
    const size_t threads = std::min<size_t>(usableCores(), 8);
    if (threads < 2)
        return 0;
    const qint64 chunk = (size + qint64(threads) - 1) / qint64(threads);
    std::vector<char> complete(threads, 0);
    const auto work = [&](size_t t) {
        const qint64 from = qint64(t) * chunk;
        const qint64 to = std::min(size, from + chunk);
        qint64 at = from;
        while (at < to) {
            const ssize_t got = ::pread(fd, buffer + at, size_t(to - at), off_t(at));
            if (got <= 0)
                return;
            at += got;
        }
        complete[t] = 1;
    };
    runOnThreads(threads, work);
    if (std::find(complete.begin(), complete.end(), 0) != complete.end())
        return 0; // read again the ordinary way, which reports the failure
    // The ordinary reads go on after what was read here.
    return file.seek(size) ? size : 0;
}

// Calls found(p) for every separator in [from, to), in order, with p just after it; the separators are
// found with the library's vectorised search.
template <typename Found>
void forEachBreak(const char* from, const char* to, char separator, Found found)
{
    for (const char* p = from; p < to;) {
        const void* hit = std::memchr(p, separator, size_t(to - p));
        if (!hit)
            return;
        p = static_cast<const char*>(hit) + 1;
        found(p);
    }
}

} // namespace

bool DelimitedTextReader::readFile(const QString& fileName, QString* errorText, LineBreak breaks, Storage storage)
{
    clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    const auto tooLarge = [&](qint64 bytes) {
        if (errorText)
            *errorText = QObject::tr("the file holds %1 bytes or more, more than the %2 bytes that can be read at once")
                             .arg(bytes)
                             .arg(maxFileSize());
        return false;
    };
    // One allocation of the file's size; readAll() would grow its buffer step by step.
    QByteArray text;
    const qint64 size = file.isSequential() ? 0 : file.size();
    if (size > maxFileSize())
        return tooLarge(size);
    if (storage == Storage::MayMap && size >= mapFromBytes()) {
        // The system's cached pages of the file serve as the text: a fresh buffer of the file's size
        // would first be cleared page by page by the system, then filled with a copy.
        std::shared_ptr<const MappedFile> mapping = MappedFile::map(fileName);
        if (mapping && mapping->size() <= maxFileSize()) {
            file.close();
            m_text = QByteArray::fromRawData(mapping->data(), int(mapping->size()));
            m_mapping = std::move(mapping);
            indexLines(breaks);
            return true;
        }
    }
    // Read on one thread, the text comes in chunks small enough to stay in the cache while their line
    // feeds are found, instead of a second pass over the whole text from memory. Carriage returns are
    // the breaks only of a text without line feeds: they are searched for afterwards when asked for or
    // when no line feed was found.
    std::vector<qsizetype> starts;
    bool indexing = breaks != LineBreak::CarriageReturn;
    if (indexing)
        starts.push_back(0);
    const auto indexPiece = [&](qint64 from, qint64 to) {
        const char* const begin = text.constData();
        forEachBreak(begin + from, begin + to, '\n', [&](const char* p) { starts.push_back(p - begin); });
    };
    if (size > 0) {
        text.resize(int(size));
        preferLargePages(text.data(), size_t(size));
        qint64 done = readInParallel(file, text.data(), size);
        // Read in parallel, the text is indexed in parallel too.
        indexing = indexing && done == 0;
        constexpr qint64 indexedPiece = qint64(512) << 10;
        while (done < size) {
            const qint64 got = file.read(text.data() + done, indexing ? std::min(size - done, indexedPiece) : size - done);
            if (got <= 0)
                break;
            if (indexing)
                indexPiece(done, done + got);
            done += got;
        }
        text.truncate(int(done));
    }
    // What follows (a file that grew while it was read, or a pipe) comes in chunks, never beyond the limit.
    char chunk[1 << 16];
    while (file.error() == QFileDevice::NoError) {
        const qint64 got = file.read(chunk, qint64(sizeof chunk));
        if (got <= 0)
            break;
        if (text.size() + got > maxFileSize())
            return tooLarge(text.size() + got);
        text.append(chunk, int(got));
        if (indexing)
            indexPiece(text.size() - got, text.size());
    }
    if (file.error() != QFileDevice::NoError) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    file.close();
    // Line feeds found: they are the breaks (Auto or LineFeed). A text of one line with LineFeed asked
    // for is indexed as well.
    if (indexing && (starts.size() > 1 || breaks == LineBreak::LineFeed)) {
        m_text = std::move(text);
        m_starts = std::move(starts);
        m_break = '\n';
        return true;
    }
    setText(std::move(text), breaks);
    return true;
}

void DelimitedTextReader::setText(QByteArray text, LineBreak breaks)
{
    m_text = std::move(text);
    m_mapping.reset();
    m_noCloseFrom = INT_MAX;
    indexLines(breaks);
}

void DelimitedTextReader::clear()
{
    m_text = QByteArray();
    m_mapping.reset();
    m_noCloseFrom = INT_MAX;
    std::vector<qsizetype>().swap(m_starts);
}

DelimitedTextReader::Utf16 DelimitedTextReader::utf16Of(std::string_view head)
{
    if (head.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(head[0]);
        const auto b1 = static_cast<unsigned char>(head[1]);
        // FF FE 00 00 is the mark of UTF-32 (little-endian), which is not UTF-16.
        if (b0 == 0xFF && b1 == 0xFE)
            return head.size() >= 4 && head[2] == 0 && head[3] == 0 ? Utf16::None : Utf16::LittleEndian;
        if (b0 == 0xFE && b1 == 0xFF)
            return Utf16::BigEndian;
    }
    // Without a mark: the first characters (up to 32) plain ASCII with a zero byte beside each. No text of
    // an 8-bit encoding holds zero bytes.
    const size_t pairs = std::min<size_t>(head.size() / 2, 32);
    if (pairs < 2)
        return Utf16::None;
    const auto plain = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u != 0 && u < 0x80;
    };
    bool little = true;
    bool big = true;
    for (size_t i = 0; i < pairs; ++i) {
        const char a = head[2 * i];
        const char b = head[2 * i + 1];
        little = little && plain(a) && b == 0;
        big = big && a == 0 && plain(b);
    }
    return little ? Utf16::LittleEndian : big ? Utf16::BigEndian : Utf16::None;
}

QByteArray DelimitedTextReader::utf8OfUtf16(QByteArray bytes, bool* converted)
{
    const Utf16 order = utf16Of(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (converted)
        *converted = order != Utf16::None;
    if (order == Utf16::None)
        return bytes;
    QTextCodec* codec = QTextCodec::codecForName(order == Utf16::LittleEndian ? "UTF-16LE" : "UTF-16BE");
    const bool marked = bytes.startsWith(order == Utf16::LittleEndian ? "\xFF\xFE" : "\xFE\xFF");
    const int from = marked ? 2 : 0;
    QString text = codec->toUnicode(bytes.constData() + from, bytes.size() - from);
    // A byte-order mark is written once, at the start.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QByteArray utf8 = QByteArray(byteOrderMark().data(), int(byteOrderMark().size()));
    utf8 += text.toUtf8();
    return utf8;
}

bool DelimitedTextReader::dropByteOrderMark()
{
    if (!startsWithByteOrderMark(view()) || cutShort())
        return false;
    const LineBreak breaks = m_break == '\r' ? LineBreak::CarriageReturn : LineBreak::LineFeed;
    setText(m_text.mid(int(byteOrderMark().size())), breaks);
    return true;
}

bool DelimitedTextReader::dropInnerByteOrderMarks()
{
    const char* const text = m_text.constData();
    const size_t size = size_t(m_text.size());
    const std::string_view mark = byteOrderMark();
    QByteArray out;
    size_t copied = 0;
    for (size_t at = 1; at < size;) {
        const void* hit = std::memchr(text + at, mark.front(), size - at);
        if (!hit)
            break;
        const size_t p = size_t(static_cast<const char*>(hit) - text);
        at = p + 1;
        if (p + mark.size() > size || std::string_view(text + p, mark.size()) != mark
            || (text[p - 1] != '\n' && text[p - 1] != '\r'))
            continue;
        if (out.isEmpty())
            out.reserve(int(size));
        out.append(text + copied, int(p - copied));
        copied = p + mark.size();
        at = copied;
    }
    if (copied == 0 || cutShort())
        return false;
    out.append(text + copied, int(size - copied));
    setText(std::move(out), m_break == '\r' ? LineBreak::CarriageReturn : LineBreak::LineFeed);
    return true;
}

bool DelimitedTextReader::cutShort() const
{
    return m_mapping && m_mapping->cutShort();
}

void DelimitedTextReader::indexLines(LineBreak breaks)
{
    const char* begin = m_text.constData();
    const size_t size = size_t(m_text.size());
    if (breaks == LineBreak::Auto) {
        const bool hasLineFeed = size && std::memchr(begin, '\n', size);
        const bool hasReturn = size && std::memchr(begin, '\r', size);
        breaks = (!hasLineFeed && hasReturn) ? LineBreak::CarriageReturn : LineBreak::LineFeed;
    }
    m_break = breaks == LineBreak::CarriageReturn ? '\r' : '\n';

    m_starts.clear();
    m_starts.push_back(0);
    // The starts of the lines after the breaks in [from, to), appended to starts.
    const char separator = m_break;
    const auto scan = [begin, separator](const char* from, const char* to, std::vector<qsizetype>& starts) {
        forEachBreak(from, to, separator, [&](const char* p) { starts.push_back(p - begin); });
    };
    constexpr size_t parallelBytes = size_t(32) << 20;
    const size_t threads = size >= parallelBytes ? std::min<size_t>(usableCores(), 8) : 1;
    if (threads < 2) {
        scan(begin, begin + size, m_starts);
        return;
    }
    // A large text is searched in chunks on several threads: each counts the breaks of its chunk, then
    // writes their starts into its own stretch of the index, allocated here on the calling thread (memory
    // allocated by short-lived threads stays in their heaps after it is freed).
    const size_t chunk = (size + threads - 1) / threads;
    std::vector<size_t> counts(threads, 0);
    const auto bounds = [&](size_t t) {
        const size_t from = std::min(size, t * chunk);
        return std::make_pair(begin + from, begin + std::min(size, from + chunk));
    };
    // Counted with the library's vectorised search: a byte-at-a-time count costs several times more.
    runOnThreads(threads, [&](size_t t) {
        const auto [from, to] = bounds(t);
        size_t count = 0;
        forEachBreak(from, to, separator, [&count](const char*) { ++count; });
        counts[t] = count;
    });
    std::vector<size_t> offsets(threads, 1);
    for (size_t t = 1; t < threads; ++t)
        offsets[t] = offsets[t - 1] + counts[t - 1];
    m_starts.resize(offsets[threads - 1] + counts[threads - 1]);
    runOnThreads(threads, [&](size_t t) {
        const auto [from, to] = bounds(t);
        qsizetype* out = m_starts.data() + offsets[t];
        forEachBreak(from, to, separator, [&](const char* p) { *out++ = p - begin; });
    });
}

std::string_view DelimitedTextReader::rawLine(int i) const
{
    if (i < 0 || i >= lineCount())
        return {};
    const qsizetype start = m_starts[size_t(i)];
    const qsizetype end = (i + 1 < lineCount()) ? m_starts[size_t(i) + 1] - 1 : m_text.size();
    return {m_text.constData() + start, size_t(end - start)};
}

std::string_view DelimitedTextReader::line(int i) const
{
    std::string_view raw = rawLine(i);
    if (m_break == '\n' && !raw.empty() && raw.back() == '\r')
        raw.remove_suffix(1);
    return raw;
}

int DelimitedTextReader::lineAt(qsizetype offset) const
{
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
    return int(after - m_starts.begin()) - 1;
}

bool DelimitedTextReader::hasLineBreak(int i) const
{
    return i >= 0 && i + 1 < lineCount();
}

int DelimitedTextReader::findLine(std::string_view needle, int first, int last) const
{
    first = std::max(first, 0);
    last = std::min(last, lineCount() - 1);
    for (int i = first; i <= last; ++i) {
        if (line(i).find(needle) != std::string_view::npos)
            return i;
    }
    return -1;
}

QString DelimitedTextReader::lineText(int i, Encoding encoding) const
{
    return decode(line(i), encoding);
}

QString DelimitedTextReader::decode(std::string_view bytes, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return QString::fromUtf8(bytes.data(), int(bytes.size()));
    static QTextCodec* const gb18030 = QTextCodec::codecForName("GB18030");
    static QTextCodec* const shiftJis = QTextCodec::codecForName("Shift_JIS");
    QTextCodec* codec = encoding == Encoding::Gb18030 ? gb18030 : shiftJis;
    if (!codec)
        return QString::fromLatin1(bytes.data(), int(bytes.size()));
    return codec->toUnicode(bytes.data(), int(bytes.size()));
}

QString DelimitedTextReader::decode(const QByteArray& bytes, Encoding encoding)
{
    return decode(std::string_view(bytes.constData(), size_t(bytes.size())), encoding);
}

QByteArray DelimitedTextReader::encode(const QString& text, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return text.toUtf8();
    QTextCodec* codec = QTextCodec::codecForName(encoding == Encoding::Gb18030 ? "GB18030" : "Shift_JIS");
    return codec ? codec->fromUnicode(text) : text.toLatin1();
}

namespace {

// Quoted fields, read the same way in bytes (char) and in decoded text (ushort, QString's units).
template <typename Ch>
bool isFieldBlank(Ch c, Ch separator)
{
    return (c == Ch(' ') || c == Ch('\t')) && c != separator;
}

template <typename Ch>
const Ch* findUnit(const Ch* from, const Ch* end, Ch c)
{
    if constexpr (sizeof(Ch) == 1) {
        const void* hit = std::memchr(from, c, size_t(end - from));
        return hit ? static_cast<const Ch*>(hit) : end;
    } else {
        return std::find(from, end, c);
    }
}

// Past the closing quote of a quoted field whose text begins at `from`, or nullptr when the text ends
// before the quote closes.
template <typename Ch>
const Ch* pastClosingQuote(const Ch* from, const Ch* end)
{
    for (const Ch* k = from;;) {
        k = findUnit(k, end, Ch('"'));
        if (k == end)
            return nullptr;
        if (k + 1 < end && k[1] == Ch('"')) {
            k += 2;
            continue;
        }
        return k + 1;
    }
}

// Calls field(begin, end, quoted) for every field of [p, end), begin and end bounding the field as
// written (quotes and blanks included). With insideQuotes the text begins inside a quoted field that an
// earlier line opened. Returns whether the text ends inside a quoted field.
template <typename Ch, typename Field>
bool forEachField(const Ch* p, const Ch* const end, Ch separator, bool insideQuotes, Field field)
{
    for (const Ch* start = p;;) {
        const Ch* from = start;
        bool quoted = insideQuotes;
        if (insideQuotes) {
            insideQuotes = false;
        } else {
            const Ch* q = start;
            while (q < end && isFieldBlank(*q, separator))
                ++q;
            quoted = q < end && *q == Ch('"');
            from = quoted ? q + 1 : start;
        }
        if (quoted) {
            from = pastClosingQuote(from, end);
            if (!from) {
                field(start, end, true);
                return true;
            }
        }
        const Ch* hit = findUnit(from, end, separator);
        field(start, hit, quoted);
        if (hit == end)
            return false;
        start = hit + 1;
    }
}

// The text of a quoted field written as [b, e): doubled quotes read as one, what follows the closing
// quote kept without trailing blanks. Returns the part of [b, e) that is the text when the field needs
// no copy (no doubled quote, nothing but blanks after the closing quote); otherwise appends the text
// to `out` and returns an empty range with a null start.
template <typename Ch, typename Out>
std::pair<const Ch*, const Ch*> unquote(const Ch* b, const Ch* e, Ch separator, Out& out)
{
    while (b < e && isFieldBlank(*b, separator))
        ++b;
    if (b < e && *b == Ch('"'))
        ++b;
    const Ch* close = findUnit(b, e, Ch('"'));
    const Ch* tail = close == e ? e : close + 1;
    const auto blankTail = [&](const Ch* t) {
        return std::all_of(t, e, [&](Ch c) { return isFieldBlank(c, separator); });
    };
    if (close == e || ((tail == e || tail[0] != Ch('"')) && blankTail(tail)))
        return {b, close};
    for (const Ch* p = b; p < e;) {
        if (*p != Ch('"')) {
            out.push_back(*p++);
            continue;
        }
        if (p + 1 < e && p[1] == Ch('"')) {
            out.push_back(Ch('"'));
            p += 2;
            continue;
        }
        // The closing quote: the rest up to the separator follows as written, blanks at its end left out.
        const Ch* last = e;
        while (last > p + 1 && isFieldBlank(last[-1], separator))
            --last;
        for (const Ch* t = p + 1; t < last; ++t)
            out.push_back(*t);
        break;
    }
    return {nullptr, nullptr};
}

} // namespace

void DelimitedTextReader::splitFields(std::string_view line, char separator, std::vector<std::string_view>& fields,
                                      std::string& unquoted)
{
    fields.clear();
    if (line.find('"') == std::string_view::npos) {
        size_t start = 0;
        while (true) {
            const size_t hit = line.find(separator, start);
            if (hit == std::string_view::npos) {
                fields.push_back(line.substr(start));
                return;
            }
            fields.push_back(line.substr(start, hit - start));
            start = hit + 1;
        }
    }
    // Every copied field is shorter than the line: reserved once, the buffer never moves.
    unquoted.clear();
    unquoted.reserve(line.size());
    const char* const end = line.data() + line.size();
    forEachField(line.data(), end, separator, false, [&](const char* b, const char* e, bool quoted) {
        if (!quoted) {
            fields.emplace_back(b, size_t(e - b));
            return;
        }
        const size_t at = unquoted.size();
        const auto [from, to] = unquote(b, e, separator, unquoted);
        if (from)
            fields.emplace_back(from, size_t(to - from));
        else
            fields.emplace_back(unquoted.data() + at, unquoted.size() - at);
    });
}

void DelimitedTextReader::splitFields(std::string_view line, char separator, std::vector<std::string_view>& fields)
{
    thread_local std::string unquoted;
    splitFields(line, separator, fields, unquoted);
}

QStringList DelimitedTextReader::splitText(const QString& line, QChar separator)
{
    if (!line.contains(QLatin1Char('"')))
        return line.split(separator);
    QStringList fields;
    const ushort* const begin = line.utf16();
    const ushort sep = separator.unicode();
    forEachField(begin, begin + line.size(), sep, false, [&](const ushort* b, const ushort* e, bool quoted) {
        if (!quoted) {
            fields.append(QString::fromUtf16(b, int(e - b)));
            return;
        }
        std::vector<ushort> copy;
        const auto [from, to] = unquote(b, e, sep, copy);
        fields.append(from ? QString::fromUtf16(from, int(to - from)) : QString::fromUtf16(copy.data(), int(copy.size())));
    });
    return fields;
}

QStringList DelimitedTextReader::headerFields(const QString& line, QChar separator)
{
    QStringList fields = splitText(line, separator);
    if (fields.size() > 1 && fields.last().trimmed().isEmpty())
        fields.removeLast();
    return fields;
}

bool DelimitedTextReader::endsInsideQuotes(std::string_view text, char separator)
{
    if (text.find('"') == std::string_view::npos)
        return false;
    return forEachField(text.data(), text.data() + text.size(), separator, false,
                        [](const char*, const char*, bool) {});
}

bool DelimitedTextReader::endsInsideQuotes(const QString& text, QChar separator)
{
    if (!text.contains(QLatin1Char('"')))
        return false;
    const ushort* const begin = text.utf16();
    return forEachField(begin, begin + text.size(), separator.unicode(), false,
                        [](const ushort*, const ushort*, bool) {});
}

bool DelimitedTextReader::hasStrayQuote(std::string_view record, char separator)
{
    if (record.find('"') == std::string_view::npos)
        return false;
    const char* p = record.data();
    const char* const end = p + record.size();
    const auto blank = [separator](char c) { return isFieldBlank(c, separator) || c == '\r'; };
    for (;;) {
        const char* q = p;
        while (q < end && blank(*q))
            ++q;
        const char* fieldEnd = nullptr;
        if (q < end && *q == '"') {
            const char* past = pastClosingQuote(q + 1, end);
            if (!past)
                return true;
            while (past < end && blank(*past))
                ++past;
            if (past < end && *past != separator)
                return true;
            fieldEnd = past;
        } else {
            fieldEnd = findUnit(q, end, separator);
            if (findUnit(q, fieldEnd, '"') != fieldEnd)
                return true;
        }
        if (fieldEnd == end)
            return false;
        p = fieldEnd + 1;
    }
}

int DelimitedTextReader::recordEnd(const QString& text, int from, QChar separator, int* noCloseFrom)
{
    const ushort* const begin = text.utf16();
    const ushort sep = separator.unicode();
    const auto lineEnd = [&](int at) {
        const int feed = text.indexOf(QLatin1Char('\n'), at);
        return feed < 0 ? text.size() : feed;
    };
    const int first = lineEnd(from);
    if (findUnit(begin + from, begin + first, ushort('"')) == begin + first
        || !forEachField(begin + from, begin + first, sep, false, [](const ushort*, const ushort*, bool) {}))
        return first;
    if (noCloseFrom && from > *noCloseFrom)
        return first;
    for (int end = first; end < text.size();) {
        const int next = lineEnd(end + 1);
        if (!forEachField(begin + end + 1, begin + next, sep, true, [](const ushort*, const ushort*, bool) {}))
            return next;
        end = next;
    }
    if (noCloseFrom)
        *noCloseFrom = std::min(*noCloseFrom, from);
    return first;
}

int DelimitedTextReader::recordEnd(int first, char separator) const
{
    if (!endsInsideQuotes(line(first), separator))
        return first;
    if (separator == m_noCloseSeparator && first > m_noCloseFrom)
        return first;
    // Each further line goes on inside the quoted field; the record ends with the first line that leaves
    // no field open.
    for (int last = first + 1; last < lineCount(); ++last) {
        const std::string_view l = rawLine(last);
        if (!forEachField(l.data(), l.data() + l.size(), separator, true, [](const char*, const char*, bool) {}))
            return last;
    }
    if (separator != m_noCloseSeparator)
        m_noCloseFrom = INT_MAX;
    m_noCloseSeparator = separator;
    m_noCloseFrom = std::min(m_noCloseFrom, first);
    return first;
}

std::string_view DelimitedTextReader::record(int first, int last) const
{
    if (first < 0 || first >= lineCount())
        return {};
    last = std::clamp(last, first, lineCount() - 1);
    const std::string_view end = line(last);
    const char* const from = m_text.constData() + m_starts[size_t(first)];
    return {from, size_t(end.data() + end.size() - from)};
}

QString DelimitedTextReader::recordText(int first, int last, Encoding encoding) const
{
    QString text = decode(record(first, last), encoding);
    if (last > first && text.contains(QLatin1Char('\r')))
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

QStringList DelimitedTextReader::headerRecord(int first, char separator, int* last, Encoding encoding) const
{
    const int end = recordEnd(first, separator);
    if (last)
        *last = end;
    return headerFields(recordText(first, end, encoding), QLatin1Char(separator));
}

void DelimitedTextReader::appendPlainFields(std::string_view record, char separator, std::string& out)
{
    thread_local std::vector<std::string_view> fields;
    thread_local std::string unquoted;
    splitFields(record, separator, fields, unquoted);
    for (size_t k = 0; k < fields.size(); ++k) {
        if (k > 0)
            out.push_back(separator);
        const std::string_view f = fields[k];
        size_t lead = 0;
        while (lead < f.size() && isFieldBlank(f[lead], separator))
            ++lead;
        const bool needsQuotes = f.find(separator) != std::string_view::npos || f.find('\n') != std::string_view::npos
            || f.find('\r') != std::string_view::npos || (lead < f.size() && f[lead] == '"');
        if (!needsQuotes) {
            out.append(f);
            continue;
        }
        out.push_back('"');
        for (const char c : f) {
            if (c == '"')
                out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    }
}

bool DelimitedTextReader::unquoteFields(char separator)
{
    const char* const text = m_text.constData();
    const size_t size = size_t(m_text.size());
    // A line's fields without what ends it: a carriage return before a line feed, or the line feed after
    // a carriage return (the line breaks of the other kind, as one pair) that begins a line split at
    // carriage returns.
    const auto content = [this](int i) {
        std::string_view l = line(i);
        if (m_break == '\r' && !l.empty() && l.front() == '\n')
            l.remove_prefix(1);
        return l;
    };
    const auto insideAll = [separator](std::string_view l, bool inside) {
        return forEachField(l.data(), l.data() + l.size(), separator, inside, [](const char*, const char*, bool) {});
    };
    // The text is copied from the first record that changes on; records are found from their quotes
    // only, so a file with a few quotes costs a search for them.
    std::string out;
    std::string plain;
    size_t copied = 0;
    const int lines = lineCount();
    for (size_t at = 0; at < size;) {
        const void* hit = std::memchr(text + at, '"', size - at);
        if (!hit)
            break;
        const int i = lineAt(qsizetype(static_cast<const char*>(hit) - text));
        const std::string_view first = content(i);
        int last = i;
        if (insideAll(first, false)) {
            // The record runs on to the line where its quote closes.
            last = -1;
            for (int j = i + 1; j < lines && last < 0; ++j) {
                if (!insideAll(rawLine(j), true))
                    last = j;
            }
            // A quote that closes nowhere leaves its line, and every line after it, as written: whether
            // it closes is read over all of them, and a later line written anew with quotes could close
            // it, so that the rewritten text would read otherwise (and a second rewrite change it).
            if (last < 0)
                break;
        }
        const std::string_view end = content(last);
        const std::string_view written(first.data(), size_t(end.data() + end.size() - first.data()));
        plain.clear();
        // A record with a quote that RFC 4180 does not write (text after a closing quote, a quote inside
        // a field) stays as written: written anew, "Pb"x would read as the name Pbx, and the readers'
        // stray-quote checks would no longer see what the file got wrong.
        if (!hasStrayQuote(written, separator))
            appendPlainFields(written, separator, plain);
        else
            plain.assign(written);
        if (plain != written) {
            const size_t from = size_t(written.data() - text);
            if (out.empty())
                out.reserve(size);
            out.append(text + copied, from - copied);
            out.append(plain);
            copied = from + written.size();
        }
        at = last + 1 < lines ? size_t(m_starts[size_t(last) + 1]) : size;
    }
    if (copied == 0 || cutShort())
        return false;
    out.append(text + copied, size - copied);
    setText(QByteArray(out.data(), int(out.size())), m_break == '\r' ? LineBreak::CarriageReturn : LineBreak::LineFeed);
    return true;
}

QByteArray DelimitedTextReader::plainLine(const QByteArray& line, char separator)
{
    if (!line.contains('"'))
        return line;
    DelimitedTextReader reader(line, LineBreak::LineFeed);
    return reader.unquoteFields(separator) ? reader.text() : line;
}

bool DelimitedTextReader::isText(std::string_view bytes)
{
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7f;
    });
}

QString DelimitedTextReader::notTextMessage(const QString& fileName, int lineIndex)
{
    return QObject::tr("Could not load the file \"%1\" because line %2 holds characters that are not text.")
        .arg(fileName)
        .arg(lineIndex + 1);
}

QString DelimitedTextReader::simplifiedName(const QString& field)
{
    if (!field.contains(QLatin1Char('\n')))
        return field.simplified();
    QStringList lines = field.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.simplified();
    return lines.join(QLatin1Char('\n'));
}

std::string_view DelimitedTextReader::trimmed(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    size_t b = 0;
    size_t e = text.size();
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

namespace {

// Powers of ten that a double holds exactly.
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common cell of instrument exports, an optional minus, digits and at most one point (123.45,
// -0.5), read without the general parser: the digits as an integer and the count of decimals. Below
// 2^53 the integer is exact, and so is every power of ten up to 10^22, so one division gives the
// correctly rounded value, the same double the general parser gives. Anything else (more digits, an
// exponent, "nan") is left to the general parser: false.
bool plainDecimal(std::string_view t, double& value)
{
    const char* p = t.data();
    const char* const end = p + t.size();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    quint64 mantissa = 0;
    int digits = 0;
    int decimals = -1; // no point yet
    for (; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            if (++digits > 19)
                return false;
            mantissa = mantissa * 10 + quint64(c - '0');
            if (decimals >= 0)
                ++decimals;
        } else if (c == '.' && decimals < 0) {
            decimals = 0;
        } else {
            return false;
        }
    }
    const int scale = decimals < 0 ? 0 : decimals;
    if (digits == 0 || mantissa > (quint64(1) << 53) || scale > 22)
        return false;
    const double v = double(mantissa) / exactPowersOfTen[scale];
    value = negative ? -v : v;
    return true;
}

} // namespace

bool DelimitedTextReader::firstFieldIsNumber(std::string_view line, char separator)
{
    double value = 0;
    if (line.find('"') == std::string_view::npos) return toDouble(line.substr(0, line.find(separator)), value);
    std::vector<std::string_view> fields;
    std::string unquoted;
    splitFields(line, separator, fields, unquoted);
    return !fields.empty() && toDouble(fields.front(), value);
}

bool DelimitedTextReader::toDouble(std::string_view cell, double& value)
{
    std::string_view t = trimmed(cell);
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
        // A second sign ("+-1", "++1") is no number.
        if (!t.empty() && (t.front() == '-' || t.front() == '+'))
            t = {};
    }
    if (t.empty()) {
        value = 0;
        return false;
    }
    if (plainDecimal(t, value))
        return true;
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (ec != std::errc() || end != t.data() + t.size()) {
        value = 0;
        return false;
    }
    value = v;
    return true;
}
