#pragma once

#include "ostrelcore_global.h"

#include <QLoggingCategory>

// Developer diagnostics of the Python bridge ("ostrel.python").
OSTREL_CORE_EXPORT const QLoggingCategory& lcPython();
