#pragma once

#include "ostrelcore_global.h"

#include <QString>

namespace OstrelHelpers {

// The unified hunks (three lines of context, no file header) that turn the lines of a into the lines
// of b; empty when the lines are equal. Lines are split at every "\n", empty ones kept.
OSTREL_CORE_EXPORT QString textDiff(const QString& a, const QString& b);

} // namespace OstrelHelpers
