/*
 * Checks the configured module path for the start-up module and puts the interpreter's own path
 * back when no entry holds it. The check looks into archives through their entry names and into
 * folders directly; the reset then writes the same setting that the check reads. The default is
 * worked out even when a path is stored, so the check starts the interpreter if it is not running
 * yet.
 */
#include "python/pythoninstallation.h"

#include "log/log.h"
#include "python/pythonruntime.h"
#include "zip/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSettings>

namespace {

// Each name listed here must turn up in at least one entry of the path; different entries may
// supply different names.
const QStringList kRequiredFiles = {QStringLiteral("site.py")};

} // namespace

QString defaultPythonPath()
{
    QString path;
    for (const QString& entry : ostrelpy::configuredModulePath())
        path += QDir::fromNativeSeparators(entry) + QLatin1Char(';');
    return path;
}

QStringList zipEntryNames(const QString& archivePath)
{
    try {
        return ZipArchive(archivePath).names();
    } catch (const std::exception&) {
        // An unreadable archive counts as one without entries, so the check simply goes on to the
        // next entry.
        return {};
    }
}

bool pythonPathIsValid()
{
    const QString path = QSettings().value(QStringLiteral("Paths/PythonPath"), defaultPythonPath()).toString();
    QMap<QString, bool> found;
    for (const QString& name : kRequiredFiles)
        found.insert(name, false);

    for (const QString& entry : path.split(QLatin1Char(';'))) {
        if (entry.endsWith(QLatin1String("zip"))) {
            const QStringList entries = zipEntryNames(entry);
            for (auto it = found.begin(); it != found.end(); ++it) {
                for (const QString& e : entries) {
                    // Matches anywhere in the stored path, so "lib/site.py" and "site.pyc" both
                    // count.
                    if (e.contains(it.key())) {
                        it.value() = true;
                        break;
                    }
                }
            }
        } else {
            const QDir folder(entry.isEmpty() ? QStringLiteral(".") : entry);
            for (auto it = found.begin(); it != found.end(); ++it) {
                if (!folder.entryList({it.key() + QLatin1Char('*')}).isEmpty())
                    it.value() = true;
            }
        }
    }
    for (bool f : found)
        if (!f)
            return false;
    return true;
}

bool resetInvalidPythonPath()
{
    if (pythonPathIsValid())
        return true;
    OvLog().information(QStringLiteral("The python path was invalid and was therefore reset to the default."));
    QSettings().setValue(QStringLiteral("Paths/PythonPath"), defaultPythonPath());
    return false;
}
