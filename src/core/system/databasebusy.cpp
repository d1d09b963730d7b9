#include "system/databasebusy.h"

#include <QSettings>

#include <cmath>
#include <limits>

namespace {
constexpr double kDefaultSeconds = 60.0;
} // namespace

QString databaseBusyTimeoutKey()
{
    return QStringLiteral("Database/BusyTimeout");
}

int databaseBusyTimeoutMs()
{
    bool ok = false;
    const double seconds = QSettings().value(databaseBusyTimeoutKey(), kDefaultSeconds).toDouble(&ok);
    // A value that is no number of seconds (a typing error in --settings) keeps the default.
    if (!ok || !std::isfinite(seconds) || seconds < 0)
        return int(kDefaultSeconds * 1000);
    const double ms = seconds * 1000.0;
    return ms >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(std::lround(ms));
}
