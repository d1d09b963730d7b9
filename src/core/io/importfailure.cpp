/*
 * Keeps the message twice: as the QString message() returns and as the std::string behind what().
 */
#include "io/importfailure.h"

ImportFailure::ImportFailure(Level level, const QString& message, const QString& origin, const QString& taskMessage)
    : std::runtime_error(message.toStdString())
    , m_level(level)
    , m_message(message)
    , m_origin(origin)
    , m_taskMessage(taskMessage)
{
}
