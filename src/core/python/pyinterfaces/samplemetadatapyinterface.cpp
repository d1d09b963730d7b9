#include "python/pyinterfaces/samplemetadatapyinterface.h"

#include "datamanager/datamanager.h"
#include "records/samplemetadata.h"
#include "sessionmanager.h"

#include <stdexcept>

namespace {

// A sample record has no change signal of its own: the session learns of the edit from its data manager.
void announceEdit()
{
    emit Session().data()->recordEdited();
}

} // namespace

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
    announceEdit();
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
    announceEdit();
}

void SampleMetadataPyInterface::setEndTime(const QDateTime& t)
{
    m_d->setEndTimestamp(double(t.toMSecsSinceEpoch()) / 1000.0);
    announceEdit();
}

QVariantMap SampleMetadataPyInterface::properties() const
{
    return m_d->properties();
}
