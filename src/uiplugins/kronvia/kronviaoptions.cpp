#include "kronviaoptions.h"

#include "helpers/settingreader.h"

#include <QVariantList>

#include <limits>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
const QString kGuessAge = QStringLiteral("Final Pb206/U238 age");
// The oldest age an option can give: no mineral is older than the Solar System (the Stacey-Kramers
// model's start).
constexpr double kOldestMa = 4570.0;

// The common lead entered by hand; none (NaN) until it is, which only the model's lead makes unneeded.
QList<SettingDeclaration> commons()
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    QList<SettingDeclaration> list;
    for (const char* key : {"Common 206/204", "Common 207/204", "Common 208/204"})
        list << SettingDeclaration::number(QString::fromLatin1(key), none, 0, 100)
                    .excludingMinimum()
                    .orEmpty();
    list << SettingDeclaration::yesNo(QStringLiteral("Use Stacey-Kramers"), true);
    return list;
}

SettingDeclaration ageChannels()
{
    return SettingDeclaration::text(QStringLiteral("Age"), kGuessAge);
}

SettingDeclaration decayConstant(const char* key, double byDefault)
{
    return SettingDeclaration::number(QString::fromLatin1(key), byDefault, 0, 1e-8,
                                      QStringLiteral("per year"))
        .excludingMinimum();
}

// Whether an "Age" value is a fixed age rather than channel names: a number, or a text that is one.
bool isFixedAge(const QVariant& value)
{
    if (value.userType() == QMetaType::Bool) return false;
    if (value.userType() == QMetaType::QString) {
        bool ok = false;
        SettingReader::number(value, &ok);
        return ok;
    }
    return value.canConvert<double>() && value.userType() != QMetaType::QVariantList &&
           value.userType() != QMetaType::QVariantMap && value.userType() != QMetaType::QStringList &&
           !value.isNull() && value.isValid();
}

const QMap<QString, QString>& calculations()
{
    static const QMap<QString, QString> names{
        {QStringLiteral("calculate_204Pb"), QStringLiteral("The 204Pb correction")},
        {QStringLiteral("calculate_207Pb"), QStringLiteral("The 207Pb correction")},
        {QStringLiteral("calculate_208Pb"), QStringLiteral("The 208Pb correction")},
        {QStringLiteral("calculate_andersen"), QStringLiteral("The Andersen correction")},
        {QStringLiteral("calculate_dose"), QStringLiteral("The alpha dose")},
        {QStringLiteral("calculate_disc"), QStringLiteral("The discordance")}};
    return names;
}

} // namespace

namespace KronviaOptions {

SettingDeclarations declarations()
{
    QList<SettingDeclaration> pb204 = commons();
    pb204 << ageChannels();
    QList<SettingDeclaration> pb207 = pb204;
    pb207 << SettingDeclaration::yesNo(QStringLiteral("UseAverage"), true);
    QList<SettingDeclaration> pb208 = pb204;
    // All 208Pb taken as common only where the user asks for that assumption.
    pb208 << SettingDeclaration::yesNo(QStringLiteral("NoTh"), false);
    QList<SettingDeclaration> andersen = commons();
    andersen << SettingDeclaration::text(QStringLiteral("Channels for guess"), kGuessAge)
             // When the lead was lost: after the mineral formed, before today.
             << SettingDeclaration::number(QStringLiteral("Age of lead loss (t2) [Ma]"), 0, 0, kOldestMa,
                                           QStringLiteral("Ma"))
             // Kept with the options; the Andersen correction reads none of them.
             << SettingDeclaration::number(QStringLiteral("Maximum number of iterations"), 1000000.0, 1,
                                           kInfinity)
                    .heldOnly()
             << SettingDeclaration::number(QStringLiteral("Newton's method epsilon"), 1e-8, 0, 1)
                    .excludingMinimum()
                    .heldOnly()
             << SettingDeclaration::number(QStringLiteral("Only correct discordance > %"), 5, 0, 100,
                                           QStringLiteral("%"))
                    .heldOnly()
             << SettingDeclaration::wholeNumber(
                    QStringLiteral("Maximum number of recalculations using new Pb composition"), 3, 0, 1000)
                    .heldOnly();
    return {
        SettingDeclaration::record(QStringLiteral("204Pb"), pb204),
        SettingDeclaration::record(QStringLiteral("207Pb"), pb207),
        SettingDeclaration::record(QStringLiteral("208Pb"), pb208),
        SettingDeclaration::record(QStringLiteral("Andersen"), andersen),
        SettingDeclaration::record(QStringLiteral("Dose"),
                                   {SettingDeclaration::text(QStringLiteral("Channels for age"), kGuessAge)}),
        SettingDeclaration::record(QStringLiteral("Global"),
                                   {decayConstant("l238", 1.55125e-10), decayConstant("l235", 9.8485e-10),
                                    decayConstant("l232", 4.9475e-11),
                                    // 238U/235U as natural uranium can have it.
                                    SettingDeclaration::number(QStringLiteral("k"), 137.818, 100, 200)}),
    };
}

QVariantMap defaults()
{
    return declarations().defaults();
}

SettingDeclaration fixedAge()
{
    return SettingDeclaration::number(QStringLiteral("Age"), 0, 0, kOldestMa, QStringLiteral("Ma"));
}

Reading read(const QVariantMap& tree)
{
    Reading reading;
    for (const SettingDeclaration& section : declarations().all()) {
        const QString name = section.key();
        const QString path = name + QLatin1Char('/');
        const QVariantMap given = tree.value(name).toMap();
        QVariantMap values;
        QStringList known;
        for (const SettingDeclaration& option : section.members()) {
            known << path + option.key();
            const auto it = given.constFind(option.key());
            if (it == given.constEnd()) {
                values.insert(option.key(), option.defaultValue());
                continue;
            }
            const bool fixed = option.key() == QLatin1String("Age") && isFixedAge(*it);
            const SettingDeclaration declaration = fixed ? fixedAge() : option;
            SettingReading one;
            const QVariant value = SettingDeclared::read(declaration, *it, path, one);
            if (!one.refused()) {
                values.insert(option.key(), value);
                continue;
            }
            // The clause names the option and its value; what it must be is said where the clause does
            // not say it already.
            QString clause = one.refusals.first();
            if (clause.startsWith(QLatin1String("the setting ")))
                clause.replace(0, 11, QStringLiteral("the option"));
            if (!clause.endsWith(QLatin1Char(')')))
                clause += QStringLiteral(" (%1)").arg(
                    option.key() == QLatin1String("Age")
                        ? QStringLiteral("channel names, or %1").arg(fixedAge().wanted())
                        : declaration.wanted());
            reading.refusals[name] << clause;
            values.insert(option.key(), option.defaultValue());
        }
        for (auto it = given.constBegin(); it != given.constEnd(); ++it)
            if (!section.member(it.key()))
                reading.unknown << QStringLiteral("\"%1\"%2")
                                       .arg(path + it.key(),
                                            SettingReader::likelyMeant(path + it.key(), known));
        reading.values.insert(name, values);
    }
    return reading;
}

QStringList sectionsOf(const QString& function)
{
    if (!calculations().contains(function)) return {};
    QStringList sections;
    if (function == QLatin1String("calculate_204Pb")) sections << QStringLiteral("204Pb");
    if (function == QLatin1String("calculate_207Pb")) sections << QStringLiteral("207Pb");
    if (function == QLatin1String("calculate_208Pb")) sections << QStringLiteral("208Pb");
    if (function == QLatin1String("calculate_andersen")) sections << QStringLiteral("Andersen");
    if (function == QLatin1String("calculate_dose")) sections << QStringLiteral("Dose");
    // Every calculation but the discordance computes with the decay constants and 238U/235U.
    if (function != QLatin1String("calculate_disc")) sections << QStringLiteral("Global");
    return sections;
}

QString refusal(const Reading& reading, const QString& function)
{
    QStringList clauses;
    for (const QString& section : sectionsOf(function))
        clauses << reading.refusals.value(section);
    if (clauses.isEmpty()) return QString();
    return QStringLiteral("%1 cannot run with its options: %2.")
        .arg(calculations().value(function), clauses.join(QStringLiteral("; ")));
}

} // namespace KronviaOptions
