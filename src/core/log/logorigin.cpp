#include "log/logorigin.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

// The source tree's top on the machine that built the program, with its final "/" (set by the build).
#ifndef OSTREL_SOURCE_PREFIX
#define OSTREL_SOURCE_PREFIX ""
#endif

namespace {

bool isSourceFileName(const QString& name)
{
    static const char* const kSuffixes[] = {".cpp", ".cc", ".cxx", ".c", ".h", ".hpp", ".hxx", ".py"};
    for (const char* suffix : kSuffixes)
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive) && name.size() > int(qstrlen(suffix)))
            return true;
    return false;
}

bool isNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('>') || c == QLatin1Char('~');
}

// The index of the first "(" outside template arguments; -1 when there is none.
int parameterListStart(const QString& text)
{
    int depth = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('<'))
            ++depth;
        else if (c == QLatin1Char('>') && depth > 0)
            --depth;
        else if (c == QLatin1Char('(') && depth == 0)
            return i;
    }
    return -1;
}

// The text after the ")" that closes the "(" at `open`.
QString afterParameterList(const QString& text, int open)
{
    int level = 0;
    for (int i = open; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('('))
            ++level;
        else if (text.at(i) == QLatin1Char(')') && --level == 0)
            return text.mid(i + 1);
    }
    return QString();
}

// The last word of a signature's head outside template arguments: the qualified name after the
// return type ("QList<int> Foo::bar" gives "Foo::bar").
QString qualifiedName(const QString& head)
{
    int depth = 0;
    int start = 0;
    for (int i = head.size() - 1; i >= 0; --i) {
        const QChar c = head.at(i);
        if (c == QLatin1Char('>'))
            ++depth;
        else if (c == QLatin1Char('<') && depth > 0)
            --depth;
        else if (c == QLatin1Char(' ') && depth == 0) {
            start = i + 1;
            break;
        }
    }
    QString name = head.mid(start);
    while (name.startsWith(QLatin1Char('*')) || name.startsWith(QLatin1Char('&')))
        name.remove(0, 1);
    return name;
}

// The parts of a qualified name between its "::", template arguments left out.
QStringList nameParts(const QString& qualified)
{
    QStringList parts;
    QString part;
    int depth = 0;
    for (int i = 0; i < qualified.size(); ++i) {
        const QChar c = qualified.at(i);
        if (c == QLatin1Char('<')) {
            ++depth;
        } else if (c == QLatin1Char('>')) {
            if (depth > 0)
                --depth;
        } else if (depth == 0) {
            if (c == QLatin1Char(':') && i + 1 < qualified.size() && qualified.at(i + 1) == QLatin1Char(':')) {
                parts << part;
                part.clear();
                ++i;
            } else {
                part += c;
            }
        }
    }
    parts << part;
    parts.removeAll(QString());
    return parts;
}

} // namespace

QString sourceTreePath(const QString& file)
{
    QString path = QDir::fromNativeSeparators(file);
    const QString prefix = QStringLiteral(OSTREL_SOURCE_PREFIX);
    if (!prefix.isEmpty() && path.startsWith(prefix))
        return path.mid(prefix.size());
    // A path relative to the build folder ("../src/…"), as compiler caches hand it to the compiler.
    while (path.startsWith(QLatin1String("../")) || path.startsWith(QLatin1String("./")))
        path = path.mid(path.indexOf(QLatin1Char('/')) + 1);
    // A path of this system or of another one ("C:/…": a program built on Windows).
    const bool absolute = path.startsWith(QLatin1Char('/')) ||
                          (path.size() > 2 && path.at(0).isLetter() && path.at(1) == QLatin1Char(':') &&
                           path.at(2) == QLatin1Char('/'));
    if (!absolute)
        return path;
    // Built from another folder: the path from the tree's last top-level folder.
    for (const QLatin1String top : {QLatin1String("/src/"), QLatin1String("/tests/"), QLatin1String("/bench/")}) {
        const int at = path.lastIndexOf(top);
        if (at >= 0)
            return path.mid(at + 1);
    }
    return QFileInfo(path).fileName();
}

QString readableOriginName(const QString& function)
{
    QString text = function.trimmed();
    text.remove(QStringLiteral("(anonymous namespace)::"));
    text.remove(QStringLiteral("{anonymous}::"));
    const int open = parameterListStart(text);
    // A signature names its function right before its "(" ("Foo::bar(int)"); free text with
    // parentheses has a blank there ("Secondary Check (QA/QC)"). A bare qualified name has no blanks.
    const bool signature = open > 0 ? isNameCharacter(text.at(open - 1))
                                    : !text.contains(QLatin1Char(' ')) && text.contains(QStringLiteral("::"));
    if (!signature)
        return text;
    const QStringList parts = nameParts(qualifiedName(open < 0 ? text : text.left(open)));
    QString name = parts.size() >= 2 ? parts.at(parts.size() - 2) : parts.value(0);
    // A note of the caller after the parameters ("… [Data]"), but not the compiler's "[with T = …]".
    const QString tail = open < 0 ? QString() : afterParameterList(text, open);
    const int note = tail.indexOf(QLatin1Char('['));
    if (note >= 0 && !tail.midRef(note).startsWith(QLatin1String("[with "))) {
        const int end = tail.indexOf(QLatin1Char(']'), note);
        if (end > note)
            name += (name.isEmpty() ? QString() : QStringLiteral(" ")) + tail.mid(note, end - note + 1);
    }
    return name.isEmpty() ? text : name;
}

LogOrigin splitLogOrigin(const QString& origin)
{
    LogOrigin parts;
    const QString text = origin.trimmed();
    // "file:line" or "file:line function": the first ":digits" that follows a source file's name.
    for (int i = text.indexOf(QLatin1Char(':')); i > 0; i = text.indexOf(QLatin1Char(':'), i + 1)) {
        int end = i + 1;
        while (end < text.size() && text.at(end).isDigit())
            ++end;
        if (end == i + 1 || (end < text.size() && text.at(end) != QLatin1Char(' ')))
            continue;
        const QString file = text.left(i);
        if (!isSourceFileName(file))
            continue;
        parts.file = sourceTreePath(file);
        parts.line = text.midRef(i + 1, end - i - 1).toInt();
        const QString function = text.mid(end).trimmed();
        parts.name = function.isEmpty() ? QFileInfo(parts.file).completeBaseName() : readableOriginName(function);
        return parts;
    }
    parts.name = readableOriginName(text);
    return parts;
}
