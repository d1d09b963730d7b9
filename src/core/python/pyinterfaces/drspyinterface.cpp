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

QStringList DRSPyInterface::run()
{
    DataReductionScheme* s = scheme();
    // A stop asked of an earlier run (on the scheme page) does not end this one.
    s->clearInterruption();
    // The errors reach the script in what run() raises, every one of them, not twice.
    const DataReductionScheme::DirectRun outcome = s->runDirect(true);
    if (outcome.succeeded) return outcome.warnings;
    throw std::runtime_error(
        QStringLiteral("The scheme \"%1\" failed: %2").arg(s->drsName(), outcome.error).toStdString());
}
