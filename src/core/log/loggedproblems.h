#pragma once

#include "log/logentry.h"
#include "ostrelcore_global.h"

#include <QMetaObject>
#include <QStringList>

#include <mutex>

// Collects the warnings and errors logged, from any thread, while it lives: the reasons a run gave
// for what went wrong, for a caller that reports the outcome in words of its own.
class OSTREL_CORE_EXPORT LoggedProblems
{
public:
    LoggedProblems();
    ~LoggedProblems();
    LoggedProblems(const LoggedProblems&) = delete;
    LoggedProblems& operator=(const LoggedProblems&) = delete;

    // Warnings and errors, in the order they were logged.
    QStringList messages() const;
    // Errors (and critical errors) only.
    QStringList errors() const;

private:
    mutable std::mutex m_mutex;
    QMetaObject::Connection m_connection;
    QStringList m_messages;
    QStringList m_errors;
};
