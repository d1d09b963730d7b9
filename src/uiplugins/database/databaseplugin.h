#pragma once

#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

struct sqlite3;

// Keeps reduced sessions in an SQLite file: one row per session, channel and selection, and one row
// per selection, channel and result key. Every value reaches the database as a bound parameter,
// written through the SQLite library behind the Qt connection.
// Both operations run on the calling thread and use only the connection they are given or make.
class DatabasePlugin : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    DatabasePlugin();
    QObject* create() override;
    UIElements createUIElements() override { return UIElements(); }

    // The tables of the file and their indexes, made when missing (and the runs of rows of the results
    // stored before the file kept them); false (with SQLite's message) when a statement fails.
    static bool createTables(QSqlDatabase& db, QString* error);

public slots:
    // Leaves an SQLite file with the tables at the path; true when it is there.
    bool createDatabase(QString path);
    // Writes the maps in one transaction (nothing of a failed call stays); true when committed. The
    // rows a session stored before are removed first, whatever `replace` says (callers pass false;
    // the argument stays for them and for scripts): a session is stored as it is now, never twice. A
    // session map's "DataFiles" (the full paths of the data files it was imported from) are kept with
    // it: a stored session of exactly those files whose channels the same schemes made is the same
    // day, and its rows are removed in the same transaction, so a day stored again is there once.
    bool insertData(QSqlDatabase db, QList<QVariantMap> channels, QList<QVariantMap> selections,
                    QList<QVariantMap> sessions, bool replace);
    // Why the last call failed (empty after a success).
    QString lastError() const { return m_lastError; }
    // How many stored sessions of the same day the last successful call replaced.
    int lastReplacedSessions() const { return m_lastReplaced; }

private:
    // The rows of one insertData call, inside its transaction; false (with SQLite's message for the
    // statement that failed) at the first statement that fails.
    bool writeRows(sqlite3* handle, const QList<QVariantMap>& channels, const QList<QVariantMap>& selections,
                   const QList<QVariantMap>& sessions, QString* error);

    QString m_lastError;
    int m_lastReplaced = 0;
};
