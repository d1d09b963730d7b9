#pragma once

#include "log/log.h"
#include "testenv.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTime>

namespace dmtest {

// The hand-made laser logs under tests/data/datamanager/laserlog.
inline QString laserLogFixture(const QString& name)
{
    return ostreltest::sourceDir() + QStringLiteral("/tests/data/datamanager/laserlog/") + name;
}

// Seconds since the epoch of a local time, as Qt computes them.
inline double localSeconds(int y, int mo, int d, int h, int mi, int s)
{
    return double(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toSecsSinceEpoch());
}

// One 19-column data row of a log, `seconds` after the base time.
inline QString logRow(double base, double seconds, const QString& name, const QString& state,
                      const QString& spot = QStringLiteral("35"), const QString& speed = QStringLiteral("10"))
{
    const QString stamp = QDateTime::fromMSecsSinceEpoch(qint64((base + seconds) * 1000.0), Qt::LocalTime)
                              .toString(QStringLiteral("yyyy-MM-dd H:mm:ss.zzz"));
    return QStringLiteral("%1,1,0,1,%2,100,200,0,0,%3,%4,10,Spot,%5,0,0.8,0.1,101.3,7")
        .arg(stamp, name, speed, state, spot);
}

inline QString logHeader()
{
    return QStringLiteral(
        "Timestamp, Sequence Number, SubPoint Number, Vertex Number, Comment, X(um), Y(um), "
        "Intended X(um), Intended Y(um), Scan Velocity (um/s), Laser State, Laser Rep. Rate (Hz), "
        "Spot Type, Spot Size (um), Spot Angle (deg), MFC1 (mL/min), MFC2 (mL/min), "
        "Cell Pressure (kPa), Z(um)");
}

inline QString writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    file.write(content);
    return path;
}

// The log's entries from index `from` on, as "type:message".
inline QStringList logSince(unsigned long from)
{
    QStringList entries;
    for (unsigned long i = from; i < OvLog().messageCount(); ++i)
        entries << QStringLiteral("%1:%2")
                       .arg(int(OvLog().entryAt(i)->type()))
                       .arg(OvLog().entryAt(i)->message());
    return entries;
}

// The laser-log settings are set for one test and removed afterwards.
struct LaserLogSettings
{
    LaserLogSettings(double minimumDuration, int eventsToKeep)
    {
        QSettings().setValue(QStringLiteral("MinimumLaserLogOnDuration"), minimumDuration);
        QSettings().setValue(QStringLiteral("LogEventsToKeep"), eventsToKeep);
    }
    ~LaserLogSettings()
    {
        QSettings().remove(QStringLiteral("MinimumLaserLogOnDuration"));
        QSettings().remove(QStringLiteral("LogEventsToKeep"));
    }
};

} // namespace dmtest
