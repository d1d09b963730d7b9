#pragma once

#include "log/logentry.h"
#include "ostrelcore_global.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSharedPointer>
#include <QVector>

#include <mutex>

// "file:line function": the origin text of entries that name their place in the source.
OSTREL_CORE_EXPORT QString ovOrigin(const char* file, int line, const char* function);
#define OV_ORIGIN ovOrigin(__FILE__, __LINE__, Q_FUNC_INFO)

// The place of a call of the log, filled in by the compiler where the call is written (a default
// argument of the log's calls), so that an entry made without an origin still tells where it came from.
struct LogSite
{
    const char* file = nullptr;
    int line = 0;
    const char* function = nullptr;

    static constexpr LogSite here(const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                                  const char* function = __builtin_FUNCTION())
    {
        return LogSite{file, line, function};
    }
};

// While it lives, entries made on its thread without an origin take its text as their origin (the
// template step or the run under way); scopes nest, the innermost counts.
class OSTREL_CORE_EXPORT LogOriginScope
{
public:
    explicit LogOriginScope(const QString& origin);
    ~LogOriginScope();
    LogOriginScope(const LogOriginScope&) = delete;
    LogOriginScope& operator=(const LogOriginScope&) = delete;

    // The innermost scope's text on this thread, or an empty text.
    static QString current();

private:
    QString m_origin;
    const LogOriginScope* m_previous;
};

// While it lives, entries of the given levels made on its thread reach the log and its file but not
// the console: what they record is shown there otherwise (a Python traceback the interpreter printed,
// the error a script's call raises).
class OSTREL_CORE_EXPORT LogConsoleSilence
{
public:
    explicit LogConsoleSilence(LogEntry::LogEntryTypes levels = LogEntry::LogEntryTypes(0x7f));
    ~LogConsoleSilence();
    LogConsoleSilence(const LogConsoleSilence&) = delete;
    LogConsoleSilence& operator=(const LogConsoleSilence&) = delete;

    // The levels silenced on this thread.
    static LogEntry::LogEntryTypes silenced();

private:
    LogEntry::LogEntryTypes m_previous;
};

// The program's one log: keeps the entries in memory, appends each as a line to the run's own file
// "ostrel_log_<start>_<pid>.txt" in the application-data folder, echoes chosen levels to the console.
class OSTREL_CORE_EXPORT Log : public QObject
{
    Q_OBJECT
public:
    Log();
    ~Log() override;

    // Entries made without an origin (or with an empty one) take the innermost LogOriginScope of the
    // thread, else the place of the call (site, filled in where the call is written).
    void information(const QString& message, const QDateTime& time = QDateTime::currentDateTime(),
                     LogSite site = LogSite::here());
    void information(const char* message, const QDateTime& time = QDateTime::currentDateTime(),
                     LogSite site = LogSite::here());
    void informationWithOrigin(const QString& message, const QString& origin,
                               const QDateTime& time = QDateTime::currentDateTime(), LogSite site = LogSite::here());
    void debug(const QString& message, const QDateTime& time = QDateTime::currentDateTime(),
               LogSite site = LogSite::here());
    void debug(const char* message, const QDateTime& time = QDateTime::currentDateTime(), LogSite site = LogSite::here());
    void debugWithOrigin(const QString& message, const QString& origin,
                         const QDateTime& time = QDateTime::currentDateTime(), LogSite site = LogSite::here());
    void warning(const QString& message, const QDateTime& time = QDateTime::currentDateTime(),
                 LogSite site = LogSite::here());
    void warning(const char* message, const QDateTime& time = QDateTime::currentDateTime(),
                 LogSite site = LogSite::here());
    void warningWithOrigin(const QString& message, const QString& origin,
                           const QDateTime& time = QDateTime::currentDateTime(), LogSite site = LogSite::here());
    void error(const QString& message, const QDateTime& time = QDateTime::currentDateTime(),
               LogSite site = LogSite::here());
    void error(const char* message, const QDateTime& time = QDateTime::currentDateTime(), LogSite site = LogSite::here());
    void errorWithOrigin(const QString& message, const QString& origin,
                         const QDateTime& time = QDateTime::currentDateTime(), LogSite site = LogSite::here());

    void newEntry(const QString& message, LogEntry::LogEntryType type,
                  const QDateTime& time = QDateTime::currentDateTime(), LogSite site = LogSite::here());
    // The one operation that adds an entry.
    void newEntryWithOrigin(const QString& message, const QString& origin, LogEntry::LogEntryType type,
                            const QDateTime& time = QDateTime::currentDateTime(), LogSite site = LogSite::here());

    Q_INVOKABLE void clear();
    Q_INVOKABLE unsigned long messageCount() const;
    QSharedPointer<LogEntry> entryAt(unsigned long index) const;
    QVector<QSharedPointer<LogEntry>> entries() const;

    // Writes the entry's console line now, when its level is in the console mask (for an entry held
    // back from the console under a LogConsoleSilence).
    void echo(const LogEntry& entry) const;

    void setConsoleLogging(LogEntry::LogEntryTypes mask);
    LogEntry::LogEntryTypes consoleLogging() const;

    void write(QJsonObject& json) const;
    void read(const QJsonArray& entries);
    // Writes the saved-log JSON; throws std::runtime_error when the file cannot be written.
    Q_INVOKABLE void saveLogToFile(const QString& fileName) const;

    QString logFilePath() const { return m_logFilePath; }

signals:
    void newLogCreated();
    void beginAddEntry(int row_num);
    void endAddEntry();
    void newEntryAdded(LogEntry e);

private:
    // Appends one line to the log file; the error text when that failed, else an empty text.
    QString appendToFile(const QString& line);
    bool inConsoleMask(LogEntry::LogEntryType type) const;
    void writeConsoleLine(const QString& stamp, LogEntry::LogEntryType type, const QString& name, const QString& place,
                          const QString& message) const;

    mutable std::mutex m_mutex;
    QVector<QSharedPointer<LogEntry>> m_entries;
    LogEntry::LogEntryTypes m_consoleMask = LogEntry::Debug;
    QString m_logFilePath;
    bool m_fileWriteFailureReported = false;
};

OSTREL_CORE_EXPORT Log& OvLog();
