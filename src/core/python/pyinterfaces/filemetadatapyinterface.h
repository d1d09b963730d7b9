#pragma once

#include "ostrelcore_global.h"

#include <QDateTime>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>

class OstrelImportedFile;

// What scripts hold of an imported-file record; shares the record with its other holders.
class OSTREL_CORE_EXPORT FileMetadataPyInterface : public QObject
{
    Q_OBJECT
public:
    explicit FileMetadataPyInterface(QSharedPointer<OstrelImportedFile> file);

    QSharedPointer<OstrelImportedFile> _d() const { return m_d; }

    // The stored path made absolute.
    Q_INVOKABLE QString filePath() const;
    // The stored path as text.
    Q_INVOKABLE QString fileName() const;
    Q_INVOKABLE QDateTime startTime() const;
    Q_INVOKABLE QDateTime endTime() const;
    // The channel names of a mass-spectrometer file record; empty for any other record.
    Q_INVOKABLE QStringList channelList() const;
    Q_INVOKABLE QVariantMap properties() const;
    Q_INVOKABLE QVariant property(const char* name) const;
    Q_INVOKABLE void setProperty(const char* name, const QVariant& value);
    Q_INVOKABLE void removeProperty(const QString& propertyName);

signals:
    // Relayed from the record, whose property operations announce their changes.
    void propertyChanged();

private:
    QSharedPointer<OstrelImportedFile> m_d;
};
