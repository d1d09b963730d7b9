#pragma once

#include "ostrelui_global.h"

#include <qcustomplot.h>

#include <QMetaType>

#include <QMargins>

Q_DECLARE_METATYPE(QCPRange)
Q_DECLARE_METATYPE(QCPColorGradient)
Q_DECLARE_METATYPE(QMargins)

// Registers the value types the user interface keeps in variants, queued signals and the settings
// store, with the data-stream forms the settings store writes them in. Called by the facade.
OSTREL_UI_COMMON_EXPORT void registerUserInterfaceMetaTypes();
