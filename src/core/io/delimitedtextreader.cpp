#include "io/delimitedtextreader.h"

#include <QFile>
#include <QObject>
#include <QTextCodec>

#include <algorithm>
#include <charconv>
#include <cstring>

DelimitedTextReader::DelimitedTextReader(QByteArray text, LineBreak breaks)
{
    setText(std::move(text), breaks);
}

bool DelimitedTextReader::readFile(const QString& fileName, QString* errorText, LineBreak breaks)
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
    // One allocation of the file's size and one read; readAll() would grow its buffer step by step.
    QByteArray text;
    const qint64 size = file.isSequential() ? 0 : file.size();
    if (size > maxFileSize())
        return tooLarge(size);
    if (size > 0) {
        text.resize(int(size));
        qint64 done = 0;
        while (done < size) {
            const qint64 got = file.read(text.data() + done, size - done);
            if (got <= 0)
                break;
            done += got;
        }
        text.truncate(int(done));
    }
    // What follows (a file that grew while it was read, or a pipe) comes in pieces, never beyond the limit.
    char piece[1 << 16];
    while (file.error() == QFileDevice::NoError) {
        const qint64 got = file.read(piece, qint64(sizeof piece));
        if (got <= 0)
            break;
        if (text.size() + got > maxFileSize())
            return tooLarge(text.size() + got);
        text.append(piece, int(got));
    }
    if (file.error() != QFileDevice::NoError) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    file.close();
    setText(std::move(text), breaks);
    return true;
}

void DelimitedTextReader::setText(QByteArray text, LineBreak breaks)
{
    m_text = std::move(text);
    indexLines(breaks);
}

void DelimitedTextReader::clear()
{
    m_text = QByteArray();
    std::vector<qsizetype>().swap(m_starts);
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
    const char* p = begin;
    const char* end = begin + size;
    while (p < end) {
        const void* hit = std::memchr(p, m_break, size_t(end - p));
        if (!hit)
            break;
        p = static_cast<const char*>(hit) + 1;
        m_starts.push_back(p - begin);
    }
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
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (ec != std::errc() || end != t.data() + t.size()) {
        value = 0;
        return false;
    }
    value = v;
    return true;
}
