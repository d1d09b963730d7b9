/*
 * Converts sample records to and from JSON and brings their instants to seconds since the epoch.
 * Both read methods pass start and end through timestampFromJson, which accepts text, seconds or
 * milliseconds, while the write methods put out the stored seconds as plain numbers. The derived
 * classes leave name, start and end to the SampleMetaData base and add a source path or the laser
 * parameters. Nothing here takes a lock.
 */
#include "records/samplemetadata.h"

#include "records/epochtime.h"

#include <QDate>
#include <QTime>

#include <cmath>

namespace {

QDateTime localFromSeconds(double seconds)
{
    return epochtime::toDateTime(seconds, Qt::LocalTime);
}

double secondsFromDateTime(const QDateTime& dt)
{
    return double(dt.toMSecsSinceEpoch()) / 1000.0;
}

// A number stored as JSON, or as text holding a number; 0 for anything else.
double jsonNumber(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    // Surrounding blanks are trimmed before parsing: " 12.5 " gives 12.5, "abc" gives 0.
    if (value.isString()) {
        bool ok = false;
        const double x = value.toString().trimmed().toDouble(&ok);
        return ok ? x : 0.0;
    }
    return 0.0;
}

} // namespace

double timestampFromJson(const QJsonValue& value)
{
    if (value.isString()) {
        // The text names no zone, so it is read as local time. Text in another form falls through
        // to jsonNumber, so "1600000000" held as text still counts as a number.
        const QDateTime dt =
            QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (dt.isValid())
            return secondsFromDateTime(dt);
    }
    const double x = jsonNumber(value);
    // Beyond about 285,000 years in milliseconds the number cannot be a time in milliseconds at all.
    if (!std::isfinite(x) || std::fabs(x) > 9.0e15)
        return x;
    // The magnitude test above keeps this cast within 64 bits; NaN and the infinities have already
    // been returned unchanged.
    const qint64 ms = qint64(std::trunc(x));
    const qint64 lower = QDateTime(QDate(1990, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    const qint64 upper = QDateTime(QDate(2050, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    // 1600000000000 read as milliseconds lies in September 2020, so 1600000000.0 is returned.
    // 1600000000 read the same way lies in January 1970, below the lower bound, so it counts as
    // seconds and comes back as it is.
    if (ms > lower && ms < upper)
        return double(ms) / 1000.0;
    return x;
}

// SampleMetaData

SampleMetaData::SampleMetaData(const QString& name, double start, double end)
    : m_sampleName(name), m_start(start), m_end(end)
{
}

SampleMetaData::~SampleMetaData() = default;

QDateTime SampleMetaData::startDateTime() const
{
    return localFromSeconds(m_start);
}

QDateTime SampleMetaData::endDateTime() const
{
    return localFromSeconds(m_end);
}

QMap<QString, QVariant> SampleMetaData::properties() const
{
    QMap<QString, QVariant> map;
    // Names declared with Q_PROPERTY, such as sampleName, are not in this list; it holds just the
    // ones added at run time through setProperty.
    for (const QByteArray& key : dynamicPropertyNames())
        map.insert(QString::fromUtf8(key), QObject::property(key.constData()));
    return map;
}

// OstrelSampleMetaData

OstrelSampleMetaData::OstrelSampleMetaData(const QString& name, double start, double end, const QDir& path)
    : SampleMetaData(name, start, end), m_sourceFilePath(path)
{
}

OstrelSampleMetaData::OstrelSampleMetaData(const QString& name, const QDateTime& start, const QDateTime& end,
                                           const QDir& path)
    : SampleMetaData(name, secondsFromDateTime(start), secondsFromDateTime(end)), m_sourceFilePath(path)
{
}

OstrelSampleMetaData::~OstrelSampleMetaData() = default;

void OstrelSampleMetaData::read(const QJsonObject& json)
{
    setSampleName(json.value(QStringLiteral("Sample Name")).toString());
    const QJsonValue path = json.value(QStringLiteral("File Path"));
    // Without a text value the path becomes a default QDir, the current directory, instead of
    // keeping its earlier value.
    m_sourceFilePath = path.isString() ? QDir(path.toString()) : QDir();
    setStartTimestamp(timestampFromJson(json.value(QStringLiteral("Start Time"))));
    setEndTimestamp(timestampFromJson(json.value(QStringLiteral("End Time"))));
}

void OstrelSampleMetaData::write(QJsonObject& json) const
{
    json[QStringLiteral("Sample Name")] = sampleName();
    // A relative path is resolved against the working directory at the moment of writing.
    json[QStringLiteral("File Path")] = m_sourceFilePath.absolutePath();
    json[QStringLiteral("Start Time")] = startTimestamp();
    json[QStringLiteral("End Time")] = endTimestamp();
}

// LaserLogSample

LaserLogSample::LaserLogSample(const QString& name, double start, double end, const QDir& logFile)
    : SampleMetaData(name, start, end), m_sourceFileDir(logFile)
{
}

// Height comes before width among the parameters but after it among the members. Both are doubles,
// so swapping them in a call compiles without complaint.
LaserLogSample::LaserLogSample(const QString& name, double start, double end, const QDir& logFile,
                               const QString& spotShape, double spotHeight, double spotWidth, double repRate,
                               double scanSpeed, double angle, double offset)
    : SampleMetaData(name, start, end), m_sourceFileDir(logFile), m_spotShape(spotShape), m_spotWidth(spotWidth),
      m_spotHeight(spotHeight), m_repRate(repRate), m_scanSpeed(scanSpeed), m_angle(angle), m_offset(offset)
{
}

LaserLogSample::~LaserLogSample() = default;

void LaserLogSample::setOffset(double x)
{
    // With start 100 and end 130, setOffset(5) gives 105 and 135; a second setOffset(5) gives 110
    // and 140 while the stored offset stays 5.
    m_offset = x;
    setStartTimestamp(startTimestamp() + x);
    setEndTimestamp(endTimestamp() + x);
}

void LaserLogSample::read(const QJsonObject& json)
{
    setSampleName(json.value(QStringLiteral("Sample Name")).toString());
    const QString source = json.value(QStringLiteral("Source File Path")).toString();
    m_sourceFileDir = QDir(source);
    m_sourceFileName = source;
    setStartTimestamp(timestampFromJson(json.value(QStringLiteral("Start Time"))));
    setEndTimestamp(timestampFromJson(json.value(QStringLiteral("End Time"))));
    m_spotShape = json.value(QStringLiteral("Spot Shape")).toString();
    // Unlike the timestamps, these numbers are not parsed from text: a string or a missing key
    // gives 0.
    m_spotHeight = json.value(QStringLiteral("Spot Height")).toDouble(0.0);
    m_spotWidth = json.value(QStringLiteral("Spot Width")).toDouble(0.0);
    m_repRate = json.value(QStringLiteral("Rep Rate")).toDouble(0.0);
    m_scanSpeed = json.value(QStringLiteral("Scan Speed")).toDouble(0.0);
    m_angle = json.value(QStringLiteral("Spot Angle")).toDouble(0.0);
    // Assigned directly, not through setOffset: write stores start and end with the shift already
    // in them, and setOffset would move them again on every load.
    m_offset = json.value(QStringLiteral("Time Offset")).toDouble(0.0);
    m_imageFileName = json.value(QStringLiteral("Image")).toString();
    // A missing key leaves the field as it was, whereas the fields above fall back to 0 or empty
    // text. A key that is present without a number still sets 0.
    const auto optional = [&json](const char* key, double& field) {
        const QString k = QLatin1String(key);
        if (json.contains(k))
            field = json.value(k).toDouble(0.0);
    };
    optional("StartX", m_startX);
    optional("StartY", m_startY);
    optional("EndX", m_endX);
    optional("EndY", m_endY);
}

void LaserLogSample::write(QJsonObject& json) const
{
    json[QStringLiteral("Sample Name")] = sampleName();
    json[QStringLiteral("Source File Path")] = m_sourceFileDir.absolutePath();
    json[QStringLiteral("Start Time")] = startTimestamp();
    json[QStringLiteral("End Time")] = endTimestamp();
    json[QStringLiteral("Spot Shape")] = m_spotShape;
    json[QStringLiteral("Spot Height")] = m_spotHeight;
    json[QStringLiteral("Spot Width")] = m_spotWidth;
    json[QStringLiteral("Rep Rate")] = m_repRate;
    json[QStringLiteral("Scan Speed")] = m_scanSpeed;
    json[QStringLiteral("Spot Angle")] = m_angle;
    json[QStringLiteral("Time Offset")] = m_offset;
    json[QStringLiteral("Image")] = m_imageFileName;
    json[QStringLiteral("StartX")] = m_startX;
    json[QStringLiteral("StartY")] = m_startY;
    json[QStringLiteral("EndX")] = m_endX;
    json[QStringLiteral("EndY")] = m_endY;
}
