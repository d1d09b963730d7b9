#include "log/log.h"
#include "io/importerframe.h"
#include "log/logorigin.h"
#include "log/logrecorder.h"
#include "system/unattended.h"
#include "writers/outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTextStream>
#include <QtDebug>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");

const char* levelTag(LogEntry::LogEntryType type)
{
    switch (type) {
    case LogEntry::Info: return "[info]";
    case LogEntry::Debug: return "[debug]";
    case LogEntry::Warning: return "[warning]";
    case LogEntry::Error: return "[error]";
    case LogEntry::CriticalError: return "[critical error]";
    case LogEntry::Other: return "[other]";
    case LogEntry::Default: return "[default]";
    }
    return "";
}

// Log files of earlier runs kept beside the current one: the newest are kept, and older ones only while
// they are recent.
constexpr int kKeptLogFiles = 20;
constexpr qint64 kKeptLogSeconds = 14 * 24 * 3600;

// Every run writes its own file, named by its start time and process id, so that runs at the same
// time never empty or mix each other's lines. A second log in the same process gets a number.
QString logFileName(const QString& folder)
{
    static std::atomic<int> created{0};
    const int n = ++created;
    QString name = QStringLiteral("ostrel_log_%1_%2")
                       .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")))
                       .arg(qint64(::getpid()));
    if (n > 1)
        name += QStringLiteral("_%1").arg(n);
    return folder + QLatin1Char('/') + name + QStringLiteral(".txt");
}

// Removes the log files of old runs: beyond the newest kKeptLogFiles, those not written for two weeks.
void pruneOldLogFiles(const QString& folder, const QString& current)
{
    QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("ostrel_log_*.txt")}, QDir::Files, QDir::Time);
    const QDateTime now = QDateTime::currentDateTime();
    int kept = 0;
    for (const QFileInfo& file : files) {
        if (file.absoluteFilePath() == QFileInfo(current).absoluteFilePath())
            continue;
        if (++kept <= kKeptLogFiles)
            continue;
        if (file.lastModified().secsTo(now) > kKeptLogSeconds)
            QFile::remove(file.absoluteFilePath());
    }
}

} // namespace

namespace {
thread_local LogRecorder* t_recorder = nullptr;
} // namespace

LogRecorder* LogRecorder::current()
{
    return t_recorder;
}

LogRecorder::Scope::Scope(LogRecorder* recorder) : m_previous(t_recorder)
{
    t_recorder = recorder;
}

LogRecorder::Scope::~Scope()
{
    t_recorder = m_previous;
}

namespace {
thread_local const LogOriginScope* t_originScope = nullptr;
} // namespace

LogOriginScope::LogOriginScope(const QString& origin) : m_origin(origin), m_previous(t_originScope)
{
    t_originScope = this;
}

LogOriginScope::~LogOriginScope()
{
    t_originScope = m_previous;
}

QString LogOriginScope::current()
{
    return t_originScope ? t_originScope->m_origin : QString();
}

namespace {
thread_local LogEntry::LogEntryTypes t_consoleSilenced;
} // namespace

LogConsoleSilence::LogConsoleSilence(LogEntry::LogEntryTypes levels) : m_previous(t_consoleSilenced)
{
    t_consoleSilenced |= levels;
}

LogConsoleSilence::~LogConsoleSilence()
{
    t_consoleSilenced = m_previous;
}

LogEntry::LogEntryTypes LogConsoleSilence::silenced()
{
    return t_consoleSilenced;
}

QString ovOrigin(const char* file, int line, const char* function)
{
    return QStringLiteral("%1:%2 %3").arg(QString::fromUtf8(file)).arg(line).arg(QString::fromUtf8(function));
}

Log& OvLog()
{
    static Log log;
    return log;
}

Log::Log()
{
    qRegisterMetaType<LogEntry>("LogEntry");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // A fresh account has no application-data folder yet; without it every line would be lost.
    if (!folder.isEmpty() && !QDir().mkpath(folder))
        qWarning() << "Could not create the application-data folder" << folder;
    // Warnings and errors reach the console (standard error); the rest only when asked for.
    m_consoleMask = LogEntry::Warning | LogEntry::Error | LogEntry::CriticalError;
    m_logFilePath = logFileName(folder);
    QFile file(m_logFilePath);
    if (file.exists() && !file.resize(0))
        qWarning() << "Could not empty the log file" << m_logFilePath << ":" << file.errorString();
    if (!folder.isEmpty())
        pruneOldLogFiles(folder, m_logFilePath);
}

Log::~Log()
{
    clear();
}

void Log::information(const QString& message, const QDateTime& time, LogSite site)
{
    newEntryWithOrigin(message, QString(), LogEntry::Info, time, site);
}

void Log::information(const char* message, const QDateTime& time, LogSite site)
{
    newEntryWithOrigin(QString::fromUtf8(message), QString(), LogEntry::Info, time, site);
}

void Log::informationWithOrigin(const QString& message, const QString& origin, const QDateTime& time, LogSite site)
{
    newEntryWithOrigin(message, origin, LogEntry::Info, time, site);
}

void Log::debug(const QString& message, const QDateTime& time, LogSite site)
{
    newEntryWithOrigin(message, QString(), LogEntry::Debug, time, site);
}

void Log::debug(const char* message, const QDateTime& time, LogSite site)
{
    newEntryWithOrigin(QString::fromUtf8(message), QString(), LogEntry::Debug, time, site);
}

void Log::debugWithOrigin(const QString& message, const QString& origin, const QDateTime& time, LogSite site)
{
    newEntryWithOrigin(message, origin, LogEntry::Debug, time, site);
}

void Log::warning(const QString& message, const QDateTime& time, LogSite site)
{
    newEntryWithOrigin(message, QString(), LogEntry::Warning, time, site);
}

void Log::warning(const char* message, const QDateTime& time, LogSite site)
{
    newEntryWithOrigin(QString::fromUtf8(message), QString(), LogEntry::Warning, time, site);
}

void Log::warningWithOrigin(const QString& message, const QString& origin, const QDateTime& time, LogSite site)
{
    newEntryWithOrigin(message, origin, LogEntry::Warning, time, site);
}

void Log::error(const QString& message, const QDateTime& time, LogSite site)
{
    newEntryWithOrigin(message, QString(), LogEntry::Error, time, site);
}

void Log::error(const char* message, const QDateTime& time, LogSite site)
{
    newEntryWithOrigin(QString::fromUtf8(message), QString(), LogEntry::Error, time, site);
}

void Log::errorWithOrigin(const QString& message, const QString& origin, const QDateTime& time, LogSite site)
{
    newEntryWithOrigin(message, origin, LogEntry::Error, time, site);
}

void Log::newEntry(const QString& message, LogEntry::LogEntryType type, const QDateTime& time, LogSite site)
{
    newEntryWithOrigin(message, QString(), type, time, site);
}

void Log::newEntryWithOrigin(const QString& text, const QString& givenOrigin, LogEntry::LogEntryType type,
                             const QDateTime& time, LogSite site)
{
    // Files read from the temporary copies of an archive are named as the user knows them.
    const QString message = importerframe::shownInText(text);
    // Every entry names where it came from: the caller's origin, else the run under way on this
    // thread, else the place of the call. It is settled here, before a recorder keeps the entry.
    QString origin = givenOrigin;
    if (origin.trimmed().isEmpty()) {
        const QString scope = LogOriginScope::current();
        // A lambda's call operator says nothing: its file does.
        const bool named = site.function && *site.function && qstrcmp(site.function, "operator()") != 0;
        if (!site.file)
            origin = scope;
        else if (!scope.isEmpty())
            origin = ovOrigin(site.file, site.line, scope.toUtf8().constData());
        else
            origin = ovOrigin(site.file, site.line, named ? site.function : "");
    }
    if (LogRecorder* recorder = LogRecorder::current()) {
        recorder->record(message, origin, type);
        return;
    }
    // The entry keeps the origin a user reads (the class or plug-in); the place in the source goes
    // only to the log file (which crash reports carry) and, with --verbose, to the console.
    const LogOrigin where = splitLogOrigin(origin);
    const QString place = where.file.isEmpty() ? QString() : QStringLiteral(" %1:%2").arg(where.file).arg(where.line);
    QSharedPointer<LogEntry> entry;
    QString fileProblem;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        emit beginAddEntry(m_entries.size());
        entry = QSharedPointer<LogEntry>::create(message, where.name, type, time);
        entry->setFile(where.file);
        entry->setLineno(where.line);
        m_entries.append(entry);

        const QString stamp = time.toString(kTimeFormat);
        if (!(LogConsoleSilence::silenced() & LogEntry::LogEntryTypes(type)) && inConsoleMask(type))
            writeConsoleLine(stamp, type, where.name, place, message);
        const QString error = appendToFile(QLatin1Char('[') + stamp + QStringLiteral("][") + where.name + place +
                                           QStringLiteral("] ") + message + QLatin1Char('\n'));
        if (!error.isEmpty() && !m_fileWriteFailureReported) {
            m_fileWriteFailureReported = true;
            fileProblem = error;
        }
    }
    emit endAddEntry();
    emit newEntryAdded(LogEntry(*entry));

    // Said once per run, on the console and among the entries, so that the missing file copy is noticed.
    if (!fileProblem.isEmpty()) {
        qWarning().noquote() << "Could not write to the log file" << m_logFilePath << ":" << fileProblem;
        newEntryWithOrigin(tr("The log file %1 could not be written (%2); messages are kept in memory only.")
                               .arg(m_logFilePath, fileProblem),
                           OV_ORIGIN, LogEntry::Warning, QDateTime::currentDateTime());
    }
}

bool Log::inConsoleMask(LogEntry::LogEntryType type) const
{
    return (type == 0) ? m_consoleMask == 0
                       : (m_consoleMask & LogEntry::LogEntryTypes(type)) == LogEntry::LogEntryTypes(type);
}

void Log::writeConsoleLine(const QString& stamp, LogEntry::LogEntryType type, const QString& name, const QString& place,
                           const QString& message) const
{
    const QString shownOrigin = unattended::verbose() ? name + place : name;
    const QByteArray line = (QLatin1Char('[') + stamp + QLatin1Char(']')).toUtf8() + levelTag(type) +
                            (QLatin1Char('[') + shownOrigin + QStringLiteral("] ") + message).toUtf8() + '\n';
    // The console copy goes to standard error: standard output holds only what a run produced.
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

void Log::echo(const LogEntry& entry) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!inConsoleMask(entry.type())) return;
    const QString place = entry.file().isEmpty() ? QString() : QStringLiteral(" %1:%2").arg(entry.file()).arg(entry.lineno());
    writeConsoleLine(entry.time().toString(kTimeFormat), entry.type(), entry.origin(), place, entry.message());
}

QString Log::appendToFile(const QString& line)
{
    const auto reason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    const int fd = ::open(QFile::encodeName(m_logFilePath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return reason(errno);
    // Written with the system's own calls: a write it cuts short (a file-size limit that the line
    // passes, a disk that fills) goes on until the system says why, and that reason is the one told.
    // A line the system took only part of is taken back: the file holds whole lines.
    const QByteArray bytes = line.toUtf8();
    const off_t before = ::lseek(fd, 0, SEEK_END);
    const char* at = bytes.constData();
    size_t left = size_t(bytes.size());
    QString problem;
    while (left > 0) {
        const ssize_t written = ::write(fd, at, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            problem = reason(written < 0 ? errno : EIO);
            if (before >= 0 && left < size_t(bytes.size()))
                (void)::ftruncate(fd, before);
            break;
        }
        at += written;
        left -= size_t(written);
    }
    if (::close(fd) != 0 && problem.isEmpty())
        problem = reason(errno);
    return problem;
}

void Log::clear()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }
    emit newLogCreated();
}

unsigned long Log::messageCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<unsigned long>(m_entries.size());
}

QSharedPointer<LogEntry> Log::entryAt(unsigned long index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index >= static_cast<unsigned long>(m_entries.size()))
        throw std::out_of_range("[Log::entryAt] index past the last entry");
    return m_entries.at(int(index));
}

QVector<QSharedPointer<LogEntry>> Log::entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

void Log::setConsoleLogging(LogEntry::LogEntryTypes mask)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_consoleMask = mask;
}

LogEntry::LogEntryTypes Log::consoleLogging() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_consoleMask;
}

void Log::write(QJsonObject& json) const
{
    QJsonArray array;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_entries) {
            QJsonObject e;
            e[QStringLiteral("Time")] = entry->time().toString(kTimeFormat);
            e[QStringLiteral("Type")] = int(entry->type());
            e[QStringLiteral("Origin")] = entry->origin();
            e[QStringLiteral("Message")] = entry->message();
            array.append(e);
        }
    }
    json[QStringLiteral("Log Entries")] = array;
}

void Log::read(const QJsonArray& entries)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const QJsonValue& value : entries) {
            const QJsonObject e = value.toObject();
            const QDateTime time = QDateTime::fromString(e.value(QStringLiteral("Time")).toString(), kTimeFormat);
            // Logs stored by earlier versions carry the build machine's source paths: the entry keeps
            // the readable origin, so that saving the session again does not pass them on.
            const LogOrigin where = splitLogOrigin(e.value(QStringLiteral("Origin")).toString());
            const auto entry = QSharedPointer<LogEntry>::create(
                e.value(QStringLiteral("Message")).toString(), where.name,
                static_cast<LogEntry::LogEntryType>(e.value(QStringLiteral("Type")).toInt()), time);
            entry->setFile(where.file);
            entry->setLineno(where.line);
            m_entries.append(entry);
        }
    }
    emit newLogCreated();
}

void Log::saveLogToFile(const QString& fileName) const
{
    QJsonObject json;
    write(json);
    const QByteArray bytes = QJsonDocument(json).toJson(QJsonDocument::Indented);
    SafeSaveFile file(fileName);
    const QString shown = QFileInfo(fileName).absoluteFilePath();
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(tr("[Log::write] couldn't open the specified file %1 for writing: %2.")
                                     .arg(shown, file.errorString())
                                     .toStdString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(tr("[Log::write] couldn't write the log to the specified file %1: %2.")
                                     .arg(shown, file.errorString())
                                     .toStdString());
}
