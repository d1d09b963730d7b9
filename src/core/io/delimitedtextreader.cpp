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
    indexLines(breaks);
}

void DelimitedTextReader::clear()
{
    m_text = QByteArray();
    m_mapping.reset();
    std::vector<qsizetype>().swap(m_starts);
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

void DelimitedTextReader::splitFields(std::string_view line, char separator, std::vector<std::string_view>& fields)
{
    fields.clear();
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

QStringList DelimitedTextReader::headerFields(const QString& line, QChar separator)
{
    QStringList fields = line.split(separator);
    if (fields.size() > 1 && fields.last().trimmed().isEmpty())
        fields.removeLast();
    return fields;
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
