/*
 * Defines the core's Qt logging categories; their QtInfoMsg threshold lets info messages and
 * warnings through without a rule, unlike debug output.
 */
#include "ostrellogging.h"

Q_LOGGING_CATEGORY(lcRecords, "ostrel.records", QtInfoMsg)
Q_LOGGING_CATEGORY(lcData, "ostrel.data", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNumerics, "ostrel.numerics", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlugins, "ostrel.plugins", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSession, "ostrel.session", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFiles, "ostrel.files", QtInfoMsg)
Q_LOGGING_CATEGORY(lcExport, "ostrel.export", QtInfoMsg)
