#include "fuzzsupport.h"

#include "log/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdlib>

namespace ostrelfuzz {

namespace {

QTemporaryDir* folder = nullptr;

// The readers' messages would flood the fuzzer's output.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

void setUp(int* argc, char*** argv)
{
    folder = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/ostrel4-fuzz-XXXXXX"));
    const QByteArray home = QFile::encodeName(folder->path());
    setenv("HOME", home.constData(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").constData(), 1);
    setenv("TZ", "UTC", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication::setOrganizationName(QStringLiteral("ostrel-software"));
    QCoreApplication::setApplicationName(QStringLiteral("ostrel4-fuzz"));
    const bool verbose = qEnvironmentVariableIsSet("OSTREL_FUZZ_VERBOSE");
    if (!verbose) qInstallMessageHandler(quiet);
    new QCoreApplication(*argc, *argv);
    // No console copy of the session log either: an empty mask echoes no entry.
    if (!verbose) OvLog().setConsoleLogging(LogEntry::LogEntryTypes());
}

QString writeInput(const uint8_t* data, size_t size, const QString& suffix)
{
    const QString path = folder->filePath(QStringLiteral("input") + suffix);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}

QString folderPath()
{
    return folder->path();
}

void endInput()
{
    OvLog().clear();
    QFile file(OvLog().logFilePath());
    if (file.exists()) file.resize(0);
}

} // namespace ostrelfuzz
