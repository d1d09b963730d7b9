#include "system/localzone.h"

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

void localzone::readSystemZoneOnce()
{
    if (qEnvironmentVariableIsSet("TZ")) return;
    qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    tzset();
}
