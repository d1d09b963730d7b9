#pragma once

#include <QLoggingCategory>

// Developer diagnostics of the editors (off by default: QT_LOGGING_RULES="ostrel.ui.editors.debug=true").
const QLoggingCategory& lcEditors();
