#pragma once

#include "ostrelcore_global.h"

#include <QDateTime>
#include <QObject>
#include <QSharedPointer>
#include <QVariant>

class SampleMetaData;

// What scripts hold of a sample record (of an imported file or a laser log); shares the record.
class OSTREL_CORE_EXPORT SampleMetadataPyInterface : public QObject
{
    Q_OBJECT
public:
    explicit SampleMetadataPyInterface(QSharedPointer<SampleMetaData> sample);

    QSharedPointer<SampleMetaData> _d() const { return m_d; }

    Q_INVOKABLE QString sampleName() const;
    Q_INVOKABLE void setSampleName(const QString& n);
    Q_INVOKABLE QDateTime startTime() const;
    Q_INVOKABLE QDateTime endTime() const;
    // The time stamp becomes the date-time's milliseconds since the epoch / 1000.
    Q_INVOKABLE void setStartTime(const QDateTime& t);
    Q_INVOKABLE void setEndTime(const QDateTime& t);
    Q_INVOKABLE QVariantMap properties() const;

private:
    QSharedPointer<SampleMetaData> m_d;
};
