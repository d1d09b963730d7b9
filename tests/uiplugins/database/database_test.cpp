// The database tool on hand-made maps: every row of every table, each value with its SQLite storage
// class, read back by Python's sqlite3 module; replacing a session's rows; the refusals.

#include "databaseplugin.h"

#include "log/log.h"
#include "log/logentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDateTime>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const QUuid kSession("{6f1c2a9e-3b7d-4c1e-9a2f-0d5e8b7c6a41}");
const QString kSessionText = kSession.toString();
const QString kOther = QStringLiteral("{00000000-0000-0000-0000-00000000beef}");

// Every table in rowid order, each column as [storage class, value] (blobs in hex), and the schema.
const char* const kDump = R"(
import json, sqlite3, sys
d = sqlite3.connect(sys.argv[1])
out = {'schema': [r[0] for r in d.execute("select sql from sqlite_master where type = 'table' order by name")]}
for t in ('sessions', 'channels', 'selections', 'results', 'session_files'):
    cols = [r[1] for r in d.execute('pragma table_info(%s)' % t)]
    q = 'select ' + ', '.join('typeof(%s), %s' % (c, c) for c in cols) + ' from %s order by rowid' % t
    cell = lambda v: v.hex() if isinstance(v, bytes) else v
    out[t] = [[[r[i], cell(r[i + 1])] for i in range(0, len(r), 2)] for r in d.execute(q)]
print(json.dumps(out))
)";

QJsonObject dump(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kDump), path});
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// One expected cell: [storage class, value].
QJsonArray real(double v) { return QJsonArray{"real", v}; }
QJsonArray integer(int v) { return QJsonArray{"integer", v}; }
QJsonArray text(const QString& v) { return QJsonArray{"text", v}; }
QJsonArray null() { return QJsonArray{"null", QJsonValue()}; }
QJsonArray cells(std::initializer_list<QJsonArray> c)
{
    QJsonArray r;
    for (const QJsonArray& a : c) r.append(a);
    return r;
}

// The log entries of one kind made while it lives.
class LoggedMessages
{
public:
    explicit LoggedMessages(LogEntry::LogEntryType type)
        : m_connection(QObject::connect(&OvLog(), &Log::newEntryAdded, [this, type](const LogEntry& e) {
            if (e.type() == type) m_messages << e.message();
        }))
    {
    }
    ~LoggedMessages() { QObject::disconnect(m_connection); }
    const QStringList& messages() const { return m_messages; }

private:
    QStringList m_messages;
    QMetaObject::Connection m_connection;
};

class DatabaseTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("results.db"));
        ASSERT_TRUE(tool.createDatabase(path)) << tool.lastError().toStdString();
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("DatabaseToolTest"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
    }
    void TearDown() override
    {
        QSettings().remove(QStringLiteral("Database/BusyTimeout"));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("DatabaseToolTest"));
    }

    QTemporaryDir dir;
    QString path;
    QSqlDatabase db;
    DatabasePlugin tool;
};

// Channels of every kind the template step passes, and the odd values a map can hold.
QList<QVariantMap> channelMaps()
{
    return {
        {{"Name", "Sr88"}, {"Type", "Input"}, {"DRS", ""}, {"SessionID", kSession}, {"Machine", "Agilent 8900"},
         {"Dwell Time (ms)", 10.0}},
        {{"Name", "Ca43"}, {"Type", "Input"}, {"SessionID", kSession}, {"Machine", "Agilent"}, {"Dwell Time (ms)", 0.1}},
        {{"Name", "Ca43 Int2SE"}, {"Type", "Output"}, {"DRS", "Trace Elements"}, {"SessionID", kSession}},
        {{"Name", QString::fromUtf8("U238 '\xce\xb1'")}, {"Type", "Intermediate"}, {"SessionID", kOther},
         {"Dwell Time (ms)", kNaN}},
        {{"Name", "Pb208"}, {"Type", "Input"}, {"SessionID", kSession}, {"Dwell Time (ms)", kInf}, {"Fixed", false}},
        {{"Name", "Age"}, {"Type", "Associated"}, {"SessionID", kSession}, {"Fixed", true}},
    };
}

QList<QVariantMap> selectionMaps()
{
    const QVariantMap results{{"Sr88", 1.5},
                              {"Sr88 Int2SE", 0.25},
                              {"Sr88 Prop2SE", kNaN},
                              {"Sr88_LOD_Longerich", 0.001},
                              {"Sr88_LOD_Howell", 1e-300},
                              {"Sr88_LOD_Pettke", kInf},
                              {"Ca43", 123456.789},
                              {"Ca43 Int2SE", 7.0},
                              {"Ca43 Int2SE Int2SE", 0.5},
                              {"Age", "42.5"},
                              {"Mystery", 3}};
    return {
        {{"SelectionID", "{a}"}, {"UUID", "{a}"}, {"SessionID", kSessionText}, {"Name", "NIST612_1"}, {"Comment", ""},
         {"StartTime", "2015-10-29 15:06:01.250"}, {"EndTime", "2015-10-29 15:07:00.000"}, {"Spot Width", 50.0},
         {"Spot Height", kNaN}, {"Spot Shape", "Circle"}, {"Rep Rate", "10"},
         {"Group Name", "O'Brien\"; DROP TABLE results; --"}, {"Group Type", "Sample"}, {"Session Name", "day"},
         {"Selection Link Status", QString()}, {"Results", results}},
        // Nothing but the identifiers: the missing values are empty cells.
        {{"SelectionID", "{b}"}, {"SessionID", kSessionText}, {"Results", QVariantMap{{"Sr88", -0.0}}}},
    };
}

QList<QVariantMap> sessionMaps()
{
    return {
        {{"SessionID", kSession}, {"FileName", "day"}, {"FilePath", "/data/day.ov4"},
         {"StartTime", "2015-10-29 15:06:01.000"}, {"EndTime", "2015-10-29 18:00:00.000"},
         {"Modified", "2026-01-02 03:04:05.006"}, {"DRSSettings", QByteArray("{\n    \"Mask\": true\n}\n")},
         {"Splines", QByteArray("{\n    \"NIST612\": \"Spline_AutoSmooth\"\n}\n")}, {"ResultsCount", 2}},
        {{"SessionID", kOther}},
    };
}

const QJsonArray kSchema{
    "CREATE TABLE channels (session_id TEXT, name TEXT, type TEXT, drs TEXT, machine TEXT, dwell_time_ms REAL, fixed "
    "INTEGER)",
    "CREATE TABLE results (session_id TEXT, selection_id TEXT, channel TEXT, key TEXT, value REAL)",
    "CREATE TABLE selections (selection_id TEXT, session_id TEXT, name TEXT, comment TEXT, start_time TEXT, end_time "
    "TEXT, spot_width REAL, spot_height REAL, spot_shape TEXT, rep_rate REAL, group_name TEXT, group_type TEXT, "
    "session_name TEXT, link_status TEXT)",
    "CREATE TABLE session_files (session_id TEXT, path TEXT)",
    "CREATE TABLE session_result_rows (session_id TEXT PRIMARY KEY, first_rowid INTEGER, last_rowid INTEGER)",
    "CREATE TABLE sessions (session_id TEXT PRIMARY KEY, file_name TEXT, file_path TEXT, start_time TEXT, end_time "
    "TEXT, modified TEXT, drs_settings TEXT, splines TEXT, results_count INTEGER)",
};

} // namespace

TEST_F(DatabaseTool, EveryValueReachesItsColumnWithItsStorageClass)
{
    ASSERT_TRUE(tool.insertData(db, channelMaps(), selectionMaps(), sessionMaps(), false)) << tool.lastError().toStdString();
    EXPECT_TRUE(tool.lastError().isEmpty());
    const QJsonObject found = dump(path);
    EXPECT_EQ(found.value("schema").toArray(), kSchema);

    // Identifiers given as UUID values are stored as their braced text; missing texts and numbers,
    // NaN and infinities are empty cells; bytes (the JSON documents) are stored as text.
    const QJsonArray sessions{
        cells({text(kSessionText), text("day"), text("/data/day.ov4"), text("2015-10-29 15:06:01.000"),
               text("2015-10-29 18:00:00.000"), text("2026-01-02 03:04:05.006"), text("{\n    \"Mask\": true\n}\n"),
               text("{\n    \"NIST612\": \"Spline_AutoSmooth\"\n}\n"), integer(2)}),
        cells({text(kOther), null(), null(), null(), null(), null(), null(), null(), null()}),
    };
    EXPECT_EQ(found.value("sessions").toArray(), sessions) << QJsonDocument(found.value("sessions").toArray()).toJson().toStdString();

    const QJsonArray channels{
        cells({text(kSessionText), text("Sr88"), text("Input"), text(""), text("Agilent 8900"), real(10.0), integer(0)}),
        cells({text(kSessionText), text("Ca43"), text("Input"), null(), text("Agilent"), real(0.1), integer(0)}),
        cells({text(kSessionText), text("Ca43 Int2SE"), text("Output"), text("Trace Elements"), null(), null(), integer(0)}),
        cells({text(kOther), text(QString::fromUtf8("U238 '\xce\xb1'")), text("Intermediate"), null(), null(), null(),
               integer(0)}),
        cells({text(kSessionText), text("Pb208"), text("Input"), null(), null(), null(), integer(0)}),
        cells({text(kSessionText), text("Age"), text("Associated"), null(), null(), null(), integer(1)}),
    };
    EXPECT_EQ(found.value("channels").toArray(), channels) << QJsonDocument(found.value("channels").toArray()).toJson().toStdString();

    // The rate given as text is a number; the hostile group name is stored as it is.
    const QJsonArray selections{
        cells({text("{a}"), text(kSessionText), text("NIST612_1"), text(""), text("2015-10-29 15:06:01.250"),
               text("2015-10-29 15:07:00.000"), real(50.0), null(), text("Circle"), real(10.0),
               text("O'Brien\"; DROP TABLE results; --"), text("Sample"), text("day"), null()}),
        cells({text("{b}"), text(kSessionText), null(), null(), null(), null(), null(), null(), null(), null(), null(),
               null(), null(), null()}),
    };
    EXPECT_EQ(found.value("selections").toArray(), selections)
        << QJsonDocument(found.value("selections").toArray()).toJson().toStdString();

    // In the results map's (alphabetical) order. A key is its channel and suffix; a channel's own
    // name ("Ca43 Int2SE") is its value, and the suffix after it belongs to it; an unknown key is a
    // value of its own.
    auto result = [](const char* selection, const QString& channel, const char* key, const QJsonArray& value) {
        return cells({text(kSessionText), text(selection), text(channel), text(key), value});
    };
    const QJsonArray results{
        result("{a}", "Age", "value", real(42.5)),
        result("{a}", "Ca43", "value", real(123456.789)),
        result("{a}", "Ca43 Int2SE", "value", real(7.0)),
        result("{a}", "Ca43 Int2SE", "Int2SE", real(0.5)),
        result("{a}", "Mystery", "value", real(3)),
        result("{a}", "Sr88", "value", real(1.5)),
        result("{a}", "Sr88", "Int2SE", real(0.25)),
        result("{a}", "Sr88", "Prop2SE", null()),
        result("{a}", "Sr88", "LOD_Howell", real(1e-300)),
        result("{a}", "Sr88", "LOD_Longerich", real(0.001)),
        result("{a}", "Sr88", "LOD_Pettke", null()),
        result("{b}", "Sr88", "value", real(-0.0)),
    };
    EXPECT_EQ(found.value("results").toArray(), results) << QJsonDocument(found.value("results").toArray()).toJson().toStdString();
}

TEST_F(DatabaseTool, ReplacingASessionRemovesItsOwnRowsOnly)
{
    ASSERT_TRUE(tool.insertData(db, channelMaps(), selectionMaps(), sessionMaps(), false));
    const QList<QVariantMap> again{{{"SessionID", kSession}, {"FileName", "day2"}, {"ResultsCount", 1}}};
    const QList<QVariantMap> oneChannel{{{"Name", "Sr88"}, {"Type", "Input"}, {"SessionID", kSession}}};
    const QList<QVariantMap> oneSelection{{{"SelectionID", "{c}"}, {"SessionID", kSessionText}, {"Results", QVariantMap{{"Sr88", 2.0}}}}};
    ASSERT_TRUE(tool.insertData(db, oneChannel, oneSelection, again, true)) << tool.lastError().toStdString();
    const QJsonObject found = dump(path);
    // The other session's row and its channel stay; the replaced session has only the new rows.
    QStringList sessions;
    for (const QJsonValue& r : found.value("sessions").toArray())
        sessions << r.toArray().at(0).toArray().at(1).toString() + "/" + r.toArray().at(1).toArray().at(1).toString();
    EXPECT_EQ(sessions, (QStringList{kOther + "/", kSessionText + "/day2"}));
    QStringList channels;
    for (const QJsonValue& r : found.value("channels").toArray()) channels << r.toArray().at(1).toArray().at(1).toString();
    EXPECT_EQ(channels, (QStringList{QString::fromUtf8("U238 '\xce\xb1'"), "Sr88"}));
    EXPECT_EQ(found.value("selections").toArray().size(), 1);
    EXPECT_EQ(found.value("results").toArray(),
              (QJsonArray{cells({text(kSessionText), text("{c}"), text("Sr88"), text("value"), real(2.0)})}));
}

namespace {

// One session's maps as the template's database step gives them: its data files, one channel made by
// each scheme named (an input channel when none is), one selection with one result.
struct Day
{
    QString id;
    QStringList files;
    QStringList schemes;
};

bool store(DatabasePlugin& tool, QSqlDatabase& db, const Day& day)
{
    QList<QVariantMap> channels{{{"Name", "Sr88"}, {"Type", "Input"}, {"SessionID", day.id}}};
    for (const QString& scheme : day.schemes)
        channels << QVariantMap{{"Name", scheme + " Sr88_ppm"}, {"Type", "Output"}, {"DRS", scheme}, {"SessionID", day.id}};
    const QList<QVariantMap> selections{
        {{"SelectionID", day.id + "-s"}, {"SessionID", day.id}, {"Results", QVariantMap{{"Sr88", 1.0}}}}};
    const QList<QVariantMap> sessions{{{"SessionID", day.id}, {"DataFiles", day.files}, {"ResultsCount", 1}}};
    return tool.insertData(db, channels, selections, sessions, false);
}

// Removes every row of every table.
bool emptyTables(QSqlDatabase& db)
{
    QSqlQuery clear(db);
    for (const char* table : {"sessions", "channels", "selections", "results", "session_files"})
        if (!clear.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)))) return false;
    clear.finish();
    return true;
}

// Per table, the sessions its rows belong to (sorted, each once).
QMap<QString, QStringList> sessionsByTable(const QJsonObject& found)
{
    QMap<QString, QStringList> byTable;
    for (const char* table : {"sessions", "channels", "selections", "results", "session_files"}) {
        // The session's column: the first of sessions, channels, results and session_files, the second of selections.
        const int column = QLatin1String(table) == QLatin1String("selections") ? 1 : 0;
        QStringList ids;
        for (const QJsonValue& row : found.value(QLatin1String(table)).toArray())
            ids << row.toArray().at(column).toArray().at(1).toString();
        ids.sort();
        ids.removeDuplicates();
        byTable.insert(QLatin1String(table), ids);
    }
    return byTable;
}

} // namespace

// A day is its data files and the schemes that reduced it: a session of exactly those takes the place
// of the one stored (a retry, or the day run again on purpose), in every table; one of other files,
// of part or more of them, or reduced by other schemes is another day and joins it; a session that
// names no data files is never taken for another.
TEST_F(DatabaseTool, ASessionOfTheSameDataFilesAndSchemesTakesThePlaceOfTheOneStored)
{
    const QStringList day{"/week/mon/data/STD-1.csv", "/week/mon/data/Sample-1.csv"};
    const QStringList trace{"Trace Elements"};
    const struct
    {
        const char* what;
        Day first;
        Day second;
        bool replaced;
    } cases[] = {
        {"the same files and scheme", {"{1}", day, trace}, {"{2}", {day.at(1), day.at(0), day.at(0)}, trace}, true},
        {"the same files, no scheme", {"{1}", day, {}}, {"{2}", day, {}}, true},
        {"the same files and two schemes", {"{1}", day, {"U-Pb", "Trace Elements"}}, {"{2}", day, {"Trace Elements", "U-Pb"}}, true},
        {"part of the files", {"{1}", day, trace}, {"{2}", {day.at(0)}, trace}, false},
        {"more files", {"{1}", day, trace}, {"{2}", day + QStringList{"/week/mon/data/Sample-2.csv"}, trace}, false},
        {"the same files in another folder", {"{1}", day, trace}, {"{2}", {"/week/tue/data/STD-1.csv", "/week/tue/data/Sample-1.csv"}, trace}, false},
        {"another scheme", {"{1}", day, trace}, {"{2}", day, {"U-Pb"}}, false},
        {"a scheme more", {"{1}", day, trace}, {"{2}", day, {"Trace Elements", "U-Pb"}}, false},
        {"no files named", {"{1}", {}, trace}, {"{2}", {}, trace}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(emptyTables(db));
        // A session of other files is there before and after.
        ASSERT_TRUE(store(tool, db, {"{other}", {"/week/sun/data/STD-1.csv"}, trace})) << tool.lastError().toStdString();
        ASSERT_TRUE(store(tool, db, c.first)) << tool.lastError().toStdString();
        EXPECT_EQ(tool.lastReplacedSessions(), 0);
        ASSERT_TRUE(store(tool, db, c.second)) << tool.lastError().toStdString();
        EXPECT_EQ(tool.lastReplacedSessions(), c.replaced ? 1 : 0);
        const QStringList expected = c.replaced ? QStringList{"{2}", "{other}"} : QStringList{"{1}", "{2}", "{other}"};
        const QMap<QString, QStringList> found = sessionsByTable(dump(path));
        for (auto it = found.constBegin(); it != found.constEnd(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            // Only sessions that named files have rows of them.
            QStringList wanted = expected;
            if (it.key() == QLatin1String("session_files") && c.second.files.isEmpty()) wanted = QStringList{"{other}"};
            EXPECT_EQ(it.value(), wanted);
        }
    }
}

// A session stored again, whatever changed in it since (a file imported, a scheme run), holds only its
// rows as they are now: none of the earlier version stays beside them.
TEST_F(DatabaseTool, ASessionStoredAgainAfterAChangeKeepsOnlyItsRowsAsTheyAreNow)
{
    const QStringList day{"/week/mon/data/STD-1.csv", "/week/mon/data/Sample-1.csv"};
    const struct
    {
        const char* what;
        Day first;
        Day second;
    } cases[] = {
        {"a scheme run since", {"{1}", day, {}}, {"{1}", day, {"Trace Elements"}}},
        {"a file imported since", {"{1}", day, {"Trace Elements"}}, {"{1}", day + QStringList{"/week/mon/data/Sample-2.csv"}, {"Trace Elements"}}},
        {"no files named either time", {"{1}", {}, {"Trace Elements"}}, {"{1}", {}, {"Trace Elements", "U-Pb"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(emptyTables(db));
        ASSERT_TRUE(store(tool, db, {"{other}", {"/week/sun/data/STD-1.csv"}, {"Trace Elements"}})) << tool.lastError().toStdString();
        ASSERT_TRUE(store(tool, db, c.first)) << tool.lastError().toStdString();
        ASSERT_TRUE(store(tool, db, c.second)) << tool.lastError().toStdString();
        // Another session is not taken for this one.
        EXPECT_EQ(tool.lastReplacedSessions(), 0);
        const QJsonObject found = dump(path);
        const auto rowsOf = [&](const char* table, const QString& id) {
            const int column = QLatin1String(table) == QLatin1String("selections") ? 1 : 0;
            int n = 0;
            for (const QJsonValue& row : found.value(QLatin1String(table)).toArray())
                if (row.toArray().at(column).toArray().at(1).toString() == id) ++n;
            return n;
        };
        EXPECT_EQ(rowsOf("sessions", "{1}"), 1);
        EXPECT_EQ(rowsOf("channels", "{1}"), 1 + c.second.schemes.size());
        EXPECT_EQ(rowsOf("selections", "{1}"), 1);
        EXPECT_EQ(rowsOf("results", "{1}"), 1);
        EXPECT_EQ(rowsOf("session_files", "{1}"), c.second.files.size());
        EXPECT_EQ(rowsOf("channels", "{other}"), 2);
        EXPECT_EQ(rowsOf("session_files", "{other}"), 1);
    }
}

// A file written before the files were kept gets their table at its next write, and a day stored
// there twice from then on is there once; its earlier sessions, which name no files, stay.
TEST_F(DatabaseTool, AFileWithoutTheFilesTableGetsItAndKeepsItsSessions)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("DROP TABLE session_files"));
    q.finish();
    ASSERT_TRUE(tool.insertData(db, channelMaps(), selectionMaps(), sessionMaps(), false)) << tool.lastError().toStdString();
    const Day day{"{new}", {"/data/STD-1.csv"}, {}};
    ASSERT_TRUE(store(tool, db, day)) << tool.lastError().toStdString();
    ASSERT_TRUE(store(tool, db, {"{again}", day.files, {}})) << tool.lastError().toStdString();
    EXPECT_EQ(tool.lastReplacedSessions(), 1);
    const QJsonObject found = dump(path);
    EXPECT_EQ(found.value("schema").toArray(), kSchema);
    QStringList expected{"{again}", kSessionText, kOther};
    expected.sort();
    EXPECT_EQ(sessionsByTable(found).value("sessions"), expected);
}

TEST_F(DatabaseTool, AFailedWriteLeavesNothingAndSaysWhy)
{
    // A table of another shape makes the inserts fail, and the call leaves the file as it was.
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("DROP TABLE results"));
    ASSERT_TRUE(q.exec("CREATE TABLE results (only_one TEXT)"));
    q.finish();
    EXPECT_FALSE(tool.insertData(db, channelMaps(), selectionMaps(), sessionMaps(), false));
    EXPECT_FALSE(tool.lastError().isEmpty());
    const QJsonObject found = dump(path);
    for (const char* table : {"sessions", "channels", "selections", "results"})
        EXPECT_TRUE(found.value(table).toArray().isEmpty()) << table;

    // A closed connection is refused with the reason.
    db.close();
    EXPECT_FALSE(tool.insertData(db, channelMaps(), selectionMaps(), sessionMaps(), false));
    EXPECT_EQ(tool.lastError(), "The database is not open.");
    // No name: no file.
    EXPECT_FALSE(tool.createDatabase(" "));
    EXPECT_EQ(tool.lastError(), "No database file was named.");
}

TEST_F(DatabaseTool, ADeviceOrAPipeIsRefusedByNameAndALinkLeadsToItsFile)
{
    // SQLite writes its file in place: a stream is no database and stays what it was.
    const QString pipe = dir.filePath(QStringLiteral("pipe.db"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(tool.createDatabase(pipe));
    EXPECT_TRUE(tool.lastError().contains(pipe)) << tool.lastError().toStdString();
    EXPECT_TRUE(tool.lastError().contains("not a regular file")) << tool.lastError().toStdString();
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    const QString device = dir.filePath(QStringLiteral("null.db"));
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        EXPECT_FALSE(tool.createDatabase(device));
        EXPECT_TRUE(tool.lastError().contains(device)) << tool.lastError().toStdString();
        ASSERT_EQ(::lstat(QFile::encodeName(device).constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    // A link to a file not yet made: the database is made there and the link stays.
    const QString link = dir.filePath(QStringLiteral("link.db"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("behind.db")), link));
    EXPECT_TRUE(tool.createDatabase(link)) << tool.lastError().toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(dump(dir.filePath(QStringLiteral("behind.db"))).value("schema").toArray().isEmpty());
}

TEST_F(DatabaseTool, ValuesOfOtherTypesAreBoundAsTheirKindAndTheColumnDecides)
{
    // Text columns turn bound numbers into text, the INTEGER column keeps a date-time as text; bytes
    // are a blob (hex 64617932 is "day2").
    const QList<QVariantMap> s{{{"SessionID", kSession},
                                {"FileName", QByteArray("day2")},
                                {"FilePath", 5},
                                {"StartTime", true},
                                {"EndTime", qint64(1) << 40},
                                {"Modified", 2.5},
                                {"DRSSettings", QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC)},
                                {"ResultsCount", QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5, 6), Qt::OffsetFromUTC, 3600)}}};
    ASSERT_TRUE(tool.insertData(db, {}, {}, s, false)) << tool.lastError().toStdString();
    EXPECT_EQ(dump(path).value("sessions").toArray(),
              (QJsonArray{cells({text(kSessionText), QJsonArray{"blob", "64617932"}, text("5"), text("1"),
                                 text("1099511627776"), text("2.5"), text("2020-01-02T03:04:05.000Z"), null(),
                                 text("2020-01-02T03:04:05.006+01:00")})}));
}

TEST_F(DatabaseTool, ManyResultsKeepTheirOrderAndValuesAcrossBlocksOfRows)
{
    // 2 × 75 results: two full blocks of rows and a remainder, every seventh value NaN (an empty
    // cell), the second selection's rows after the first's.
    QList<QVariantMap> channels;
    QVariantMap first, second;
    for (int c = 0; c < 75; ++c) {
        const QString name = QStringLiteral("C%1").arg(c, 3, 10, QLatin1Char('0'));
        channels << QVariantMap{{"Name", name}, {"Type", "Output"}, {"SessionID", kSession}};
        first.insert(name, c % 7 ? c + 0.5 : kNaN);
        second.insert(name + " Int2SE", -c - 0.25);
    }
    const QList<QVariantMap> selections{{{"SelectionID", "{1}"}, {"SessionID", kSessionText}, {"Results", first}},
                                        {{"SelectionID", "{2}"}, {"SessionID", kSessionText}, {"Results", second}}};
    ASSERT_TRUE(tool.insertData(db, channels, selections, sessionMaps(), false)) << tool.lastError().toStdString();
    QJsonArray expected;
    for (int c = 0; c < 75; ++c)
        expected.append(cells({text(kSessionText), text("{1}"), text(QStringLiteral("C%1").arg(c, 3, 10, QLatin1Char('0'))),
                               text("value"), c % 7 ? real(c + 0.5) : null()}));
    for (int c = 0; c < 75; ++c)
        expected.append(cells({text(kSessionText), text("{2}"), text(QStringLiteral("C%1").arg(c, 3, 10, QLatin1Char('0'))),
                               text("Int2SE"), real(-c - 0.25)}));
    EXPECT_EQ(dump(path).value("results").toArray(), expected);
}

// Days of many selections, whose rows are made ready beside the writer (and, for the longest, whose
// pages start for the disk while the rest are written): every selection's row and its results in
// the order given, whatever the count (one, around a few dozen, hundreds), each
// value with its storage class. Selection i has a comment only when odd, a value for channel A (NaN,
// an empty cell, every fifth), a 2SE for B and a key of no channel.
TEST_F(DatabaseTool, ManySelectionsKeepTheirOrderRowsAndValues)
{
    const QList<QVariantMap> channels{{{"Name", "A"}, {"Type", "Output"}, {"SessionID", kSession}},
                                      {{"Name", "B"}, {"Type", "Output"}, {"SessionID", kSession}}};
    for (const int count : {1, 31, 33, 65, 257, 600}) {
        SCOPED_TRACE(count);
        const QString file = dir.filePath(QStringLiteral("many%1.sqlite").arg(count));
        ASSERT_TRUE(tool.createDatabase(file)) << tool.lastError().toStdString();
        QList<QVariantMap> selections;
        QJsonArray expectedSelections, expectedResults;
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("{%1}").arg(i, 4, 10, QLatin1Char('0'));
            const QVariantMap results{{"A", i % 5 ? i + 0.5 : kNaN}, {"B Int2SE", -i * 0.25}, {"Extra", QString::number(i)}};
            selections << QVariantMap{{"SelectionID", id},
                                      {"SessionID", kSessionText},
                                      {"Name", QStringLiteral("Spot_%1").arg(i)},
                                      {"Comment", i % 2 ? QStringLiteral("odd") : QString()},
                                      {"Spot Width", double(i)},
                                      {"Group Name", "Spots"},
                                      {"Results", results}};
            expectedSelections.append(cells({text(id), text(kSessionText), text(QStringLiteral("Spot_%1").arg(i)),
                                             i % 2 ? text("odd") : null(), null(), null(), real(i), null(), null(), null(),
                                             text("Spots"), null(), null(), null()}));
            // The map's key order: "A", "B Int2SE", "Extra".
            expectedResults.append(cells({text(kSessionText), text(id), text("A"), text("value"), i % 5 ? real(i + 0.5) : null()}));
            expectedResults.append(cells({text(kSessionText), text(id), text("B"), text("Int2SE"), real(-i * 0.25)}));
            expectedResults.append(cells({text(kSessionText), text(id), text("Extra"), text("value"), real(i)}));
        }
        {
            QSqlDatabase many = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("DatabaseToolMany"));
            many.setDatabaseName(file);
            ASSERT_TRUE(many.open());
            EXPECT_TRUE(tool.insertData(many, channels, selections, sessionMaps(), false)) << tool.lastError().toStdString();
            many.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("DatabaseToolMany"));
        const QJsonObject found = dump(file);
        EXPECT_EQ(found.value("selections").toArray(), expectedSelections);
        EXPECT_EQ(found.value("results").toArray(), expectedResults);
    }
}

// A write that fails part-way through many selections (a table of another shape for the first
// statement, for a later one, or a result that cannot go in) leaves nothing and says why.
TEST_F(DatabaseTool, AWriteThatFailsAmongManySelectionsLeavesNothing)
{
    struct Case
    {
        const char* name;
        const char* table; // the table replaced
        const char* shape;
    };
    const Case cases[] = {
        {"selections of another shape", "selections", "CREATE TABLE selections (only_one TEXT)"},
        {"results of another shape", "results", "CREATE TABLE results (only_one TEXT)"},
        {"a result refused late", "results",
         "CREATE TABLE results (session_id TEXT, selection_id TEXT, channel TEXT, key TEXT, value REAL CHECK (value < 500))"},
    };
    QList<QVariantMap> selections;
    for (int i = 0; i < 600; ++i)
        selections << QVariantMap{{"SelectionID", QStringLiteral("{%1}").arg(i)},
                                  {"SessionID", kSessionText},
                                  {"Results", QVariantMap{{"A", double(i)}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(c.table))));
        ASSERT_TRUE(q.exec(QLatin1String(c.shape)));
        q.finish();
        EXPECT_FALSE(tool.insertData(db, {}, selections, sessionMaps(), false));
        EXPECT_FALSE(tool.lastError().isEmpty());
        const QJsonObject found = dump(path);
        for (const char* table : {"sessions", "channels", "selections", "results"})
            EXPECT_TRUE(found.value(table).toArray().isEmpty()) << table;
        // The next write on the same connection goes in whole.
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(c.table))));
        QString why;
        ASSERT_TRUE(DatabasePlugin::createTables(db, &why)) << why.toStdString();
        EXPECT_TRUE(tool.insertData(db, {}, selections.mid(0, 40), sessionMaps(), false)) << tool.lastError().toStdString();
        EXPECT_EQ(dump(path).value("results").toArray().size(), 40);
        ASSERT_TRUE(q.exec("DELETE FROM sessions"));
        ASSERT_TRUE(q.exec("DELETE FROM selections"));
        ASSERT_TRUE(q.exec("DELETE FROM results"));
        q.finish();
    }
}

// A file that has no pages yet takes 32 KiB pages; one that has pages keeps its own size. The rows
// are the same either way (read back by Python's sqlite3, which also gives the page size).
TEST_F(DatabaseTool, ANewFileTakesLargePagesAndAFileWithPagesKeepsItsOwn)
{
    struct Case
    {
        const char* what;
        const char* made; // what is in the file before the write: null for no file at all
        int pageSize;
    };
    const Case cases[] = {
        {"no file", nullptr, 32768},
        {"an empty file", "", 32768},
        {"a file with a table of its own", "PRAGMA page_size = 4096; CREATE TABLE other (x)", 4096},
        {"a file of 8 KiB pages", "PRAGMA page_size = 8192; CREATE TABLE other (x)", 8192},
    };
    const QJsonObject expected = [&] {
        // The fixture's file, made with the tables first.
        EXPECT_TRUE(tool.insertData(db, channelMaps(), selectionMaps(), sessionMaps(), false)) << tool.lastError().toStdString();
        return dump(path);
    }();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.filePath(QStringLiteral("pages%1.sqlite").arg(n++));
        if (c.made) {
            QProcess python;
            python.start(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral("-c"), QStringLiteral("import sqlite3,sys; d=sqlite3.connect(sys.argv[1]); d.executescript(sys.argv[2]); d.close()"),
                          file, QString::fromLatin1(c.made)});
            ASSERT_TRUE(python.waitForFinished(30000));
            ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        }
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("DatabaseToolPages"));
            other.setDatabaseName(file);
            ASSERT_TRUE(other.open());
            EXPECT_TRUE(tool.insertData(other, channelMaps(), selectionMaps(), sessionMaps(), false)) << tool.lastError().toStdString();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("DatabaseToolPages"));
        const QJsonObject found = dump(file);
        for (const char* table : {"sessions", "channels", "selections", "results"})
            EXPECT_EQ(found.value(table), expected.value(table)) << table;
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), QStringLiteral("import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('pragma page_size').fetchone()[0])"),
                      file});
        ASSERT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.readAllStandardOutput().trimmed().toInt(), c.pageSize);
    }
}

namespace {

// Another run's connection to the same file, on a thread of its own: it takes a lock with `begin`
// ("BEGIN IMMEDIATE": the write lock; "BEGIN" and a read: a read lock), holds it until released
// (after `holdMs`, or when the object goes), then commits.
class OtherRun
{
public:
    OtherRun(const QString& path, const char* begin, int holdMs)
    {
        std::promise<bool> locked;
        std::future<bool> isLocked = locked.get_future();
        m_thread = std::thread([this, path, begin, holdMs, &locked] {
            sqlite3* db = nullptr;
            bool ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, begin, nullptr, nullptr, nullptr) == SQLITE_OK &&
                      sqlite3_exec(db, "SELECT count(*) FROM sessions", nullptr, nullptr, nullptr) == SQLITE_OK;
            locked.set_value(ok);
            std::unique_lock<std::mutex> lock(m_mutex);
            m_release.wait_for(lock, std::chrono::milliseconds(holdMs), [this] { return m_released; });
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
        m_locked = isLocked.get();
    }
    ~OtherRun()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_release.notify_all();
        m_thread.join();
    }
    bool locked() const { return m_locked; }

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_release;
    bool m_released = false;
    bool m_locked = false;
};

} // namespace

// Runs at the same time write one file: a write that finds another run's write lock waits for it, one
// whose commit finds another run still reading tries the commit again; each writes its rows once.
TEST_F(DatabaseTool, AWriteWaitsForTheTurnOfAnotherRunAndWritesItsRowsOnce)
{
    // The other run holds its lock for well over one wait (0.3 s) and less than the three waits of a
    // commit tried again.
    QSettings().setValue(QStringLiteral("Database/BusyTimeout"), 0.3);
    const struct
    {
        const char* what;
        const char* begin;
        int holdMs;
    } cases[] = {
        {"another run writing", "BEGIN IMMEDIATE", 250},
        {"another run reading while the commit waits", "BEGIN", 750},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from empty tables.
        QSqlQuery q(db);
        for (const char* table : {"sessions", "channels", "selections", "results"})
            ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM %1").arg(table)));
        q.finish();
        {
            OtherRun other(path, c.begin, c.holdMs);
            ASSERT_TRUE(other.locked());
            EXPECT_TRUE(tool.insertData(db, channelMaps(), selectionMaps(), sessionMaps(), false)) << tool.lastError().toStdString();
        }
        const QJsonObject found = dump(path);
        EXPECT_EQ(found.value("sessions").toArray().size(), 2);
        EXPECT_EQ(found.value("channels").toArray().size(), channelMaps().size());
        EXPECT_EQ(found.value("selections").toArray().size(), 2);
        // "{a}" has eleven results, "{b}" one.
        EXPECT_EQ(found.value("results").toArray().size(), 12);
    }
}

TEST_F(DatabaseTool, ALockHeldPastEveryWaitFailsWithTheReasonAndLeavesNothing)
{
    QSettings().setValue(QStringLiteral("Database/BusyTimeout"), 0.05);
    for (const char* begin : {"BEGIN IMMEDIATE", "BEGIN"}) {
        SCOPED_TRACE(begin);
        {
            OtherRun other(path, begin, 60000);
            ASSERT_TRUE(other.locked());
            EXPECT_FALSE(tool.insertData(db, channelMaps(), selectionMaps(), sessionMaps(), false));
            EXPECT_TRUE(tool.lastError().contains("database is locked")) << tool.lastError().toStdString();
            EXPECT_TRUE(tool.lastError().contains("Database/BusyTimeout")) << tool.lastError().toStdString();
        }
        const QJsonObject found = dump(path);
        for (const char* table : {"sessions", "channels", "selections", "results"})
            EXPECT_TRUE(found.value(table).toArray().isEmpty()) << table;
    }
}

namespace {

// Every row a statement gives on the file, each column as text; the statement's error as the only row
// when it cannot be run. The file is opened read-only, on a connection of its own.
QList<QStringList> rowsOf(const QString& file, const QString& sql)
{
    QList<QStringList> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
            rows << row;
        }
    } else {
        rows << QStringList{QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db))};
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// How SQLite finds the rows of a statement (the detail of each line of its query plan: "SEARCH results
// USING INDEX … (session_id=?)", "SCAN results"); the statement is planned, not run.
QStringList planOf(const QString& file, const QString& sql)
{
    QStringList plan;
    for (const QStringList& row : rowsOf(file, QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
        plan << row.last();
    return plan;
}

// Whether a plan finds its rows by an index (or by rowid) and never reads a whole table.
bool usesAnIndex(const QStringList& plan)
{
    bool index = false;
    for (const QString& step : plan) {
        if (step.startsWith(QLatin1String("SCAN "))) return false;
        index = index || step.startsWith(QLatin1String("SEARCH "));
    }
    return index;
}

// The columns of every index of a table, an index's columns joined by commas.
QStringList indexedColumns(const QString& file, const char* table)
{
    QStringList indexes;
    for (const QStringList& index : rowsOf(file, QStringLiteral("PRAGMA index_list(%1)").arg(QLatin1String(table)))) {
        QStringList columns;
        for (const QStringList& column : rowsOf(file, QStringLiteral("PRAGMA index_info(\"%1\")").arg(index.value(1))))
            columns << column.value(2);
        indexes << columns.join(QLatin1Char(','));
    }
    indexes.sort();
    return indexes;
}

// The tables of a file the tool wrote before it indexed the rows by session, with one session's rows.
const char* const kUnindexedFile = R"(
CREATE TABLE sessions (session_id TEXT PRIMARY KEY, file_name TEXT, file_path TEXT, start_time TEXT, end_time TEXT,
    modified TEXT, drs_settings TEXT, splines TEXT, results_count INTEGER);
CREATE TABLE channels (session_id TEXT, name TEXT, type TEXT, drs TEXT, machine TEXT, dwell_time_ms REAL, fixed INTEGER);
CREATE TABLE selections (selection_id TEXT, session_id TEXT, name TEXT, comment TEXT, start_time TEXT, end_time TEXT,
    spot_width REAL, spot_height REAL, spot_shape TEXT, rep_rate REAL, group_name TEXT, group_type TEXT,
    session_name TEXT, link_status TEXT);
CREATE TABLE results (session_id TEXT, selection_id TEXT, channel TEXT, key TEXT, value REAL);
CREATE TABLE session_files (session_id TEXT, path TEXT);
CREATE INDEX session_files_by_path ON session_files (path);
INSERT INTO sessions (session_id, results_count) VALUES ('{old}', 1);
INSERT INTO channels (session_id, name, drs) VALUES ('{old}', 'Sr88', '');
INSERT INTO selections (selection_id, session_id) VALUES ('{old-s}', '{old}');
INSERT INTO results VALUES ('{old}', '{old-s}', 'Sr88', 'value', 1.0);
INSERT INTO session_files VALUES ('{old}', '/week/sun/data/STD-1.csv');
INSERT INTO sessions (session_id, results_count) VALUES ('{older}', 1);
INSERT INTO selections (selection_id, session_id) VALUES ('{older-s}', '{older}');
INSERT INTO results VALUES ('{older}', '{older-s}', 'Sr88', 'value', 2.0), ('{older}', '{older-s}', 'Sr88', 'Int2SE', 0.5);
INSERT INTO session_files VALUES ('{older}', '/week/sat/data/STD-1.csv');
)";

// The tables indexed by session.
const char* const kSessionTables[] = {"channels", "selections", "session_files"};

} // namespace

// A file written before the rows were indexed by session gets the indexes, and the run of rowids of
// each stored session's results, the first time it is opened for writing (made again, or a day
// stored); one an earlier version indexed (the results too) gets the runs, and keeps its indexes.
// The log says what is built and how long it took: every session's rows are then found without
// reading a whole table, the rows it held stay, and a day it held stored again takes their place.
TEST_F(DatabaseTool, AFileWithoutTheSessionIndexesGetsThemWhenItIsNextWritten)
{
    const auto storeInto = [this](const QString& file, const Day& day) {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("DatabaseToolOld"));
        other.setDatabaseName(file);
        const bool ok = other.open() && store(tool, other, day);
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("DatabaseToolOld"));
        return ok;
    };
    const QString allBuilt = QStringLiteral("the indexes channels_by_session, selections_by_session, session_files_by_session "
                                            "and the places of its sessions' results rows");
    // The indexes an earlier version made, one of them over every results row.
    const char* const earlierIndexes = "CREATE INDEX channels_by_session ON channels (session_id);"
                                       "CREATE INDEX selections_by_session ON selections (session_id);"
                                       "CREATE INDEX results_by_session ON results (session_id);"
                                       "CREATE INDEX session_files_by_session ON session_files (session_id);";
    const struct
    {
        const char* what;
        const char* indexes; // run after the file's tables and rows were made
        std::function<bool(const QString& file)> write;
        QString built;
    } cases[] = {
        {"made again", "", [this](const QString& file) { return tool.createDatabase(file); }, allBuilt},
        {"a day stored", "", [&](const QString& file) { return storeInto(file, {"{new}", {"/week/mon/data/STD-1.csv"}, {}}); },
         allBuilt},
        {"a file with the indexes, a day stored", earlierIndexes,
         [&](const QString& file) { return storeInto(file, {"{new}", {"/week/mon/data/STD-1.csv"}, {}}); },
         QStringLiteral("the places of its sessions' results rows")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.filePath(QStringLiteral("unindexed%1.sqlite").arg(n++));
        {
            sqlite3* made = nullptr;
            ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &made), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(made, kUnindexedFile, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(made);
            ASSERT_EQ(sqlite3_exec(made, c.indexes, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(made);
            sqlite3_close(made);
        }
        // As it was written: a session's rows are found by reading the whole table.
        for (const char* table : kSessionTables) {
            if (*c.indexes) break;
            SCOPED_TRACE(table);
            EXPECT_FALSE(usesAnIndex(planOf(file, QStringLiteral("DELETE FROM %1 WHERE session_id = ?").arg(QLatin1String(table)))));
        }
        {
            // Built over the rows the file holds, which takes a while in a large file: the log says
            // when the building begins and how long it took.
            LoggedMessages information(LogEntry::Info);
            ASSERT_TRUE(c.write(file)) << tool.lastError().toStdString();
            const QStringList said = information.messages();
            ASSERT_EQ(said.size(), 2) << said.join('\n').toStdString();
            const QString& built = c.built;
            EXPECT_EQ(said.at(0), QStringLiteral("The database %1 lacks what a store finds a session's rows by (%2): building it "
                                                 "now, so this store takes longer, and other runs writing the file wait for it.")
                                      .arg(file, built));
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^Built %1 of the database %2 in \\d+\\.\\d s\\.$")
                                               .arg(QRegularExpression::escape(built), QRegularExpression::escape(file)))
                            .match(said.at(1))
                            .hasMatch())
                << said.at(1).toStdString();
        }
        for (const char* table : kSessionTables) {
            SCOPED_TRACE(table);
            const QStringList indexes = indexedColumns(file, table);
            EXPECT_TRUE(indexes.contains(QStringLiteral("session_id"))) << indexes.join(' ').toStdString();
            const QStringList plan = planOf(file, QStringLiteral("DELETE FROM %1 WHERE session_id = ?").arg(QLatin1String(table)));
            EXPECT_TRUE(usesAnIndex(plan)) << plan.join(" | ").toStdString();
        }
        // The files' index stays as it was, and so does an index of the results the file has.
        EXPECT_EQ(indexedColumns(file, "session_files"), (QStringList{"path", "session_id"}));
        EXPECT_EQ(indexedColumns(file, "results"), *c.indexes ? QStringList{"session_id"} : QStringList());
        // The results of the two stored sessions are rows 1 and 2 to 3.
        EXPECT_EQ(rowsOf(file, "SELECT session_id, first_rowid, last_rowid FROM session_result_rows WHERE session_id LIKE '{old%' "
                               "ORDER BY session_id"),
                  (QList<QStringList>{{"{older}", "2", "3"}, {"{old}", "1", "1"}}));
        // Sunday's day stored again takes the place of its rows in every table; Saturday's stay.
        ASSERT_TRUE(storeInto(file, {"{sun-again}", {"/week/sun/data/STD-1.csv"}, {}})) << tool.lastError().toStdString();
        EXPECT_EQ(tool.lastReplacedSessions(), 1);
        for (const char* table : {"sessions", "channels", "selections", "results", "session_files", "session_result_rows"}) {
            SCOPED_TRACE(table);
            EXPECT_EQ(rowsOf(file, QStringLiteral("SELECT count(*) FROM %1 WHERE session_id = '{old}'").arg(QLatin1String(table))),
                      (QList<QStringList>{{"0"}}));
        }
        EXPECT_EQ(rowsOf(file, "SELECT rowid, value FROM results WHERE session_id = '{older}'"),
                  (QList<QStringList>{{"2", "2.0"}, {"3", "0.5"}}));
    }
}

// Every statement a store runs in a file of stored days finds the rows it reads or removes by an index
// or by rowid (or reads a table's first row only, to tell whether it holds any): none reads a whole
// table, whether the day is new (nothing is removed), takes the place of a day stored, or is a session
// stored again. The statements are those the tool's connection ran, as SQLite traced them.
TEST_F(DatabaseTool, EveryStatementOfAStoreFindsItsRowsWithoutReadingAWholeTable)
{
    const QStringList monday{"/week/mon/data/STD-1.csv", "/week/mon/data/Sample-1.csv"};
    const QStringList tuesday{"/week/tue/data/STD-1.csv"};
    ASSERT_TRUE(store(tool, db, {"{mon}", monday, {"Trace Elements"}})) << tool.lastError().toStdString();
    ASSERT_TRUE(store(tool, db, {"{tue}", tuesday, {"Trace Elements"}})) << tool.lastError().toStdString();
    sqlite3* handle = *static_cast<sqlite3* const*>(db.driver()->handle().constData());
    QStringList ran;
    sqlite3_trace_v2(
        handle, SQLITE_TRACE_STMT,
        [](unsigned, void* list, void* statement, void*) {
            static_cast<QStringList*>(list)->append(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
            return 0;
        },
        &ran);
    const struct
    {
        const char* what;
        Day day;
        int replaced;
        // The tables whose rows the store looked up to tell whether the day is stored.
        QStringList lookedUp;
        bool removes; // the rows of a session stored before
    } cases[] = {
        {"a new day", {"{wed}", {"/week/wed/data/STD-1.csv"}, {"Trace Elements"}}, 0, {"session_files", "sessions"}, false},
        {"a day stored again", {"{mon-again}", monday, {"Trace Elements"}}, 1, {"session_files", "channels"}, true},
        {"a session stored again", {"{tue}", tuesday, {"Trace Elements"}}, 0, {"session_files", "channels"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ran.clear();
        ASSERT_TRUE(store(tool, db, c.day)) << tool.lastError().toStdString();
        EXPECT_EQ(tool.lastReplacedSessions(), c.replaced);
        QStringList deleted, read;
        for (const QString& sql : ran) {
            const QString s = sql.simplified();
            const bool isDelete = s.startsWith(QLatin1String("DELETE"), Qt::CaseInsensitive);
            if (!isDelete && !s.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) continue;
            SCOPED_TRACE(s.toStdString());
            // Reading the file's list of indexes reads no table; whether a table holds a row is
            // known from its first row.
            if (s.contains(QLatin1String("pragma_index_list")) || s.contains(QLatin1String("sqlite_master"))) continue;
            if (!isDelete && !s.contains(QLatin1String(" WHERE ")) && s.endsWith(QLatin1String(" LIMIT 1"))) continue;
            const QStringList plan = planOf(path, s);
            EXPECT_TRUE(usesAnIndex(plan)) << plan.join(" | ").toStdString();
            (isDelete ? deleted : read) << QRegularExpression(QStringLiteral("\\bFROM (\\w+)")).match(s).captured(1);
        }
        // The earlier session's rows were removed from every table, and the same day looked for.
        deleted.removeDuplicates();
        deleted.sort();
        const QStringList everyTable{"channels", "results", "selections", "session_files", "session_result_rows", "sessions"};
        EXPECT_EQ(deleted, c.removes ? everyTable : QStringList());
        for (const QString& table : c.lookedUp) EXPECT_TRUE(read.contains(table)) << read.join(' ').toStdString();
    }
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);
}

namespace {

// Runs SQL on a file with Python's sqlite3, as a person with their own tool would.
void touchWithPython(const QString& file, const char* sql)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sqlite3,sys; d=sqlite3.connect(sys.argv[1]); d.executescript(sys.argv[2]); d.close()"),
                  file, QString::fromUtf8(sql)});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

// The tool's tables with an index that begins with each column a store finds its rows by.
const QList<QPair<const char*, const char*>> kIndexedColumns{{"channels", "session_id"},
                                                            {"selections", "session_id"},
                                                            {"session_files", "session_id"},
                                                            {"session_files", "path"}};

// Whether every lookup of a store has its index: for each table and column, an index of the table
// that begins with it.
void expectEveryIndex(const QString& file)
{
    for (const auto& [table, column] : kIndexedColumns) {
        bool found = false;
        for (const QString& index : indexedColumns(file, table)) found = found || index.split(QLatin1Char(',')).first() == QLatin1String(column);
        EXPECT_TRUE(found) << table << " (" << column << "): " << indexedColumns(file, table).join(' ').toStdString();
    }
}

} // namespace

// A database a person touched with a tool of their own. The tool writes every row by column name: a
// column added to a table (with a default or without) takes its default, a dropped index is built
// again, a renamed table leaves its rows where they are and a new table of the old name takes the
// store, with indexes of its own. Where the store cannot go in, the call fails with SQLite's own
// message for the statement that failed (not the message of a later statement that succeeded) and
// leaves the file as it was. Every file holds a day stored before it was touched; the rows are read
// back by Python's sqlite3 and set beside those of an untouched file that took the same stores.
TEST_F(DatabaseTool, ADatabaseAPersonTouchedTakesTheStoreByColumnNameOrFailsWithSQLitesMessage)
{
    const Day before{"{old}", {"/week/sun/data/STD-1.csv"}, {"Trace Elements"}};
    const struct
    {
        const char* what;
        const char* touch; // run by Python's sqlite3 after the first day was stored; null: nothing
        bool readOnly;     // the tool's connection opened read-only
        const char* failure; // SQLite's message the store fails with; null: it is stored
        const char* widened; // a table with one column more at its end, which holds `added` in the rows stored
        QJsonArray added;
    } cases[] = {
        {"a column added to sessions", "ALTER TABLE sessions ADD COLUMN note TEXT", false, nullptr, "sessions", null()},
        {"a column with a default added to selections", "ALTER TABLE selections ADD COLUMN note TEXT DEFAULT 'unchecked'", false,
         nullptr, "selections", text("unchecked")},
        {"a column that must hold a value, with a default, added to results",
         "ALTER TABLE results ADD COLUMN flag INTEGER NOT NULL DEFAULT 0", false, nullptr, "results", integer(0)},
        {"an index dropped", "DROP INDEX selections_by_session", false, nullptr, nullptr, {}},
        {"a table renamed", "ALTER TABLE selections RENAME TO selections_2015", false, nullptr, nullptr, {}},
        {"a column of sessions renamed", "ALTER TABLE sessions RENAME COLUMN file_name TO name", false,
         "table sessions has no column named file_name", nullptr, {}},
        {"a column of selections dropped", "ALTER TABLE selections DROP COLUMN comment", false,
         "table selections has no column named comment", nullptr, {}},
        {"a column without a default that must hold a value",
         "ALTER TABLE channels RENAME TO channels_old;"
         "CREATE TABLE channels (session_id TEXT, name TEXT, type TEXT, drs TEXT, machine TEXT, dwell_time_ms REAL, "
         "fixed INTEGER, lab TEXT NOT NULL);"
         "INSERT INTO channels SELECT *, 'lab 2' FROM channels_old; DROP TABLE channels_old;",
         false, "NOT NULL constraint failed: channels.lab", nullptr, {}},
        {"a read-only file", nullptr, true, "attempt to write a readonly database", nullptr, {}},
    };
    // Without a touch: the day, then the fixture's maps.
    const QString untouched = dir.filePath(QStringLiteral("untouched.sqlite"));
    int n = 0;
    const auto storeDays = [&](const QString& file, const char* touch, bool readOnly, QString* error) {
        bool ok = false;
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("DatabaseToolTouched"));
            other.setDatabaseName(file);
            EXPECT_TRUE(other.open());
            EXPECT_TRUE(store(tool, other, before)) << tool.lastError().toStdString();
            other.close();
            if (touch) touchWithPython(file, touch);
            if (readOnly) other.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            EXPECT_TRUE(other.open());
            ok = tool.insertData(other, channelMaps(), selectionMaps(), sessionMaps(), false);
            *error = tool.lastError();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("DatabaseToolTouched"));
        return ok;
    };
    QString why;
    ASSERT_TRUE(storeDays(untouched, nullptr, false, &why)) << why.toStdString();
    const QJsonObject expected = dump(untouched);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.filePath(QStringLiteral("touched%1.sqlite").arg(n++));
        // The file as it was just before the store, for a failed one.
        QJsonObject touched;
        if (c.failure) {
            const QString copy = file + QStringLiteral(".before");
            {
                QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("DatabaseToolTouched"));
                other.setDatabaseName(copy);
                ASSERT_TRUE(other.open());
                ASSERT_TRUE(store(tool, other, before));
                other.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("DatabaseToolTouched"));
            if (c.touch) touchWithPython(copy, c.touch);
            touched = dump(copy);
        }
        LoggedMessages information(LogEntry::Info);
        const bool stored = storeDays(file, c.touch, c.readOnly, &why);
        const QJsonObject found = dump(file);
        if (c.failure) {
            EXPECT_FALSE(stored);
            EXPECT_EQ(why, QLatin1String(c.failure));
            // Nothing of the failed store.
            for (const char* table : {"sessions", "channels", "selections", "results", "session_files"})
                EXPECT_EQ(found.value(table), touched.value(table)) << table;
            continue;
        }
        ASSERT_TRUE(stored) << why.toStdString();
        for (const char* table : {"sessions", "channels", "selections", "results", "session_files"}) {
            SCOPED_TRACE(table);
            QJsonArray rows = found.value(table).toArray();
            QJsonArray wanted = expected.value(table).toArray();
            if (c.widened && QLatin1String(table) == QLatin1String(c.widened)) {
                // The day stored before the column was added holds its default too (SQLite's ALTER).
                for (int r = 0; r < rows.size(); ++r) {
                    QJsonArray row = rows.at(r).toArray();
                    EXPECT_EQ(row.last().toArray(), c.added) << "row " << r;
                    row.removeLast();
                    rows.replace(r, row);
                }
            }
            if (QLatin1String(c.what) == QLatin1String("a table renamed") && QLatin1String(table) == QLatin1String("selections")) {
                // The renamed table keeps the day stored before (its index with it); the new one holds
                // the store's rows, with an index of its own under a name still free.
                for (int r = wanted.size() - 1; r >= 0; --r)
                    if (wanted.at(r).toArray().at(1).toArray().at(1).toString() == QLatin1String("{old}")) wanted.removeAt(r);
                EXPECT_EQ(rowsOf(file, "SELECT selection_id, session_id FROM selections_2015"), (QList<QStringList>{{"{old}-s", "{old}"}}));
                EXPECT_EQ(rowsOf(file, "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND name LIKE 'selections%' ORDER BY name"),
                          (QList<QStringList>{{"selections_by_session", "selections_2015"}, {"selections_by_session_2", "selections"}}));
            }
            EXPECT_EQ(rows, wanted) << QJsonDocument(rows).toJson().toStdString();
        }
        expectEveryIndex(file);
        // Only an index built over rows is told of: the dropped one.
        const bool rebuilt = QLatin1String(c.what) == QLatin1String("an index dropped");
        EXPECT_EQ(information.messages().filter(QStringLiteral("Built the indexes selections_by_session of the database %1 in ").arg(file)).size(),
                  rebuilt ? 1 : 0)
            << information.messages().join('\n').toStdString();
    }
}

// Once a row holds the largest rowid there is (a person's insert), SQLite gives new rows rowids at
// random: a store then notes no run of rowids for its session, and that session stored again (the
// same day, under a new session) still takes the place of all its rows, found by its identifier.
TEST_F(DatabaseTool, ASessionWhoseResultsTookRowidsAtRandomIsStillReplacedWhole)
{
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("INSERT INTO results (rowid, session_id, selection_id, channel, key, value) "
                           "VALUES (9223372036854775807, '{by hand}', '{s}', 'Sr88', 'value', 1.0)"));
        q.finish();
    }
    // Many results rows, over several blocks.
    QList<QVariantMap> selections = selectionMaps();
    QVariantMap many;
    for (int c = 0; c < 150; ++c) many.insert(QStringLiteral("C%1").arg(c, 3, 10, QLatin1Char('0')), double(c));
    selections[1]["Results"] = many;
    const QList<QVariantMap> first{{{"SessionID", kSession}, {"DataFiles", QStringList{"/week/mon/data/STD-1.csv"}}}};
    ASSERT_TRUE(tool.insertData(db, channelMaps(), selections, first, false)) << tool.lastError().toStdString();
    EXPECT_EQ(rowsOf(path, QStringLiteral("SELECT count(*) FROM session_result_rows WHERE session_id = '%1'").arg(kSessionText)),
              (QList<QStringList>{{"0"}}));
    EXPECT_EQ(rowsOf(path, QStringLiteral("SELECT count(*) FROM results WHERE session_id = '%1'").arg(kSessionText)),
              (QList<QStringList>{{"161"}}));
    const QList<QVariantMap> again{{{"SessionID", kOther}, {"DataFiles", QStringList{"/week/mon/data/STD-1.csv"}}}};
    QList<QVariantMap> retried = selections;
    for (QVariantMap& s : retried) s["SessionID"] = kOther;
    ASSERT_TRUE(tool.insertData(db, channelMaps(), retried, again, false)) << tool.lastError().toStdString();
    EXPECT_EQ(tool.lastReplacedSessions(), 1);
    EXPECT_EQ(rowsOf(path, "SELECT session_id, count(*) FROM results GROUP BY session_id ORDER BY session_id"),
              (QList<QStringList>{{kOther, "161"}, {"{by hand}", "1"}}));
}
