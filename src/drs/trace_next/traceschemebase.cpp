#include "traceschemebase.h"

#include "panels/extrefmatexceptionstablemodel.h"
#include "traceschemecommon.h"

using TraceSchemeCommon::exceptionEntries;
using TraceSchemeCommon::kExceptions;

TraceSchemeBase::TraceSchemeBase(const QString& name, TracePanels::Flavour flavour, const QMetaEnum& outputUnits)
    : DataReductionScheme(name), m_flavour(flavour), m_outputUnits(outputUnits)
{
}

TraceSchemeBase::~TraceSchemeBase()
{
    delete m_exceptionsModel.data();
}

TracePanels::SettingsAccess TraceSchemeBase::panelAccess()
{
    return TracePanels::mapAccess(&m_settings);
}

QWidget* TraceSchemeBase::settingsWidget()
{
    return TracePanels::buildSettingsPanel(this, m_flavour, panelAccess(), m_outputUnits,
                                           [this](QObject* parent) { return newQuantificationModel(parent); });
}

QWidget* TraceSchemeBase::PTsettingsWidget()
{
    return TracePanels::buildTemplatePanel(this, m_flavour, panelAccess(), &m_exceptions, &m_exceptionsModel,
                                           &m_exceptionsDelegate);
}

bool TraceSchemeBase::settingsValid()
{
    QString error;
    const bool valid = TraceSchemeCommon::settingsValid(m_data, settings(), &error);
    if (!valid) setSettingsError(error);
    return valid;
}

QVariantMap TraceSchemeBase::settings()
{
    QVariantMap map = DataReductionScheme::settings();
    map.insert(kExceptions, m_exceptions);
    return map;
}

void TraceSchemeBase::setSetting(QString name, QVariant value)
{
    if (name != kExceptions) {
        DataReductionScheme::setSetting(name, value);
        return;
    }
    const QVariantMap entries = exceptionEntries(value);
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        m_exceptions.insert(it.key(), it.value());
}

void TraceSchemeBase::restoreSettings(const QVariantMap& settings)
{
    QVariantMap map = settings;
    if (map.contains(kExceptions)) m_exceptions = exceptionEntries(map.take(kExceptions));
    DataReductionScheme::restoreSettings(map);
}
