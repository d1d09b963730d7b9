/*
 * Exports the core's symbols when OSTREL_CORE_LIBRARY is defined, otherwise imports them.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(OSTREL_CORE_LIBRARY)
#define OSTREL_CORE_EXPORT Q_DECL_EXPORT
#else
#define OSTREL_CORE_EXPORT Q_DECL_IMPORT
#endif
