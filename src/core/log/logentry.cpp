/*
 * Holds one log entry's fields behind a mutex that every getter, setter and copy takes. Getters
 * return copies, so no caller keeps a reference into guarded data. Two getter calls in a row may
 * straddle another thread's change; copying the entry first gives fields that belong together.
 */
#include "log/logentry.h"

LogEntry::LogEntry(QString message, QString origin, LogEntryType type, QDateTime time)
    : m_message(std::move(message)), m_origin(std::move(origin)), m_time(std::move(time)), m_type(type)
{
}

LogEntry::LogEntry(const LogEntry& other)
{
    // Assigning in the body rather than in an initialiser list means the source's lock is held
    // before its first field is read. The mutex itself is not copied.
    std::lock_guard<std::mutex> lock(other.m_mutex);
    m_message = other.m_message;
    m_origin = other.m_origin;
    m_file = other.m_file;
    m_line = other.m_line;
    m_time = other.m_time;
    m_type = other.m_type;
}

LogEntry& LogEntry::operator=(const LogEntry& other)
{
    if (this == &other)
        return *this;
    // The copy constructor locks and releases the other entry before this one is locked. Holding
    // both locks at once could deadlock two threads that assign a = b and b = a.
    LogEntry copy(other);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_message = std::move(copy.m_message);
    m_origin = std::move(copy.m_origin);
    m_file = std::move(copy.m_file);
    m_line = copy.m_line;
    m_time = std::move(copy.m_time);
    m_type = copy.m_type;
    return *this;
}

QString LogEntry::message() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_message;
}

QString LogEntry::origin() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_origin;
}

QString LogEntry::file() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file;
}

int LogEntry::lineno() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_line;
}

QDateTime LogEntry::time() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_time;
}

LogEntry::LogEntryType LogEntry::type() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_type;
}

void LogEntry::setMessage(const QString& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_message = message;
}

void LogEntry::setOrigin(const QString& origin)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_origin = origin;
}

void LogEntry::setFile(const QString& file)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_file = file;
}

void LogEntry::setLineno(int line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_line = line;
}

void LogEntry::setTime(const QDateTime& time)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_time = time;
}

void LogEntry::setType(LogEntryType type)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_type = type;
}

void LogEntry::setSource(const char* file, int line, const QString& function)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_file = QString::fromUtf8(file);
    m_line = line;
    // "a.cpp", 12 and "Foo::run" give "a.cpp:12 Foo::run". A later setFile or setLineno leaves
    // this text unchanged.
    m_origin = m_file + QLatin1Char(':') + QString::number(line) + QLatin1Char(' ') + function;
}
