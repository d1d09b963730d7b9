#pragma once

#include <QLoggingCategory>

// Development diagnostics of the common-Pb U-Pb scheme (off by default;
// QT_LOGGING_RULES="ostrel.drs.kronvia.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcKronvia)
