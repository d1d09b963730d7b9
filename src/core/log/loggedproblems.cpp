/*
 * Listens to the log's newEntryAdded signal and, in the thread that emits it, files warnings and
 * errors under a mutex for later reading.
 */
#include "log/loggedproblems.h"

#include "log/log.h"

LoggedProblems::LoggedProblems()
{
    m_connection = QObject::connect(
        &OvLog(), &Log::newEntryAdded, &OvLog(),
        [this](const LogEntry& entry) {
            const LogEntry::LogEntryType type = entry.type();
            const bool error = type == LogEntry::Error || type == LogEntry::CriticalError;
            if (!error && type != LogEntry::Warning) return;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_messages << entry.message();
            if (error) m_errors << entry.message();
        },
        Qt::DirectConnection);
}

LoggedProblems::~LoggedProblems()
{
    // The connection's context is the log, not this object, so it would outlive the pointer the
    // lambda captured.
    QObject::disconnect(m_connection);
}

QStringList LoggedProblems::messages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

QStringList LoggedProblems::errors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
}
