#pragma once

#include "ptglobal.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVector>

// The text of a template file as it was read, so that a save gives back what was not edited as it
// was written: Qt's JSON keeps every number as a double when it writes (integers beyond 2^53 lose
// their last digits, -0.0 becomes 0) and orders keys by name. A value is written anew only where
// the step's own form of it changed since it was read; everything else keeps its text.
namespace ptfiletext {

// One value of a JSON text: where it lies and, for an object or a list, its members.
struct OSTREL_PT_EXPORT Node
{
    char kind = 'v'; // '{' an object, '[' a list, 'v' anything else
    int begin = 0;
    int end = 0;
    QVector<QString> keys;      // an object's member names, in file order
    QVector<int> keyBegin;      // where each member's name (with its quotes) begins
    QVector<int> keyEnd;
    QVector<Node> children;     // an object's member values or a list's items
};

// Finds the values of a JSON text; false (and an empty node) for a text that is not one JSON value. A
// UTF-8 byte-order mark before the value is skipped, as Qt's reader skips it.
OSTREL_PT_EXPORT bool scan(const QByteArray& text, Node& root);

// The UTF-8 byte-order mark the text begins with, or an empty text: a file written anew keeps it.
OSTREL_PT_EXPORT QByteArray byteOrderMark(const QByteArray& text);

// The text of `current`: `sourceText` (whose value `source` describes) where `current` equals
// `baseline`, the step's own form of that text when it was read; inside an object or a list of the
// same length, member by member. A member the step never wrote stays; one it no longer writes goes.
OSTREL_PT_EXPORT QByteArray merge(const QByteArray& sourceText, const Node& source, const QJsonValue& baseline,
                                  const QJsonValue& current, int indent = 0);

// A value written anew, indented by `indent` levels of four spaces (integers written whole).
OSTREL_PT_EXPORT QByteArray fresh(const QJsonValue& value, int indent = 0);

} // namespace ptfiletext
