#include "python/pyinterfaces/filemetadatapyinterface.h"

#include "datamanager/importedmsfile.h"
#include "datamanager/ostrelimportedfile.h"

#include <stdexcept>

FileMetadataPyInterface::FileMetadataPyInterface(QSharedPointer<OstrelImportedFile> file)
    : QObject(nullptr)
    , m_d(std::move(file))
{
    if (!m_d)
        throw std::runtime_error("A file wrapper needs a file record.");
    connect(m_d.data(), &OstrelImportedFile::propertyChanged, this, &FileMetadataPyInterface::propertyChanged);
}

QString FileMetadataPyInterface::filePath() const
{
    return m_d->filePath().absolutePath();
}

QString FileMetadataPyInterface::fileName() const
{
    return m_d->fileName();
}

QDateTime FileMetadataPyInterface::startTime() const
{
    return m_d->startDateTime();
}

QDateTime FileMetadataPyInterface::endTime() const
{
    return m_d->endDateTime();
}

QStringList FileMetadataPyInterface::channelList() const
{
    if (const auto* msFile = qobject_cast<const ImportedMassSpecFile*>(m_d.data()))
        return msFile->listOfIsotopes();
    return QStringList();
}

QVariantMap FileMetadataPyInterface::properties() const
{
    return m_d->properties();
}

QVariant FileMetadataPyInterface::property(const char* name) const
{
    if (!name)
        throw std::runtime_error("A property name is needed, not None.");
    return m_d->property(QString::fromLocal8Bit(name));
}

void FileMetadataPyInterface::setProperty(const char* name, const QVariant& value)
{
    if (!name)
        throw std::runtime_error("A property name is needed, not None.");
    m_d->setProperty(QString::fromLocal8Bit(name), value);
}

void FileMetadataPyInterface::removeProperty(const QString& propertyName)
{
    m_d->removeProperty(propertyName);
}
