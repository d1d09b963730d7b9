// Stage 1 of the U-Pb scheme: channel discovery, index time, beam seconds, mask, baselines, raw
// ratios and ages, and the down-hole compilation and fits of each ratio.

#include "upbgeochronology.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "upblogging.h"

#include <cmath>
#include <stdexcept>

namespace {

const QString kRunOrigin = QStringLiteral("UPbGeochronology::runDRS");

// Whether the reference material holds a value of that name other than 0 (NaN counts as not 0).
bool hasNonZeroValue(ReferenceMaterial* material, const QString& name)
{
    return material->hasResult(name) && material->result(name)->value() != 0.0;
}

} // namespace

void UPbGeochronology::runDRS()
{
    OvLog().debugWithOrigin(QStringLiteral("Attempting to run UPbGeochronology DRS"), kRunOrigin);
    // A template calls the run directly: an earlier run's failure must not stick.
    setFinishedSuccessfully(true);
    Session().setDRSSettings(drsName(), settings());

    // What the last run found says nothing about this one's channels.
    calculatePb208Th232 = true;
    channelNames.clear();

    const std::exception_ptr error = runGuarded([&] {
        // Settings that cannot be used, and a primary the session does not hold, end the run before
        // it changes anything.
        refuseUnusableHeldSettings();
        primaryMaterial();
        primaryGroup();
        if (isPTAction()) prepareRecordsForTemplateRun();
        for (FitRatio r : {Pb206_U238, Pb207_U235, Pb208_Th232})
            resetFitRecord(r);

        emit message(tr("Starting..."));
        emit progress(0.0);

        // The age lookup follows the constants of this run.
        const std::shared_ptr<const AgeLookup> lookup = ageLookup();
        ageGrid = lookup->ages;
        ratio76Grid = lookup->ratios;

        auto findByMass = [this](const QString& key, double mass) {
            const QString name = inputChannelByMass(mass);
            if (!name.isEmpty()) channelNames[key] = name;
            return !name.isEmpty();
        };
        if (!findByMass(QStringLiteral("Pb208"), 208.0)) {
            OvLog().information(tr("U-Pb Geochronology DRS could not find Pb208. 208Pb/232Th channels will not be "
                                   "calculated"));
            calculatePb208Th232 = false;
        }
        if (!findByMass(QStringLiteral("Th232"), 232.0)) {
            OvLog().information(tr("U-Pb Geochronology DRS could not find Th232. 208Pb/232Th channels will not be "
                                   "calculated"));
            calculatePb208Th232 = false;
        }
        if (!findByMass(QStringLiteral("Pb206"), 206.0) || !findByMass(QStringLiteral("Pb207"), 207.0) ||
            !findByMass(QStringLiteral("U238"), 238.0))
            throw std::runtime_error(tr("A required channel (one or more of 206, 207, 238) is missing.").toStdString());
        if (!findByMass(QStringLiteral("U235"), 235.0) &&
            textSetting(QStringLiteral("UIsotopeMode")).contains(QLatin1String("235"))) {
            OvLog().information(tr("U-Pb Geochron DRS could not find U235."));
            throw std::runtime_error(
                tr("U isotope selection indicates mass 235, but a channel matching mass 235 was not found.")
                    .toStdString());
        }
        OvLog().debugWithOrigin(
            QStringLiteral("Calculating 208/232 ratios?  %1").arg(calculatePb208Th232 ? 1 : 0), kRunOrigin);

        prepareChannels();

        emit message(tr("Calculating raw ratios and ages..."));
        emit progress(35.0);
        makeRawRatioAndAge(QStringLiteral("Pb206"), QStringLiteral("U238"), numberSetting(QStringLiteral("l238")));
        emit progress(40.0);
        makeRawRatioAndAge(QStringLiteral("Pb207"), QStringLiteral("U235"), numberSetting(QStringLiteral("l235")));
        emit progress(45.0);
        if (calculatePb208Th232)
            makeRawRatioAndAge(QStringLiteral("Pb208"), QStringLiteral("Th232"), numberSetting(QStringLiteral("l232")));

        ReferenceMaterial* material = primaryMaterial();
        if (calculatePb208Th232 && hasNonZeroValue(material, QStringLiteral("208Pb/206Pb")))
            registerChannel(QStringLiteral("Pb208/Pb206"), TimeSeriesData::tsIntermediate,
                            *countChannel(QStringLiteral("Pb208"))->data() /
                                *countChannel(QStringLiteral("Pb206"))->data());
        if (calculatePb208Th232 && hasNonZeroValue(material, QStringLiteral("232Th/238U")))
            registerChannel(QStringLiteral("Th232/U238"), TimeSeriesData::tsIntermediate,
                            *countChannel(QStringLiteral("Th232"))->data() /
                                *countChannel(QStringLiteral("U238"))->data());

        emit progress(50.0);
        const QSharedPointer<SelectionGroup> group = primaryGroup();
        emit message(tr("Compiling downhole data..."));
        doDownhole(channel(QStringLiteral("Pb206/U238")), group, Pb206_U238);
        emit progress(55.0);
        doDownhole(channel(QStringLiteral("Pb207/U235")), group, Pb207_U235);
        emit progress(60.0);
        if (calculatePb208Th232) doDownhole(channel(QStringLiteral("Pb208/Th232")), group, Pb208_Th232);
        emit progress(65.0);

        if (isPTAction()) {
            autoDownholeFit(Pb206_U238);
            autoDownholeFit(Pb207_U235);
            if (calculatePb208Th232) autoDownholeFit(Pb208_Th232);
            continueAfterDownholeFit();
            if (finishedSuccessfully()) emit stage2Complete();
        } else {
            emit message(tr("Verify downhole fits and continue"));
            emit stage1Complete();
        }
    });
    finishStageOne(error);
}

void UPbGeochronology::makeRawRatioAndAge(QString num, QString den, double l)
{
    makeRawRatio(num, den, l);
}

void UPbGeochronology::doDownhole(QSharedPointer<TimeSeriesData> ratio, QSharedPointer<SelectionGroup> group,
                                  FitRatio r)
{
    qCDebug(lcUPb) << "Doing downhole for " << ratio->name() << group->name();
    const QSharedPointer<TimeSeriesData> beamSeconds = channel(QStringLiteral("BeamSeconds"));
    for (const QSharedPointer<Selection>& selection : group->selections()) {
        if (selection->isLinked()) continue;
        emit downholeSignal(selection, OstrelArray(*beamSeconds->extractData(selection)),
                            OstrelArray(*ratio->extractData(selection)), r);
    }

    downholeCompiled[r] = compileDownholeProfile(
        ratio, group, QString::number(int(r)),
        [this, r](const OstrelArray& axis, const OstrelArray& means) { emit downholeMean(axis, means, r); });
}

void UPbGeochronology::autoDownholeFit(FitRatio r)
{
    FitRecord& record = fitRecords[r];
    try {
        const DownholeFit::Curve curve =
            DownholeFit::fitProfile(record.fitFunction, record.meanTimes, record.meanValues, record.startTrim,
                                    record.endTrim);
        record.fitTimes = curve.times;
        record.fitValues = curve.values;
        for (std::size_t i = 0; i < curve.parameters.size() && i < 5; ++i) record.setParam(int(i) + 1, curve.parameters[i]);
    } catch (const std::exception& e) {
        qCDebug(lcUPb) << "Failed to do auto fit for " << r << ":" << e.what();
    }
}
