/*
 * Defines the bridge's logging category, whose debug messages stay off unless a logging rule
 * enables them.
 */
#include "python/pythonlogging.h"

Q_LOGGING_CATEGORY(lcPython, "ostrel.python", QtInfoMsg)
