// Reading the settings that the shared reduction steps use.

#include "datareductionscheme/datareductionscheme.h"

QVariant DataReductionScheme::settingOrEmpty(const QString& key)
{
    const auto it = m_settings.constFind(key);
    if (it != m_settings.constEnd()) return it.value();
    m_settings.insert(key, QVariant());
    return QVariant();
}
