#include "python/pyinterfaces/drspyinterface.h"

#include "datareductionscheme/datareductionscheme.h"
#include "helpers/settingreader.h"
#include "log/log.h"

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
    // Read as a template's "DRS settings" are: a value refused sets nothing of the dict.
    const SettingReading reading = s->settingDeclarations().read(settings);
    if (!reading.refusals.isEmpty())
        throw std::invalid_argument(QStringLiteral("The settings given to the scheme \"%1\" are refused: %2")
                                        .arg(s->drsName(), SettingReader::sentence(reading.refusals))
                                        .toStdString());
    if (!reading.unknown.isEmpty() || !reading.heldOnly.isEmpty())
        OvLog().warning(QStringLiteral("The scheme \"%1\" reads no setting %2: set, but not used.")
                            .arg(s->drsName(), QStringList(reading.unknown + reading.heldOnly).join(QStringLiteral(", "))));
    // A key it does not declare is kept as given (a script of the plug-in's own may read it) and named.
    for (auto it = reading.unknownValues.constBegin(); it != reading.unknownValues.constEnd(); ++it)
        s->setSetting(it.key(), it.value());
    s->giveSettings(reading.values);
}

void DRSPyInterface::setSetting(const QString& name, const QVariant& value)
{
    setSettings({{name, value}});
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
