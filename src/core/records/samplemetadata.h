#pragma once

#include "ostrelcore_global.h"

#include <QDateTime>
#include <QDir>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

Q_DECLARE_METATYPE(QDir)

// Reads a stored instant of a sample or file record, in seconds since the epoch: text in the form
// "yyyy-MM-dd hh:mm:ss" (local time); else a number, taken as milliseconds when, read so, it falls
// strictly between 1990-01-01 and 2050-01-01 (local time), and as seconds otherwise.
OSTREL_CORE_EXPORT double timestampFromJson(const QJsonValue& value);

// A named stretch of acquisition time: a sample name with a start and an end instant (seconds since
// the epoch), plus any dynamic properties. Not thread-safe: the data manager's list locks guard the
// records it holds.
class OSTREL_CORE_EXPORT SampleMetaData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString sampleName READ sampleName WRITE setSampleName)
    Q_PROPERTY(double startTimestamp READ startTimestamp WRITE setStartTimestamp)
    Q_PROPERTY(double endTimestamp READ endTimestamp WRITE setEndTimestamp)

public:
    SampleMetaData() = default;
    SampleMetaData(const QString& name, double start, double end);
    ~SampleMetaData() override;

    const QString& sampleName() const { return m_sampleName; }
    const double& startTimestamp() const { return m_start; }
    const double& endTimestamp() const { return m_end; }
    void setSampleName(const QString& name) { m_sampleName = name; }
    void setStartTimestamp(const double& start) { m_start = start; }
    void setEndTimestamp(const double& end) { m_end = end; }

    double duration() const { return m_end - m_start; }
    QDateTime startDateTime() const;
    QDateTime endDateTime() const;
    QMap<QString, QVariant> properties() const;

private:
    QString m_sampleName;
    double m_start = 0.0;
    double m_end = 0.0;
};

// One sample of an imported mass-spectrometer data file.
class OSTREL_CORE_EXPORT OstrelSampleMetaData : public SampleMetaData
{
    Q_OBJECT
    Q_PROPERTY(QDir sourceFilePath READ sourceFilePath WRITE setSourceFilePath)

public:
    OstrelSampleMetaData() = default;
    OstrelSampleMetaData(const QString& name, double start, double end, const QDir& path);
    OstrelSampleMetaData(const QString& name, const QDateTime& start, const QDateTime& end, const QDir& path);
    ~OstrelSampleMetaData() override;

    const QDir& sourceFilePath() const { return m_sourceFilePath; }
    void setSourceFilePath(const QDir& path) { m_sourceFilePath = path; }
    QString sourceFileName() const { return m_sourceFilePath.filePath(QString()); }

    void read(const QJsonObject& json);
    void write(QJsonObject& json) const;

private:
    QDir m_sourceFilePath;
};

// One laser-on episode of an imported laser log, with the spot geometry, stage positions and firing
// parameters the log gave for it.
class OSTREL_CORE_EXPORT LaserLogSample : public SampleMetaData
{
    Q_OBJECT
    Q_PROPERTY(double offset READ offset WRITE setOffset)
    Q_PROPERTY(QString sourceFileName READ sourceFileName WRITE setSourceFileName)
    Q_PROPERTY(QDir sourceFileDir READ sourceFileDir WRITE setSourceFileDir)
    Q_PROPERTY(QString spotShape READ spotShape WRITE setSpotShape)
    Q_PROPERTY(double spotWidth READ spotWidth WRITE setSpotWidth)
    Q_PROPERTY(double spotHeight READ spotHeight WRITE setSpotHeight)
    Q_PROPERTY(double repRate READ repRate WRITE setRepRate)
    Q_PROPERTY(double scanSpeed READ scanSpeed WRITE setScanSpeed)
    Q_PROPERTY(double angle READ angle WRITE setAngle)
    Q_PROPERTY(double startX READ startX WRITE setStartX)
    Q_PROPERTY(double startY READ startY WRITE setStartY)
    Q_PROPERTY(double startZ READ startZ WRITE setStartZ)
    Q_PROPERTY(double endX READ endX WRITE setEndX)
    Q_PROPERTY(double endY READ endY WRITE setEndY)
    Q_PROPERTY(double endZ READ endZ WRITE setEndZ)
    Q_PROPERTY(QString imageFileName READ imageFileName WRITE setImageFileName)
    Q_PROPERTY(int sequenceNumber READ sequenceNumber WRITE setSequenceNumber)

public:
    LaserLogSample() = default;
    LaserLogSample(const QString& name, double start, double end, const QDir& logFile);
    // The offset is stored as given; start and end are not shifted by it.
    LaserLogSample(const QString& name, double start, double end, const QDir& logFile, const QString& spotShape,
                   double spotHeight, double spotWidth, double repRate, double scanSpeed, double angle,
                   double offset);
    ~LaserLogSample() override;

    const QString& sourceFileName() const { return m_sourceFileName; }
    const QDir& sourceFileDir() const { return m_sourceFileDir; }
    const QString& spotShape() const { return m_spotShape; }
    const double& spotWidth() const { return m_spotWidth; }
    const double& spotHeight() const { return m_spotHeight; }
    const double& repRate() const { return m_repRate; }
    const double& scanSpeed() const { return m_scanSpeed; }
    const double& angle() const { return m_angle; }
    const double& startX() const { return m_startX; }
    const double& startY() const { return m_startY; }
    const double& startZ() const { return m_startZ; }
    const double& endX() const { return m_endX; }
    const double& endY() const { return m_endY; }
    const double& endZ() const { return m_endZ; }
    const QString& imageFileName() const { return m_imageFileName; }
    const qint32& sequenceNumber() const { return m_sequenceNumber; }

    void setSourceFileName(const QString& v) { m_sourceFileName = v; }
    void setSourceFileDir(const QDir& v) { m_sourceFileDir = v; }
    void setSpotShape(const QString& v) { m_spotShape = v; }
    void setSpotWidth(const double& v) { m_spotWidth = v; }
    void setSpotHeight(const double& v) { m_spotHeight = v; }
    void setRepRate(const double& v) { m_repRate = v; }
    void setScanSpeed(const double& v) { m_scanSpeed = v; }
    void setAngle(const double& v) { m_angle = v; }
    void setStartX(const double& v) { m_startX = v; }
    void setStartY(const double& v) { m_startY = v; }
    void setStartZ(const double& v) { m_startZ = v; }
    void setEndX(const double& v) { m_endX = v; }
    void setEndY(const double& v) { m_endY = v; }
    void setEndZ(const double& v) { m_endZ = v; }
    void setImageFileName(const QString& v) { m_imageFileName = v; }
    void setSequenceNumber(const qint32& v) { m_sequenceNumber = v; }

    double offset() const { return m_offset; }
    // Stores x as the offset and shifts start and end by the whole of x (not by the change from the
    // stored offset): callers pass the shift they want applied now.
    void setOffset(double x);

    QMap<QString, QVariant> metadata() const { return m_metadata; }
    QVariant metadata(const QString& key) const { return m_metadata.value(key); }
    void setMetadata(const QString& key, const QVariant& value) { m_metadata.insert(key, value); }

    void read(const QJsonObject& json);
    void write(QJsonObject& json) const;

private:
    QString m_sourceFileName;
    QDir m_sourceFileDir;
    QString m_spotShape;
    double m_spotWidth = 0.0;
    double m_spotHeight = 0.0;
    double m_repRate = 0.0;
    double m_scanSpeed = 0.0;
    double m_angle = 0.0;
    double m_startX = 0.0;
    double m_startY = 0.0;
    double m_startZ = 0.0;
    double m_endX = 0.0;
    double m_endY = 0.0;
    double m_endZ = 0.0;
    QString m_imageFileName;
    qint32 m_sequenceNumber = 0;
    double m_offset = 0.0;
    QMap<QString, QVariant> m_metadata;
};

Q_DECLARE_METATYPE(QSharedPointer<OstrelSampleMetaData>)
Q_DECLARE_METATYPE(QSharedPointer<LaserLogSample>)
Q_DECLARE_METATYPE(QList<QSharedPointer<LaserLogSample>>)
