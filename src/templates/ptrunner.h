#pragma once

#include "ptglobal.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace ptrunner {
// Reads a template file, applies overrides (step name -> settings merged over that step's), runs
// every step on the calling thread and returns whether the run ended without a failed step. Errors
// (an unreadable file, a failed step) are described in *error; steps that ended with warnings are
// named with their messages in *warnings.
OSTREL_PT_EXPORT bool runTemplateFile(const QString& path, const QMap<QString, QVariantMap>& overrides = {},
                                      QString* error = nullptr, QStringList* warnings = nullptr);
// From any thread (a signal's watcher): the run of runTemplateFile under way stops its current step
// where the step can stop, and runs no further step; a run that starts later stops before its first.
OSTREL_PT_EXPORT void interruptRun();
// Whether interruptRun() was called.
OSTREL_PT_EXPORT bool runInterrupted();
} // namespace ptrunner
