// Stage 2 of the U-Pb scheme: down-hole correction with the accepted fits, drift correction against
// the primary reference material, the final ratios and ages, and propagated uncertainties.

#include "upbgeochronology.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "log/resultwarnings.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"
#include "upblogging.h"

#include <QMetaEnum>

#include <stdexcept>

namespace {

const QString kContinueOrigin = QStringLiteral("UPbGeochronology::continueAfterDownholeFit");

struct RatioRow
{
    QString channel;        // the raw ratio channel
    QString decayConstant;  // its setting
    QString referenceValue; // the reference material's result
};

RatioRow ratioRow(UPbGeochronology::FitRatio r)
{
    switch (r) {
    case UPbGeochronology::Pb206_U238:
        return {QStringLiteral("Pb206/U238"), QStringLiteral("l238"), QStringLiteral("206Pb/238U")};
    case UPbGeochronology::Pb207_U235:
        return {QStringLiteral("Pb207/U235"), QStringLiteral("l235"), QStringLiteral("207Pb/235U")};
    case UPbGeochronology::Pb208_Th232:
        return {QStringLiteral("Pb208/Th232"), QStringLiteral("l232"), QStringLiteral("208Pb/232Th")};
    }
    return {};
}

bool hasNonZeroValue(ReferenceMaterial* material, const QString& name)
{
    return material->hasResult(name) && material->result(name)->value() != 0.0;
}

} // namespace

void UPbGeochronology::downholeCorrect(FitRatio r)
{
    const RatioRow row = ratioRow(r);
    const double lambda = numberSetting(row.decayConstant);
    const OstrelArray T = *channel(QStringLiteral("BeamSeconds"))->data();
    const OstrelArray R = *channel(row.channel)->data();
    const FitRecord& record = fitRecords[r];

    // A stored type outside the known ones was fitted as Linear, so it is corrected as Linear.
    const DownholeFit::Type type = DownholeFit::effectiveType(record.fitFunction);
    OstrelArray DC;
    if (type == DownholeFit::None) {
        DC = R;
    } else {
        if (R.n_elem != T.n_elem)
            throw std::runtime_error(QStringLiteral("%1 has %2 values but BeamSeconds %3.")
                                         .arg(row.channel)
                                         .arg(R.n_elem)
                                         .arg(T.n_elem)
                                         .toStdString());
        DC = R / DownholeFit::normalisedTrend(type, record.params(), T, record.fitTimes, record.fitValues);
    }
    registerChannel(QStringLiteral("DC ") + row.channel, TimeSeriesData::tsIntermediate, DC);
    registerDecayAge(QStringLiteral("DC ") + row.channel, TimeSeriesData::tsIntermediate, DC, lambda);
}

void UPbGeochronology::driftCorrect(FitRatio r)
{
    const RatioRow row = ratioRow(r);
    const QSharedPointer<SelectionGroup> group = primaryGroup();
    ReferenceMaterial* material = primaryMaterial();

    double lambda = 0.0;
    double value = 0.0;
    try {
        lambda = numberSetting(row.decayConstant);
        value = material->result(row.referenceValue)->value();
    } catch (const std::runtime_error&) {
        ResultWarnings::warn(tr("Could not get reference material value for %1").arg(row.channel));
        return;
    }

    const QSharedPointer<TimeSeriesData> dc = channel(QStringLiteral("DC ") + row.channel);
    const OstrelArray S = splineThrough(group, dc, true);
    const OstrelArray& D = *dc->data();
    const OstrelArray corrected = (value / S) % D;
    registerChannel(QStringLiteral("Final ") + row.channel, TimeSeriesData::tsOutput, corrected);
    registerDecayAge(QStringLiteral("Final ") + row.channel, TimeSeriesData::tsOutput, corrected, lambda);
}

void UPbGeochronology::continueAfterDownholeFit()
{
    OvLog().debugWithOrigin(QStringLiteral("Attempting to continue UPbGeochronology DRS"), kContinueOrigin);
    const QList<FitRatio> ratios = calculatePb208Th232 ? QList<FitRatio>{Pb206_U238, Pb207_U235, Pb208_Th232}
                                                       : QList<FitRatio>{Pb206_U238, Pb207_U235};

    const std::exception_ptr error = runGuarded([&] {
        const std::shared_ptr<const AgeLookup> lookup = ageLookup();
        ageGrid = lookup->ages;
        ratio76Grid = lookup->ratios;

        emit progress(60.0);
        emit message(tr("Applying downhole corrections..."));
        for (FitRatio r : ratios) downholeCorrect(r);

        emit progress(70.0);
        emit message(tr("Calculating ²⁰⁷Pb/²⁰⁶Pb ratio & age..."));
        const QStringList names = m_data->channelList(TimeSeriesData::AllTimeSeriesTypes, QString());
        auto leadCounts = [&](const QString& name, double mass) {
            if (names.contains(name)) return OstrelArray(*channel(name)->data());
            return OstrelArray(*m_data->timeSeriesByMass(TimeSeriesData::tsIntermediate, mass, 0.1)->data());
        };
        const OstrelArray pb207 = leadCounts(QStringLiteral("Pb207_CPS"), 207.0);
        const OstrelArray pb206 = leadCounts(QStringLiteral("Pb206_CPS"), 206.0);
        const OstrelArray dc76 = pb207 / pb206;
        registerChannel(QStringLiteral("DC Pb207/Pb206"), TimeSeriesData::tsIntermediate, dc76);
        registerPb76Age(QStringLiteral("DC Pb207/Pb206"), TimeSeriesData::tsIntermediate, *lookup, dc76);

        const QString rmName = textSetting(QStringLiteral("ReferenceMaterial"));
        ReferenceMaterial* material = primaryMaterial();
        const bool c1 = calculatePb208Th232 && hasNonZeroValue(material, QStringLiteral("208Pb/206Pb"));
        const bool c2 = calculatePb208Th232 && hasNonZeroValue(material, QStringLiteral("232Th/238U"));
        if (c1) {
            emit progress(75.0);
            emit message(tr("Calculating ²⁰⁸Pb/²⁰⁶Pb ratio..."));
            registerChannel(QStringLiteral("DC Pb208/Pb206"), TimeSeriesData::tsIntermediate,
                            *channel(QStringLiteral("Pb208/Pb206"))->data());
        }
        if (c2) {
            emit progress(78.0);
            emit message(tr("Calculating ²³²Th/²³⁸U ratio..."));
            registerChannel(QStringLiteral("DC Th232/U238"), TimeSeriesData::tsIntermediate,
                            *channel(QStringLiteral("Th232/U238"))->data());
        }

        emit progress(80.0);
        emit message(tr("Doing drift correction..."));
        for (FitRatio r : ratios) driftCorrect(r);

        const QSharedPointer<SelectionGroup> group = primaryGroup();
        auto driftCorrected = [&](const QString& dcName, double value) {
            const QSharedPointer<TimeSeriesData> dc = channel(dcName);
            const OstrelArray S = splineThrough(group, dc, true);
            return OstrelArray((value / S) % *dc->data());
        };

        const double v76 = material->result(QStringLiteral("207Pb/206Pb"))->value();
        const OstrelArray final76 = driftCorrected(QStringLiteral("DC Pb207/Pb206"), v76);
        registerChannel(QStringLiteral("Final Pb207/Pb206"), TimeSeriesData::tsOutput, final76);
        registerPb76Age(QStringLiteral("Final Pb207/Pb206"), TimeSeriesData::tsOutput, *lookup, final76);
        if (c1)
            registerChannel(QStringLiteral("Final Pb208/Pb206"), TimeSeriesData::tsOutput,
                            driftCorrected(QStringLiteral("DC Pb208/Pb206"),
                                           material->result(QStringLiteral("208Pb/206Pb"))->value()));
        if (c2)
            registerChannel(QStringLiteral("Final Th232/U238"), TimeSeriesData::tsOutput,
                            driftCorrected(QStringLiteral("DC Th232/U238"),
                                           material->result(QStringLiteral("232Th/238U"))->value()));

        makeFinalU238Pb206(group, material);
        makeConcentrations(false);

        emit progress(88.0);
        emit message(tr("Doing error correlations..."));
        registerAssociatedResults();

        emit progress(90.0);
        emit message(tr("Doing propagated uncertainties..."));
        auto propagate = [&](const QString& reference, const QStringList& outputs) {
            propagateOnto(reference, outputs, rmName);
        };
        propagate(QStringLiteral("DC Pb206/U238"),
                  {QStringLiteral("Final Pb206/U238"), QStringLiteral("Final Pb206/U238 age"),
                   QStringLiteral("Final U238/Pb206")});
        propagate(QStringLiteral("DC Pb207/U235"), {QStringLiteral("Final Pb207/U235"), QStringLiteral("Final Pb207/U235 age")});
        if (calculatePb208Th232) {
            try {
                propagate(QStringLiteral("DC Pb208/Th232"),
                          {QStringLiteral("Final Pb208/Th232"), QStringLiteral("Final Pb208/Th232 age")});
            } catch (const std::exception& e) {
                qCDebug(lcUPb) << e.what();
            }
        }
        propagate(QStringLiteral("DC Pb207/Pb206"),
                  {QStringLiteral("Final Pb207/Pb206"), QStringLiteral("Final Pb207/Pb206 age")});

        Session().appendCitation(SessionManager::references.value(SessionManager::UPbDownHole));
    });

    // An error is the run's outcome and stays its last message.
    if (error) setFinishedSuccessfully(false);
    checkExceptions(error);

    const QMetaEnum keys = QMetaEnum::fromType<FitRatio>();
    for (FitRatio r : {Pb206_U238, Pb207_U235, Pb208_Th232})
        setSetting(QString::fromLatin1(keys.valueToKey(r)), fitRecords[r].toMap());
    Session().setDRSSettings(drsName(), settings());

    if (!error) emit message(tr("Finished!"));
    emit progress(100.0);
    emit finished();
    emit m_data->dataChanged();
}
