/*
 * Keeps free-form properties of an imported file as Qt dynamic properties, and emits
 * propertyChanged() after each set or removal, even if the value stays the same.
 */
#include "datamanager/ostrelimportedfile.h"

OstrelImportedFile::OstrelImportedFile() = default;

OstrelImportedFile::OstrelImportedFile(double start, double end, const QDir& path, FileType type,
                                       const QDateTime& timeLoaded, const QString& machineName)
    : SampleMetaData(QString(), start, end), m_fileType(type), m_filePath(path), m_timeLoaded(timeLoaded),
      m_machineName(machineName)
{
}

OstrelImportedFile::~OstrelImportedFile() = default;

bool OstrelImportedFile::hasProperty(const QString& name) const
{
    // Finds dynamic properties only, while property() also reads declared ones.
    return dynamicPropertyNames().contains(name.toUtf8());
}

QVariant OstrelImportedFile::property(const QString& name) const
{
    return QObject::property(name.toUtf8().constData());
}

void OstrelImportedFile::setProperty(const QString& name, const QVariant& value)
{
    // The QObject:: prefix is needed, as this class's own setProperty() hides Qt's.
    QObject::setProperty(name.toUtf8().constData(), value);
    emit propertyChanged();
}

void OstrelImportedFile::setProperties(const QMap<QString, QVariant>& map)
{
    // An invalid QVariant removes a dynamic property. Replacing A and B by B and C emits four
    // signals.
    for (const QByteArray& key : dynamicPropertyNames()) {
        QObject::setProperty(key.constData(), QVariant());
        emit propertyChanged();
    }
    for (auto it = map.begin(); it != map.end(); ++it)
        setProperty(it.key(), it.value());
}

void OstrelImportedFile::removeProperty(const QString& name)
{
    QObject::setProperty(name.toUtf8().constData(), QVariant());
    emit propertyChanged();
}
