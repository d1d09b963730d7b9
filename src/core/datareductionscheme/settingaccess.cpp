// Reading the settings a scheme declares, and the declarations of the settings the shared reduction
// steps read.

#include "datareductionscheme/datareductionscheme.h"

#include "helpers/settingreader.h"
#include "log/log.h"


#include <limits>

namespace {

// Keeps a scheme's setting declarations beside its current values and reads each value through its
// declaration. declareSettings() must come first, as it records the declarations and fills in
// missing defaults. The typed readers then pass the stored values, the key and the scheme's
// description to the declarations, while refuseUnusableSettings() checks the whole set at once.
// The functions at the end build declarations for settings that several reduction steps share, and
// these take effect only once they are passed to declareSettings().
constexpr double kInfinity = std::numeric_limits<double>::infinity();

} // namespace

// --- Declared settings -------------------------------------------------------------------------------

void DataReductionScheme::declareSettings(const SettingDeclarations& declarations)
{
    m_declarations.declare(declarations);
    // Only absent keys get their default, so a value set earlier survives: a MaskTrim of 2 stays 2
    // even if the declared default is 0. Nothing is validated at this point.
    for (const SettingDeclaration& d : declarations.all())
        if (!m_settings.contains(d.key())) m_settings.insert(d.key(), d.defaultValue());
}

// Returns a copy, so changing the result does not alter what the scheme has declared. The readers
// and the refusal check all go through here.
SettingDeclarations DataReductionScheme::settingDeclarations()
{
    return m_declarations;
}

// Opens the refusal message and is handed to every reader, so that a complaint can name the scheme
// concerned.
QString DataReductionScheme::settingsOwner() const
{
    return QStringLiteral("The scheme \"%1\"").arg(m_drsName);
}

// Checks the current values against the declarations; an empty list means that nothing was
// refused.
QStringList DataReductionScheme::settingRefusals()
{
    return settingDeclarations().refusals(m_settings);
}

// Does not throw: the reason is logged and returned, and an empty string means the run may go
// ahead, so callers have to look at the result.
QString DataReductionScheme::refuseUnusableSettings()
{
    const QStringList refused = settingRefusals();
    if (refused.isEmpty()) return QString();
    // Both texts go into a single arg() call, which replaces them in one pass. A "%2" inside a
    // scheme's name is therefore not taken for a placeholder.
    const QString why = tr("%1 cannot run with its settings: %2.").arg(settingsOwner(), refused.join(QStringLiteral("; ")));
    OvLog().error(why);
    return why;
}

// For callers that want the value as a QVariant; the readers below return a definite type.
QVariant DataReductionScheme::declaredSetting(const QString& key)
{
    return settingDeclarations().value(m_settings, key, settingsOwner());
}

bool DataReductionScheme::yesNoSetting(const QString& key)
{
    return settingDeclarations().yesNo(m_settings, key, settingsOwner());
}

double DataReductionScheme::numberSetting(const QString& key)
{
    return settingDeclarations().number(m_settings, key, settingsOwner());
}

int DataReductionScheme::wholeNumberSetting(const QString& key)
{
    return settingDeclarations().wholeNumber(m_settings, key, settingsOwner());
}

// Also reads choices, such as MaskMethod, and lets createMask() test whether MaskChannel is empty
// before it asks for the channel itself.
QString DataReductionScheme::textSetting(const QString& key)
{
    return settingDeclarations().text(m_settings, key, settingsOwner());
}

QVariantList DataReductionScheme::listSetting(const QString& key)
{
    return settingDeclarations().list(m_settings, key, settingsOwner());
}

QVariantMap DataReductionScheme::recordSetting(const QString& key)
{
    return settingDeclarations().record(m_settings, key, settingsOwner());
}

// Takes m_data as well, because the result is a channel of the session and not just the stored
// setting.
QSharedPointer<TimeSeriesData> DataReductionScheme::channelSetting(const QString& key)
{
    return settingDeclarations().channel(m_settings, key, settingsOwner(), m_data);
}

QSharedPointer<SelectionGroup> DataReductionScheme::groupSetting(const QString& key)
{
    return settingDeclarations().group(m_settings, key, settingsOwner(), m_data);
}

// createMask() compares against "Laser log" literally and treats any other value as the cutoff
// method. A renamed or added entry therefore needs a matching change there.
const QStringList& DataReductionScheme::maskMethods()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList methods{QStringLiteral("Laser log"), QStringLiteral("Cutoff")};
    return methods;
}

const QStringList& DataReductionScheme::beamSecondsMethods()
{
    static const QStringList methods{QStringLiteral("Jump threshold"), QStringLiteral("Cutoff threshold"),
                                     QStringLiteral("Gaps between samples"), QStringLiteral("Laser log")};
    return methods;
}

SettingDeclaration DataReductionScheme::indexChannelDeclaration(const QString& byDefault)
{
    return SettingDeclaration::channel(QStringLiteral("IndexChannel"), byDefault);
}

// The keys must match those that createMask() reads by name. The arguments are only defaults,
// which declareSettings() uses for keys without a value.
SettingDeclarations DataReductionScheme::maskDeclarations(bool maskResults, const QString& method,
                                                          const QString& channel, double cutoff, double trim)
{
    // The infinite bounds leave the cutoff free in both directions, while the trim is bounded
    // below by 0.
    return {
        SettingDeclaration::yesNo(QStringLiteral("MaskResults"), maskResults),
        SettingDeclaration::choice(QStringLiteral("MaskMethod"), maskMethods(), method),
        // Read only by the cutoff method: a session without channels has none to name.
        SettingDeclaration::channel(QStringLiteral("MaskChannel"), channel).orEmpty(),
        SettingDeclaration::number(QStringLiteral("MaskCutoff"), cutoff, -kInfinity, kInfinity, QStringLiteral("CPS")),
        SettingDeclaration::number(QStringLiteral("MaskTrim"), trim, 0, kInfinity, QStringLiteral("s")),
    };
}

// The sensitivity may take either sign and is declared without a unit, unlike the trim, which is
// in seconds and starts at 0.
SettingDeclarations DataReductionScheme::beamSecondsDeclarations(const QString& method, double sensitivity, double trim)
{
    return {
        SettingDeclaration::choice(QStringLiteral("BeamSecondsMethod"), beamSecondsMethods(), method),
        SettingDeclaration::number(QStringLiteral("BeamSecondsSensitivity"), sensitivity, -kInfinity, kInfinity),
        SettingDeclaration::number(QStringLiteral("BeamSecondsTrim"), trim, 0, kInfinity, QStringLiteral("s")),
    };
}

SettingDeclaration DataReductionScheme::masterExternalDeclaration()
{
    // Empty: the external standard most channels name.
    return SettingDeclaration::material(QStringLiteral("MasterExternal")).orEmpty();
}
