#include "traceschemecommon.h"

#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "ostreltypes.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"

#include <QAssociativeIterable>
#include <QCoreApplication>
#include <QJsonObject>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcTraceSchemes, "ostrel.drs.trace", QtWarningMsg)

namespace TraceSchemeCommon {

OstrelPlugin::PluginMetaData schemeMetaData(const QString& name)
{
    return OstrelPlugin::PluginMetaData(
        OstrelPlugin::DRS, name, QStringLiteral("Standard trace elements -- quantitative or semi-quantitative"),
        QStringLiteral("1.0"), QStringLiteral("The Ostrel developers"), QStringLiteral("support@ostrel-software.org"),
        SessionManager::references.value(SessionManager::TraceElements),
        QString(), QString(), true, false, true);
}

QString text(const QSharedPointer<TimeSeriesData>& channel, const char* property)
{
    return channel->property(property).toString();
}

void adopt(const QSharedPointer<TimeSeriesData>& channel)
{
    QThread* home = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    if (home && channel->thread() != home) channel->moveToThread(home);
}

QString firstInputChannelName(DataManager* data)
{
    const QList<QSharedPointer<TimeSeriesData>> inputs = data->timeSeriesList(TimeSeriesData::tsInput);
    return inputs.isEmpty() ? OstrelTotalBeamName : inputs.first()->name();
}

QVariantMap defaultSettings(DataManager* data)
{
    const QString first = firstInputChannelName(data);
    return QVariantMap{
        {QStringLiteral("IndexChannel"), first},
        {QStringLiteral("MaskChannel"), first},
        {QStringLiteral("MaskResults"), false},
        {QStringLiteral("MaskCutoff"), 1000.0},
        {QStringLiteral("MaskTrim"), 0},
        {QStringLiteral("MaskMethod"), QStringLiteral("Laser log")},
        {QStringLiteral("Full-Quant"), true},
    };
}

SettingDeclarations sharedDeclarations(DataManager* data)
{
    const QString first = firstInputChannelName(data);
    SettingDeclarations d{
        DataReductionScheme::indexChannelDeclaration(first),
        SettingDeclaration::yesNo(QStringLiteral("Full-Quant"), true),
        // Empty: channels without an external standard of their own have none to take.
        SettingDeclaration::material(QStringLiteral("DefaultRefMat")).orEmpty(),
        SettingDeclaration::dictionary(kExceptions, SettingDeclaration::Channel,
                                       SettingDeclaration::material(QStringLiteral("material"))),
        DataReductionScheme::masterExternalDeclaration(),
    };
    d.declare(DataReductionScheme::maskDeclarations(false, QStringLiteral("Laser log"), first, 1000.0, 0.0));
    return d;
}

const QStringList& sessionChannelKeys()
{
    static const QStringList keys{QStringLiteral("IndexChannel"), QStringLiteral("MaskChannel")};
    return keys;
}

SettingDeclarations sessionChannelDeclarations(DataManager* data)
{
    const SettingDeclarations all = sharedDeclarations(data);
    SettingDeclarations d;
    for (const QString& key : sessionChannelKeys()) d.declare(*all.find(key));
    return d;
}

QVariantMap exceptionEntries(const QVariant& value)
{
    QVariantMap entries;
    const int type = value.userType();
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash || type == QMetaType::QJsonObject) {
        const QVariantMap map = type == QMetaType::QJsonObject ? value.toJsonObject().toVariantMap() : value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            entries.insert(it.key(), it.value().toString());
    } else if (QMetaType::hasRegisteredConverterFunction(
                   type, qMetaTypeId<QtMetaTypePrivate::QAssociativeIterableImpl>())) {
        // Another associative container registered with Qt (a QMap<QString, QString>, say).
        const QAssociativeIterable iterable = value.value<QAssociativeIterable>();
        for (auto it = iterable.begin(); it != iterable.end(); ++it)
            entries.insert(it.key().toString(), it.value().toString());
    }
    // Lists, texts and numbers are no association of channels to materials.
    return entries;
}

bool standardFromSettings(const QSharedPointer<TimeSeriesData>& channel)
{
    const QVariant given = channel->property(kStandardFromSettings);
    const QVariant standard = channel->property("External standard");
    return given.isValid() && standard.isValid() && given.toString() == standard.toString();
}

void giveStandardFromSettings(const QSharedPointer<TimeSeriesData>& channel, const QVariant& standard)
{
    channel->setProperty("External standard", standard);
    // A standard of no value (no default in the settings) leaves the property out, and no mark.
    channel->setProperty(kStandardFromSettings, standard.isValid() ? QVariant(standard.toString()) : QVariant());
}

void chooseStandard(const QSharedPointer<TimeSeriesData>& channel, const QVariant& standard)
{
    channel->setProperty(kStandardFromSettings, QVariant());
    channel->setProperty("External standard", standard);
}

void forgetStandardsFromSettings(const QList<QSharedPointer<TimeSeriesData>>& channels)
{
    for (const QSharedPointer<TimeSeriesData>& channel : channels) {
        if (standardFromSettings(channel)) channel->setProperty("External standard", QVariant());
        // A mark whose standard was changed since says nothing any more.
        if (channel->property(kStandardFromSettings).isValid()) channel->setProperty(kStandardFromSettings, QVariant());
    }
}

bool settingsValid(DataManager* data, bool fullQuant, const QString& defaultRefMat, QString* error)
{
    bool anyExternal = !defaultRefMat.isEmpty();
    for (const QSharedPointer<TimeSeriesData>& channel : data->timeSeriesList(TimeSeriesData::tsInput)) {
        if (anyExternal) break;
        if (channel->property("External standard").isValid() && !standardFromSettings(channel)) anyExternal = true;
    }
    if (!anyExternal) {
        if (error) *error = QCoreApplication::translate("TraceElements", "No external standards set.");
        return false;
    }

    if (!fullQuant) return true;

    for (const QSharedPointer<SelectionGroup>& group : data->selectionGroups())
        for (const QSharedPointer<Selection>& s : group->selections())
            if (s->property(QStringLiteral("Internal element")).isValid() &&
                s->property(QStringLiteral("Internal value")).isValid() &&
                s->property(QStringLiteral("Internal units")).isValid())
                return true;

    if (error)
        *error = QCoreApplication::translate("TraceElements", "No internal standards set (element, value and units).");
    return false;
}

QString elementOfName(const QString& name)
{
    static const QRegularExpression nonDigits(QStringLiteral("\\D+"));
    return nonDigits.match(name).captured(0);
}

Result::Units unitsFromKey(const QString& key, bool* ok)
{
    bool known = false;
    const int value = key.isEmpty()
                          ? -1
                          : QMetaEnum::fromType<Result::Units>().keyToValue(key.toLatin1().constData(), &known);
    if (ok) *ok = known;
    return known ? Result::Units(value) : Result::unknown;
}

bool convertToWeightPercentRequested()
{
    return QSettings().value(QStringLiteral("ConvertPPMtoWtPCOutputChannels"), false).toBool();
}

void convertOwnOutputsToWeightPercent(DataManager* data, ReferenceMaterialManager* rms, const QString& drsName)
{
    const QVariantMap own{{QStringLiteral("DRS"), drsName}};
    for (const QSharedPointer<TimeSeriesData>& channel : data->timeSeriesList(TimeSeriesData::tsOutput, own)) {
        const QString element = channel->property("Element").toString();
        ReferenceMaterial* rm = rms->referenceMaterial(channel->property("Reference Material").toString());
        if (rm->result(element)->units() != Result::wtpc) continue;
        qCDebug(lcTraceSchemes) << "Converting " << channel->name() << " to wt percent";
        channel->setData(*channel->data() / 10000.0);
        channel->setUnits(QStringLiteral("wt%"));
        channel->setName(QString(channel->name()).replace(QLatin1String("ppm"), QLatin1String("wtpc")));
    }
}

InternalStandardProblem internalStandardProblem(const QStringList& names, const QVariant& value, const QVariant& units,
                                                bool emptyUnitsAllowed)
{
    const auto problem = [](const QString& has, const QString& have) { return InternalStandardProblem{has, have}; };
    const auto unusable = [](const QString& what) {
        return InternalStandardProblem{
            QCoreApplication::translate("TraceElements", "has %1, and no concentrations").arg(what),
            QCoreApplication::translate("TraceElements", "have %1, and no concentrations").arg(what)};
    };
    const bool named = std::any_of(names.cbegin(), names.cend(), [](const QString& n) { return !n.isEmpty(); });
    const bool valued = !value.isNull() && !value.toString().isEmpty();
    const QString unitsText = units.toString();
    const bool withUnits = !units.isNull() && !unitsText.isEmpty();
    if (!named && !valued && !withUnits)
        return problem(QCoreApplication::translate("TraceElements", "has no internal standard"),
                       QCoreApplication::translate("TraceElements", "have no internal standard"));
    if (!named)
        return unusable(QCoreApplication::translate("TraceElements", "an internal standard value but no internal standard element"));
    if (!valued)
        return unusable(QCoreApplication::translate("TraceElements", "the internal standard %1 but no value").arg(names.join(QLatin1Char(','))));
    // true or false is no amount, though Qt reads it as 1 or 0.
    bool number = value.userType() != QMetaType::Bool;
    const double v = number ? value.toDouble(&number) : 0.0;
    if (!number)
        return unusable(QCoreApplication::translate("TraceElements", "the internal standard value \"%1\", which is not a number")
                            .arg(value.toString()));
    const auto outOfRange = [&](Result::Units in) {
        const QString why = Result::concentrationProblem(v, in);
        return why.isEmpty() ? InternalStandardProblem()
                             : unusable(QCoreApplication::translate(
                                            "TraceElements", "the internal standard value %1, which %2")
                                            .arg(value.toString(), why));
    };
    // Whatever its units, no concentration is 0 or below: a negative value would turn every
    // concentration negative.
    const InternalStandardProblem belowAll = outOfRange(Result::unknown);
    if (belowAll.isProblem()) return belowAll;
    if (!withUnits && !emptyUnitsAllowed)
        return unusable(QCoreApplication::translate("TraceElements", "an internal standard value without units"));
    // Without units the value is in wt %, as the classic scheme's internal-standard channel reads it.
    Result::Units given = Result::wtpc;
    if (withUnits) {
        bool known = false;
        given = unitsFromKey(unitsText, &known);
        if (given == Result::unknown || !known)
            return unusable(QCoreApplication::translate("TraceElements", "the internal standard units \"%1\", which are not known")
                                .arg(unitsText));
    }
    // Nor more than the whole of the selection's sample.
    return outOfRange(given);
}

double relativeUncertainty(const Result& value)
{
    return value.uncertainty() / value.value();
}

} // namespace TraceSchemeCommon
