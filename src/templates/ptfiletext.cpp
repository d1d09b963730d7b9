#include "ptfiletext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QVariant>

namespace ptfiletext {
namespace {

// Deeper than Qt's reader goes (1024), so a file Qt read is never refused here for its depth.
constexpr int kMaximumDepth = 2048;

class Scanner
{
public:
    explicit Scanner(const QByteArray& text)
        : m_text(text.constData())
        , m_size(text.size())
        , m_pos(byteOrderMark(text).size())
    {}

    bool document(Node& root)
    {
        skipSpace();
        if (!value(root, 0)) return false;
        skipSpace();
        return m_pos == m_size;
    }

private:
    void skipSpace()
    {
        while (m_pos < m_size && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }

    bool string()
    {
        if (m_pos >= m_size || m_text[m_pos] != '"') return false;
        for (++m_pos; m_pos < m_size; ++m_pos) {
            if (m_text[m_pos] == '\\') {
                ++m_pos;
            } else if (m_text[m_pos] == '"') {
                ++m_pos;
                return true;
            }
        }
        return false;
    }

    bool value(Node& node, int depth)
    {
        if (depth > kMaximumDepth || m_pos >= m_size) return false;
        node.begin = m_pos;
        const char c = m_text[m_pos];
        if (c == '{' || c == '[') {
            node.kind = c;
            const char close = c == '{' ? '}' : ']';
            ++m_pos;
            skipSpace();
            if (m_pos < m_size && m_text[m_pos] == close) {
                ++m_pos;
                node.end = m_pos;
                return true;
            }
            for (;;) {
                skipSpace();
                if (c == '{') {
                    const int keyBegin = m_pos;
                    if (!string()) return false;
                    node.keys << keyText(keyBegin, m_pos);
                    node.keyBegin << keyBegin;
                    node.keyEnd << m_pos;
                    skipSpace();
                    if (m_pos >= m_size || m_text[m_pos] != ':') return false;
                    ++m_pos;
                    skipSpace();
                }
                node.children.append(Node());
                if (!value(node.children.last(), depth + 1)) return false;
                skipSpace();
                if (m_pos >= m_size) return false;
                if (m_text[m_pos] == ',') {
                    ++m_pos;
                    continue;
                }
                if (m_text[m_pos] != close) return false;
                ++m_pos;
                node.end = m_pos;
                return true;
            }
        }
        node.kind = 'v';
        if (c == '"') {
            if (!string()) return false;
        } else {
            while (m_pos < m_size && !QByteArray(",]} \t\r\n").contains(m_text[m_pos])) ++m_pos;
            if (m_pos == node.begin) return false;
        }
        node.end = m_pos;
        return true;
    }

    // A member's name as Qt's reader gives it (escapes undone by the same reader).
    QString keyText(int begin, int end) const
    {
        const QByteArray raw(m_text + begin, end - begin);
        if (!raw.contains('\\')) return QString::fromUtf8(raw.constData() + 1, raw.size() - 2);
        return QJsonDocument::fromJson("[" + raw + "]").array().at(0).toString();
    }

    const char* m_text;
    int m_size;
    int m_pos;
};

QByteArray indentText(int indent)
{
    return QByteArray(4 * indent, ' ');
}

QByteArray scalarText(const QJsonValue& value)
{
    // Qt writes every number as a double; an integer it holds is written with all its digits.
    if (value.isDouble() && value.toVariant().userType() == QMetaType::LongLong)
        return QByteArray::number(value.toVariant().toLongLong());
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

} // namespace

QByteArray byteOrderMark(const QByteArray& text)
{
    static const QByteArray mark("\xEF\xBB\xBF");
    return text.startsWith(mark) ? mark : QByteArray();
}

bool scan(const QByteArray& text, Node& root)
{
    root = Node();
    Scanner scanner(text);
    if (scanner.document(root)) return true;
    root = Node();
    return false;
}

QByteArray fresh(const QJsonValue& value, int indent)
{
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        if (o.isEmpty()) return "{}";
        QByteArray out = "{\n";
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
            if (it != o.constBegin()) out += ",\n";
            out += indentText(indent + 1) + scalarText(it.key()) + ": " + fresh(it.value(), indent + 1);
        }
        return out + "\n" + indentText(indent) + "}";
    }
    if (value.isArray()) {
        const QJsonArray a = value.toArray();
        if (a.isEmpty()) return "[]";
        QByteArray out = "[\n";
        for (int i = 0; i < a.size(); ++i) {
            if (i > 0) out += ",\n";
            out += indentText(indent + 1) + fresh(a.at(i), indent + 1);
        }
        return out + "\n" + indentText(indent) + "]";
    }
    return scalarText(value);
}

QByteArray merge(const QByteArray& sourceText, const Node& source, const QJsonValue& baseline, const QJsonValue& current,
                 int indent)
{
    const auto text = [&sourceText](int begin, int end) { return sourceText.mid(begin, end - begin); };
    if (baseline == current) return text(source.begin, source.end);
    if (current.isObject() && source.kind == '{') {
        const QJsonObject now = current.toObject();
        const QJsonObject before = baseline.toObject();
        QByteArray out = "{";
        QSet<QString> written;
        bool first = true;
        const auto member = [&](const QByteArray& key, const QByteArray& value) {
            out += (first ? "\n" : ",\n") + indentText(indent + 1) + key + ": " + value;
            first = false;
        };
        for (int i = 0; i < source.keys.size(); ++i) {
            const QString& key = source.keys.at(i);
            const QByteArray keyText = text(source.keyBegin.at(i), source.keyEnd.at(i));
            const Node& child = source.children.at(i);
            if (now.contains(key)) {
                member(keyText, merge(sourceText, child, before.value(key), now.value(key), indent + 1));
                written.insert(key);
            } else if (!before.contains(key)) {
                // A member the step never wrote (a note, a newer program's setting) stays as it is.
                member(keyText, text(child.begin, child.end));
            }
        }
        for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
            if (written.contains(it.key())) continue;
            // A member the step adds by itself, unchanged since the file was read, is no edit.
            if (before.contains(it.key()) && before.value(it.key()) == it.value()) continue;
            member(scalarText(it.key()), fresh(it.value(), indent + 1));
        }
        return first ? QByteArray("{}") : out + "\n" + indentText(indent) + "}";
    }
    if (current.isArray() && source.kind == '[' && current.toArray().size() == source.children.size()) {
        const QJsonArray now = current.toArray();
        const QJsonArray before = baseline.toArray();
        const bool sameLength = baseline.isArray() && before.size() == now.size();
        if (now.isEmpty()) return "[]";
        QByteArray out = "[\n";
        for (int i = 0; i < now.size(); ++i) {
            if (i > 0) out += ",\n";
            out += indentText(indent + 1)
                   + merge(sourceText, source.children.at(i), sameLength ? before.at(i) : QJsonValue(QJsonValue::Undefined),
                           now.at(i), indent + 1);
        }
        return out + "\n" + indentText(indent) + "]";
    }
    return fresh(current, indent);
}

} // namespace ptfiletext
