#pragma once

#include "datamanager/ostrelimportedfile.h"
#include "ostrelcore_global.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVector>

// The record of one imported mass-spectrometer data file: its channel names, sample names and number
// of points. A record of LIBS data keeps four typed lists among its dynamic properties, which the JSON
// form leaves out (they are stored as arrays beside the record): "LIBSDataPaths" (QVector<qint64>),
// "LIBSGlimraDataPaths" and "LIBSICCDDataPaths" (QVector<QString>), "LIBSFileIndices" (QVector<qint16>).
class OSTREL_CORE_EXPORT ImportedMassSpecFile : public OstrelImportedFile
{
    Q_OBJECT
    Q_PROPERTY(int numberOfDataPoints READ numberOfDataPoints WRITE setNumberOfDataPoints)
    Q_PROPERTY(QList<QString> listOfIsotopes READ listOfIsotopes WRITE setListOfIsotopes)
    Q_PROPERTY(QList<QString> listOfSamples READ listOfSamples WRITE setListOfSamples)

public:
    ImportedMassSpecFile();
    ImportedMassSpecFile(const QDateTime& start, const QDateTime& end, const QDir& path, const QDateTime& timeLoaded,
                         int numberOfDataPoints, const QList<QString>& isotopes);
    ImportedMassSpecFile(double start, double end, const QDir& path, const QDateTime& timeLoaded,
                         int numberOfDataPoints, const QList<QString>& isotopes);
    ~ImportedMassSpecFile() override;

    const qint32& numberOfDataPoints() const { return m_numberOfDataPoints; }
    const QList<QString>& listOfIsotopes() const { return m_listOfIsotopes; }
    const QList<QString>& listOfSamples() const { return m_listOfSamples; }
    void setNumberOfDataPoints(const qint32& n) { m_numberOfDataPoints = n; }
    void setListOfIsotopes(const QList<QString>& isotopes) { m_listOfIsotopes = isotopes; }
    void setListOfSamples(const QList<QString>& samples) { m_listOfSamples = samples; }
    int numberOfChannels() const { return m_listOfIsotopes.size(); }

    void read(const QJsonObject& json);
    void write(QJsonObject& json) const;
    // Writing throws std::runtime_error on a failure of the file; reading logs and goes on.
    void hdfWrite(H5DataSet& dataset, H5Group& parent) override;
    void hdfRead(H5DataSet& dataset, H5Group& parent) override;

    // The names of the four LIBS lists, in their stored order.
    static const QStringList& libsPropertyNames();

private:
    qint32 m_numberOfDataPoints = 0;
    QList<QString> m_listOfIsotopes;
    QList<QString> m_listOfSamples;
};

Q_DECLARE_METATYPE(QSharedPointer<ImportedMassSpecFile>)
