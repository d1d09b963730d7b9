/*
 * Marks the shared library's public symbols as exported while building it, imported elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(OSTREL_UI_COMMON_LIBRARY)
#define OSTREL_UI_COMMON_EXPORT Q_DECL_EXPORT
#else
#define OSTREL_UI_COMMON_EXPORT Q_DECL_IMPORT
#endif
