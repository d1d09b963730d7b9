/*
 * Turns the session's input channels into concentration channels by calibrating them against
 * external reference materials, with an internal standard per selection ("Full-Quant") or without
 * one. runDRS() starts runStages(), which passes one Run from stage to stage: index time, mask,
 * total lead, baseline subtraction, ratios, external standards, concentrations. Stages register
 * the channels they make with the data manager, and later stages find them by name ("_CPS",
 * "InternalStandard_", "_ppm") or by "DRSType", so names and order have to stay in step. An
 * exception that leaves a stage ends the run, and endRun() closes failed and successful runs
 * alike.
 */
#include "traceelements.h"

#include "traceschemecommon.h"
#include "quantificationtablemodel.h"
#include "panels/extrefmatexceptionstablemodel.h"
#include "panels/tracepanels.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "log/resultwarnings.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"

#include <QMetaEnum>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

using namespace TraceSchemeCommon;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QString kSchemeName = QStringLiteral("Trace Elements");
const QString kTotalLead = QStringLiteral("PbTotal");

// Searches channels of every type. The handlers in setupIndexTime() and calculateConcentrations()
// take a std::runtime_error from it to mean that there is no such channel; elsewhere that error
// ends the run.
QSharedPointer<TimeSeriesData> lookup(DataManager* data, const QString& name)
{
    return data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
}

// The property wins; the name is parsed only when the property gives no text.
QString elementOf(const QSharedPointer<TimeSeriesData>& channel)
{
    const QString element = text(channel, "Element");
    return element.isEmpty() ? elementOfName(channel->name()) : element;
}

// The index-time points that the internal-standard channel gives a selection's value: those in
// [start, end], the points the selection's statistics count (as the data manager's step channels
// do), and only for a selection of at least two points.
void copySelectionPoints(const OstrelArray& time, const OstrelArray& from, const QSharedPointer<Selection>& s,
                         OstrelArray& to)
{
    const auto begin = time.begin();
    // lower_bound finds the first point at or after the start, upper_bound the first one past the
    // end. With times 0, 1, 2, 3, 4 and a selection from 1 to 3, n is 1 and m is 4, so points 1 to
    // 3 are copied. Both searches need the index time in ascending order.
    const arma::uword n = arma::uword(std::lower_bound(begin, time.end(), s->startTimestamp()) - begin);
    const arma::uword m = arma::uword(std::upper_bound(begin, time.end(), s->endTimestamp()) - begin);
    // The indices are unsigned, so the test adds to n instead of subtracting: with an end before
    // the start, m - n would wrap round to a huge count. A selection from 1.5 to 2.5 in the times
    // above gives n = 2 and m = 3 and copies nothing.
    if (m < n + 2) return;
    to.subvec(n, m - 1) = from.subvec(n, m - 1);
}

} // namespace

// What one run gathers on its way through the stages. runStages() makes a new one each time, so it
// carries nothing over from an earlier run.
struct TraceElements::Run
{
    // The index channel's time, shared with the data manager and with the ratio and concentration
    // channels the run makes.
    QSharedPointer<OstrelArray> indexTime;
    // Null when "MaskResults" is off.
    QSharedPointer<OstrelArray> mask;
    // The number of input channels, a total lead made by this run included; the progress steps are
    // scaled by it.
    int channelCount = 0;
    // Internal-standard channel names in the order the selections name them, each with its element.
    QStringList internals;
    // Has the same length and order as internals, so one index serves both. Elements can repeat:
    // Ca43 and Ca44 both give Ca.
    QStringList internalElements;
    // Distinct material names; groups holds the selection group of each at the same index.
    QStringList externals;
    QList<QSharedPointer<SelectionGroup>> groups;
    // The channel exceptions and the default material, read once.
    QVariantMap exceptions;
    QString defaultMaterial;
};

TraceElements::TraceElements()
    : TraceSchemeBase(kSchemeName, TracePanels::Flavour::Classic, QMetaEnum::fromType<TraceElements::OutputUnits>())
    , PluginInterface(schemeMetaData(kSchemeName))
{
    // Qt has to know these types by name before a queued signal can carry them.
    qRegisterMetaType<TraceElements::OutputUnits>("TraceElements::OutputUnits");
    qRegisterMetaType<Result::Units>("Result::Units");
    setProperty("task_title", QStringLiteral("Trace Elements DRS"));

    // One switch per detection-limit method, kept with the settings and read by nothing: the run
    // computes no detection limits (the results page does).
    declareSettings({
        SettingDeclaration::yesNo(QStringLiteral("Longerich"), false).heldOnly(),
        SettingDeclaration::yesNo(QStringLiteral("Howell"), false).heldOnly(),
        SettingDeclaration::yesNo(QStringLiteral("Pettke"), false).heldOnly(),
    });
}

QObject* TraceElements::create()
{
    return OstrelPlugin::newInstance<TraceElements>();
}

QuantificationModelBase* TraceElements::newQuantificationModel(QObject* parent)
{
    // The table gives each selection one internal element, which agrees with the run: it reads
    // "Internal element" as a single channel name.
    return new QuantificationTableModel(m_data, parent);
}

void TraceElements::runDRS()
{
    OvLog().debugWithOrigin(tr("Attempting to run TraceElements DRS"),
                            ovOrigin(__FILE__, __LINE__, "TraceElements::runDRS"), QDateTime::currentDateTime());
    // Stored before the stages start, so the session has the settings of this run even when the
    // run fails.
    Session().setDRSSettings(drsName(), settings());

    std::exception_ptr error;
    try {
        runStages();
    } catch (const std::exception&) {
        // The exception is only kept here, so that every run leaves through endRun(), where a null
        // pointer means success.
        error = std::current_exception();
    } catch (...) {
        // A thrown object that is no std::exception has no text to show, so one with a text takes
        // its place.
        error = std::make_exception_ptr(std::runtime_error(tr("An unknown error ended the run.").toStdString()));
    }
    endRun(error);
}

void TraceElements::runStages()
{
    Run run;
    emit message(tr("Starting..."));
    emit progress(0.0);
    QElapsedTimer timer;
    timer.start();
    // The pattern is searched anywhere in a name: it takes the "External Sensitivity …" values too.
    clearSelectionProperties(QRegularExpression(QStringLiteral("Sensitivity.+")));
    // Standards an earlier run gave from its settings are given anew from these (before the total
    // lead and the count rates copy them).
    forgetStandardsFromSettings(m_data->timeSeriesList(TimeSeriesData::tsInput));

    // Comes before the calculating stages because the mask, the ratios and the concentrations are
    // all held on the index time.
    setupIndexTime(run);

    if (yesNoSetting(QStringLiteral("MaskResults"))) {
        emit message(tr("Making mask..."));
        emit progress(10.0);
        run.mask = createMask();
    }

    // Has to precede the input list taken below, so that the total is baseline-subtracted and
    // calibrated like a measured channel.
    makeTotalLead();
    Session().results()->update(QList<QSharedPointer<SelectionGroup>>(), QList<QSharedPointer<TimeSeriesData>>());

    emit message(tr("Interpolating onto index time and baseline subtracting..."));
    emit progress(25.0);
    const QList<QSharedPointer<TimeSeriesData>> inputs = m_data->timeSeriesList(TimeSeriesData::tsInput);
    run.channelCount = inputs.size();
    // The ratio and concentration stages read the count rates made here, by the suffix "_CPS" or
    // the tag "BaselineSubtracted".
    baselineSubtract(QSharedPointer<SelectionGroup>(), inputs, run.mask, 25, 35);

    if (yesNoSetting(QStringLiteral("Full-Quant"))) makeRatioChannels(run);
    // Fills run.groups, the calibration groups whose splines both branches below ask for.
    collectExternalStandards(run);

    if (yesNoSetting(QStringLiteral("Full-Quant"))) {
        makeInternalStandardChannels(run);
        calculateConcentrations(run);
        calculateYield();
    } else {
        calculateSemiQuantConcentrations(run);
    }

    storeExternalSensitivities();
    // Comes after the concentrations because both branches register their outputs in µg/g.
    if (convertToWeightPercentRequested()) convertOwnOutputsToWeightPercent(m_data, m_RMs, drsName());

    qCDebug(lcTraceSchemes) << "Done DRS - " << timer.elapsed();
    Session().appendCitation(SessionManager::references.value(SessionManager::TraceElements));
    OvLog().information(tr("Trace Elements DRS finished."), QDateTime::currentDateTime());
    emit message(tr("Done"));
    emit progress(100.0);
}

void TraceElements::endRun(std::exception_ptr error)
{
    if (error) {
        // The failure is marked before finished() is emitted below, because the base acts on that
        // signal.
        setFinishedSuccessfully(false);
        checkExceptions(error);
    }
    // Guarded separately: a std::exception from this update becomes a warning, and finished()
    // still goes out to whoever waits for the end of the run.
    try {
        Session().results()->update(QList<QSharedPointer<Selection>>(), QList<QSharedPointer<TimeSeriesData>>());
    } catch (const std::exception& e) {
        ResultWarnings::warn(
            tr("The results could not be brought up to date after the run: %1").arg(QString::fromUtf8(e.what())));
    }
    // The base hands finished() on to the data manager's drsFinishedSuccessfully().
    emit finished();
    // Emitted after a failed run too, since the stages before the failure may already have
    // registered channels.
    emit m_data->dataChanged();
}

void TraceElements::setupIndexTime(Run& run)
{
    emit message(tr("Setting up index time..."));
    emit progress(5.0);
    const QString name = textSetting(QStringLiteral("IndexChannel"));
    // An empty name and an unknown one get different messages, and both end the run.
    if (name.isEmpty()) throw std::runtime_error(tr("Index channel is empty?").toStdString());
    QSharedPointer<TimeSeriesData> channel;
    try {
        channel = lookup(m_data, name);
    } catch (const std::runtime_error&) {
        throw std::runtime_error(
            tr("Could not get time series data for the specified index channel: %1").arg(name).toStdString());
    }
    run.indexTime = channel->time();
    m_data->setIndexTime(run.indexTime);
}

// Adds the sum of the lead input channels as one more input channel: points of 10, 20 and 30 give
// 60. The total is an extra, so an exception here becomes a warning and the run goes on without
// it.
void TraceElements::makeTotalLead()
{
    try {
        QList<QSharedPointer<TimeSeriesData>> leads =
            m_data->timeSeriesList(TimeSeriesData::tsInput, {{QStringLiteral("Element"), QStringLiteral("Pb")}});
        // The total of an earlier run is an input channel with the element Pb as well. Left in, it
        // would be added to its own parts: 10, 20, 30 and an old total of 60 would give 120.
        leads.erase(std::remove_if(leads.begin(), leads.end(),
                                   [](const QSharedPointer<TimeSeriesData>& c) { return c->name() == kTotalLead; }),
                    leads.end());
        // With a single lead channel the total would be a mere copy, and with none there is
        // nothing to sum.
        if (leads.size() < 2) return;

        const QSharedPointer<TimeSeriesData>& first = leads.first();
        QStringList names;
        for (const QSharedPointer<TimeSeriesData>& lead : qAsConst(leads))
            names.append(lead->name());
        // Copies the values; adding to the first channel's own array would change its measured
        // counts.
        auto sum = QSharedPointer<OstrelArray>::create(*first->data());
        auto time = QSharedPointer<OstrelArray>::create(*first->time());
        // Adds by position, so the lead channels need as many points as the first one, whose time
        // the total takes.
        for (int i = 1; i < leads.size(); ++i)
            *sum += *leads.at(i)->data();

        auto total = QSharedPointer<TimeSeriesData>::create(kTotalLead, TimeSeriesData::tsInput, time, sum);
        total->setProperty("DRS", drsName());
        total->setProperty("Element", QStringLiteral("Pb"));
        total->setProperty("Mass", QStringLiteral("Total"));
        total->setProperty("Machine Name", first->property("Machine Name"));
        total->setProperty("Units", QStringLiteral("CPS"));
        total->setProperty("Calculated from", names.join(QLatin1Char(';')));
        // The total is calibrated against the same material as the first lead channel. If that has
        // none, the property stays unset and collectExternalStandards() falls back on the default
        // material.
        if (first->property("External standard").isValid())
            total->setProperty("External standard", first->property("External standard"));
        if (first->property("BackgroundSubtracted").isValid())
            total->setProperty("BackgroundSubtracted", first->property("BackgroundSubtracted"));
        adopt(total);
        m_data->registerTimeSeries(TimeSeriesData::tsInput, total, true);
    } catch (const std::exception& e) {
        ResultWarnings::warn(tr("There was a problem computing total Pb: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Divides the baseline-subtracted channels by each internal standard the selections name. Sr88
// over Ca43 becomes "Sr88_CPS/Ca43_CPS"; calculateConcentrations() builds the same name to find
// the ratio, so the two must be changed together.
void TraceElements::makeRatioChannels(Run& run)
{
    qCDebug(lcTraceSchemes) << "*** CREATE RATIO CHANNELS ***";
    emit message(tr("Creating ratio channels"));
    emit progress(35.0);
    int k = 0;

    for (const QSharedPointer<SelectionGroup>& group : m_data->selectionGroups())
        for (const QSharedPointer<Selection>& s : group->selections()) {
            const QVariant name = s->property(QStringLiteral("Internal element"));
            if (!name.isValid()) continue;
            const QString w = name.toString();
            // Each name is kept once, in the order first met. calculateConcentrations() makes its
            // passes in this order, so it also settles which pass comes last.
            if (!w.isEmpty() && !run.internals.contains(w)) run.internals.append(w);
        }
    for (const QString& w : qAsConst(run.internals))
        run.internalElements.append(elementOfName(w));
    qCDebug(lcTraceSchemes) << "Internal standard elements used:" << run.internals;

    // The list is taken before any ratio is made, and ratios carry another "DRSType", so no ratio
    // is divided a second time.
    const QList<QSharedPointer<TimeSeriesData>> rates = m_data->timeSeriesList(
        TimeSeriesData::tsIntermediate, {{QStringLiteral("DRSType"), QStringLiteral("BaselineSubtracted")}});
    for (const QString& w : qAsConst(run.internals)) {
        const QString internalRate = w + QStringLiteral("_CPS");
        // An internal standard without a count-rate channel ends the run here.
        const QSharedPointer<OstrelArray> W = lookup(m_data, internalRate)->data();
        for (const QSharedPointer<TimeSeriesData>& c : rates) {
            emit progress(35.0 + double(k) * 15.0 / double(run.channelCount));
            // A channel over itself would tell nothing, and calculateConcentrations() leaves out
            // the same pair.
            if (c->name() == internalRate || c->name().contains(QLatin1String("TotalBeam"))) continue;
            // Numerator and divisor are both on the index time, so they divide point by point. A
            // zero count rate in W gives an infinite or NaN point, not an exception.
            auto ratio = QSharedPointer<OstrelArray>::create(*c->data() / *W);
            auto channel = QSharedPointer<TimeSeriesData>::create(c->name() + QLatin1Char('/') + internalRate,
                                                                  TimeSeriesData::tsIntermediate, run.indexTime, ratio);
            // makeInternalStandardChannels() collects the ratios by this tag to make their
            // splines.
            channel->setProperty("DRSType", QStringLiteral("RatioToInternal"));
            channel->setProperty("Units", QStringLiteral("none"));
            channel->setProperty("Element", c->property("Element"));
            channel->setProperty("Mass", c->property("Mass"));
            channel->setProperty("Calculated from", c->name() + QStringLiteral(" and ") + internalRate);
            channel->setProperty("DRS", drsName());
            adopt(channel);
            m_data->registerTimeSeries(TimeSeriesData::tsIntermediate, channel, true);
            ++k;
        }
    }
}

// Gathers the external standards of the input channels and gives the default material to channels
// that name none. It has to run before either concentration stage, since both take their
// calibration groups from it.
void TraceElements::collectExternalStandards(Run& run)
{
    qCDebug(lcTraceSchemes) << "*** REFERENCE MATERIAL SPLINES ***";
    emit message(tr("Updating reference material splines..."));
    emit progress(50.0);
    // Read whether a channel takes them or not: a material the session does not hold ends the run.
    run.defaultMaterial = materialSetting(QStringLiteral("DefaultRefMat"));
    run.exceptions = exceptionsSetting();
    for (const QSharedPointer<TimeSeriesData>& channel : m_data->timeSeriesList(TimeSeriesData::tsInput)) {
        if (channel->name().contains(QLatin1String("TotalBeam"))) continue;
        QString standard = text(channel, "External standard");
        if (standard.isEmpty()) {
            standard = run.defaultMaterial;
            giveStandardFromSettings(channel, standard.isEmpty() ? QVariant() : QVariant(standard));
        }
        // Channels on the materials A, B and A give the externals A and B and two groups in the
        // same order; a group listed twice would only be updated twice.
        if (!standard.isEmpty() && !run.externals.contains(standard)) {
            run.externals.append(standard);
            run.groups.append(m_data->selectionGroup(standard));
        }
    }
    OvLog().debug(tr("External standards used: ") + run.externals.join(QLatin1Char(';')), QDateTime::currentDateTime());
    // Without a calibration group there is no spline to divide by, so the run stops before any
    // concentration is tried.
    if (run.externals.isEmpty())
        throw std::runtime_error(
            tr("No external standards specified. Please set some and run the DRS again.").toStdString());
}

// Prepares what calculateConcentrations() takes for granted: a spline of each ratio through the
// external standards' groups, and for each internal element a channel of the values entered for
// the selections.
void TraceElements::makeInternalStandardChannels(Run& run)
{
    qCDebug(lcTraceSchemes) << "*** INTERNAL CHANNELS ***";
    emit message(tr("Making internal standard channels..."));
    emit progress(60.0);
    const QList<QSharedPointer<TimeSeriesData>> ratios = m_data->timeSeriesList(
        TimeSeriesData::tsIntermediate, {{QStringLiteral("DRSType"), QStringLiteral("RatioToInternal")}});
    Session().results()->update(run.groups, ratios);
    Session().splines()->update(run.groups, ratios);

    // One channel per element, over the selections of every name of that element (two isotopes of
    // one element share it).
    QStringList done;
    for (int i = 0; i < run.internals.size(); ++i) {
        const QString e = run.internalElements.at(i);
        // The internals Ca43, Ca44 and Si29 have the elements Ca, Ca and Si: the second Ca is
        // passed over and two channels are made.
        if (done.contains(e)) continue;
        done.append(e);
        qCDebug(lcTraceSchemes) << "Index element = " << e;
        QList<QSharedPointer<Selection>> selections;
        for (const QSharedPointer<SelectionGroup>& group : m_data->selectionGroups())
            for (const QSharedPointer<Selection>& s : group->selections()) {
                const QString name = s->property(QStringLiteral("Internal element")).toString();
                // The name is looked up exactly and then compared by element, so a Ca44 selection
                // joins the Ca channel. An empty or missing name gives -1 and is left out.
                const int k = run.internals.indexOf(name);
                if (k >= 0 && run.internalElements.at(k) == e) selections.append(s);
            }
        m_data->createTimeSeriesFromMetaData(QStringLiteral("Internal value"), selections,
                                             QStringLiteral("InternalStandard_%1").arg(e), kNaN, kNaN);
    }
}

// Takes each input channel through one pass per internal standard and merges the passes in the
// channel's "_ppm" output. It depends on the ratios of makeRatioChannels() and on the splines and
// value channels of makeInternalStandardChannels().
void TraceElements::calculateConcentrations(Run& run)
{
    qCDebug(lcTraceSchemes) << "*** CALCULATE CONCENTRATIONS ***";
    emit message(tr("Calculating concentrations..."));
    emit progress(70.0);
    SplineManager* splines = Session().splines();
    // Updates the count-rate splines only; the ratio splines used further down are those of
    // makeInternalStandardChannels().
    splines->update(run.groups,
                    m_data->timeSeriesList(TimeSeriesData::tsIntermediate,
                                           {{QStringLiteral("DRSType"), QStringLiteral("BaselineSubtracted")}}));

    // Each internal standard quantifies the selections that name it, and only those, and only with a
    // value it can use: a number that is not 0, in known units (wt% when none are given). A value in
    // units that are no units key is unknown (the internal-standard channel would read it as wt%).
    // Selections whose internal standard cannot be used, by group and by what is wrong in the order
    // met: one warning each.
    struct Unusable
    {
        QString group;
        InternalStandardProblem problem;
        QStringList selections;
    };
    QList<Unusable> unusable;
    // Held by address, so selections that share a name stay apart. The groups keep the selections
    // alive meanwhile.
    QSet<const Selection*> excluded;
    for (const QSharedPointer<SelectionGroup>& group :
         m_data->selectionGroups(SelectionGroup::sgSample | SelectionGroup::sgReferenceMaterial))
        for (const QSharedPointer<Selection>& s : group->selections()) {
            // Linked selections are not tested, so they never enter excluded.
            if (s->isLinked()) continue;
            const QString name = s->property(QStringLiteral("Internal element")).toString();
            const InternalStandardProblem problem = internalStandardProblem(
                name.isEmpty() ? QStringList() : QStringList{name}, s->property(QStringLiteral("Internal value")),
                s->property(QStringLiteral("Internal units")), true);
            if (!problem.isProblem()) continue;
            excluded.insert(s.data());
            // Selections of one group with the same problem.has share an entry; the warning then
            // shows the problem.have of the first of them.
            const auto same = std::find_if(unusable.begin(), unusable.end(), [&](const Unusable& u) {
                return u.group == group->name() && u.problem.has == problem.has;
            });
            if (same != unusable.end())
                same->selections << s->name();
            else
                unusable.append({group->name(), problem, {s->name()}});
        }
    for (const Unusable& u : qAsConst(unusable))
        ResultWarnings::warnAboutSelections(u.group, u.selections, u.problem.has, u.problem.have);
    // One array per internal standard, at the same index as run.internals.
    QList<OstrelArray> internalValues;
    for (int i = 0; i < run.internals.size(); ++i) {
        const OstrelArray& all = *lookup(m_data, QStringLiteral("InternalStandard_%1").arg(run.internalElements.at(i)))->data();
        // Starts as NaN throughout. NaN passes through the product below, so a pass gives numbers
        // only where a selection that is not excluded names its standard.
        OstrelArray own(all.n_elem, arma::fill::value(kNaN));
        for (const QSharedPointer<SelectionGroup>& group : m_data->selectionGroups())
            for (const QSharedPointer<Selection>& s : group->selections()) {
                // Compared by full name, although the value channel is shared by element: a Ca44
                // selection gets nothing in the pass for Ca43.
                if (s->property(QStringLiteral("Internal element")).toString() != run.internals.at(i)) continue;
                if (excluded.contains(s.data())) continue;
                copySelectionPoints(*run.indexTime, all, s, own);
            }
        internalValues.append(own);
    }
    // A material's missing value fails every channel it calibrates alike: it is told once.
    QSet<QString> told;
    const auto warnOnce = [&told](const QString& text, const QString& origin) {
        if (told.contains(text)) return;
        told.insert(text);
        ResultWarnings::warn(text, origin);
    };

    const QString origin = QStringLiteral("Concentration calculation in TraceElements DRS");
    const QVariantMap& exceptions = run.exceptions;
    const QString& defaultRM = run.defaultMaterial;
    int k = 0;
    for (const QSharedPointer<TimeSeriesData>& x : m_data->timeSeriesList(TimeSeriesData::tsInput)) {
        emit progress(70.0 + double(k) * 20.0 / double(run.channelCount));
        if (x->name().contains(QLatin1String("TotalBeam"))) continue;

        QString standard = text(x, "External standard");
        if (standard.isEmpty()) {
            if (exceptions.contains(x->name())) {
                giveStandardFromSettings(x, exceptions.value(x->name()));
                standard = text(x, "External standard");
                qCDebug(lcTraceSchemes) << "Found a channel exception: " << x->name()
                                        << ". It is now using the ref mat: " << standard;
            } else {
                standard = defaultRM;
                giveStandardFromSettings(x, defaultRM.isEmpty() ? QVariant() : QVariant(defaultRM));
            }
        }
        ReferenceMaterial* rm = m_RMs->referenceMaterial(standard);
        const QSharedPointer<SelectionGroup> group = m_data->selectionGroup(standard);
        // A group set to have no spline costs only this channel, with an error in the log. A
        // spline that is missing without that setting ends the run further down.
        if (group->splineType() == Interpolator::NoData) {
            const QString why = tr("The reference group %1 was supposed to be used for calibration of the channel %2 but "
                                   "its spline type was \"No Data\". This channel has been skipped.")
                                    .arg(group->name(), x->name());
            qCDebug(lcTraceSchemes) << why;
            OvLog().errorWithOrigin(why, QString::fromUtf8(Q_FUNC_INFO), QDateTime::currentDateTime());
            continue;
        }
        const QString el = elementOf(x);
        emit message(tr("Calculating concentrations for %1").arg(x->name()));

        for (int i = 0; i < run.internals.size(); ++i) {
            const QString& w = run.internals.at(i);
            const QString& e = run.internalElements.at(i);
            // There is no ratio of a channel to itself, so an internal standard's own channel gets
            // its concentration only from the passes of the other internal standards.
            if (x->name() == w) continue;

            const QSharedPointer<TimeSeriesData> ratio =
                lookup(m_data, x->name() + QStringLiteral("_CPS/") + w + QStringLiteral("_CPS"));
            const QSharedPointer<TimeSeriesData> spline = splines->spline(group, ratio);
            if (!spline)
                throw std::runtime_error(tr("The channel %1 has no spline through %2.").arg(ratio->name(), group->name()).toStdString());

            // Both values come from the external standard: the internal element's and the
            // channel's own. If either is missing, only this pass is left out and the next
            // internal standard is tried.
            const Result* internal = nullptr;
            try {
                internal = rm->result(e);
            } catch (const std::exception& ex) {
                qCDebug(lcTraceSchemes) << "Warning:" << ex.what();
                warnOnce(tr("There was an error in getting the concentration of the IS (%1) from the Ref Mat %2")
                             .arg(e, rm->name()),
                         origin);
                continue;
            }
            const Result* analyte = nullptr;
            try {
                analyte = rm->result(el);
            } catch (const std::exception& ex) {
                qCDebug(lcTraceSchemes) << "Warning:" << ex.what();
                warnOnce(tr("There was an error in getting the concentration of the element of interest %1 from the "
                            "Ref Mat %2")
                             .arg(el, rm->name()),
                         origin);
                continue;
            }
            // Both are read in ppm, so their quotient does not depend on the units in which the
            // material states them.
            const double Ce = internal->valueInUnits(Result::ppm);
            const double Cel = analyte->valueInUnits(Result::ppm);

            // The sample's ratio over the material's, times the internal value, times the
            // material's ratio of analyte to internal element; % is Armadillo's element-wise
            // product. The factor 10000 takes wt% to ppm. With a ratio of 0.02, a spline of 0.04,
            // an internal value of 10 wt%, Cel = 50 and Ce = 100000, this is 0.5 * 10 * 10000 *
            // 0.0005 = 25 ppm.
            auto c = QSharedPointer<OstrelArray>::create(*ratio->data() / *spline->data() % internalValues.at(i) *
                                                         10000.0 * (Cel / Ce));
            // Each internal standard gives numbers only inside its own selections: the channel made
            // for the previous one fills the rest.
            try {
                // If selection A names Ca43 and B names Si29, the Ca43 pass gives numbers in A
                // only; the Si29 pass gives those in B and takes A from the channel registered
                // before. NaN and infinite points are replaced and finite ones stay, so where two
                // passes both give a number, the later one holds.
                const OstrelArray& earlier = *lookup(m_data, x->name() + QStringLiteral("_ppm"))->data();
                // An array of another length cannot be matched point by point, so nothing is taken
                // from it.
                if (earlier.n_elem == c->n_elem)
                    for (arma::uword j = 0; j < c->n_elem; ++j)
                        if (!std::isfinite((*c)[j])) (*c)[j] = earlier[j];
            } catch (const std::runtime_error&) {
                // The first internal standard of this channel.
            }

            // Each pass registers under the same name, which is how the next one finds the numbers
            // gathered so far.
            auto channel = QSharedPointer<TimeSeriesData>::create(x->name() + QStringLiteral("_ppm"),
                                                                  TimeSeriesData::tsOutput, run.indexTime, c);
            channel->setProperty("Element", x->property("Element"));
            channel->setProperty("Mass", x->property("Mass"));
            channel->setProperty("Units", QString::fromUtf8("\u00B5g.g-1"));
            channel->setProperty("AssociatedInputChannel", x->name());
            channel->setProperty("Reference Material", rm->name());
            const double ue = relativeUncertainty(*internal);
            const double uel = relativeUncertainty(*analyte);
            // Independent relative uncertainties of a quotient add in quadrature: 0.03 and 0.04
            // give 0.05. If either is unknown, the property is left unset instead of holding a
            // partial figure.
            if (!std::isnan(internal->uncertainty()) && !std::isnan(analyte->uncertainty()))
                channel->setProperty("Reference Material uncertainty", std::sqrt(ue * ue + uel * uel));
            channel->setProperty("DRS", drsName());
            adopt(channel);
            m_data->registerTimeSeries(TimeSeriesData::tsOutput, channel, true);
            ++k;
        }
    }
}

// Calibrates the count rates directly, without ratios or internal standards, so it needs only the
// baseline-subtracted channels and the groups of collectExternalStandards(). It makes a single
// pass per channel and has nothing to merge.
void TraceElements::calculateSemiQuantConcentrations(Run& run)
{
    emit message(tr("Calculating SQ concentrations..."));
    emit progress(50.0);
    SplineManager* splines = Session().splines();
    splines->update(run.groups, m_data->timeSeriesList(TimeSeriesData::tsIntermediate));

    QSet<QString> told;
    for (const QSharedPointer<TimeSeriesData>& x : m_data->timeSeriesList(TimeSeriesData::tsInput)) {
        if (x->name().contains(QLatin1String("TotalBeam"))) continue;
        const QString el = elementOf(x);
        const QString standard = text(x, "External standard");
        // The default material has already been given to channels without a standard, so an empty
        // name here means that there is no default either; the channel gets no output.
        if (standard.isEmpty()) continue;
        ReferenceMaterial* rm = m_RMs->referenceMaterial(standard);
        const QSharedPointer<SelectionGroup> group = m_data->selectionGroup(standard);
        const QSharedPointer<TimeSeriesData> cps = lookup(m_data, x->name() + QStringLiteral("_CPS"));
        const QSharedPointer<TimeSeriesData> spline = splines->spline(group, cps);
        // A missing spline ends the run, while a value the material lacks, handled below, costs
        // only this channel.
        if (!spline)
            throw std::runtime_error(tr("The channel %1 has no spline through %2.").arg(cps->name(), group->name()).toStdString());

        const Result* analyte = nullptr;
        try {
            analyte = rm->result(el);
        } catch (const std::runtime_error& ex) {
            qCDebug(lcTraceSchemes) << "Warning:" << ex.what();
            const QString text = tr("There was an error in getting the concentration of the element of interest "
                                    "(%1) from the Ref Mat %2")
                                     .arg(el, rm->name());
            // Channels of one element share the material's missing value: it is told once.
            if (!told.contains(text))
                ResultWarnings::warn(text, QStringLiteral("Semi-Quant concentration calculation in TraceElements DRS"));
            told.insert(text);
            continue;
        }
        // The material's concentration scaled by the count rates: 2000 counts per second against a
        // spline of 10000 for a material with 500 ppm give 100 ppm.
        auto c = QSharedPointer<OstrelArray>::create(*cps->data() * analyte->valueInUnits(Result::ppm) / *spline->data());

        auto channel = QSharedPointer<TimeSeriesData>::create(x->name() + QStringLiteral("_ppm"), TimeSeriesData::tsOutput,
                                                              run.indexTime, c);
        channel->setProperty("Element", x->property("Element"));
        channel->setProperty("Mass", x->property("Mass"));
        channel->setProperty("Units", QString::fromUtf8("\u00B5g.g-1"));
        channel->setProperty("AssociatedInputChannel", x->name());
        channel->setProperty("Reference Material", rm->name());
        // Only the analyte's uncertainty enters, as no internal standard takes part.
        if (!std::isnan(analyte->uncertainty()))
            channel->setProperty("Reference Material uncertainty", relativeUncertainty(*analyte));
        channel->setProperty("DRS", drsName());
        adopt(channel);
        m_data->registerTimeSeries(TimeSeriesData::tsOutput, channel, true);
    }
}

#include "moc_traceelements.cpp"
