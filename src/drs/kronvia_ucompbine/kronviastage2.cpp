// Stage two of the common-Pb U-Pb scheme: down-hole correction with the accepted fits, drift
// correction against the primary reference material, the lead-lead correction, 238U/206Pb, U/Th,
// approximate concentrations, error correlations, propagated uncertainties and the stored fits.

#include "kronviaucompbine.h"

#include "datamanager/datamanager.h"
#include "kronvialogging.h"
#include "log/log.h"
#include "log/resultwarnings.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"

#include <stdexcept>

namespace {

// The three spellings that tie one ratio together: the channel stem that "DC " and "Final " are
// put in front of, the settings key of its decay constant, and the name of the accepted value in a
// reference material. Channel and accepted value spell the isotopes differently, "Pb206/U238"
// against "206Pb/238U", so one can't be used to look up the other.
struct RatioRow
{
    QString channel;
    QString decayConstant;
    QString referenceValue;
};

// Gives a row of null strings for anything but the three decay ratios. The callers in stage two
// come here after the eligible() test, which keeps higher enum values out.
RatioRow ratioRow(int r)
{
    switch (r) {
    case KronviaUComPbine::Pb206_U238:
        return {QStringLiteral("Pb206/U238"), QStringLiteral("l238"), QStringLiteral("206Pb/238U")};
    case KronviaUComPbine::Pb207_U235:
        return {QStringLiteral("Pb207/U235"), QStringLiteral("l235"), QStringLiteral("207Pb/235U")};
    case KronviaUComPbine::Pb208_Th232:
        return {QStringLiteral("Pb208/Th232"), QStringLiteral("l232"), QStringLiteral("208Pb/232Th")};
    default:
        return {};
    }
}

// The line is a parameter because __LINE__ has to be expanded at the place that logs; written in
// here it would name this helper instead.
QString continueOrigin(int line)
{
    return QStringLiteral("%1:%2 %3")
        .arg(QStringLiteral(__FILE__))
        .arg(line)
        .arg(QStringLiteral("KronviaUComPbine::continueAfterDownholeFit"));
}

} // namespace

// Divides the measured ratio by the normalised trend of its accepted fit and registers the result
// and its age as "DC" channels, which driftCorrect then reads by name. Errors are thrown to
// continueAfterDownholeFit, which turns them into a warning for this ratio and goes on with the
// others.
void KronviaUComPbine::downholeCorrect(UPbRatio r)
{
    const QSharedPointer<TimeSeriesData> beamSeconds = channel(QStringLiteral("BeamSeconds"));
    const RatioRow row = ratioRow(r);
    const double lambda = numberSetting(row.decayConstant);
    // R is a value of its own because the channel pointer it is read through is a temporary. BS
    // below can be a reference, since beamSeconds holds its channel until the method ends.
    const OstrelArray R = *channel(row.channel)->data();
    const OstrelArray& BS = *beamSeconds->data();
    const KronviaFitRecord& record = fitRecords[r];
    qCDebug(lcKronvia) << "Down-hole correction" << ratioKey(r) << record.fitFunction << record.param1
                       << record.param2 << record.param3 << record.param4 << record.param5;

    OstrelArray DC;
    // The fit type is a plain integer that KronviaFitRecord::fromMap rounds from whatever number
    // was stored, so it can lie outside the enum. The test relies on Linear being the lowest and
    // None the highest type; a new type has to go between them.
    if (record.fitFunction < Linear || record.fitFunction > None)
        throw std::runtime_error(
            QStringLiteral("The fit type %1 is not known.").arg(record.fitFunction).toStdString());
    // Without a fit the raw ratio is passed on unchanged, but still as a "DC" channel, because the
    // drift correction and the propagated uncertainties look for that name.
    if (record.fitFunction == None) {
        DC = R;
    } else {
        // Armadillo's own size check vanishes when it is built with ARMA_NO_DEBUG, while this one
        // stays. It also runs before the trend is evaluated.
        if (R.n_elem != BS.n_elem)
            throw std::logic_error("element-wise division: incompatible matrix dimensions");
        DC = R / DownholeFit::normalisedTrend(record.fitFunction, record.params(), BS, record.fitTime,
                                              record.fitValues);
    }
    registerChannel(QStringLiteral("DC ") + row.channel, TimeSeriesData::tsIntermediate, DC);
    registerDecayAge(QStringLiteral("DC ") + row.channel, TimeSeriesData::tsIntermediate, DC, lambda);
}

// Scales the down-hole corrected ratio so that the primary reference material lands on its
// accepted value at every time. It needs the "DC" channel of the same run, so downholeCorrect must
// have succeeded first. A missing accepted value gives a warning and false; other failures are
// thrown to the caller.
bool KronviaUComPbine::driftCorrect(UPbRatio r)
{
    qCDebug(lcKronvia) << "drift correct - " << ratioKey(r);
    const QString rmName = textSetting(QStringLiteral("ReferenceMaterial"));
    const QSharedPointer<SelectionGroup> group = primaryGroup();
    ReferenceMaterial* material = primaryMaterial();
    const RatioRow row = ratioRow(r);
    const double lambda = numberSetting(row.decayConstant);
    if (!material->hasResult(row.referenceValue)) {
        // Without the accepted value the final ratio would be 0 everywhere.
        ResultWarnings::warn(
            tr("Could not apply drift correction for %1: the reference material %2 has no \"%3\" value.")
                .arg(ratioDisplayName(r))
                .arg(rmName, row.referenceValue));
        return false;
    }
    const double v = material->result(row.referenceValue)->value();
    const QSharedPointer<TimeSeriesData> dc = channel(QStringLiteral("DC ") + row.channel);
    const OstrelArray S = splineThrough(group, dc, false);
    // Both operators work element by element, with S the primary's spline on the channel's time
    // points. With an accepted value of 0.18 and a spline of 0.20 at some point, the factor is 0.9
    // and a corrected ratio of 0.19 becomes 0.171.
    const OstrelArray Final = *dc->data() % (v / S);
    registerChannel(QStringLiteral("Final ") + row.channel, TimeSeriesData::tsOutput, Final);
    registerDecayAge(QStringLiteral("Final ") + row.channel, TimeSeriesData::tsOutput, Final, lambda);
    return true;
}

// Runs once the fits in fitRecords are accepted, with downholeReady telling which ratios take
// part. The steps hand data on through named channels, so their order matters: "DC" channels come
// first, then the "Final" ones made from them, then the correlations and uncertainties that look
// both up.
void KronviaUComPbine::continueAfterDownholeFit()
{
    OvLog().debugWithOrigin(QStringLiteral("Attempting to continue KronviaUComPbine DRS"),
                            continueOrigin(__LINE__));
    // The flag tells the caller (a template's run step) how this run ended.
    setFinishedSuccessfully(true);
    // Holds the ratios whose "DC" channel was made by this run. Entries left from the run before
    // would let the drift correction accept a ratio that failed this time.
    m_corrected.clear();

    const std::exception_ptr error = runGuarded([&] {
        emit progress(60.0);
        emit message(tr("Applying downhole corrections..."));
        const QList<UPbRatio> ratios = fitRecords.keys();
        // Shared by both loops below, so that a ratio is either in both or in neither. The first
        // test relies on Pb208_Th232 being the last decay ratio in the enum; the thorium ratio
        // also needs its own switch.
        auto eligible = [this](UPbRatio r) {
            if (r > Pb208_Th232) return false;
            if (r == Pb208_Th232 && !calculate208232) return false;
            return bool(downholeReady[r]);
        };
        for (UPbRatio r : ratios) {
            if (!eligible(r)) continue;
            // Each ratio has its own try, so one bad fit doesn't stop the rest. The insert comes
            // after the call and is reached only when the correction went through.
            try {
                downholeCorrect(r);
                m_corrected.insert(int(r));
            } catch (const std::exception& e) {
                ResultWarnings::warn(tr("Could not apply downhole correction for %1: %2")
                                         .arg(ratioDisplayName(r))
                                         .arg(QString::fromUtf8(e.what())));
                // A "DC" channel of an earlier run must not stand in for this one.
                const RatioRow row = ratioRow(r);
                for (const QString& name :
                     {QStringLiteral("DC ") + row.channel, QStringLiteral("DC %1 age").arg(row.channel)})
                    if (m_data->timeSeriesExists(name)) m_data->removeTimeSeries(channel(name));
            }
        }

        emit progress(70.0);
        emit message(tr("Calculating ²⁰⁷Pb/²⁰⁶Pb ratio & age..."));
        // Made straight from the two count rates, with no down-hole fit, so it doesn't depend on
        // downholeReady. Points where the 206Pb rate is 0 become infinite or NaN and stay in the
        // array.
        const OstrelArray dc76 =
            *countChannel(QStringLiteral("Pb207"))->data() / *countChannel(QStringLiteral("Pb206"))->data();
        const QSharedPointer<TimeSeriesData> dc76Channel =
            registerChannel(QStringLiteral("DC Pb207/Pb206"), TimeSeriesData::tsIntermediate, dc76);
        registerPb76Age(QStringLiteral("DC Pb207/Pb206"), TimeSeriesData::tsIntermediate, dc76);

        emit progress(80.0);
        emit message(tr("Doing drift correction..."));
        for (UPbRatio r : ratios) {
            if (!eligible(r)) continue;
            if (!m_corrected.count(int(r))) {
                ResultWarnings::warn(tr("Could not apply drift correction for %1: %2")
                                         .arg(ratioDisplayName(r))
                                         .arg(tr("its down-hole correction failed.")));
                // Final channels of an earlier run would stand for this run's results.
                const RatioRow row = ratioRow(r);
                for (const QString& name : {QStringLiteral("Final ") + row.channel,
                                            QStringLiteral("Final %1 age").arg(row.channel)})
                    if (m_data->timeSeriesExists(name)) m_data->removeTimeSeries(channel(name));
                continue;
            }
            try {
                driftCorrect(r);
            } catch (const std::exception& e) {
                ResultWarnings::warn(tr("Could not apply drift correction for %1: %2")
                                         .arg(ratioDisplayName(r))
                                         .arg(QString::fromUtf8(e.what())));
            }
        }

        // Lead-lead correction. The "Factor" was applied to the 207Pb count rate in stage one, so
        // "DC Pb207/Pb206" carries it already and it is not applied again.
        QString N = pbPbReference();
        OstrelArray final76;
        if (N == QLatin1String("None")) {
            N = textSetting(QStringLiteral("ReferenceMaterial"));
            final76 = dc76;
        } else if (N == QLatin1String("Factor")) {
            // The factor has no reference material of its own: the primary's excess
            // uncertainty is propagated onto 207Pb/206Pb.
            N = textSetting(QStringLiteral("ReferenceMaterial"));
            final76 = dc76;
        } else {
            const QSharedPointer<SelectionGroup> g = namedGroup(QStringLiteral("PbPbReferenceMaterial"), N);
            const double v = namedMaterial(QStringLiteral("PbPbReferenceMaterial"), N)
                                 ->result(QStringLiteral("207Pb/206Pb"))
                                 ->value();
            // The same scaling as in driftCorrect, here against the lead-lead material. An
            // accepted 0.06 over a spline of 0.05 gives a factor of 1.2, so a ratio of 0.10
            // becomes 0.12.
            final76 = dc76 % (v / splineThrough(g, dc76Channel, true));
        }
        registerChannel(QStringLiteral("Final Pb207/Pb206"), TimeSeriesData::tsOutput, final76);
        registerPb76Age(QStringLiteral("Final Pb207/Pb206"), TimeSeriesData::tsOutput, final76);
        // Has to follow the registration above, because it fetches "Final Pb207/Pb206" by name to
        // get a value for each selection.
        reportRatiosBelowPresentDay(final76);

        const QString rmName = textSetting(QStringLiteral("ReferenceMaterial"));
        makeFinalU238Pb206(primaryGroup(), primaryMaterial());
        // Every common-Pb method rewrites the reference material's 208Pb count rate.
        makeConcentrations(true);

        emit progress(88.0);
        emit message(tr("Doing error correlations..."));
        // Looks up four final channels by name, so it must follow all the corrections. No local
        // try surrounds it: a missing channel ends the guarded block and the run counts as
        // unsuccessful.
        registerAssociatedResults();

        emit progress(90.0);
        emit message(tr("Doing propagated uncertainties..."));
        auto propagate = [this](const QString& reference, const QStringList& outputs, const QString& material) {
            propagateOnto(reference, outputs, material);
        };
        // A failure for either uranium ratio leaves the guarded block and marks the run as failed.
        // The thorium and lead-lead calls below catch their own errors and only log them, so the
        // run goes on.
        if (downholeReady[Pb206_U238])
            propagate(QStringLiteral("DC Pb206/U238"),
                      {QStringLiteral("Final Pb206/U238"), QStringLiteral("Final Pb206/U238 age"),
                       QStringLiteral("Final U238/Pb206")},
                      rmName);
        if (downholeReady[Pb207_U235])
            propagate(QStringLiteral("DC Pb207/U235"),
                      {QStringLiteral("Final Pb207/U235"), QStringLiteral("Final Pb207/U235 age")}, rmName);
        if (calculate208232 && downholeReady[Pb208_Th232]) {
            try {
                propagate(QStringLiteral("DC Pb208/Th232"),
                          {QStringLiteral("Final Pb208/Th232"), QStringLiteral("Final Pb208/Th232 age")},
                          rmName);
            } catch (const std::exception& e) {
                qCDebug(lcKronvia) << e.what();
            }
        }
        try {
            propagate(QStringLiteral("DC Pb207/Pb206"),
                      {QStringLiteral("Final Pb207/Pb206"), QStringLiteral("Final Pb207/Pb206 age")}, N);
        } catch (const std::exception& e) {
            qCDebug(lcKronvia) << e.what();
        }

        // Reached only when nothing above threw out of the block, so a failed run adds no
        // citations.
        Session().appendCitation(SessionManager::references.value(SessionManager::UPbDownHole));
        Session().appendCitation(SessionManager::references.value(SessionManager::UCPb));
    });
    if (error) setFinishedSuccessfully(false);
    checkExceptions(error);

    // Puts the fits into the settings under their enum names. This must come before
    // setDRSSettings, which passes the settings on to the session.
    for (UPbRatio r : {Pb206_U238, Pb207_U235, Pb208_Th232})
        setSetting(ratioKey(r), fitRecords[r].toMap());
    Session().setDRSSettings(drsName(), settings());

    emit message(tr("Finished!"));
    emit progress(100.0);
    emit finished();
    emit m_data->dataChanged();
}


// Gathers the selections whose ratio is too low to have an age into a single warning. The whole
// channel is tested first, so the lookup for each selection is skipped when no point lies below
// the limit.
void KronviaUComPbine::reportRatiosBelowPresentDay(const OstrelArray& final76)
{
    // The radiogenic 207Pb/206Pb of an age near 0: λ235 ÷ (λ238 × 238U/235U). Below it the ratio has
    // no age, only a negative one.
    const double presentDay = m_model.l235() / (m_model.l238() * m_model.u238u235());
    const OstrelArray finite = final76.elem(arma::find_finite(final76));
    // The empty test must come first, since Armadillo's min() has no answer for an empty vector.
    if (finite.is_empty() || !(finite.min() < presentDay)) return;
    const QSharedPointer<TimeSeriesData> c = channel(QStringLiteral("Final Pb207/Pb206"));
    ResultsManager* results = Session().results();
    QStringList below;
    for (const QSharedPointer<SelectionGroup>& g :
         m_data->selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample))
        for (const QSharedPointer<Selection>& s : g->selections())
            if (results->result(s, c).value() < presentDay) below << s->name();
    if (below.isEmpty()) return;
    const int shown = 5;
    // Keeps the message short: with seven selections below the limit it names five, adds ", …" and
    // still reports the count as 7.
    QString names = QStringList(below.mid(0, shown)).join(QStringLiteral(", "));
    if (below.size() > shown) names += QStringLiteral(", …");
    ResultWarnings::warn(
        tr("%1 selections have a final ²⁰⁷Pb/²⁰⁶Pb below the present-day radiogenic value %2, which no "
           "age gives: their ²⁰⁷Pb/²⁰⁶Pb ages are NaN (%3).")
            .arg(below.size())
            .arg(presentDay)
            .arg(names));
}
