#pragma once

#include "datamanager/ostrelimportedfile.h"
#include "ostrelcore_global.h"
#include "ostreltypes.h"
#include "records/samplemetadata.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSharedPointer>
#include <QStringList>

#include <array>
#include <mutex>

// The record of one imported laser log: its samples, the offset by which it has been shifted against the
// mass-spectrometer time, the folder of its scan images, and the log's columns as shared numeric arrays
// (one element per log row). Only the offset is guarded by the record's lock.
class OSTREL_CORE_EXPORT ImportedLaserLogFile : public OstrelImportedFile
{
    Q_OBJECT
    Q_PROPERTY(QList<QSharedPointer<LaserLogSample>> samples READ samples WRITE setSamples)

public:
    enum LaserArrayName {
        lasertime = 0,
        laserstate = 1,
        laserx = 2,
        lasery = 3,
        laserz = 4,
        laserspotshape = 5,
        laserspotheight = 6,
        laserspotwidth = 7,
        laserslitangle = 8,
        laservertexnumber = 9,
        laserreprate = 10
    };
    Q_ENUM(LaserArrayName)

    ImportedLaserLogFile();
    // Laser state and time always come from the columns "LaserState" and "laserLogTime" (empty when
    // missing); every other array only when its column is there, and is absent (null) otherwise.
    ImportedLaserLogFile(double start, double end, const QDir& path, const QDateTime& timeLoaded,
                         const QList<QSharedPointer<LaserLogSample>>& samples, double timeOffset,
                         const QHash<QString, OstrelArray>& columns);
    ~ImportedLaserLogFile() override;

    const QList<QSharedPointer<LaserLogSample>>& samples() const { return m_samples; }
    void setSamples(const QList<QSharedPointer<LaserLogSample>>& samples) { m_samples = samples; }
    void appendSample(QSharedPointer<LaserLogSample> sample) { m_samples.append(sample); }

    QStringList sampleNames() const;
    QStringList repRates() const;
    QStringList speeds() const;
    QStringList spotHeights() const;
    QStringList spotWidths() const;
    QStringList spotTypes() const;

    double timeOffset() const;
    void setTimeOffset(double offset);
    const QString& imagesPath() const { return m_imagesPath; }
    void setImagesPath(const QString& path) { m_imagesPath = path; }

    // The array itself (shared); throws std::runtime_error for an unknown name or an absent array.
    QSharedPointer<OstrelArray> laserData(LaserArrayName name) const;
    QSharedPointer<OstrelArray> laserLogTime() const { return laserData(lasertime); }
    QSharedPointer<OstrelArray> laserState() const { return laserData(laserstate); }
    // An unknown name changes nothing.
    void setLaserData(LaserArrayName name, QSharedPointer<OstrelArray> array);

    // Moves the log rows of one sample's stretch by x seconds and re-sorts the arrays by time. Arrays
    // whose length differs from the time array's are left as they are.
    void adjustArrays(QSharedPointer<LaserLogSample> sample, double x);

    static void readLaserArray(QSharedPointer<OstrelArray> target, const QJsonArray& values);
    static void writeLaserArray(QJsonObject& json, QSharedPointer<OstrelArray> array, const QString& key);

    void read(const QJsonObject& json);
    void write(QJsonObject& json) const;
    // Failures are logged, never thrown: datasets written or read before the failure stay.
    void hdfWrite(H5DataSet& dataset, H5Group& parent) override;
    void hdfRead(H5DataSet& dataset, H5Group& parent) override;

    // The key under which an array is stored; empty for the vertex numbers, which are not stored.
    static QString storedKey(LaserArrayName name);

private:
    static constexpr int kArrayCount = 11;

    QList<QSharedPointer<LaserLogSample>> m_samples;
    mutable std::mutex m_mutex;
    double m_timeOffset = 0.0;
    QString m_imagesPath;
    std::array<QSharedPointer<OstrelArray>, kArrayCount> m_arrays; // indexed by LaserArrayName
};

Q_DECLARE_METATYPE(QSharedPointer<ImportedLaserLogFile>)
