#pragma once

#include "ostrelcore_global.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The comment lines that describe a Python plug-in ("#/ Key: value") among its first lines. Scripts
// come with any line ends: the shipped templates and files written on Windows end their lines with
// CRLF, old Mac editors with a lone CR; each of LF, CRLF and CR ends a line here, so the plug-in scan,
// the single-file readers and the hosts read the same header whatever the file's line ends.
namespace pythonpluginheader {

// How many of a script's first lines may carry its header.
constexpr int kHeaderLines = 20;

struct Line
{
    QString key;   // the key's letters in lower case
    QString value; // the text after the line's last ":", trimmed
};

enum class Grammar {
    // "#/ Key: value", as a single file the user imports is read.
    Strict,
    // "#/" or "# /", anywhere in the line, as the folder scan reads its scripts.
    Loose,
};

// The text's lines as UTF-8, without their line ends; at most `count` of them (all when negative).
OSTREL_CORE_EXPORT QStringList lines(const QByteArray& text, int count = -1);

// The header lines among the first kHeaderLines lines of the text, in file order.
OSTREL_CORE_EXPORT QList<Line> headerLines(const QByteArray& text, Grammar grammar);

// The kind the first "#/ Type: …" line of the whole text names, trimmed; empty when no line does.
OSTREL_CORE_EXPORT QString typeName(const QByteArray& text);

// The first bytes of a script file, enough for its header lines (at most a mebibyte: a script whose
// first twenty lines are longer is no plug-in); false when the file cannot be read.
OSTREL_CORE_EXPORT bool readLeadingBytes(const QString& path, QByteArray* bytes);

} // namespace pythonpluginheader
