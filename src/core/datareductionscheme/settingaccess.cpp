// Reading the settings that the shared reduction steps use.

#include "datareductionscheme/datareductionscheme.h"

#include <QThread>

QVariant DataReductionScheme::settingOrEmpty(const QString& key)
{
    const auto it = m_settings.constFind(key);
    if (it != m_settings.constEnd()) return it.value();
    // The interface may copy the map on the main thread while a run goes on on the pool: there the
    // map is only read.
    if (QThread::currentThread() == thread()) m_settings.insert(key, QVariant());
    return QVariant();
}

const QStringList& DataReductionScheme::sharedStepSettingKeys()
{
    static const QStringList keys = {
        QStringLiteral("BeamSecondsMethod"), QStringLiteral("BeamSecondsSensitivity"),
        QStringLiteral("BeamSecondsTrim"),   QStringLiteral("IndexChannel"),
        QStringLiteral("MaskResults"),       QStringLiteral("MaskChannel"),
        QStringLiteral("MaskCutoff"),        QStringLiteral("MaskTrim"),
        QStringLiteral("MaskMethod"),        QStringLiteral("MasterExternal")};
    return keys;
}

void DataReductionScheme::fillSharedStepSettings()
{
    for (const QString& key : sharedStepSettingKeys())
        if (!m_settings.contains(key)) m_settings.insert(key, QVariant());
}
