#pragma once

#include "ostrelcore_global.h"

#include <QString>

#include <stdexcept>

// A reason to give up an import, thrown from deep inside the parsing and caught once by the run that
// ends the import: it carries the log entry to add and the status text to show for the task.
class OSTREL_CORE_EXPORT ImportFailure : public std::runtime_error
{
public:
    enum Level { Debug, Warning, Error };

    ImportFailure(Level level, const QString& message, const QString& origin = QString(),
                  const QString& taskMessage = QString());

    Level level() const { return m_level; }
    QString message() const { return m_message; }
    QString origin() const { return m_origin; }
    // Shown with message() for the task before the run ends; empty for none.
    QString taskMessage() const { return m_taskMessage; }

private:
    Level m_level;
    QString m_message;
    QString m_origin;
    QString m_taskMessage;
};
