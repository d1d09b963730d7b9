#pragma once

#include "ostrelcore_global.h"

#include <QDateTime>
#include <QFlags>
#include <QMetaType>
#include <QString>

#include <mutex>

// One entry of the program's log: a message with its origin, time and level. A copyable value
// whose fields are guarded by its own lock, so entries can be read while other threads log.
class OSTREL_CORE_EXPORT LogEntry
{
    Q_GADGET
public:
    enum LogEntryType {
        Info = 1,
        Debug = 2,
        Warning = 4,
        Error = 8,
        CriticalError = 16,
        Other = 32,
        Default = 64
    };
    Q_DECLARE_FLAGS(LogEntryTypes, LogEntryType)
    Q_FLAG(LogEntryTypes)

    LogEntry() = default;
    LogEntry(QString message, QString origin, LogEntryType type, QDateTime time);
    LogEntry(const LogEntry& other);
    LogEntry& operator=(const LogEntry& other);

    QString message() const;
    QString origin() const;
    QString file() const;
    int lineno() const;
    QDateTime time() const;
    LogEntryType type() const;

    void setMessage(const QString& message);
    void setOrigin(const QString& origin);
    void setFile(const QString& file);
    void setLineno(int line);
    void setTime(const QDateTime& time);
    void setType(LogEntryType type);
    // Sets file and line, and the origin to "file:line function".
    void setSource(const char* file, int line, const QString& function);

private:
    mutable std::mutex m_mutex;
    QString m_message;
    QString m_origin;
    QString m_file;
    int m_line = 0;
    QDateTime m_time;
    LogEntryType m_type = Other;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(LogEntry::LogEntryTypes)
Q_DECLARE_METATYPE(LogEntry)
