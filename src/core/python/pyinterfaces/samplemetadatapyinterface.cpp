#include "python/pyinterfaces/samplemetadatapyinterface.h"

#include "records/samplemetadata.h"

#include <stdexcept>

SampleMetadataPyInterface::SampleMetadataPyInterface(QSharedPointer<SampleMetaData> sample)
    : QObject(nullptr)
    , m_d(std::move(sample))
{
    if (!m_d)
        throw std::runtime_error("A sample wrapper needs a sample record.");
}

QString SampleMetadataPyInterface::sampleName() const
{
    return m_d->sampleName();
}

void SampleMetadataPyInterface::setSampleName(const QString& n)
{
    m_d->setSampleName(n);
}

QDateTime SampleMetadataPyInterface::startTime() const
{
    return m_d->startDateTime();
}

QDateTime SampleMetadataPyInterface::endTime() const
{
    return m_d->endDateTime();
}

void SampleMetadataPyInterface::setStartTime(const QDateTime& t)
{
    m_d->setStartTimestamp(double(t.toMSecsSinceEpoch()) / 1000.0);
}

void SampleMetadataPyInterface::setEndTime(const QDateTime& t)
{
    m_d->setEndTimestamp(double(t.toMSecsSinceEpoch()) / 1000.0);
}

QVariantMap SampleMetadataPyInterface::properties() const
{
    return m_d->properties();
}
