#pragma once

#include <QtCore/qglobal.h>

#if defined(OSTREL_PT_LIBRARY)
#define OSTREL_PT_EXPORT Q_DECL_EXPORT
#else
#define OSTREL_PT_EXPORT Q_DECL_IMPORT
#endif
