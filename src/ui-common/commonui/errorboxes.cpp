/*
 * Keeps marked messages in a mutex-guarded list; toldAgain removes one equal text, so a message
 * marked twice covers two entries.
 */
#include "commonui/errorboxes.h"

#include "log/logentry.h"

#include <QStringList>

#include <mutex>

namespace {

std::mutex g_mutex;
QStringList g_marked;

} // namespace

void errorboxes::markAsToldAgain(const QString& message)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_marked << message;
}

bool errorboxes::toldAgain(const LogEntry& entry)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_marked.removeOne(entry.message());
}
