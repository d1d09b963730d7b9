#include "databaseplugin.h"

#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>
#include <cmath>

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
};

// A UUID value, or its text, as the braced text form.
QString idText(const QVariant& v)
{
    if (v.userType() == QMetaType::QUuid) return v.toUuid().toString();
    return v.toString();
}

// NaN and infinities have no place in a REAL column: they are stored as NULL.
QVariant number(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? QVariant(d) : QVariant();
}

// The channel and key of every results entry a channel can have: "N" (value), "N Int2SE",
// "N Prop2SE", "N_LOD_Longerich" …; shorter names go in last so that a name that itself ends in a
// suffix ("Sr88 Int2SE") keeps its own entries.
using EntryKeys = QHash<QString, QPair<QString, QString>>;
EntryKeys entryKeys(QStringList channels)
{
    static const QList<QPair<QString, QString>> suffixes{{" Int2SE", "Int2SE"},
                                                         {" Prop2SE", "Prop2SE"},
                                                         {"_LOD_Longerich", "LOD_Longerich"},
                                                         {"_LOD_Howell", "LOD_Howell"},
                                                         {"_LOD_Pettke", "LOD_Pettke"}};
    std::sort(channels.begin(), channels.end(), [](const QString& a, const QString& b) { return a.size() < b.size(); });
    EntryKeys keys;
    for (const QString& channel : channels)
        for (const auto& s : suffixes) keys.insert(channel + s.first, {channel, s.second});
    // A channel's own name is its value, whatever a shorter name's suffix made of it.
    for (const QString& channel : channels) keys.insert(channel, {channel, QStringLiteral("value")});
    return keys;
}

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
    for (const char* statement : kTables) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(statement))) {
            *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

bool DatabasePlugin::createDatabase(QString path)
{
    m_lastError.clear();
    if (path.trimmed().isEmpty()) {
        // An empty name would give a temporary database that vanishes with its connection.
        m_lastError = QStringLiteral("No database file was named.");
        return false;
    }
    const QString connection = QStringLiteral("OstrelDatabaseCreate-") + QUuid::createUuid().toString();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        ok = db.open() && createTables(db, &m_lastError);
        if (!ok && m_lastError.isEmpty()) m_lastError = db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok && QFileInfo(path).isFile();
}

bool DatabasePlugin::insertData(QSqlDatabase db, QList<QVariantMap> channels, QList<QVariantMap> selections,
                                QList<QVariantMap> sessions, bool replace)
{
    m_lastError.clear();
    if (!db.isOpen()) {
        m_lastError = QStringLiteral("The database is not open.");
        return false;
    }
    if (!createTables(db, &m_lastError)) return false;
    if (!db.transaction()) {
        m_lastError = db.lastError().text();
        return false;
    }
    bool ok = true;
    auto run = [&](QSqlQuery& q) {
        if (ok && !q.exec()) {
            ok = false;
            m_lastError = q.lastError().text();
        }
    };
    QStringList names;
    for (const QVariantMap& c : channels) names << c.value("Name").toString();
    const EntryKeys keys = entryKeys(names);

    for (const QVariantMap& s : sessions) {
        const QString id = idText(s.value("SessionID"));
        if (replace)
            for (const char* table : {"sessions", "channels", "selections", "results"}) {
                QSqlQuery del(db);
                del.prepare(QStringLiteral("DELETE FROM %1 WHERE session_id = ?").arg(QLatin1String(table)));
                del.addBindValue(id);
                run(del);
            }
        QSqlQuery q(db);
        q.prepare("INSERT OR REPLACE INTO sessions VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const QVariant& v : {QVariant(id), s.value("FileName"), s.value("FilePath"), s.value("StartTime"),
                                  s.value("EndTime"), s.value("Modified"), QVariant(s.value("DRSSettings").toString()),
                                  QVariant(s.value("Splines").toString()), s.value("ResultsCount")})
            q.addBindValue(v);
        run(q);
    }
    QSqlQuery channel(db);
    channel.prepare("INSERT INTO channels VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const QVariantMap& c : channels) {
        channel.addBindValue(idText(c.value("SessionID")));
        channel.addBindValue(c.value("Name").toString());
        channel.addBindValue(c.value("Type").toString());
        channel.addBindValue(c.value("DRS").toString());
        channel.addBindValue(c.value("Machine").toString());
        channel.addBindValue(number(c.value("Dwell Time (ms)")));
        channel.addBindValue(c.value("Fixed").toBool() ? 1 : 0);
        run(channel);
    }
    QSqlQuery selection(db);
    selection.prepare("INSERT INTO selections VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    QSqlQuery result(db);
    result.prepare("INSERT INTO results VALUES (?, ?, ?, ?, ?)");
    for (const QVariantMap& s : selections) {
        const QString session = idText(s.value("SessionID"));
        const QString id = s.value("SelectionID").toString();
        for (const QVariant& v :
             {QVariant(id), QVariant(session), s.value("Name"), s.value("Comment"), s.value("StartTime"), s.value("EndTime"),
              number(s.value("Spot Width")), number(s.value("Spot Height")), s.value("Spot Shape"), number(s.value("Rep Rate")),
              s.value("Group Name"), s.value("Group Type"), s.value("Session Name"), s.value("Selection Link Status")})
            selection.addBindValue(v.isValid() ? v : QVariant(QString()));
        run(selection);
        const QVariantMap results = s.value("Results").toMap();
        for (auto it = results.constBegin(); it != results.constEnd() && ok; ++it) {
            const auto ck = keys.value(it.key(), qMakePair(it.key(), QStringLiteral("value")));
            result.addBindValue(session);
            result.addBindValue(id);
            result.addBindValue(ck.first);
            result.addBindValue(ck.second);
            result.addBindValue(number(it.value()));
            run(result);
        }
    }
    if (ok && !db.commit()) {
        ok = false;
        m_lastError = db.lastError().text();
    }
    if (!ok) db.rollback();
    return ok;
}
