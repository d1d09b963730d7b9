#include "python/pyinterfaces/drspyinterface.h"

#include "datareductionscheme/datareductionscheme.h"

#include <stdexcept>

DRSPyInterface::DRSPyInterface(DataReductionScheme* scheme) : QObject(nullptr), m_d(scheme)
{
    if (m_d)
        m_d->setPTAction(true);
}

DataReductionScheme* DRSPyInterface::scheme() const
{
    if (!m_d)
        throw std::runtime_error("This scheme wrapper holds no scheme: the plug-in made no instance.");
    return m_d.data();
}

QVariantMap DRSPyInterface::settings() const
{
    return scheme()->settings();
}

void DRSPyInterface::setSettings(const QVariantMap& settings)
{
    DataReductionScheme* s = scheme();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        s->setSetting(it.key(), it.value());
}

void DRSPyInterface::setSetting(const QString& name, const QVariant& value)
{
    scheme()->setSetting(name, value);
}

void DRSPyInterface::run()
{
    scheme()->runDRS();
}
