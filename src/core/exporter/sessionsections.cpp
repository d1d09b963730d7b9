/*
 * Gathers what accompanies the result table and hands it out as plain strings and rows, so that a
 * writer decides only on the layout. Imported files go one at a time to a visitor while the data
 * manager's list lock is held; the log and the report tables come back as finished lists. The log
 * is read through its JSON form, the reports by matching patterns on their HTML. Only constant
 * tables and compiled patterns are kept between calls.
 */
#include "exporter/sessionsections.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "log/log.h"
#include "sessionmanager.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Holds the data manager's imported-files lock for one scope.
class ImportedFilesLock
{
public:
    // Released in the destructor, so the list is unlocked even when a visitor throws.
    explicit ImportedFilesLock(DataManager* data) : m_data(data) { m_data->lockImportedFilesList(); }
    ~ImportedFilesLock() { m_data->unlockImportedFilesList(); }
    // A copy would unlock the same list a second time.
    ImportedFilesLock(const ImportedFilesLock&) = delete;
    ImportedFilesLock& operator=(const ImportedFilesLock&) = delete;

private:
    DataManager* m_data;
};

// Visits the files (a copy of one of the data manager's lists: copying takes the lock) under the
// imported-files lock.
template <class File>
void visitUnderLock(const QList<QSharedPointer<File>>& files, const std::function<void(const File&)>& visit)
{
    // The file list arrives as an argument, so its copying, which takes the lock itself, is over
    // before this line. Fetching the list after it would ask for a lock that is already held.
    ImportedFilesLock lock(Session().data());
    for (const QSharedPointer<File>& f : files)
        visit(*f);
}

} // namespace

namespace SessionSections {

QStringList massSpecFileHeader()
{
    return {QStringLiteral("File"),
            QStringLiteral("File start time"),
            QStringLiteral("File end time"),
            QStringLiteral("Time file loaded"),
            QStringLiteral("No of data points"),
            QStringLiteral("No of channels"),
            QStringLiteral("Channels"),
            QStringLiteral("Samples")};
}

// The first four columns match massSpecFileHeader; from the fifth on the two tables differ.
QStringList laserLogFileHeader()
{
    return {QStringLiteral("File"),          QStringLiteral("File start time"),
            QStringLiteral("File end time"), QStringLiteral("Time file loaded"),
            QStringLiteral("Samples"),       QStringLiteral("Offset (s)"),
            QStringLiteral("Widths")};
}

void forEachMassSpecFile(const std::function<void(const ImportedMassSpecFile&)>& visit)
{
    visitUnderLock(Session().data()->importedMassSpecFiles(), visit);
}

void forEachLaserLogFile(const std::function<void(const ImportedLaserLogFile&)>& visit)
{
    visitUnderLock(Session().data()->importedLaserLogFiles(), visit);
}

const QStringList& referenceMaterialLabels()
{
    static const QStringList labels{QStringLiteral("Matrix"),      QStringLiteral("Description"),
                                    QStringLiteral("Data Source"), QStringLiteral("URL"),
                                    QStringLiteral("File Path"),   QStringLiteral("Notes")};
    return labels;
}

QList<LogRow> logRows()
{
    // Types are looked up as whole values, not as flags: a 3 finds no word and leaves the type
    // empty, as does a missing type, which toInt turns into 0.
    static const QHash<int, QString> words{
        {1, QStringLiteral("Information")},     {2, QStringLiteral("Debug")},
        {4, QStringLiteral("Warning")},         {8, QStringLiteral("Error")},
        {16, QStringLiteral("Critical Error")}, {32, QStringLiteral("Other")},
        {64, QStringLiteral("Default")}};
    QJsonObject json;
    OvLog().write(json);
    QList<LogRow> rows;
    // Without this array in the JSON the loop has nothing to visit and the list stays empty.
    for (const QJsonValue& value : json.value(QStringLiteral("Log Entries")).toArray()) {
        const QJsonObject e = value.toObject();
        rows.append(
            {e.value(QStringLiteral("Time")).toString(), words.value(e.value(QStringLiteral("Type")).toInt()),
             e.value(QStringLiteral("Origin")).toString(), e.value(QStringLiteral("Message")).toString()});
    }
    return rows;
}

QList<ReportRow> reportRows(const QString& html)
{
    static const QRegularExpression rowPattern(QStringLiteral("<tr>(.*?)</tr>"));
    static const QRegularExpression headerPattern(QStringLiteral("<th><b>(.*?)</b></th>"));
    // Accepts attributes, unlike the row and header patterns: both <td>5</td> and <td
    // align="right">5</td> give "5". Tags inside a cell stay in its text.
    static const QRegularExpression cellPattern(QStringLiteral("<td ?.*?>(.*?)</td>"));
    QString text = html;
    // The dot in the patterns does not match a line feed, so a row spread over several lines would
    // otherwise be missed.
    text.remove(QLatin1Char('\n'));
    QList<ReportRow> rows;
    QRegularExpressionMatchIterator found = rowPattern.globalMatch(text);
    while (found.hasNext()) {
        const QString rowText = found.next().captured(1);
        ReportRow row;
        QRegularExpressionMatchIterator headers = headerPattern.globalMatch(rowText);
        while (headers.hasNext())
            row.headers << headers.next().captured(1);
        QRegularExpressionMatchIterator cells = cellPattern.globalMatch(rowText);
        while (cells.hasNext())
            row.cells << cells.next().captured(1);
        // A row without matching cells is appended too, with both lists empty, so the rows keep
        // their positions.
        rows.append(row);
    }
    return rows;
}

QStringList citations()
{
    // The program's own reference first, then the others in alphabetical order: the set's own order
    // changes from one run to the next, and so would every export of the same session.
    const QString own = SessionManager::references.value(SessionManager::Ostrel);
    QSet<QString> others = Session().thingsToCite();
    // Taken out before sorting so that it cannot appear twice once it is put first.
    others.remove(own);
    QStringList list = others.values();
    // QString's own comparison goes by character code, not by locale, so capitals come before
    // small letters on every machine.
    std::sort(list.begin(), list.end());
    // A program without a published reference of its own has nothing to put first.
    if (!own.trimmed().isEmpty())
        list.prepend(own);
    return list;
}

} // namespace SessionSections
