#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <string>
#include <vector>

class QJsonArray;
class QJsonObject;

// Writes JSON as UTF-8 in exactly the form QJsonDocument::toJson(QJsonDocument::Indented) gives
// (four spaces a level, "null" for NaN and infinities, integral numbers below 2^64 in full), without
// building a QJsonObject first: a session's result records are large objects whose keys are known in
// advance, and building and serialising the document took most of a save. The caller gives the
// members of an object in ascending key order (QString order, as QJsonObject keeps them), each key
// once.
class JsonTextWriter
{
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The next member's key, inside an object.
    void key(const QString& name);
    void number(double value);
    void text(const QString& value);
    void null();
    void value(const QJsonValue& value);
    void object(const QJsonObject& object);
    void array(const QJsonArray& array);
    // A key given as written: quoted, with the ": " after it (see JsonObjectLayout).
    void writtenKey(const std::string& text);
    // The text written so far, ended by a newline once the outermost value is closed; the writer is
    // empty afterwards. It holds no zero byte (U+0000 is written escaped).
    QByteArray take();

    // One document of an object or array, as toJson(QJsonDocument::Indented) writes it.
    static QByteArray document(const QJsonObject& object);
    static QByteArray document(const QJsonArray& array);

private:
    friend class JsonObjectLayout;
    void beforeValue();
    void open(char bracket);
    void close(char bracket);
    void indent(int level);
    void quoted(const QString& text);
    void reset();

    std::string m_out;
    // For each open object or array: whether a member has been written into it yet.
    std::vector<bool> m_hasMembers;
    bool m_afterKey = false;
};
