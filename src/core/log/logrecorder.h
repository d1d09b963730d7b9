#pragma once

#include "log/logentry.h"
#include "ostrelcore_global.h"

#include <QString>

// Takes the entries made on one thread while a Scope of it is open there, in place of the log: work done
// ahead of its turn on another thread keeps what it would have logged, to log it at its turn, so that
// the log holds the entries in the order of the work, not of the threads.
class OSTREL_CORE_EXPORT LogRecorder
{
public:
    virtual ~LogRecorder() = default;
    virtual void record(const QString& message, const QString& origin, LogEntry::LogEntryType type) = 0;

    // The recorder of this thread's innermost open scope, or null.
    static LogRecorder* current();

    class OSTREL_CORE_EXPORT Scope
    {
    public:
        explicit Scope(LogRecorder* recorder);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        LogRecorder* m_previous;
    };
};
