#include "traceschemebase.h"

#include "panels/extrefmatexceptionstablemodel.h"
#include "traceschemecommon.h"

#include "datamanager/datamanager.h"
#include "log/resultwarnings.h"
#include "referencematerialmanager/referencematerialmanager.h"

using TraceSchemeCommon::exceptionEntries;
using TraceSchemeCommon::kExceptions;

TraceSchemeBase::TraceSchemeBase(const QString& name, TracePanels::Flavour flavour, const QMetaEnum& outputUnits)
    : DataReductionScheme(name), m_flavour(flavour), m_outputUnits(outputUnits)
{
    // The map as made keeps the kinds it always stored ("MaskTrim" a whole number); the declarations
    // add the keys it lacks with their defaults.
    m_settings = TraceSchemeCommon::defaultSettings(m_data);
    declareSettings(TraceSchemeCommon::sharedDeclarations(m_data));
    // The index and mask channels are the session's first input channel until they are chosen: they
    // are not held, so that a run again takes the first channel as the session has it then (another
    // after the first was removed), as a fresh run does.
    for (const QString& key : TraceSchemeCommon::sessionChannelKeys()) m_settings.remove(key);
    m_session = m_data;
}

SettingDeclarations TraceSchemeBase::settingDeclarations()
{
    SettingDeclarations declarations = DataReductionScheme::settingDeclarations();
    // A scheme whose session has gone keeps the defaults of when it was made.
    if (m_session) declarations.declare(TraceSchemeCommon::sessionChannelDeclarations(m_session));
    return declarations;
}

TraceSchemeBase::~TraceSchemeBase()
{
    delete m_exceptionsModel.data();
}

QString TraceSchemeBase::owner() const
{
    return QStringLiteral("The scheme \"%1\"").arg(drsName());
}

TracePanels::SettingsAccess TraceSchemeBase::panelAccess()
{
    // The panels store straight into the map (the scheme page tells the session itself).
    return TracePanels::declaredAccess(
        this, [this](const QString& key, const QVariant& value) { m_settings.insert(key, value); });
}

QWidget* TraceSchemeBase::settingsWidget()
{
    return TracePanels::buildSettingsPanel(this, m_flavour, panelAccess(), m_outputUnits,
                                           [this](QObject* parent) { return newQuantificationModel(parent); });
}

QWidget* TraceSchemeBase::PTsettingsWidget()
{
    QWidget* w = TracePanels::buildTemplatePanel(this, m_flavour, panelAccess(), &m_exceptions,
                                                 &m_exceptionsModel, &m_exceptionsDelegate);
    // The table edits the exceptions in place: every edit is held in the map as well.
    if (ExtRefMatExceptionsTableModel* model = m_exceptionsModel.data()) {
        connect(model, &QAbstractItemModel::dataChanged, this, &TraceSchemeBase::holdExceptions);
        connect(model, &QAbstractItemModel::rowsInserted, this, &TraceSchemeBase::holdExceptions);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TraceSchemeBase::holdExceptions);
        connect(model, &QAbstractItemModel::modelReset, this, &TraceSchemeBase::holdExceptions);
    }
    return w;
}

bool TraceSchemeBase::settingsValid()
{
    QString error;
    bool valid = false;
    try {
        valid = TraceSchemeCommon::settingsValid(m_data, yesNoSetting(QStringLiteral("Full-Quant")),
                                                 textSetting(QStringLiteral("DefaultRefMat")), &error);
    } catch (const SettingRefused& e) {
        // A run refuses such a value before it asks; anyone else is told the same.
        error = QString::fromUtf8(e.what());
    }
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
    holdExceptions();
}

void TraceSchemeBase::restoreSettings(const QVariantMap& settings)
{
    QVariantMap map = settings;
    if (map.contains(kExceptions)) m_exceptions = exceptionEntries(map.take(kExceptions));
    // A run stores the channels it followed; given back, the session's first channel goes on being
    // followed rather than held as chosen.
    if (m_session) {
        const QString first = TraceSchemeCommon::firstInputChannelName(m_session);
        for (const QString& key : TraceSchemeCommon::sessionChannelKeys())
            if (map.value(key).toString() == first) map.remove(key);
    }
    DataReductionScheme::restoreSettings(map);
    holdExceptions();
}

void TraceSchemeBase::holdExceptions()
{
    m_settings.insert(kExceptions, m_exceptions);
}

QString TraceSchemeBase::materialSetting(const QString& key)
{
    const QString name = textSetting(key);
    if (name.isEmpty() || (m_RMs && m_RMs->referenceMaterialNames().contains(name))) return name;
    throw SettingRefused(
        tr("%1 cannot run with its settings: the setting \"%2\" names the reference material \"%3\", "
           "which the session does not hold.")
            .arg(owner(), key, name)
            .toStdString());
}

QVariantMap TraceSchemeBase::exceptionsSetting()
{
    // Every change of the exceptions is held in the map already (a run's thread writes nothing).
    const QVariantMap exceptions = recordSetting(kExceptions);
    const QStringList materials = m_RMs ? m_RMs->referenceMaterialNames() : QStringList();
    QStringList absent;
    for (auto it = exceptions.constBegin(); it != exceptions.constEnd(); ++it) {
        if (!m_data->timeSeriesExists(it.key(), TimeSeriesData::tsInput)) {
            absent << QStringLiteral("\"%1\"").arg(it.key());
            continue;
        }
        const QString material = it.value().toString();
        if (!materials.contains(material))
            throw SettingRefused(
                tr("%1 cannot run with its settings: the setting \"%2/%3\" names the reference material "
                   "\"%4\", which the session does not hold.")
                    .arg(owner(), kExceptions, it.key(), material)
                    .toStdString());
    }
    if (!absent.isEmpty())
        ResultWarnings::warn(
            tr("%1 has channel exceptions for %2, which the session does not hold: they are not used.")
                .arg(owner(), absent.join(QStringLiteral(", "))));
    return exceptions;
}
