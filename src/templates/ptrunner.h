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
} // namespace ptrunner
