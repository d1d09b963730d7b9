/*
 * Builds indented JSON by appending to one string. Values and keys pass through beforeValue(),
 * which adds the comma, line break and indentation that are due, while open() and close() keep one
 * flag per nesting level for it. The calls have to nest: inside an object a key comes before its
 * value, and a begin is matched by its end. quoted() turns UTF-16 text into escaped UTF-8, and
 * take() hands out the result and resets the state for the next document.
 */
#include "jsontextwriter.h"

#include <QJsonArray>
#include <QJsonObject>

#include <charconv>
#include <cmath>
#include <string>

void JsonTextWriter::indent(int level)
{
    m_out.append(size_t(level) * 4, ' ');
}

void JsonTextWriter::beforeValue()
{
    // The separator and indentation were written before the key, so its value follows on the same
    // line.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // An outermost value gets no comma and no indentation.
    if (m_hasMembers.empty()) return;
    if (m_hasMembers.back()) m_out.append(",\n", 2);
    m_hasMembers.back() = true;
    indent(int(m_hasMembers.size()));
}

void JsonTextWriter::open(char bracket)
{
    beforeValue();
    m_out += bracket;
    m_out += '\n';
    m_hasMembers.push_back(false);
}

void JsonTextWriter::close(char bracket)
{
    if (m_hasMembers.empty()) return;
    // Without members the line break from open() is enough, so an empty outermost object comes out
    // as "{", a line break, "}" and a final line break.
    if (m_hasMembers.back()) m_out += '\n';
    m_hasMembers.pop_back();
    indent(int(m_hasMembers.size()));
    m_out += bracket;
    if (m_hasMembers.empty()) m_out += '\n';
}

void JsonTextWriter::beginObject()
{
    open('{');
}

void JsonTextWriter::endObject()
{
    close('}');
}

void JsonTextWriter::beginArray()
{
    open('[');
}

void JsonTextWriter::endArray()
{
    close(']');
}

void JsonTextWriter::key(const QString& name)
{
    beforeValue();
    quoted(name);
    m_out.append(": ", 2);
    m_afterKey = true;
}

void JsonTextWriter::number(double value)
{
    beforeValue();
    if (!std::isfinite(value)) {
        m_out.append("null", 4);
        return;
    }
    if (value == 0) {
        // Negative zero too.
        m_out += '0';
        return;
    }
    // The shortest digits that read back the same, as d.ddde±x: value = 0.digits × 10^point.
    char scientific[32];
    // Without a precision argument to_chars gives the shortest digits that round-trip: at most 17
    // digits and 24 characters for a double, so both buffers are large enough.
    const std::to_chars_result made = std::to_chars(scientific, scientific + sizeof scientific, value,
                                                    std::chars_format::scientific);
    const char* at = scientific;
    if (*at == '-') {
        m_out += '-';
        ++at;
    }
    char digits[24];
    int count = 0;
    for (; at < made.ptr && *at != 'e'; ++at)
        if (*at != '.') digits[count++] = *at;
    int exponent = 0;
    // from_chars does not accept a leading plus, so it is stepped over. For 1500 the text is
    // 1.5e+03: the digits are 15, count is 2, exponent 3 and point 4.
    std::from_chars(at + 1 + (at[1] == '+'), made.ptr, exponent);
    const int point = exponent + 1;

    // Whole numbers that fit 64 bits are written in full; others in the shorter of the plain and
    // the exponent form, as Qt's shortest 'g' form chooses: the exponent form when the plain one
    // would need more than four leading zeros or more padding than the exponent costs.
    const double magnitude = std::abs(value);
    // The limit is 2^64, itself excluded.
    const bool whole = magnitude < 18446744073709551616.0 && std::trunc(magnitude) == magnitude;
    bool plain = true;
    if (!whole && point != count) {
        int cutoff = 6;
        if (point > 0) {
            // 2^65 has 17 digits and point 20; the cutoff is 17 + 4 + 1 = 22, so it is written
            // plainly with three zeros of padding. 1e20 has one digit and point 21 against a
            // cutoff of 6, so it takes the exponent form.
            cutoff = count + 4 + (point <= 10 ? 1 : point > 100 ? 2 : 1) + (count > point ? 1 : 0);
        }
        // 0.00012 has point -3 and stays plain; 0.000012 has point -4 and becomes 1.2e-05.
        plain = !(point <= -4 || point > cutoff);
    }
    if (!plain) {
        m_out += digits[0];
        if (count > 1) {
            m_out += '.';
            m_out.append(digits + 1, size_t(count - 1));
        }
        // One digit stands before the decimal point here, while point counts from before the first
        // digit, hence the difference of one.
        const int shown = point - 1;
        m_out += 'e';
        m_out += shown < 0 ? '-' : '+';
        const int absolute = std::abs(shown);
        // The exponent has at least two digits.
        if (absolute < 10) m_out += '0';
        m_out += std::to_string(absolute);
    } else if (point <= 0) {
        // For 0.00012 the point of -3 puts three zeros between "0." and the digits 12.
        m_out.append("0.", 2);
        m_out.append(size_t(-point), '0');
        m_out.append(digits, size_t(count));
    } else if (point >= count) {
        m_out.append(digits, size_t(count));
        // For 1500 the digits 15 are followed by 4 - 2 = 2 zeros.
        m_out.append(size_t(point - count), '0');
    } else {
        m_out.append(digits, size_t(point));
        m_out += '.';
        m_out.append(digits + point, size_t(count - point));
    }
}

void JsonTextWriter::text(const QString& value)
{
    beforeValue();
    quoted(value);
}

void JsonTextWriter::null()
{
    beforeValue();
    m_out.append("null", 4);
}

void JsonTextWriter::value(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        // An undefined value becomes null here; JsonObjectLayout::write() skips such slots before
        // they get this far.
        null();
        break;
    case QJsonValue::Bool:
        beforeValue();
        m_out.append(value.toBool() ? "true" : "false");
        break;
    case QJsonValue::Double:
        number(value.toDouble());
        break;
    case QJsonValue::String:
        text(value.toString());
        break;
    case QJsonValue::Array:
        array(value.toArray());
        break;
    case QJsonValue::Object:
        object(value.toObject());
        break;
    }
}

void JsonTextWriter::object(const QJsonObject& object)
{
    beginObject();
    // QJsonObject iterates in key order, which is the order key() expects.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        key(it.key());
        value(it.value());
    }
    endObject();
}

void JsonTextWriter::array(const QJsonArray& array)
{
    beginArray();
    for (const QJsonValue& element : array)
        value(element);
    endArray();
}

void JsonTextWriter::writtenKey(const std::string& text)
{
    beforeValue();
    m_out += text;
    m_afterKey = true;
}

void JsonTextWriter::reset()
{
    m_out.clear();
    m_hasMembers.clear();
    m_afterKey = false;
}

QByteArray JsonTextWriter::take()
{
    const QByteArray out(m_out.data(), int(m_out.size()));
    reset();
    return out;
}

QByteArray JsonTextWriter::document(const QJsonObject& object)
{
    JsonTextWriter writer;
    writer.object(object);
    return writer.take();
}

QByteArray JsonTextWriter::document(const QJsonArray& array)
{
    JsonTextWriter writer;
    writer.array(array);
    return writer.take();
}

void JsonTextWriter::quoted(const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    const auto escapeUnit = [this](ushort unit) {
        const char code[6] = {'\\', 'u', hex[(unit >> 12) & 15], hex[(unit >> 8) & 15], hex[(unit >> 4) & 15],
                              hex[unit & 15]};
        m_out.append(code, 6);
    };
    m_out += '"';
    const QChar* chars = text.constData();
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const ushort u = chars[i].unicode();
        if (u < 0x80) {
            switch (u) {
            case '"': m_out.append("\\\"", 2); break;
            case '\\': m_out.append("\\\\", 2); break;
            case '\b': m_out.append("\\b", 2); break;
            case '\f': m_out.append("\\f", 2); break;
            case '\n': m_out.append("\\n", 2); break;
            case '\r': m_out.append("\\r", 2); break;
            case '\t': m_out.append("\\t", 2); break;
            default:
                if (u < 0x20)
                    escapeUnit(u);
                else
                    m_out += char(u);
            }
        } else if (u < 0x800) {
            // Two bytes: U+00E9 becomes c3 a9.
            m_out += char(0xc0 | (u >> 6));
            m_out += char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(chars[i + 1].unicode())) {
            // The increment consumes the low surrogate, so the loop does not meet it again as a
            // lone one. The pair d83d de00 is U+1F600 and becomes f0 9f 98 80.
            const uint c = QChar::surrogateToUcs4(u, chars[++i].unicode());
            m_out += char(0xf0 | (c >> 18));
            m_out += char(0x80 | ((c >> 12) & 0x3f));
            m_out += char(0x80 | ((c >> 6) & 0x3f));
            m_out += char(0x80 | (c & 0x3f));
        } else if (QChar::isSurrogate(u)) {
            // A surrogate without its partner cannot be UTF-8: it is written escaped.
            escapeUnit(u);
        } else {
            // Three bytes: U+20AC becomes e2 82 ac.
            m_out += char(0xe0 | (u >> 12));
            m_out += char(0x80 | ((u >> 6) & 0x3f));
            m_out += char(0x80 | (u & 0x3f));
        }
    }
    m_out += '"';
}
