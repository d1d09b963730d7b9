// Stage one of the common-Pb U-Pb scheme: isotope discovery, index time, beam seconds, mask,
// baselines, the F76 mass-bias factor and the raw 207Pb/206Pb ratio and age, common-Pb removal on
// the reference material, the raw ratios and ages, and the down-hole compilation of each ratio.

#include "kronviaucompbine.h"

#include "datamanager/datamanager.h"
#include "kronvialogging.h"
#include "log/log.h"
#include "log/resultwarnings.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"

#include <cmath>
#include <stdexcept>

namespace {

QString origin(int line)
{
    return QStringLiteral("%1:%2 %3")
        .arg(QStringLiteral(__FILE__))
        .arg(line)
        .arg(QStringLiteral("KronviaUComPbine::runDRS"));
}

} // namespace

void KronviaUComPbine::runDRS()
{
    OvLog().debugWithOrigin(QStringLiteral("Attempting to run KronviaUComPbine DRS"), origin(__LINE__));
    // Each run reports its own outcome (a template's run step reads the flag).
    setFinishedSuccessfully(true);
    Session().setDRSSettings(drsName(), settings());
    // What an earlier run found says nothing about this run's channels.
    calculate208232 = true;
    isotopeChannels.clear();
    downholeReady.clear();
    qCDebug(lcKronvia) << "Settings:" << settings();

    const std::exception_ptr error = runGuarded([&] {
        // Settings that cannot be used, and reference materials the session does not hold, end the
        // run before it changes anything.
        refuseUnusableHeldSettings();
        primaryMaterial();
        primaryGroup();
        pbPbReference();
        if (isPTAction()) {
            // A template run fits by the fit choices stored with the template's settings.
            const FitFunction byDefault = fitFunctionFromText(textSetting(QStringLiteral("DefaultFitType")));
            for (UPbRatio r : {Pb206_U238, Pb207_U235, Pb208_Th232}) {
                fitRecords[r].fromMap(recordSetting(ratioKey(r)));
                if (fitRecords[r].defaultFitFunction) fitRecords[r].fitFunction = byDefault;
            }
        }
        for (UPbRatio r : {Pb206_U238, Pb207_U235, Pb208_Th232})
            fitRecords[r].clearData();

        emit message(tr("Starting..."));
        emit progress(0.0);

        auto findByMass = [this](const QString& key, double mass) {
            const QString name = inputChannelByMass(mass);
            if (!name.isEmpty()) isotopeChannels[key] = name;
            return !name.isEmpty();
        };
        if (!findByMass(QStringLiteral("Pb208"), 208.0)) {
            OvLog().information(
                tr("UCPb DRS could not find Pb208. 208Pb/232Th channels will not be calculated"));
            calculate208232 = false;
        }
        if (!findByMass(QStringLiteral("Th232"), 232.0)) {
            OvLog().information(
                tr("UCPb DRS could not find Th232. 208Pb/232Th channels will not be calculated"));
            calculate208232 = false;
        }
        OvLog().debugWithOrigin(QStringLiteral("Calculating 208/232 ratios? %1").arg(calculate208232 ? 1 : 0),
                                origin(__LINE__));
        if (!findByMass(QStringLiteral("Pb206"), 206.0) || !findByMass(QStringLiteral("Pb207"), 207.0) ||
            !findByMass(QStringLiteral("U238"), 238.0))
            throw std::runtime_error(
                tr("A required channel (one or more of 206, 207, 238) is missing.").toStdString());
        if (!findByMass(QStringLiteral("U235"), 235.0)) {
            OvLog().information(tr("UCPb DRS could not find U235."));
            if (textSetting(QStringLiteral("UIsotopeMode")).contains(QLatin1String("235")))
                throw std::runtime_error(tr("U isotope selection indicates mass 235, but a channel matching "
                                            "mass 235 was not found.")
                                             .toStdString());
        }
        const QString method = textSetting(QStringLiteral("CommonPbMethod"));
        if (!findByMass(QStringLiteral("Pb204"), 204.0)) {
            OvLog().information(tr("UCPb DRS could not find Pb204."));
            if (method == QStringLiteral("²⁰⁴Pb") || method == QStringLiteral("²⁰⁸Pb") ||
                method == QStringLiteral("²⁰⁸Pb (no Th)"))
                throw std::runtime_error(
                    tr("Common Pb method requires 204Pb, but a channel matching mass 204 was not found.")
                        .toStdString());
        }

        prepareChannels();
        const arma::uword points = m_data->indexTime()->n_elem;

        // The raw 207Pb/206Pb and the F76 mass-bias factor.
        const QSharedPointer<TimeSeriesData> pb207 = countChannel(QStringLiteral("Pb207"));
        const QSharedPointer<TimeSeriesData> pb206 = countChannel(QStringLiteral("Pb206"));
        const QSharedPointer<TimeSeriesData> ratio76 =
            registerChannel(QStringLiteral("Pb207/Pb206"), TimeSeriesData::tsIntermediate,
                            OstrelArray(*pb207->data() / *pb206->data()));
        OstrelArray F(points, arma::fill::ones);
        const QString reference = pbPbReference();
        if (reference == QLatin1String("Factor"))
            F.fill(pbPbFactor());
        else if (reference != QLatin1String("None"))
            F = pbPbFactorFromReference(reference, ratio76, points);
        forgetCachedResults({registerChannel(QStringLiteral("F76"), TimeSeriesData::tsIntermediate, F)});
        *pb207->data() %= F;
        forgetCachedResults({pb207});
        const OstrelArray corrected76 = *pb207->data() / *pb206->data();
        *ratio76->data() = corrected76;
        forgetCachedResults({ratio76});
        registerPb76Age(QStringLiteral("Pb207/Pb206"), TimeSeriesData::tsIntermediate, corrected76);

        emit message(tr("Doing common Pb correction..."));
        emit progress(38.0);
        OvLog().information(tr("Using %1 approach for UcomPbine DRS").arg(method));
        if (method == QStringLiteral("²⁰⁴Pb"))
            removeCommonPbFromStandard204();
        else if (method == QStringLiteral("²⁰⁷Pb"))
            removeCommonPbFromStandard207();
        else if (method == QStringLiteral("²⁰⁸Pb"))
            removeCommonPbFromStandard208(false);
        else if (method == QStringLiteral("²⁰⁸Pb (no Th)"))
            removeCommonPbFromStandard208(true);
        else
            // "None", the one choice left.
            OvLog().warning(
                tr("Kronvia UComPbine did not apply a common Pb correction to your reference material."));

        // Without thorium all of the reference material's 208Pb is common: nothing radiogenic is
        // left to calibrate 208Pb/232Th on.
        if (method == QStringLiteral("²⁰⁸Pb (no Th)") && calculate208232) {
            ResultWarnings::warn(
                tr("With the ²⁰⁸Pb (no Th) method all ²⁰⁸Pb of the reference material is taken as "
                   "common, so ²⁰⁸Pb/²³²Th cannot be calibrated on it: no ²⁰⁸Pb/²³²Th ratios or ages "
                   "are made."));
            calculate208232 = false;
        }

        emit message(tr("Calculating raw ratios and ages..."));
        emit progress(39.0);
        makeRawRatioAndAge(QStringLiteral("Pb206"), QStringLiteral("U238"),
                           numberSetting(QStringLiteral("l238")));
        emit progress(40.0);
        makeRawRatioAndAge(QStringLiteral("Pb207"), QStringLiteral("U235"),
                           numberSetting(QStringLiteral("l235")));
        emit progress(45.0);
        if (calculate208232)
            makeRawRatioAndAge(QStringLiteral("Pb208"), QStringLiteral("Th232"),
                               numberSetting(QStringLiteral("l232")));
        emit progress(50.0);

        const QSharedPointer<SelectionGroup> group = primaryGroup();
        emit message(tr("Compiling downhole data..."));
        doDownhole(channel(QStringLiteral("Pb206/U238")), group, Pb206_U238);
        emit progress(55.0);
        doDownhole(channel(QStringLiteral("Pb207/U235")), group, Pb207_U235);
        emit progress(60.0);
        if (calculate208232) doDownhole(channel(QStringLiteral("Pb208/Th232")), group, Pb208_Th232);
        emit progress(65.0);

        if (isPTAction()) {
            autoDownholeFit(Pb206_U238);
            autoDownholeFit(Pb207_U235);
            if (calculate208232) autoDownholeFit(Pb208_Th232);
            continueAfterDownholeFit();
            emit stage2Complete();
        } else {
            emit message(tr("Verify downhole fits and continue"));
            emit stage1Complete();
        }
    });
    finishStageOne(error);
}

void KronviaUComPbine::makeRawRatioAndAge(QString num, QString den, double l)
{
    makeRawRatio(num, den, l);
}

void KronviaUComPbine::doDownhole(QSharedPointer<TimeSeriesData> ratio, QSharedPointer<SelectionGroup> group,
                                  UPbRatio r)
{
    qCDebug(lcKronvia) << "Doing downhole for " << ratio->name() << group->name();
    const QSharedPointer<TimeSeriesData> beamSeconds = channel(QStringLiteral("BeamSeconds"));
    for (const QSharedPointer<Selection>& selection : group->selections()) {
        if (selection->isLinked()) continue;
        emit downholeSignal(OstrelArray(*beamSeconds->extractData(selection)),
                            OstrelArray(*ratio->extractData(selection)), r);
    }
    downholeReady[r] = compileDownholeProfile(ratio, group, ratioDisplayName(r),
                                              [this, r](const OstrelArray& times, const OstrelArray& means) {
                                                  emit downholeMean(times, means, r);
                                              });
}
