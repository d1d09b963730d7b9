#pragma once

#include "testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Files the program wrote, read back by independent readers: openpyxl and pandas under Debian's
// Python. A reader that cannot open the file gives an object with "error" set.
namespace ostreltest {

inline QJsonObject runReader(const QString& script, const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{sourceDir() + QStringLiteral("/tests/support/readers/") + script} + arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QJsonObject{{QStringLiteral("error"), QString::fromUtf8(p.readAllStandardError())}};
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &e);
    if (e.error != QJsonParseError::NoError)
        return QJsonObject{{QStringLiteral("error"), e.errorString()}};
    return doc.object();
}

// Every sheet of a workbook as openpyxl reads it (readers/xlsxdump.py).
inline QJsonObject dumpWorkbook(const QString& path)
{
    return runReader(QStringLiteral("xlsxdump.py"), {path});
}

// A delimited file (delimiter given) or the first page of a workbook ("xlsx") as pandas reads it.
inline QJsonObject readTable(const QString& path, const QString& kind)
{
    return runReader(QStringLiteral("tabledump.py"), {path, kind});
}

// One sheet of a dumped workbook, looked up by name; an empty object when there is none.
inline QJsonObject sheet(const QJsonObject& dump, const QString& name)
{
    for (const QJsonValue& s : dump.value(QStringLiteral("sheets")).toArray()) {
        if (s.toObject().value(QStringLiteral("name")).toString() == name)
            return s.toObject();
    }
    return QJsonObject();
}

// The cells of a dumped sheet by (row, column), both from 1.
class SheetCells
{
public:
    explicit SheetCells(const QJsonObject& sheet)
    {
        for (const QJsonValue& v : sheet.value(QStringLiteral("cells")).toArray()) {
            const QJsonObject c = v.toObject();
            m_cells.insert(key(c.value(QStringLiteral("row")).toInt(), c.value(QStringLiteral("column")).toInt()), c);
        }
    }
    QJsonObject cell(int row, int column) const { return m_cells.value(key(row, column)); }
    QJsonValue value(int row, int column) const { return cell(row, column).value(QStringLiteral("value")); }
    // The text of a cell; absent cells and empty texts read alike.
    QString text(int row, int column) const { return value(row, column).toString(); }
    double number(int row, int column) const { return value(row, column).toDouble(); }
    bool isNumber(int row, int column) const
    {
        return cell(row, column).value(QStringLiteral("type")).toString() == QLatin1String("n") &&
               value(row, column).isDouble();
    }
    bool bold(int row, int column) const { return cell(row, column).value(QStringLiteral("bold")).toBool(); }
    bool italic(int row, int column) const { return cell(row, column).value(QStringLiteral("italic")).toBool(); }
    bool isEmpty(int row, int column) const
    {
        const QJsonValue v = value(row, column);
        return v.isNull() || v.isUndefined() || (v.isString() && v.toString().isEmpty());
    }
    // The texts of one row from column 1 to the last filled one.
    QStringList rowTexts(int row) const
    {
        int last = 0;
        for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
            if (int(it.key() >> 32) == row && !isEmpty(row, int(it.key() & 0xffffffff)))
                last = std::max(last, int(it.key() & 0xffffffff));
        }
        QStringList texts;
        for (int c = 1; c <= last; ++c)
            texts << (isNumber(row, c) ? QString::number(number(row, c), 'g', 17) : text(row, c));
        return texts;
    }

private:
    static qint64 key(int row, int column) { return (qint64(row) << 32) | qint64(column); }
    QHash<qint64, QJsonObject> m_cells;
};

} // namespace ostreltest
