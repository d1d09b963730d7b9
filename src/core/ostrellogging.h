#pragma once

#include "ostrelcore_global.h"

#include <QLoggingCategory>

// Developer diagnostics of the core (Qt debug output). Off by default; switch on with
// QT_LOGGING_RULES="ostrel.*.debug=true".
OSTREL_CORE_EXPORT const QLoggingCategory& lcRecords();
OSTREL_CORE_EXPORT const QLoggingCategory& lcData();
OSTREL_CORE_EXPORT const QLoggingCategory& lcNumerics();
OSTREL_CORE_EXPORT const QLoggingCategory& lcPlugins();
OSTREL_CORE_EXPORT const QLoggingCategory& lcSession();
// The file readers of the core (KLB archives, LIBS spectra files).
OSTREL_CORE_EXPORT const QLoggingCategory& lcFiles();
OSTREL_CORE_EXPORT const QLoggingCategory& lcExport();
