#pragma once

#include "ostrelcore_global.h"
#include "records/samplemetadata.h"

#include <QDateTime>
#include <QDir>
#include <QMap>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

class H5DataSet;
class H5Group;

// The record one imported file leaves in the session: which file, when it was loaded, the time span it
// covers (start and end of the sample record) and the instrument. Open-ended metadata are dynamic
// properties, changed through the record's own property operations, which emit propertyChanged().
// Not thread-safe: the data manager's imported-files lock guards the records it holds. Never made on
// its own: every record is a mass-spectrometer file or a laser log.
class OSTREL_CORE_EXPORT OstrelImportedFile : public SampleMetaData
{
    Q_OBJECT
    Q_PROPERTY(FileType fileType READ fileType WRITE setFileType)
    Q_PROPERTY(QDir filePath READ filePath WRITE setFilePath)
    Q_PROPERTY(QDateTime timeLoaded READ timeLoaded WRITE setTimeLoaded)
    Q_PROPERTY(QString machineName READ machineName WRITE setMachineName)

public:
    enum FileType : qint32 { MassSpec = 0, LaserLog = 1 };
    Q_ENUM(FileType)

    OstrelImportedFile();
    OstrelImportedFile(double start, double end, const QDir& path, FileType type, const QDateTime& timeLoaded,
                       const QString& machineName);
    ~OstrelImportedFile() override;

    const FileType& fileType() const { return m_fileType; }
    const QDir& filePath() const { return m_filePath; }
    const QDateTime& timeLoaded() const { return m_timeLoaded; }
    const QString& machineName() const { return m_machineName; }
    void setFileType(const FileType& type) { m_fileType = type; }
    void setFilePath(const QDir& path) { m_filePath = path; }
    void setTimeLoaded(const QDateTime& time) { m_timeLoaded = time; }
    void setMachineName(const QString& name) { m_machineName = name; }

    // The file path as text.
    QString fileName() const { return m_filePath.filePath(QString()); }

    bool hasProperty(const QString& name) const;
    QVariant property(const QString& name) const;
    // An invalid value removes the property.
    void setProperty(const QString& name, const QVariant& value);
    // Afterwards the record's dynamic properties are exactly the map.
    void setProperties(const QMap<QString, QVariant>& map);
    void removeProperty(const QString& name);

    // The record's bulky arrays in the session file: stored beside the dataset that holds the record's
    // JSON text, in a group of `parent` named after the dataset with "_arrays" appended.
    virtual void hdfWrite(H5DataSet& dataset, H5Group& parent) = 0;
    virtual void hdfRead(H5DataSet& dataset, H5Group& parent) = 0;

    // The name of the arrays group of the record stored in that dataset.
    static QString arraysGroupName(const H5DataSet& dataset);

signals:
    void changed();
    void propertyChanged();

private:
    FileType m_fileType = MassSpec;
    QDir m_filePath{QString()};
    QDateTime m_timeLoaded;
    QString m_machineName;
};

Q_DECLARE_METATYPE(QSharedPointer<OstrelImportedFile>)
