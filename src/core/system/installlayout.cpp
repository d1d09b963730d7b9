#include "installlayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// Both relative to the folder of the installed program (set by src/core/CMakeLists.txt).
#ifndef OSTREL_INSTALL_PLUGIN_DIR
#define OSTREL_INSTALL_PLUGIN_DIR "../lib/ostrel4/plugins"
#endif
#ifndef OSTREL_INSTALL_DATA_DIR
#define OSTREL_INSTALL_DATA_DIR "../share/ostrel4"
#endif

namespace installlayout {

namespace {

// The folder whose "plugins" sub-folder the build tree uses: the executables' folder, or the one above
// a test program's "tests" (or a multi-configuration build's "debug"/"release") folder.
QDir buildTreeRoot()
{
    QDir dir(QCoreApplication::applicationDirPath());
    if (dir.dirName() == QLatin1String("tests")) dir.cdUp();
    const QString name = dir.dirName().toLower();
    if (name == QLatin1String("debug") || name == QLatin1String("release")) dir.cdUp();
    return dir;
}

QString fromProgram(const char* relative)
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(relative));
}

} // namespace

bool isInstalled()
{
    if (QFileInfo(buildTreeRoot().filePath(QStringLiteral("plugins"))).isDir()) return false;
    return QFileInfo(fromProgram(OSTREL_INSTALL_PLUGIN_DIR)).isDir();
}

QString pluginFolder()
{
    if (isInstalled()) return fromProgram(OSTREL_INSTALL_PLUGIN_DIR);
    return QDir::cleanPath(buildTreeRoot().absoluteFilePath(QStringLiteral("plugins")));
}

QString dataFolder()
{
    if (isInstalled()) return fromProgram(OSTREL_INSTALL_DATA_DIR);
    return QCoreApplication::applicationDirPath();
}

} // namespace installlayout
