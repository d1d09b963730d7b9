#pragma once

// A week of Agilent days for the runs that a signal meets: the day folders with their exports, the
// steps of the day template, the docs' day loop, and what the week's results database holds, read by
// Python's sqlite3.

#include "guitest.h"
#include "testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace week {

using guitest::readAll;
using guitest::writeFile;

inline const QString kAgilentSettings = guitest::agilentSettings();
// The two exports of a day.
inline const QStringList kDayFiles{QStringLiteral("STD-1.csv"), QStringLiteral("Sample-1.csv")};
// The day folders, as the docs' loop names them.
inline const QStringList kDays{QStringLiteral("2024-05-06"), QStringLiteral("2024-05-07")};

inline QString dayExports()
{
    return guitest::outsideData() + QStringLiteral("/agilent/csv-2015");
}

// The steps of the day templates. The import reads the day folder's "data", the database is the
// week's, beside the day folders.
inline QJsonObject step(const char* name, const char* type, const QJsonObject& settings)
{
    return QJsonObject{{"Name", QLatin1String(name)}, {"Type", QLatin1String(type)}, {"Settings", settings}};
}

inline QJsonObject importStep()
{
    return step("Import", "ImportMS", {{"Import Type", "Folder"}, {"Path", "data"}, {"AlreadyLoaded", "Warn"}});
}

inline QJsonObject spotsStep()
{
    return step("Spots", "CreateSelections",
                {{"Method", "From Channel Data"}, {"Group", "Spots"}, {"BaselineGroup", false}, {"Start crop", 0},
                 {"Duration", 0}, {"End crop", 0}, {"Spline type", "MeanMean"}, {"Existing", "Replace"}, {"Match", ""},
                 {"Use Regex", false}, {"Match paths", false}, {"Min duration", 5}, {"Max duration", 100},
                 {"Criteria", QJsonObject{{"Criteria 1", QJsonObject{{"channel", "TotalBeam"}, {"comparator", "GreaterThan"},
                                                                     {"first value", 100000}, {"second value", 0},
                                                                     {"enabled", true}}}}},
                 {"NoMatches", "Error"}, {"IgnoreBeforeAfterMassSpec", false}});
}

inline QJsonObject logStep()
{
    return step("Log", "SaveLog", {{"SaveFilePath", "log"}, {"saveCSVFile", true}});
}

inline QJsonObject databaseStep()
{
    return step("Database", "Database", {{"dbpath", "../week.sqlite"}});
}

// A week folder: the template and the days' exports.
inline void makeWeek(const QString& week, const QJsonArray& steps)
{
    ASSERT_TRUE(writeFile(week + QStringLiteral("/day.tpl"), QJsonDocument(QJsonObject{{"Actions", steps}}).toJson()));
    for (const QString& day : kDays)
        for (const QString& f : kDayFiles)
            ASSERT_TRUE(writeFile(week + QLatin1Char('/') + day + QStringLiteral("/data/") + f, readAll(dayExports() + QLatin1Char('/') + f)));
}

// What the database holds: per session its data files (their day folder and name) and its rows per
// table; and the rows of any table that belong to no session.
struct Stored
{
    QJsonArray sessions;
    int orphans = -1;
};

inline Stored stored(const QString& database)
{
    static const char* const script = R"(
import json, os, sqlite3, sys
d = sqlite3.connect(sys.argv[1])
out = {'sessions': [], 'orphans': 0}
for (sid,) in d.execute('select session_id from sessions'):
    files = sorted(os.path.basename(os.path.dirname(os.path.dirname(p))) + '/' + os.path.basename(p)
                   for (p,) in d.execute('select path from session_files where session_id = ?', (sid,)))
    row = {'files': files}
    for t in ('channels', 'selections', 'results'):
        row[t] = d.execute('select count(*) from %s where session_id = ?' % t, (sid,)).fetchone()[0]
    out['sessions'].append(row)
out['sessions'].sort(key=lambda s: s['files'])
for t in ('channels', 'selections', 'results', 'session_files'):
    out['orphans'] += d.execute('select count(*) from %s where session_id not in (select session_id from sessions)' % t).fetchone()[0]
print(json.dumps(out))
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), database});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject found = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    return {found.value("sessions").toArray(), found.value("orphans").toInt(-1)};
}

// The docs' day loop, as docs/python.md gives it, saved as days.py in the week folder.
inline QString docsDayLoop()
{
    const QStringList lines = QString::fromUtf8(readAll(ostreltest::sourceDir() + QStringLiteral("/docs/python.md"))).split('\n');
    QStringList block;
    bool inSection = false;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("## "))) {
            if (!block.isEmpty()) break;
            inSection = line == QStringLiteral("## Templates");
            continue;
        }
        if (!inSection) continue;
        if (line.startsWith(QStringLiteral("    ")))
            block << line.mid(4);
        else if (!block.isEmpty() && !line.trimmed().isEmpty())
            break;
        else if (!block.isEmpty())
            block << QString();
    }
    return block.join('\n').trimmed() + QLatin1Char('\n');
}

} // namespace week
