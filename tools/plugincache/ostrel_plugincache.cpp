// Writes what a scan learns of the shipped plug-in libraries into the plug-in folder
// ("plugin-libraries.json", LibraryScanCache::shippedPath()), so that the program started from a home
// no scan has seen yet neither probes nor loads them to list them:
//
//   ostrel_plugincache
//
// The build runs it beside the program (bin/, the plug-ins in bin/plugins) whenever a plug-in or one of
// the program's own libraries changes. It scans as the program does, in a home, settings store and
// cache of its own (a temporary folder), with every kind of library and Python switched off, and
// keeps the records of the libraries in the plug-in folder. Exit status: 0 when the file was written,
// 1 otherwise.
#include "log/log.h"
#include "plugins/libraryscancache.h"
#include "plugins/pluginmanager.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    // The scan loads the libraries of the user-interface tools too: the same application object as
    // the program's, without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "ostrel_plugincache: no temporary folder: %s\n", qPrintable(home.errorString()));
        return 1;
    }
    // What the scan writes of its own goes to the temporary folder: nothing of the user's is read.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ostrel-software"));
    QCoreApplication::setApplicationName(QStringLiteral("ostrel_plugincache"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.filePath(QStringLiteral("settings")));
    QSettings().setValue(QStringLiteral("PythonEnabled"), false);
    OvLog().setConsoleLogging(LogEntry::LogEntryTypes());

    // The scan must learn every library itself: the records an earlier run wrote are not read.
    const QString path = OstrelPlugin::LibraryScanCache::shippedPath();
    const QString folder = QFileInfo(path).absolutePath();
    QFile::remove(path);
    const QString scanCache = OstrelPlugin::LibraryScanCache::defaultPath();
    QFile::remove(scanCache);
    Plugins().findPlugins();

    OstrelPlugin::LibraryScanCache learnt(scanCache);
    if (!learnt.load()) {
        std::fprintf(stderr, "ostrel_plugincache: the scan kept nothing in %s\n", qPrintable(scanCache));
        return 1;
    }
    OstrelPlugin::LibraryScanCache shipped(path, OstrelPlugin::LibraryScanCache::Placement::BesideFile);
    const auto records = learnt.records();
    int kept = 0;
    for (auto it = records.constBegin(); it != records.constEnd(); ++it) {
        if (QFileInfo(it.key()).absolutePath() != folder) continue;
        shipped.remember(it.key(), it.value());
        ++kept;
    }
    if (kept == 0 || !shipped.save()) {
        std::fprintf(stderr, "ostrel_plugincache: could not write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("ostrel_plugincache: %d libraries described in %s\n", kept, qPrintable(path));
    return 0;
}
