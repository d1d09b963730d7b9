#pragma once

#include "updateframework.h"

#include <QDir>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QDialog;

// The first run's copies of the shipped resources into the user's folder.
void deployShippedResources(const QString& folder);
// One row of the deployment: creates base/subFolder, copies the matching files of the source (or of
// a folder the user had configured under `key` before, when it differs from `defaultPath` and exists)
// without overwriting, and stores the folder under `key`.
void deployResourceFolder(const QDir& base, const QString& key, const QString& defaultPath, const QString& subFolder,
                          const QString& sourceFolder, const QStringList& filters);

// After a version change: compares the user's copies with the released versions' checksums. A batch
// run (not interactive) shows no dialog: when some copy was edited, nothing is changed and the check
// comes again at the next start.
void checkResourceUpdates(bool interactive);

namespace resourceupdate {

struct HashEntry
{
    QString path;             // "src/resources/<kind>/<file>"
    QMap<QString, QString> md5s; // version -> MD5
};

// The entries "[path](version:md5;...)" of a hash list, each read on its own; an entry with an empty
// list has no checksums but never swallows the next one.
QList<HashEntry> parseHashList(const QString& text);

// The MD5 (lower-case hex) of the file's bytes without carriage returns; empty when unreadable.
QByteArray normalizedFileMd5(const QString& path);

// The six kind prefixes of hash-list paths and their settings keys.
QMap<QString, QString> kindPrefixes();
// The user's copy of a hash-list path: the first prefix (alphabetically) that starts the path is
// replaced by the folder stored under its key. Empty when no prefix fits or the key holds no folder,
// so a row can never point into the root or working folder.
QString mapResourceToUserPath(const QMap<QString, QString>& prefixes, const QString& path);

struct Row
{
    QString fileName;
    QString userPath;
    QString shippedPath;
    QString fileType;
    QString versions; // "Modified" or the matching versions joined by " = "
    bool modified = false;
    bool current = false; // the user's copy holds the shipped copy's bytes already
};
// The rows of a hash list whose user copy and shipped copy both can be named; `shippedRoot` replaces
// "src/resources" (":" in the program).
QList<Row> rowsFor(const QList<HashEntry>& entries, const QString& shippedRoot = QStringLiteral(":"));

// The "Update resources" dialog over the rows; `checked` receives the rows to update on OK.
QDialog* createDialog(const QList<Row>& rows);
QList<int> checkedRows(QDialog* dialog);

// Replaces each user copy by its shipped copy through a temporary file renamed over it, so a failed
// copy leaves the user's file as it was. Returns the number replaced.
int updateFiles(const QList<Row>& rows);

// The whole check on a given hash list and shipped folder; true when "OstrelVersion" was stored.
bool runCheck(const QString& hashListPath, const QString& shippedRoot, bool interactive);

} // namespace resourceupdate
