#pragma once

#include "ostrelcore_global.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariant>

#include <memory>

namespace pugi {
class xml_document;
}

// A data entry of an archive and the pattern it was recorded for.
struct OSTREL_CORE_EXPORT KLBDataFile
{
    QString path;      // entry name
    QString patternID; // the path component after "ScanData", empty when there is none
    QString patternName;
    quint64 size = 0;  // compressed size in the archive
};

// A laser log of an archive with the time span and the samples (pattern names) it covers.
struct OSTREL_CORE_EXPORT KLBLogFile
{
    QString path;
    QDateTime startTime;
    QDateTime endTime;
    QStringList sampleNames; // repeats kept, in row order
    qint64 size = 0;         // bytes of the entry's content
};
Q_DECLARE_METATYPE(KLBLogFile)

// A picture of the sample assembled from its tiles, with its corners in stage coordinates.
struct OSTREL_CORE_EXPORT KLBImage
{
    QString name;
    QPixmap pixmap;
    QPointF topLeft;
    QPointF topRight;
    QPointF bottomRight;
    QPointF bottomLeft;
    QRectF boundingRect;
};

// The experiment archive of the laser software: a zip archive with the index "Experiment.xml", data
// files per pattern under "ScanData", the laser's data stream and logs under "AlmanacData", and
// pictures stored as tiles. The index is parsed once; every other operation opens the archive,
// does its work and closes it again, so the object holds no open file.
//
// Failures throw std::runtime_error with a fixed message.
class OSTREL_CORE_EXPORT KLBFile : public QObject
{
    Q_OBJECT

public:
    enum KLBImageType { ImportedImages = 0, SampleMaps = 1 };
    Q_ENUM(KLBImageType)

    Q_INVOKABLE explicit KLBFile(const QString& filePath);
    ~KLBFile() override;

    QString filePath() const { return m_filePath; }

    // The uncompressed bytes of one entry, looked up by its exact name; text and binary reads are the
    // same (no line-end or encoding conversion).
    Q_INVOKABLE QByteArray readFile(const QString& filePath, bool binary = false) const;
    Q_INVOKABLE QStringList allNames() const;

    // Entries an importer can read (by the importers' file types) and the data stream entries.
    QList<KLBDataFile> dataFiles() const;
    // The laser logs with at least one data row.
    QList<KLBLogFile> logFiles() const;
    // One CSV of the chosen logs: the first log's header, then every log's data rows in list order.
    // The file removes itself when the returned object is destroyed.
    std::unique_ptr<QTemporaryFile> mergeLogFilesIntoTemporaryFile(const QList<KLBLogFile>& logs) const;

    Q_INVOKABLE QString patternID(const QString& patternName) const;
    Q_INVOKABLE QString patternName(const QString& patternID) const;
    // Per pattern name, its metadata items (numbers where the value is one, else text).
    Q_INVOKABLE QMap<QString, QMap<QString, QVariant>> patternMetadata() const;
    Q_INVOKABLE QStringList imageNames() const { return m_imageNames; }
    Q_INVOKABLE QStringList sampleMapNames() const { return m_sampleMapNames; }

    // Pictures: one assembled from its tiles (quality 0 or out of range: the widest resolution of each
    // tile, 1 the next narrower, ...), a pattern's own picture, and any entry decoded as an image.
    KLBImage getImage(const QString& name, KLBImageType type, int quality) const;
    KLBImage getImportedImage(const QString& name, int quality) const { return getImage(name, ImportedImages, quality); }
    KLBImage getSampleMap(const QString& name, int quality) const { return getImage(name, SampleMaps, quality); }
    Q_INVOKABLE QImage imageForPatternName(const QString& name, const QString& imageName) const;
    Q_INVOKABLE QImage imageByPath(const QString& path) const;

protected:
    void parseImages();

private:
    QString m_filePath;
    std::unique_ptr<pugi::xml_document> m_index;
    QStringList m_imageNames;
    QStringList m_sampleMapNames;
};
