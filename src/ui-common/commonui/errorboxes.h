#pragma once

#include "ostrelui_global.h"

#include <QString>

class LogEntry;

// One fault, one box. An error entry that tells again a fault whose own error entry came first (a
// template run's failure, after the error its step logged) is marked before it is logged, and the
// desktop opens no box for it: the box of the first entry stands for both, however long after it the
// second comes.
namespace errorboxes {

OSTREL_UI_COMMON_EXPORT void markAsToldAgain(const QString& message);
// Whether the entry is one marked so; the mark is used up by the entry.
OSTREL_UI_COMMON_EXPORT bool toldAgain(const LogEntry& entry);

} // namespace errorboxes
