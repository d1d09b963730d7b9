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

// The program's one log: keeps the entries in memory, appends each as a line to the run's own file
// "ostrel_log_<start>_<pid>.txt" in the application-data folder, echoes chosen levels to the console.
class OSTREL_CORE_EXPORT Log : public QObject
{
    Q_OBJECT
public:
    Log();
    ~Log() override;

    Q_INVOKABLE void information(const QString& message, const QDateTime& time = QDateTime::currentDateTime());
    void information(const char* message, const QDateTime& time = QDateTime::currentDateTime());
    Q_INVOKABLE void informationWithOrigin(const QString& message, const QString& origin,
                                           const QDateTime& time = QDateTime::currentDateTime());
    Q_INVOKABLE void debug(const QString& message, const QDateTime& time = QDateTime::currentDateTime());
    void debug(const char* message, const QDateTime& time = QDateTime::currentDateTime());
    Q_INVOKABLE void debugWithOrigin(const QString& message, const QString& origin,
                                     const QDateTime& time = QDateTime::currentDateTime());
    Q_INVOKABLE void warning(const QString& message, const QDateTime& time = QDateTime::currentDateTime());
    void warning(const char* message, const QDateTime& time = QDateTime::currentDateTime());
    Q_INVOKABLE void warningWithOrigin(const QString& message, const QString& origin,
                                       const QDateTime& time = QDateTime::currentDateTime());
    Q_INVOKABLE void error(const QString& message, const QDateTime& time = QDateTime::currentDateTime());
    void error(const char* message, const QDateTime& time = QDateTime::currentDateTime());
    Q_INVOKABLE void errorWithOrigin(const QString& message, const QString& origin,
                                     const QDateTime& time = QDateTime::currentDateTime());

    void newEntry(const QString& message, LogEntry::LogEntryType type,
                  const QDateTime& time = QDateTime::currentDateTime());
    // The one operation that adds an entry.
    void newEntryWithOrigin(const QString& message, const QString& origin, LogEntry::LogEntryType type,
                            const QDateTime& time = QDateTime::currentDateTime());

    Q_INVOKABLE void clear();
    Q_INVOKABLE unsigned long messageCount() const;
    QSharedPointer<LogEntry> entryAt(unsigned long index) const;
    QVector<QSharedPointer<LogEntry>> entries() const;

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

    mutable std::mutex m_mutex;
    QVector<QSharedPointer<LogEntry>> m_entries;
    LogEntry::LogEntryTypes m_consoleMask = LogEntry::Debug;
    QString m_logFilePath;
    bool m_fileWriteFailureReported = false;
};

OSTREL_CORE_EXPORT Log& OvLog();
