#include "databaseplugin.h"

#include "log/log.h"
#include "system/databasebusy.h"
#include "writers/outputfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlDriver>
#include <QThread>
#include <QUuid>

#include <sqlite3.h>

#ifdef __linux__
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const char* const kTables[] = {
    "CREATE TABLE IF NOT EXISTS sessions (session_id TEXT PRIMARY KEY, file_name TEXT, file_path TEXT, "
    "start_time TEXT, end_time TEXT, modified TEXT, drs_settings TEXT, splines TEXT, results_count INTEGER)",
    "CREATE TABLE IF NOT EXISTS channels (session_id TEXT, name TEXT, type TEXT, drs TEXT, machine TEXT, "
    "dwell_time_ms REAL, fixed INTEGER)",
    "CREATE TABLE IF NOT EXISTS selections (selection_id TEXT, session_id TEXT, name TEXT, comment TEXT, "
    "start_time TEXT, end_time TEXT, spot_width REAL, spot_height REAL, spot_shape TEXT, rep_rate REAL, "
    "group_name TEXT, group_type TEXT, session_name TEXT, link_status TEXT)",
    "CREATE TABLE IF NOT EXISTS results (session_id TEXT, selection_id TEXT, channel TEXT, key TEXT, value REAL)",
    // The data files each session was imported from: a session of the same files (and schemes)
    // replaces the one stored, so a day run again is stored once.
    "CREATE TABLE IF NOT EXISTS session_files (session_id TEXT, path TEXT)",
    // Where each session's results rows lie: a store writes them as one run of rowids, by which they
    // are found again when the session is replaced. An index of the results by session would do the
    // same at the price of an entry per results row, which makes every store about half as dear again.
    "CREATE TABLE IF NOT EXISTS session_result_rows (session_id TEXT PRIMARY KEY, first_rowid INTEGER, "
    "last_rowid INTEGER)",
};

// The indexes a store looks its rows up by. A store removes the rows of a session stored before (the
// same session, or the same day) by its identifier, and finds a same-day candidate by a data file's
// path: found by index (the results by their rows' range), a store in a file of a hundred days costs
// about what one in a file of a few days does. A table is taken as indexed when any index of it (not
// a partial one) begins with the column, whatever its name; the name is only the one an index made
// here is given. A file written before these indexes gets them at its next write.
struct Index
{
    const char* name;
    const char* table;
    const char* column;
};
const Index kIndexes[] = {
    {"session_files_by_path", "session_files", "path"},
    {"channels_by_session", "channels", "session_id"},
    {"selections_by_session", "selections", "session_id"},
    {"session_files_by_session", "session_files", "session_id"},
};

// How often a statement that takes a lock (BEGIN IMMEDIATE, COMMIT) is tried while another run holds
// the file: each try waits as long as the busy timeout allows.
constexpr int kLockAttempts = 3;

// Runs a statement that takes a lock until it has it or the tries are spent. A COMMIT that found
// readers still busy leaves the transaction open as it was, so trying it again writes each row once.
int execTakingLock(sqlite3* db, const char* sql)
{
    int rc = SQLITE_BUSY;
    for (int attempt = 0; attempt < kLockAttempts && (rc == SQLITE_BUSY || rc == SQLITE_LOCKED); ++attempt)
        rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    return rc;
}

// The reason of a failed statement; a lock that was never had says how long it was waited for, a
// file that could not be written or read gives the system's reason too ("No space left on device").
QString failureText(sqlite3* db, int rc)
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    const int primary = rc & 0xff;
    if (primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN) {
        // SQLite keeps the system's error number of some failures only; where it has none, whether
        // the database's folder takes a megabyte now tells a full disk.
        QString reason = sqlite3_system_errno(db) != 0 ? outputfile::systemReason(sqlite3_system_errno(db)) : QString();
        const char* file = sqlite3_db_filename(db, "main");
        if (reason.isEmpty() && primary != SQLITE_CANTOPEN && file && *file)
            reason = outputfile::roomRefusal(QFileInfo(QString::fromUtf8(file)).absolutePath(), qint64(1) << 20);
        if (!reason.isEmpty()) return QStringLiteral("%1 (%2)").arg(message, reason);
    }
    if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED)
        return message;
    return QStringLiteral("%1 (another run kept it locked; waited %2 times %3 s, the setting \"%4\")")
        .arg(message)
        .arg(kLockAttempts)
        .arg(databaseBusyTimeoutMs() / 1000.0)
        .arg(databaseBusyTimeoutKey());
}

// Runs `body` in one write transaction: the write lock is taken at its start (BEGIN IMMEDIATE, so
// that two runs never both read and then both wait to write), waiting for other runs' turns; a busy
// commit is tried again. On failure everything is rolled back and `error` holds the reason (body
// sets its own); true once committed.
bool inWriteTransaction(sqlite3* db, const std::function<bool(QString*)>& body, QString* error)
{
    sqlite3_busy_timeout(db, databaseBusyTimeoutMs());
    int rc = execTakingLock(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) {
        *error = failureText(db, rc);
        return false;
    }
    if (!body(error)) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    rc = execTakingLock(db, "COMMIT");
    if (rc != SQLITE_OK) {
        *error = failureText(db, rc);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    return true;
}

// Makes the tables the file does not have yet; false (with the reason) when a statement fails.
bool createMissingTables(sqlite3* db, QString* error)
{
    for (const char* statement : kTables)
        if (const int rc = sqlite3_exec(db, statement, nullptr, nullptr, nullptr); rc != SQLITE_OK) {
            *error = failureText(db, rc);
            return false;
        }
    return true;
}

// The page size of a new file; SQLite keeps it for the file's life.
const char* const kNewFilePageSize = "PRAGMA page_size = 32768";

// Whether the database has no pages yet: a new file, whose page size can still be chosen.
bool isEmpty(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    bool empty = false;
    if (sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        empty = sqlite3_column_int64(statement, 0) == 0;
    sqlite3_finalize(statement);
    return empty;
}

// A UUID value, or its text, as the braced text form.
QString idText(const QVariant& v)
{
    if (v.userType() == QMetaType::QUuid) return v.toUuid().toString();
    return v.toString();
}

// NaN and infinities have no place in a REAL column: they are stored as NULL (an empty variant).
QVariant number(const QVariant& v)
{
    bool ok = false;
    const double d = v.userType() == QMetaType::Double ? (ok = true, *static_cast<const double*>(v.constData())) : v.toDouble(&ok);
    return ok && std::isfinite(d) ? QVariant(d) : QVariant();
}

// A value made ready for binding, away from the writer: what `Statement::bind` makes of a variant
// (empty → NULL, text → TEXT, bytes → BLOB, whole numbers and booleans → INTEGER, numbers → REAL,
// anything else its text), the texts already UTF-8.
struct Cell
{
    enum Kind { Null, Integer, Real, Text, Blob };
    Kind kind = Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;
};

Cell textCell(const QString& text)
{
    Cell c;
    if (!text.isNull()) {
        c.kind = Cell::Text;
        c.bytes = text.toUtf8();
    }
    return c;
}

Cell cellOf(const QVariant& v)
{
    Cell c;
    if (v.isNull()) return c;
    switch (v.userType()) {
    case QMetaType::QByteArray:
        c.kind = Cell::Blob;
        c.bytes = *static_cast<const QByteArray*>(v.constData());
        return c;
    case QMetaType::Int:
    case QMetaType::Bool:
        c.kind = Cell::Integer;
        c.integer = v.toInt();
        return c;
    case QMetaType::UInt:
    case QMetaType::LongLong:
        c.kind = Cell::Integer;
        c.integer = v.toLongLong();
        return c;
    case QMetaType::Double:
        c.kind = Cell::Real;
        c.real = v.toDouble();
        return c;
    case QMetaType::QString: return textCell(*static_cast<const QString*>(v.constData()));
    default: return textCell(v.toString());
    }
}

// One prepared statement of the connection, bound once and run for every row: bindings stay from
// row to row until they are replaced. Texts bound with `bindStatic` must outlive the next `run`.
// The first call that fails (the statement's preparation among them) keeps SQLite's message for it
// at once: a later call on the connection, even one that succeeds, replaces the connection's own.
class Statement
{
public:
    Statement(sqlite3* db, const char* sql)
        : m_db(db)
    {
        if (const int rc = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); rc != SQLITE_OK) {
            ok(rc);
            sqlite3_finalize(m_statement);
            m_statement = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool isValid() const { return m_statement; }
    // SQLite's message for the first call that failed; empty while none did.
    const QString& error() const { return m_error; }

    // A value by its kind: empty → NULL, text → TEXT, bytes → BLOB, whole numbers and booleans →
    // INTEGER, numbers → REAL, anything else its text; the column's affinity then decides.
    bool bind(int column, const QVariant& v)
    {
        if (v.isNull()) return ok(sqlite3_bind_null(m_statement, column));
        switch (v.userType()) {
        case QMetaType::QByteArray: {
            const QByteArray& b = *static_cast<const QByteArray*>(v.constData());
            return ok(sqlite3_bind_blob(m_statement, column, b.constData(), b.size(), SQLITE_TRANSIENT));
        }
        case QMetaType::Int:
        case QMetaType::Bool: return ok(sqlite3_bind_int(m_statement, column, v.toInt()));
        case QMetaType::UInt:
        case QMetaType::LongLong: return ok(sqlite3_bind_int64(m_statement, column, v.toLongLong()));
        case QMetaType::Double: return ok(sqlite3_bind_double(m_statement, column, v.toDouble()));
        case QMetaType::QString: return bindText(column, *static_cast<const QString*>(v.constData()));
        default: return bindText(column, v.toString());
        }
    }
    bool bindText(int column, const QString& text)
    {
        if (text.isNull()) return ok(sqlite3_bind_null(m_statement, column));
        const QByteArray utf8 = text.toUtf8();
        return ok(sqlite3_bind_text(m_statement, column, utf8.constData(), utf8.size(), SQLITE_TRANSIENT));
    }
    bool bindStatic(int column, const QByteArray& utf8)
    {
        if (utf8.isNull()) return ok(sqlite3_bind_null(m_statement, column));
        return ok(sqlite3_bind_text(m_statement, column, utf8.constData(), utf8.size(), SQLITE_STATIC));
    }
    bool bindNumber(int column, const QVariant& v)
    {
        const QVariant n = number(v);
        return n.isValid() ? ok(sqlite3_bind_double(m_statement, column, *static_cast<const double*>(n.constData())))
                           : ok(sqlite3_bind_null(m_statement, column));
    }
    bool bindDouble(int column, double d) { return ok(sqlite3_bind_double(m_statement, column, d)); }
    bool bindNull(int column) { return ok(sqlite3_bind_null(m_statement, column)); }
    // A value made ready with `cellOf`; its bytes are bound where they are and must outlive the next `run`.
    bool bind(int column, const Cell& c)
    {
        switch (c.kind) {
        case Cell::Null: return bindNull(column);
        case Cell::Integer: return ok(sqlite3_bind_int64(m_statement, column, c.integer));
        case Cell::Real: return bindDouble(column, c.real);
        case Cell::Text: return bindStatic(column, c.bytes);
        case Cell::Blob: return ok(sqlite3_bind_blob(m_statement, column, c.bytes.constData(), c.bytes.size(), SQLITE_STATIC));
        }
        return false;
    }
    // Inserts the bound row (or runs a statement without rows); the statement is ready for the next one.
    bool run()
    {
        const int rc = sqlite3_step(m_statement);
        const bool done = ok(rc == SQLITE_DONE ? SQLITE_OK : rc);
        sqlite3_reset(m_statement);
        return done;
    }
    // The next row of a query: true with a row, false at the end and when it failed (then `error`
    // says why). The statement starts again once it has ended.
    bool next()
    {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW) return true;
        ok(rc == SQLITE_DONE ? SQLITE_OK : rc);
        sqlite3_reset(m_statement);
        return false;
    }
    // A column of the current row as a whole number (0 for an empty cell).
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    // A column of the current row as UTF-8 bytes, valid until the next row (null for an empty cell).
    QByteArray utf8(int column) const
    {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return t ? QByteArray::fromRawData(t, sqlite3_column_bytes(m_statement, column)) : QByteArray();
    }
    // A column of the current row as text (a null text for an empty cell).
    QString text(int column) const
    {
        const unsigned char* t = sqlite3_column_text(m_statement, column);
        return t ? QString::fromUtf8(reinterpret_cast<const char*>(t), sqlite3_column_bytes(m_statement, column)) : QString();
    }

private:
    bool ok(int rc)
    {
        if (rc == SQLITE_OK) return true;
        if (m_error.isEmpty()) m_error = failureText(m_db, rc);
        return false;
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    QString m_error;
};

// The first and last rowid of a session's results rows.
struct RowRange
{
    QByteArray session;
    qint64 first = 0;
    qint64 last = 0;
};

// The rows of the results table, inserted a block of rows per statement (one statement run per
// block instead of one per row), in the order they were added; what is left at the end goes in row
// by row. The texts are bound where they are, without a copy: they must outlive the writer. Where
// the rows went is noted per session: while the write lock is held every new row takes the largest
// rowid plus one, so a session's rows are one run of rowids. Should a row take another (SQLite picks
// them at random once the largest possible one is taken), the runs are not known.
class ResultRows
{
public:
    static constexpr int kBlock = 64;

    explicit ResultRows(sqlite3* db)
        : m_db(db)
        , m_block(db, blockSql().constData())
        , m_row(db, kInsert)
    {
        m_pending.reserve(kBlock);
    }
    bool isValid() const { return m_block.isValid() && m_row.isValid(); }
    // SQLite's message for the first statement that failed.
    const QString& error() const
    {
        return !m_error.isEmpty() ? m_error : m_block.error().isEmpty() ? m_row.error() : m_block.error();
    }

    // Reads where the new rows begin: after the largest rowid of the table.
    bool begin()
    {
        Statement largest(m_db, "SELECT max(rowid) FROM results");
        if (!largest.isValid() || !largest.next()) {
            m_error = largest.error().isEmpty() ? QStringLiteral("The results table gave no largest row.") : largest.error();
            return false;
        }
        // Once the largest rowid is taken, SQLite picks the new ones at random.
        const qint64 last = largest.integer(0);
        if (last == std::numeric_limits<qint64>::max()) m_consecutive = false;
        m_next = m_consecutive ? last + 1 : 0;
        return true;
    }
    // A row; `value` is stored when `hasValue`, else the cell is empty.
    bool add(const QByteArray& session, const QByteArray& selection, const QByteArray& channel, const QByteArray& key,
             bool hasValue, double value)
    {
        m_pending.push_back({&session, &selection, &channel, &key, hasValue, value});
        if (int(m_pending.size()) < kBlock) return true;
        for (int r = 0; r < kBlock; ++r)
            if (!bindRow(m_block, r * 5, m_pending[size_t(r)])) return false;
        if (!m_block.run()) return false;
        noteInserted();
        return true;
    }
    bool finish()
    {
        std::vector<Row> rest;
        rest.swap(m_pending);
        for (const Row& row : rest) {
            if (!bindRow(m_row, 0, row) || !m_row.run()) return false;
            m_pending.assign(1, row);
            noteInserted();
        }
        return true;
    }
    // Whether every row took the rowid after the one before it, and the runs below are the sessions'.
    bool consecutive() const { return m_consecutive; }
    // Per session, the first and last rowid of its rows, in the order the sessions came.
    const std::vector<RowRange>& ranges() const { return m_ranges; }

private:
    struct Row
    {
        const QByteArray *session, *selection, *channel, *key;
        bool hasValue;
        double value;
    };
    // By column name: a column a person added to the table takes its default.
    static constexpr const char* kInsert = "INSERT INTO results (session_id, selection_id, channel, key, value) VALUES (?, ?, ?, ?, ?)";
    static QByteArray blockSql()
    {
        QByteArray sql = kInsert;
        for (int r = 1; r < kBlock; ++r) sql += ", (?, ?, ?, ?, ?)";
        return sql;
    }
    static bool bindRow(Statement& statement, int first, const Row& row)
    {
        return statement.bindStatic(first + 1, *row.session) && statement.bindStatic(first + 2, *row.selection) &&
               statement.bindStatic(first + 3, *row.channel) && statement.bindStatic(first + 4, *row.key) &&
               (row.hasValue ? statement.bindDouble(first + 5, row.value) : statement.bindNull(first + 5));
    }
    // The pending rows went in (the last of them has the connection's last rowid): notes their rowids.
    void noteInserted()
    {
        const qint64 count = qint64(m_pending.size());
        if (m_consecutive && sqlite3_last_insert_rowid(m_db) != m_next + count - 1) m_consecutive = false;
        for (qint64 r = 0; r < count; ++r) {
            const QByteArray& session = *m_pending[size_t(r)].session;
            // Without runs only the sessions are noted.
            const qint64 rowid = m_consecutive ? m_next + r : 0;
            if (m_current < 0 || m_ranges[size_t(m_current)].session != session) {
                m_current = -1;
                for (size_t i = 0; i < m_ranges.size() && m_current < 0; ++i)
                    if (m_ranges[i].session == session) m_current = qint64(i);
                if (m_current < 0) {
                    m_ranges.push_back({session, rowid, rowid});
                    m_current = qint64(m_ranges.size()) - 1;
                }
            }
            RowRange& range = m_ranges[size_t(m_current)];
            range.first = std::min(range.first, rowid);
            range.last = std::max(range.last, rowid);
        }
        if (m_consecutive) m_next += count;
        m_pending.clear();
    }

    sqlite3* m_db;
    Statement m_block;
    Statement m_row;
    std::vector<Row> m_pending;
    QString m_error;
    qint64 m_next = 1;
    bool m_consecutive = true;
    std::vector<RowRange> m_ranges;
    qint64 m_current = -1;
};

// The texts of the first column of a query's rows, its parameters bound to `bound` in order; false
// (with SQLite's message in `error`) when the query failed. Empty cells are left out.
bool selectTexts(sqlite3* db, const char* sql, const QStringList& bound, QStringList* rows, QString* error)
{
    Statement query(db, sql);
    for (int i = 0; i < bound.size() && query.isValid(); ++i) query.bindText(i + 1, bound.at(i));
    while (query.isValid() && query.error().isEmpty() && query.next())
        if (const QString text = query.text(0); !text.isNull()) rows->append(text);
    if (query.error().isEmpty()) return true;
    *error = query.error();
    return false;
}

QStringList sortedUnique(QStringList texts)
{
    texts.removeAll(QString());
    texts.sort();
    texts.removeDuplicates();
    return texts;
}

// Runs a statement of one text parameter and no rows; false (with SQLite's message) when it failed.
bool runWith(sqlite3* db, const char* sql, const QString& bound, QString* error)
{
    Statement statement(db, sql);
    if (statement.isValid() && statement.bindText(1, bound) && statement.run()) return true;
    *error = statement.error();
    return false;
}

// Removes every row of a session, in every table; false (with SQLite's message) when a statement
// failed. Its results are found by the run of rowids its store noted; a session stored without one
// (by a version that kept none, or a person) by its identifier, through an index of the file's own
// where it has one.
bool deleteSession(sqlite3* db, const QString& id, QString* error)
{
    for (const char* sql : {"DELETE FROM sessions WHERE session_id = ?", "DELETE FROM channels WHERE session_id = ?",
                            "DELETE FROM selections WHERE session_id = ?", "DELETE FROM session_files WHERE session_id = ?"})
        if (!runWith(db, sql, id, error)) return false;
    bool ranged = false;
    qint64 first = 0, last = 0;
    {
        Statement range(db, "SELECT first_rowid, last_rowid FROM session_result_rows WHERE session_id = ?");
        if (range.isValid() && range.bindText(1, id) && range.next()) {
            ranged = !range.isNull(0) && !range.isNull(1);
            first = range.integer(0);
            last = range.integer(1);
        }
        if (!range.isValid() || !range.error().isEmpty()) {
            *error = range.error();
            return false;
        }
    }
    if (ranged) {
        Statement del(db, "DELETE FROM results WHERE rowid BETWEEN ?1 AND ?2 AND session_id = ?3");
        if (!del.isValid() || !del.bind(1, QVariant(first)) || !del.bind(2, QVariant(last)) || !del.bindText(3, id) || !del.run()) {
            *error = del.error();
            return false;
        }
    } else if (!runWith(db, "DELETE FROM results WHERE session_id = ?", id, error)) {
        return false;
    }
    return runWith(db, "DELETE FROM session_result_rows WHERE session_id = ?", id, error);
}

// Whether the file holds a session of this identifier; false (with SQLite's message) when it could not be read.
bool isStored(sqlite3* db, const QString& id, bool* stored, QString* error)
{
    QStringList found;
    if (!selectTexts(db, "SELECT 1 FROM sessions WHERE session_id = ?", {id}, &found, error)) return false;
    *stored = !found.isEmpty();
    return true;
}

// Notes where the results rows of one store went (or, when not known, that they are not); false (with
// SQLite's message) when a statement failed.
bool noteResultRows(sqlite3* db, const ResultRows& rows, QString* error)
{
    Statement note(db, rows.consecutive()
                           ? "INSERT INTO session_result_rows (session_id, first_rowid, last_rowid) VALUES (?1, ?2, ?3) "
                             "ON CONFLICT (session_id) DO UPDATE SET first_rowid = min(first_rowid, excluded.first_rowid), "
                             "last_rowid = max(last_rowid, excluded.last_rowid)"
                           : "DELETE FROM session_result_rows WHERE session_id = ?1");
    if (!note.isValid()) {
        *error = note.error();
        return false;
    }
    for (const RowRange& range : rows.ranges()) {
        bool ok = note.bindStatic(1, range.session);
        if (rows.consecutive()) ok = ok && note.bind(2, QVariant(range.first)) && note.bind(3, QVariant(range.last));
        if (!ok || !note.run()) {
            *error = note.error();
            return false;
        }
    }
    return true;
}

// Notes, for a file whose results were stored before the runs of rowids were kept, each stored
// session's first and last results rowid, in one pass over the results; false (with SQLite's message)
// when a statement failed.
bool noteStoredResultRows(sqlite3* db, QString* error)
{
    std::vector<RowRange> ranges;
    QHash<QByteArray, size_t> place;
    size_t current = 0;
    Statement rows(db, "SELECT rowid, session_id FROM results WHERE session_id IS NOT NULL");
    while (rows.isValid() && rows.next()) {
        const qint64 rowid = rows.integer(0);
        // A session's rows mostly follow one another: its place is looked up when the session changes.
        const QByteArray session = rows.utf8(1);
        if (ranges.empty() || ranges[current].session != session) {
            const auto found = place.constFind(session);
            if (found == place.constEnd()) {
                const QByteArray own(session.constData(), session.size());
                current = ranges.size();
                place.insert(own, current);
                ranges.push_back({own, rowid, rowid});
            } else {
                current = found.value();
            }
        }
        RowRange& range = ranges[current];
        range.first = std::min(range.first, rowid);
        range.last = std::max(range.last, rowid);
    }
    if (!rows.isValid() || !rows.error().isEmpty()) {
        *error = rows.error();
        return false;
    }
    Statement note(db, "INSERT OR REPLACE INTO session_result_rows (session_id, first_rowid, last_rowid) VALUES (?, ?, ?)");
    for (const RowRange& range : ranges)
        if (!note.isValid() || !note.bindStatic(1, range.session) || !note.bind(2, QVariant(range.first)) ||
            !note.bind(3, QVariant(range.last)) || !note.run()) {
            *error = note.error();
            return false;
        }
    return true;
}

// The stored sessions of the same day: imported from exactly these data files and reduced with exactly
// these schemes (those that made its channels); false (with SQLite's message) when a query failed.
bool sessionsOfTheSameDay(sqlite3* db, const QStringList& files, const QStringList& schemes, QStringList* ids, QString* error)
{
    QStringList candidates;
    if (!selectTexts(db, "SELECT DISTINCT session_id FROM session_files WHERE path = ?", {files.first()}, &candidates, error))
        return false;
    for (const QString& id : candidates) {
        QStringList stored, storedSchemes;
        if (!selectTexts(db, "SELECT path FROM session_files WHERE session_id = ?", {id}, &stored, error) ||
            !selectTexts(db, "SELECT DISTINCT drs FROM channels WHERE session_id = ?", {id}, &storedSchemes, error))
            return false;
        if (sortedUnique(stored) == files && sortedUnique(storedSchemes) == schemes) ids->append(id);
    }
    return true;
}

// Whether a table holds a row; false (with SQLite's message) when it could not be read.
bool holdsRows(sqlite3* db, const char* table, bool* rows, QString* error)
{
    QStringList found;
    if (!selectTexts(db, QStringLiteral("SELECT 1 FROM \"%1\" LIMIT 1").arg(QLatin1String(table)).toUtf8().constData(), {},
                     &found, error))
        return false;
    *rows = !found.isEmpty();
    return true;
}

// The indexes of kIndexes the file lacks: those whose table has no index (not a partial one) that
// begins with their column.
bool missingIndexes(sqlite3* db, std::vector<const Index*>* missing, QString* error)
{
    for (const Index& index : kIndexes) {
        QStringList found;
        if (!selectTexts(db,
                         "SELECT 1 FROM pragma_index_list(?1) AS l, pragma_index_info(l.name) AS i "
                         "WHERE l.partial = 0 AND i.seqno = 0 AND i.name = ?2 LIMIT 1",
                         {QLatin1String(index.table), QLatin1String(index.column)}, &found, error))
            return false;
        if (found.isEmpty()) missing->push_back(&index);
    }
    return true;
}

// The index's own name when nothing of the file has it (an index of a renamed table keeps its name),
// else that name with the first number after it that is free.
bool freeIndexName(sqlite3* db, const Index& index, QString* name, QString* error)
{
    for (int n = 1;; ++n) {
        *name = n == 1 ? QLatin1String(index.name) : QStringLiteral("%1_%2").arg(QLatin1String(index.name)).arg(n);
        QStringList taken;
        if (!selectTexts(db, "SELECT 1 FROM sqlite_master WHERE lower(name) = lower(?1)", {*name}, &taken, error)) return false;
        if (taken.isEmpty()) return true;
    }
}

// The file's name for the log.
QString fileOf(sqlite3* db)
{
    const char* file = sqlite3_db_filename(db, "main");
    return file && *file ? QString::fromUtf8(file) : QStringLiteral("(in memory)");
}

// Builds what a store finds a session's rows by and the file lacks: the indexes, and (for results
// stored before the runs of rowids were kept) each stored session's run; false (with SQLite's
// message) when a statement fails. Built over the rows a file already holds (one written by an
// earlier version, or an index a person dropped) this takes a while in a large file, holding the
// write lock: the log says so when it starts, and how long it took.
bool prepareLookups(sqlite3* db, QString* error)
{
    std::vector<const Index*> missing;
    if (!missingIndexes(db, &missing, error)) return false;
    bool withRows = false;
    for (const Index* index : missing) {
        bool rows = false;
        if (!holdsRows(db, index->table, &rows, error)) return false;
        withRows = withRows || rows;
    }
    bool results = false, ranges = false;
    if (!holdsRows(db, "results", &results, error) || !holdsRows(db, "session_result_rows", &ranges, error)) return false;
    const bool noteRanges = results && !ranges;
    if (missing.empty() && !noteRanges) return true;
    QStringList names;
    for (const Index* index : missing) {
        QString name;
        if (!freeIndexName(db, *index, &name, error)) return false;
        names << name;
    }
    QStringList what;
    if (!names.isEmpty()) what << QStringLiteral("the indexes %1").arg(names.join(QStringLiteral(", ")));
    if (noteRanges) what << QStringLiteral("the places of its sessions' results rows");
    const QString built = what.join(QStringLiteral(" and "));
    const bool announce = withRows || noteRanges;
    if (announce)
        OvLog().information(QStringLiteral("The database %1 lacks what a store finds a session's rows by (%2): building it "
                                           "now, so this store takes longer, and other runs writing the file wait for it.")
                                .arg(fileOf(db), built));
    QElapsedTimer clock;
    clock.start();
    for (size_t i = 0; i < missing.size(); ++i) {
        Statement create(db, QStringLiteral("CREATE INDEX \"%1\" ON \"%2\" (\"%3\")")
                                 .arg(names.at(int(i)), QLatin1String(missing[i]->table), QLatin1String(missing[i]->column))
                                 .toUtf8()
                                 .constData());
        if (!create.isValid() || !create.run()) {
            *error = create.error();
            return false;
        }
    }
    if (noteRanges && !noteStoredResultRows(db, error)) return false;
    if (announce)
        OvLog().information(QStringLiteral("Built %1 of the database %2 in %3 s.")
                                .arg(built, fileOf(db))
                                .arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1));
    return true;
}

// The SQLite connection behind an open connection of Qt's SQLite driver; null for other drivers.
// Debian's driver uses the system SQLite library, which this plug-in links too.
sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// The channel and key of every results entry a channel can have: "N" (value), "N Int2SE",
// "N Prop2SE", "N_LOD_Longerich" …; shorter names go in last so that a name that itself ends in a
// suffix ("Sr88 Int2SE") keeps its own entries. Both as the UTF-8 the rows bind.
struct EntryKey
{
    QByteArray channel;
    QByteArray key;
};
using EntryKeys = QHash<QString, EntryKey>;
EntryKeys entryKeys(QStringList channels)
{
    static const QList<QPair<QString, QByteArray>> suffixes{{" Int2SE", "Int2SE"},
                                                            {" Prop2SE", "Prop2SE"},
                                                            {"_LOD_Longerich", "LOD_Longerich"},
                                                            {"_LOD_Howell", "LOD_Howell"},
                                                            {"_LOD_Pettke", "LOD_Pettke"}};
    std::sort(channels.begin(), channels.end(), [](const QString& a, const QString& b) { return a.size() < b.size(); });
    EntryKeys keys;
    keys.reserve(channels.size() * int(suffixes.size() + 1));
    for (const QString& channel : channels) {
        const QByteArray utf8 = channel.toUtf8();
        for (const auto& s : suffixes) keys.insert(channel + s.first, {utf8, s.second});
    }
    // A channel's own name is its value, whatever a shorter name's suffix made of it.
    for (const QString& channel : channels) keys.insert(channel, {channel.toUtf8(), QByteArrayLiteral("value")});
    return keys;
}

// Starts the disk writes of the database file's pages that SQLite has handed to the system so far,
// without waiting for them, so that the sync at the commit finds most of them done. The file is
// reached through the descriptor SQLite holds, found among the process's open files: opening and
// closing one of our own would drop SQLite's locks on the file.
class EarlyWriteback
{
public:
    // Null: nothing to do (a short write).
    explicit EarlyWriteback(sqlite3* db)
    {
#ifdef __linux__
        if (!db) return;
        const char* name = sqlite3_db_filename(db, "main");
        struct stat file;
        if (!name || !*name || stat(name, &file) != 0) return;
        DIR* fds = opendir("/proc/self/fd");
        if (!fds) return;
        const int own = dirfd(fds);
        while (const dirent* e = readdir(fds)) {
            char* end = nullptr;
            const long fd = std::strtol(e->d_name, &end, 10);
            struct stat opened;
            if (end == e->d_name || *end || fd == own || fstat(int(fd), &opened) != 0) continue;
            if (S_ISREG(opened.st_mode) && opened.st_dev == file.st_dev && opened.st_ino == file.st_ino) {
                m_fd = int(fd);
                m_device = file.st_dev;
                m_inode = file.st_ino;
                break;
            }
        }
        closedir(fds);
#else
        Q_UNUSED(db)
#endif
    }
    void start()
    {
#ifdef __linux__
        // Still the database file (the descriptor is SQLite's, not ours to keep an eye on).
        struct stat opened;
        if (m_fd >= 0 && fstat(m_fd, &opened) == 0 && opened.st_dev == m_device && opened.st_ino == m_inode)
            sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    }

private:
    int m_fd = -1;
#ifdef __linux__
    dev_t m_device = 0;
    ino_t m_inode = 0;
#endif
};

// A selection's row ready for binding, and its results rows.
struct PreparedResult
{
    const EntryKey* known = nullptr; // the channel and key; null for a key of no channel
    QByteArray ownChannel;           // that key itself, as the channel of its "value"
    bool hasValue = false;
    double value = 0;
};
struct PreparedSelection
{
    Cell cells[14];
    QByteArray session, id;
    std::vector<PreparedResult> results;
};

PreparedSelection prepare(const QVariantMap& s, const EntryKeys& keys)
{
    PreparedSelection p;
    const QString sessionId = idText(s.value("SessionID"));
    const QString id = s.value("SelectionID").toString();
    const QVariant values[] = {QVariant(id),
                               QVariant(sessionId),
                               s.value("Name"),
                               s.value("Comment"),
                               s.value("StartTime"),
                               s.value("EndTime"),
                               number(s.value("Spot Width")),
                               number(s.value("Spot Height")),
                               s.value("Spot Shape"),
                               number(s.value("Rep Rate")),
                               s.value("Group Name"),
                               s.value("Group Type"),
                               s.value("Session Name"),
                               s.value("Selection Link Status")};
    for (int i = 0; i < 14; ++i) p.cells[i] = cellOf(values[i]);
    p.session = sessionId.toUtf8();
    p.id = id.toUtf8();
    const QVariantMap entries = s.value("Results").toMap();
    p.results.resize(size_t(entries.size()));
    size_t r = 0;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it, ++r) {
        PreparedResult& row = p.results[r];
        const auto known = keys.constFind(it.key());
        // A key of no channel is a value of its own name.
        if (known != keys.constEnd())
            row.known = &known.value();
        else
            row.ownChannel = it.key().toUtf8();
        const QVariant n = number(it.value());
        row.hasValue = n.isValid();
        if (row.hasValue) row.value = *static_cast<const double*>(n.constData());
    }
    return p;
}

// The selections made ready in batches by a few helper threads, taken in turn as they come free;
// `wait` hands a batch over once it is ready. A short list (a few batches) is made ready on the
// calling thread alone. The helpers are joined before the batches go, whatever the writer did meanwhile.
class SelectionBatches
{
public:
    static constexpr int kBatch = 32;

    SelectionBatches(const QList<QVariantMap>& selections, const EntryKeys& keys)
        : m_selections(selections)
        , m_keys(keys)
        , m_batches(size_t((selections.size() + kBatch - 1) / kBatch))
        , m_ready(m_batches.size(), 0)
    {
        // A few batches are made here, in turn, sooner than threads would start.
        const int helpers = count() < 4 ? 0 : std::min({4, std::max(1, QThread::idealThreadCount() - 1), count() - 1});
        for (int h = 0; h < helpers; ++h) m_helpers.emplace_back([this] { work(); });
    }
    ~SelectionBatches()
    {
        m_stop = true;
        for (std::thread& t : m_helpers) t.join();
    }
    SelectionBatches(const SelectionBatches&) = delete;
    SelectionBatches& operator=(const SelectionBatches&) = delete;

    int count() const { return int(m_batches.size()); }
    const QByteArray& valueKey() const { return m_valueKey; }

    // The batch once it is ready; null (with the reason in `error`) when it could not be made.
    const std::vector<PreparedSelection>* wait(int b, QString* error)
    {
        if (m_helpers.empty()) {
            makeGuarded(b);
        } else {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_readyChanged.wait(lock, [&] { return m_ready[size_t(b)] != 0; });
        }
        if (m_ready[size_t(b)] == kFailed) {
            *error = m_error;
            return nullptr;
        }
        return &m_batches[size_t(b)];
    }

private:
    static constexpr char kMade = 1, kFailed = 2;

    // Makes the batch; on failure (memory running out) the batch is marked failed with the reason.
    void makeGuarded(int b)
    {
        char state = kMade;
        QString why;
        try {
            make(b);
        } catch (const std::exception& e) {
            state = kFailed;
            why = QString::fromLocal8Bit(e.what());
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (state == kFailed && m_error.isEmpty())
            m_error = QStringLiteral("The rows of the selections could not be made ready: %1").arg(why);
        m_ready[size_t(b)] = state;
    }
    void make(int b)
    {
        std::vector<PreparedSelection>& batch = m_batches[size_t(b)];
        const int end = std::min(m_selections.size(), (b + 1) * kBatch);
        batch.reserve(size_t(end - b * kBatch));
        for (int i = b * kBatch; i < end; ++i) batch.push_back(prepare(m_selections.at(i), m_keys));
    }
    void work()
    {
        for (int b = m_next++; b < count() && !m_stop; b = m_next++) {
            makeGuarded(b);
            m_readyChanged.notify_all();
        }
    }

    const QList<QVariantMap>& m_selections;
    const EntryKeys& m_keys;
    const QByteArray m_valueKey = QByteArrayLiteral("value");
    std::vector<std::vector<PreparedSelection>> m_batches;
    std::vector<char> m_ready; // per batch: 0 while being made, then kMade or kFailed
    QString m_error;
    std::atomic<int> m_next{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_readyChanged;
    std::vector<std::thread> m_helpers;
};

} // namespace

DatabasePlugin::DatabasePlugin()
    : PluginInterface(OstrelPlugin::PluginMetaData(
          OstrelPlugin::UI, QStringLiteral("Ostrel Database"),
          QStringLiteral("Keeps reduced sessions, their channels, selections and results in an SQLite file"),
          QStringLiteral("1.0"), QStringLiteral("Ostrel developers"), QStringLiteral("ostrel-software"),
          QStringLiteral("None"), QString(), QString(), true, false, true))
{
}

QObject* DatabasePlugin::create()
{
    return OstrelPlugin::newInstance<DatabasePlugin>();
}

bool DatabasePlugin::createTables(QSqlDatabase& db, QString* error)
{
    sqlite3* handle = sqliteHandle(db);
    if (!handle) {
        *error = QStringLiteral("The database connection is not an SQLite connection.");
        return false;
    }
    // One transaction for all tables: a new file is written (and synced) once, not once a table.
    return inWriteTransaction(
        handle, [handle](QString* why) { return createMissingTables(handle, why) && prepareLookups(handle, why); }, error);
}

bool DatabasePlugin::createDatabase(QString path)
{
    m_lastError.clear();
    if (path.trimmed().isEmpty()) {
        // An empty name would give a temporary database that vanishes with its connection.
        m_lastError = QStringLiteral("No database file was named.");
        return false;
    }
    // SQLite writes the file in place: a device or a pipe is refused, never made a database.
    m_lastError = outputfile::fileOnlyRefusal(path, QStringLiteral("database"));
    if (m_lastError.isEmpty()) m_lastError = outputfile::writeRefusal(path);
    if (!m_lastError.isEmpty()) return false;
    const QString connection = QStringLiteral("OstrelDatabaseCreate-") + QUuid::createUuid().toString();
    const bool existed = QFileInfo::exists(path);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        ok = db.open() && createTables(db, &m_lastError);
        if (!ok && m_lastError.isEmpty()) m_lastError = db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    // A file made here that took nothing (a full disk) is no database: nothing is left of it.
    if (!ok && !existed && QFileInfo(path).isFile() && QFileInfo(path).size() == 0) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-journal"));
    }
    return ok && QFileInfo(path).isFile();
}

bool DatabasePlugin::insertData(QSqlDatabase db, QList<QVariantMap> channels, QList<QVariantMap> selections,
                                QList<QVariantMap> sessions, bool /*replace*/)
{
    m_lastError.clear();
    m_lastReplaced = 0;
    if (!db.isOpen()) {
        m_lastError = QStringLiteral("The database is not open.");
        return false;
    }
    // The rows go straight to SQLite through the connection's own handle: one transaction, each
    // statement prepared once and run for every row, no query object per row.
    sqlite3* handle = sqliteHandle(db);
    if (!handle) {
        m_lastError = QStringLiteral("The database connection is not an SQLite connection.");
        return false;
    }
    // Other runs may be writing the same file: reading its first page waits for them too.
    sqlite3_busy_timeout(handle, databaseBusyTimeoutMs());
    // A new, empty file gets larger pages than SQLite's default (eight times 4 KiB): a day's hundred
    // thousand results rows go into an eighth as many pages, with fewer writes and page splits.
    if (isEmpty(handle) && sqlite3_exec(handle, kNewFilePageSize, nullptr, nullptr, nullptr) != SQLITE_OK) {
        m_lastError = failureText(handle, sqlite3_extended_errcode(handle));
        return false;
    }
    QString why;
    const bool ok = inWriteTransaction(
        handle,
        [&](QString* error) {
            // What a store finds a session's rows by is there before the rows go in (built now when
            // the file lacks it).
            return createMissingTables(handle, error) && prepareLookups(handle, error) &&
                   writeRows(handle, channels, selections, sessions, error);
        },
        &why);
    m_lastError = ok ? QString() : why;
    if (!ok) m_lastReplaced = 0;
    return ok;
}

bool DatabasePlugin::writeRows(sqlite3* handle, const QList<QVariantMap>& channels, const QList<QVariantMap>& selections,
                               const QList<QVariantMap>& sessions, QString* error)
{
    // Every failure names SQLite's message for the statement that failed, kept when it failed.
    auto fail = [error](const QString& why) {
        *error = why;
        return false;
    };
    QStringList names;
    for (const QVariantMap& c : channels) names << c.value("Name").toString();
    const EntryKeys keys = entryKeys(names);

    // The schemes that made the channels, with the data files what makes a session the same day.
    QStringList schemes;
    for (const QVariantMap& c : channels) schemes << c.value("DRS").toString();
    schemes = sortedUnique(schemes);

    // Every row is written by column name: a column a person added to a table takes its default.
    Statement session(handle, "INSERT OR REPLACE INTO sessions (session_id, file_name, file_path, start_time, end_time, "
                              "modified, drs_settings, splines, results_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!session.isValid()) return fail(session.error());
    Statement sessionFile(handle, "INSERT INTO session_files (session_id, path) VALUES (?, ?)");
    if (!sessionFile.isValid()) return fail(sessionFile.error());
    for (const QVariantMap& s : sessions) {
        const QString id = idText(s.value("SessionID"));
        const QStringList files = sortedUnique(s.value("DataFiles").toStringList());
        // A day stored again (a retry, or a run repeated on purpose) takes the place of its rows, and a
        // session stored again takes the place of its own, whatever changed in it since (files added,
        // another scheme): its rows are always the session as it is now, never two versions of it.
        QStringList sameDay;
        if (!files.isEmpty() && !sessionsOfTheSameDay(handle, files, schemes, &sameDay, error)) return false;
        bool stored = false;
        if (!sameDay.contains(id) && !isStored(handle, id, &stored, error)) return false;
        if (stored) sameDay << id;
        for (const QString& old : sameDay) {
            if (!deleteSession(handle, old, error)) return false;
            if (old != id) ++m_lastReplaced;
        }
        for (const QString& file : files)
            if (!sessionFile.bindText(1, id) || !sessionFile.bindText(2, file) || !sessionFile.run()) return fail(sessionFile.error());
        const QVariant values[] = {QVariant(id),
                                   s.value("FileName"),
                                   s.value("FilePath"),
                                   s.value("StartTime"),
                                   s.value("EndTime"),
                                   s.value("Modified"),
                                   QVariant(s.value("DRSSettings").toString()),
                                   QVariant(s.value("Splines").toString()),
                                   s.value("ResultsCount")};
        for (int i = 0; i < 9; ++i)
            if (!session.bind(i + 1, values[i])) return fail(session.error());
        if (!session.run()) return fail(session.error());
    }

    Statement channel(handle, "INSERT INTO channels (session_id, name, type, drs, machine, dwell_time_ms, fixed) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?)");
    if (!channel.isValid()) return fail(channel.error());
    for (const QVariantMap& c : channels) {
        const bool bound = channel.bindText(1, idText(c.value("SessionID"))) && channel.bindText(2, c.value("Name").toString()) &&
                           channel.bindText(3, c.value("Type").toString()) && channel.bindText(4, c.value("DRS").toString()) &&
                           channel.bindText(5, c.value("Machine").toString()) &&
                           channel.bindNumber(6, c.value("Dwell Time (ms)")) &&
                           channel.bind(7, QVariant(c.value("Fixed").toBool() ? 1 : 0));
        if (!bound || !channel.run()) return fail(channel.error());
    }

    Statement selection(handle, "INSERT INTO selections (selection_id, session_id, name, comment, start_time, end_time, "
                                "spot_width, spot_height, spot_shape, rep_rate, group_name, group_type, session_name, "
                                "link_status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!selection.isValid()) return fail(selection.error());
    ResultRows results(handle);
    if (!results.isValid() || !results.begin()) return fail(results.error());
    // The selections' rows are made ready (texts to UTF-8, result keys split into channel and key)
    // on helper threads, a batch of selections at a time, while this thread writes the batches
    // already made, in their order.
    SelectionBatches batches(selections, keys);
    // Every 16 batches (some 4 MB of a day's rows) the pages written so far start for the disk.
    constexpr int kWritebackBatches = 16;
    EarlyWriteback writeback(batches.count() > kWritebackBatches ? handle : nullptr);
    for (int b = 0; b < batches.count(); ++b) {
        if (b % kWritebackBatches == kWritebackBatches - 1) writeback.start();
        QString why;
        const std::vector<PreparedSelection>* batch = batches.wait(b, &why);
        if (!batch) return fail(why);
        for (const PreparedSelection& p : *batch) {
            for (int i = 0; i < 14; ++i)
                if (!selection.bind(i + 1, p.cells[i])) return fail(selection.error());
            if (!selection.run()) return fail(selection.error());
            for (const PreparedResult& r : p.results)
                if (!results.add(p.session, p.id, r.known ? r.known->channel : r.ownChannel, r.known ? r.known->key : batches.valueKey(),
                                 r.hasValue, r.value))
                    return fail(results.error());
        }
    }
    if (!results.finish()) return fail(results.error());
    return noteResultRows(handle, results, error);
}
