#pragma once

#include <QLoggingCategory>

// Development diagnostics of the U-Pb scheme (off by default; QT_LOGGING_RULES="ostrel.drs.upb.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcUPb)
