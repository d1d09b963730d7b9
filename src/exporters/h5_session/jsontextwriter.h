#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <utility>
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
    // The text written so far, ended by a newline once the outermost value is closed; the writer is
    // empty afterwards.
    QByteArray take();

    // One document of an object or array, as toJson(QJsonDocument::Indented) writes it.
    static QByteArray document(const QJsonObject& object);
    static QByteArray document(const QJsonArray& array);

private:
    void beforeValue();
    void open(char bracket);
    void close(char bracket);
    void indent(int level);
    void quoted(const QString& text);

    QByteArray m_out;
    // For each open object or array: whether a member has been written into it yet.
    std::vector<bool> m_hasMembers;
    bool m_afterKey = false;
};

// The members of one object, given in any order: `ordered()` sorts them by key as QJsonObject does,
// a later member replacing an earlier one of the same key as QJsonObject::insert does.
class JsonMembers
{
public:
    void reserve(size_t n) { m_members.reserve(n); }
    void insert(QString key, QJsonValue value) { m_members.emplace_back(std::move(key), std::move(value)); }
    const std::vector<std::pair<QString, QJsonValue>>& ordered();
    // Writes the members as one object.
    void write(JsonTextWriter& writer);

private:
    std::vector<std::pair<QString, QJsonValue>> m_members;
};
