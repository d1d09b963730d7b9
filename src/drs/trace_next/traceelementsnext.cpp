/*
 * Calculates concentrations for each input channel of a laser-ablation style time series, in one
 * of three ways: with ratio channels to the internal standards, from semi-quantitative values
 * scaled to the internal standards, or semi-quantitatively alone. runDRS() wraps runStages(), and
 * endRun() follows whether or not that threw. Shared lookups such as m_quantified, m_points,
 * m_standards and channelCache are filled first on the calling thread. Pool threads then read them
 * while computing a few channels, and results are registered afterwards in channel order. Errors
 * are carried back as exception_ptr and rethrown on the calling thread.
 */
#include "traceelementsnext.h"

#include "traceschemecommon.h"
#include "quantificationtablemodel.h"
#include "panels/extrefmatexceptionstablemodel.h"
#include "panels/tracepanels.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "log/resultwarnings.h"
#include "ostreltypes.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesstatistics.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"

#include <QMetaEnum>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

using namespace TraceSchemeCommon;

namespace {

// Marks a value as unknown. It passes through the later multiplications and divisions, so whatever
// depends on an unknown input comes out unknown too.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QString kSchemeName = QStringLiteral("Trace Elements Next");
const QString kExternal = QStringLiteral("External standard");

// Gives the indices of the segment's first range, both ends included: a range that starts at 5
// with length 3 yields 5, 6, 7. The zero length needs its own case, because regspace counts
// downwards when the end lies below the start and would return indices outside the range. Later
// ranges of the segment are not looked at.
arma::uvec firstRange(const TimeSeriesSegment& segment)
{
    if (segment.ranges.isEmpty()) return arma::uvec();
    const QPair<size_t, size_t>& range = segment.ranges.first();
    const size_t n = TimeSeriesSegment::rangeLength(range);
    return n == 0 ? arma::uvec() : arma::regspace<arma::uvec>(range.first, range.first + n - 1);
}

} // namespace

// What the ratio formula reads of one analyte, once per run: its external standard's material and
// group, its count rate and, per internal standard, the ratio channel and its spline, the internal
// standard's count rate and the material's values. Values and factors are kept per units of the
// internal-standard values in use, as selections may give them in any units.
struct TraceElementsNext::RatioCalibration
{
    // One internal standard's share in the sum of the ratio formula. The calling thread fills rate
    // and values. The pool thread that computes the channel fills ratio and spline, or why when no
    // spline could be had.
    struct Term
    {
        QSharedPointer<TimeSeriesData> ratio; // null: the ratio channel is missing
        QSharedPointer<OstrelArray> spline;   // set on the pool; null when the term is unusable
        QSharedPointer<OstrelArray> rate;
        QString why;
        // The material's value of the internal standard's element; a units missing here has none.
        QHash<int, double> values;
    };

    // The input channel that is calibrated. Its name leads the names of the ratio channels and of
    // the concentration channel.
    QSharedPointer<TimeSeriesData> x;
    // Made on the pool, registered afterwards in channel order.
    QList<QSharedPointer<TimeSeriesData>> ratios;
    QSharedPointer<TimeSeriesData> concentration;
    // Whether some quantified selection has a usable internal standard: only then is anything read.
    bool needed = false;
    // Set, like group, element and rate, only when needed is true; concentrationsWithRatios()
    // reaches for them only for usable selections.
    ReferenceMaterial* rm = nullptr;
    QSharedPointer<SelectionGroup> group;
    QString element;
    QSharedPointer<OstrelArray> rate;
    // Holds an entry for each units in use. NaN stands for a value that the material could not
    // give, and turns the concentrations of the selections in those units into NaN.
    QHash<int, double> values;
    // The conversion of internal-standard values to ppm, or what computing it threw.
    QHash<int, double> factors;
    // Kept instead of thrown at once, so that the error surfaces only when a selection in these
    // units really gets as far as needing the factor.
    QHash<int, std::exception_ptr> factorErrors;
    // Keyed by the internal standard's name as the selections write it, which is also the part
    // after the slash in a ratio channel's name.
    QHash<QString, Term> terms;
};

// One channel's semi-quantification: its count rate, its standard's group and the material's value
// of its element, then the values or what stopped them.
struct TraceElementsNext::SemiQuant
{
    QSharedPointer<TimeSeriesData> cps;
    QSharedPointer<SelectionGroup> group;
    QString standard;
    // Stays NaN when the material lacks the element, so that the whole channel becomes NaN rather
    // than zero.
    double concentration = kNaN;
    QString warning;                       // the material lacks the element
    std::exception_ptr concentrationError; // reading the material's value failed otherwise
    QSharedPointer<OstrelArray> values;
    // What computeSemiQuant() caught on its thread. finishSemiQuant() rethrows it, and values is
    // null in that case.
    std::exception_ptr error;
};

TraceElementsNext::TraceElementsNext()
    : TraceSchemeBase(kSchemeName, TracePanels::Flavour::Next, QMetaEnum::fromType<TraceElementsNext::OutputUnits>())
    , PluginInterface(schemeMetaData(kSchemeName))
{
    // Registered by name so that Qt can carry these enums in variants and queued signal arguments.
    qRegisterMetaType<TraceElementsNext::OutputUnits>("TraceElementsNext::OutputUnits");
    qRegisterMetaType<Result::Units>("Result::Units");
    setProperty("task_title", QStringLiteral("Trace Elements"));

    declareSettings({
        SettingDeclaration::yesNo(QStringLiteral("Preserve"), false),
        SettingDeclaration::yesNo(QStringLiteral("UseRatios"), true),
    });
}

QObject* TraceElementsNext::create()
{
    return OstrelPlugin::newInstance<TraceElementsNext>();
}

QuantificationModelBase* TraceElementsNext::newQuantificationModel(QObject* parent)
{
    return new QuantificationTableModel(m_data, parent);
}

// Runs the whole calculation and makes sure that endRun() is reached. Anything thrown that is no
// std::exception is replaced by a runtime_error with a general text, so endRun() receives either
// null or a std::exception.
void TraceElementsNext::runDRS()
{
    // Emptied at the start and not in endRun(), so the verdicts of the last run can still be
    // looked up after it, while a new run checks each selection again.
    internalStandardChecks.clear();
    Session().setDRSSettings(drsName(), settings());

    std::exception_ptr error;
    try {
        runStages();
    } catch (const std::exception&) {
        error = std::current_exception();
    } catch (...) {
        error = std::make_exception_ptr(std::runtime_error(tr("An unknown error ended the run.").toStdString()));
    }
    endRun(error);
}

// The stages depend on their order: standards are assigned before anything is calibrated,
// channelCache is filled before internal standards are looked up in it, and m_points and
// m_standards are complete before the pool starts. An exception at any stage ends the run and
// leaves the clearing up to endRun().
void TraceElementsNext::runStages()
{
    emit message(tr("Starting..."));
    emit progress(0.0);
    // The caches are keyed by channel name or by selection pointer, so an entry from earlier data
    // could be taken for a current one. They are therefore emptied here as well as in endRun().
    channelCache.clear();
    semiQuantCache.clear();
    m_semiQuantsAhead.clear();
    m_ppmFactors.clear();
    m_points.clear();
    m_standards.clear();
    m_standardNames.clear();
    QElapsedTimer timer;
    timer.start();

    // The pattern is searched anywhere in a name: it takes the "External Sensitivity …" values too.
    clearSelectionProperties(QRegularExpression(QStringLiteral("Sensitivity.+")));
    // Standards an earlier run gave from its settings are given anew from these (before the count
    // rates copy them).
    forgetStandardsFromSettings(m_data->timeSeriesList(TimeSeriesData::tsInput));

    // The index time becomes the time axis of the ratio and concentration channels, and its length
    // is the length of their arrays. Selections are turned into point indices through
    // m_indexChannel.
    m_indexTime = setupIndexChannel();
    m_indexChannel = channelSetting(QStringLiteral("IndexChannel"));
    m_mask = createMask();
    stopIfInterrupted();

    baselineSubtract(QSharedPointer<SelectionGroup>(), m_data->timeSeriesList(TimeSeriesData::tsInput), m_mask, 10, 25);
    stopIfInterrupted();

    QList<QSharedPointer<TimeSeriesData>> inputs = m_data->timeSeriesList(TimeSeriesData::tsInput);
    const QSharedPointer<TimeSeriesData> totalBeam =
        m_data->timeSeries(OstrelTotalBeamName, TimeSeriesData::AllTimeSeriesTypes);
    // The total beam is a sum of signals and no analyte, so it gets neither a standard nor a
    // concentration. It must go before channelCount is used for the loops and the progress.
    inputs.removeAll(totalBeam);
    // The list was copied before the calculation, so channels registered later do not change this
    // count or the positions used by the batches.
    const int channelCount = inputs.size();

    const QString defaultRM = materialSetting(QStringLiteral("DefaultRefMat"));
    const QVariantMap exceptions = exceptionsSetting();
    // Settles the standard of each channel in a fixed order of precedence: the channel's own
    // property, then its entry in the exceptions, then the default material. With none of the
    // three the run ends here, before any concentration is made.
    for (const QSharedPointer<TimeSeriesData>& x : qAsConst(inputs)) {
        if (text(x, "External standard").isEmpty()) {
            if (exceptions.contains(x->name()))
                giveStandardFromSettings(x, exceptions.value(x->name()));
            else if (defaultRM.isEmpty())
                throw std::runtime_error(
                    tr("At least 1 channel does not have an external reference material set.").toStdString());
            else
                giveStandardFromSettings(x, defaultRM);
        }
        // The count rate was made before the channel got its standard here: it is calibrated against
        // the same standard as its input.
        try {
            m_data->timeSeries(x->name() + QStringLiteral("_CPS"), TimeSeriesData::tsIntermediate)
                ->setProperty("External standard", x->property("External standard"));
        } catch (const std::runtime_error&) {
            // No count rate: the calculations report the channel as missing.
        }
    }

    // The order of this list matters: where selections overlap, the later one overwrites the
    // earlier. The list also keeps the selections alive while m_points and m_standards use their
    // raw pointers as keys.
    m_quantified.clear();
    for (const QSharedPointer<SelectionGroup>& group :
         m_data->selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample))
        m_quantified += group->selections();

    // Lets the pool threads find channels by name without going through the data manager. It is
    // written only between the parallel parts, when concentrations and ratio channels are
    // registered.
    for (const QSharedPointer<TimeSeriesData>& channel :
         m_data->timeSeriesList(TimeSeriesData::tsInput | TimeSeriesData::tsIntermediate))
        channelCache.insert(channel->name(), channel);

    const bool fullQuant = yesNoSetting(QStringLiteral("Full-Quant"));
    if (fullQuant) {
        const bool useRatios = yesNoSetting(QStringLiteral("UseRatios"));
        const bool preserve = yesNoSetting(QStringLiteral("Preserve"));
        // Every internal standard must be a channel with a count rate, whichever formula is used.
        m_standardNames = internalStandardSet();
        // Called only for its exception: a selection that names an unknown channel stops the run
        // here, before any concentration is registered.
        for (const QString& name : qAsConst(m_standardNames))
            internalStandardRate(name);
        warnAboutOverlaps();
        // The points and internal standards of every selection, read once for all channels.
        for (const QSharedPointer<Selection>& s : qAsConst(m_quantified))
            selectionPoints(s);
        // Has to come before either formula, as both look up m_standards for each selection that
        // is not linked and do not test whether an entry exists.
        readInternalStandards();
        stopIfInterrupted();

        const arma::uword n = m_indexTime->n_elem;
        // A selection that takes part in a link is not quantified: its points have no value, unless
        // a quantified selection covers them.
        const auto blankLinked = [this](OstrelArray& out) {
            for (const QSharedPointer<Selection>& s : qAsConst(m_quantified))
                if (s->isLinked()) out.elem(m_points.value(s.data())).fill(kNaN);
        };
        // Full quantification fills the range from 25 to 75 percent: channel 3 of 10 reports 3 *
        // 50 / 10 + 25 = 40. The part above is left to the steps that follow.
        const auto reportChannel = [&](int k) {
            emit progress(double(float(k) * 50.0f / float(channelCount) + 25.0f));
            emit message(inputs.at(k)->name());
        };

        if (useRatios) {
            // The channels are independent: a few at a time, each one's ratio channels, their
            // splines and its concentrations on a thread of the pool; what each needs is gathered
            // before, and the channels are registered after, in channel order. Only a few channels'
            // ratio channels exist at once.
            const int batch = std::max(1, std::min(8, QThreadPool::globalInstance()->maxThreadCount()));
            // Works through the channels in groups of batch: 10 channels with a batch of 4 give 0
            // to 3, 4 to 7, and 8 to 9. Interruption is tested before each group and again at the
            // start of each channel's work.
            for (int first = 0; first < channelCount; first += batch) {
                stopIfInterrupted();
                const int end = std::min(channelCount, first + batch);
                std::vector<RatioCalibration> calibrations;
                calibrations.reserve(size_t(end - first));
                std::exception_ptr stop;
                // When preparing a channel fails, the loop ends but the ones already prepared are
                // still calculated and registered. If channel 2 of 0 to 3 fails, 0 and 1 are
                // finished, 3 is not begun, and the error is rethrown after the registration loop.
                for (int k = first; k < end && !stop; ++k) {
                    try {
                        const QSharedPointer<TimeSeriesData>& x = inputs.at(k);
                        if (!channelCache.contains(x->name() + QStringLiteral("_CPS")))
                            throw std::runtime_error(
                                tr("[DataManager::timeSeries] no matches for %1").arg(x->name() + "_CPS").toStdString());
                        calibrations.push_back(prepareRatioCalibration(x));
                    } catch (...) {
                        stop = std::current_exception();
                    }
                }
                // One slot per calibration, so that each thread writes only to its own element and
                // no lock is needed. Neither vector may grow while the map below runs, since the
                // threads hold references into them.
                std::vector<std::exception_ptr> errors(calibrations.size());
                std::vector<int> indices(calibrations.size());
                std::iota(indices.begin(), indices.end(), 0);
                // Blocks until the whole group is done. The body catches everything itself,
                // because Qt Concurrent carries only its own exception type across threads and the
                // original error would otherwise be lost.
                QtConcurrent::blockingMap(indices, [&](int i) {
                    RatioCalibration& c = calibrations[size_t(i)];
                    try {
                        stopIfInterrupted();
                        c.ratios = makeRatioChannels(c.x);
                        for (const QSharedPointer<TimeSeriesData>& ratio : qAsConst(c.ratios)) {
                            // Cuts the analyte's name and the slash off the channel name: for
                            // "Mg24/Ca43" the first 5 characters go and "Ca43" remains as the key.
                            // A ratio whose internal standard is named only by unusable or linked
                            // selections has no term and is passed over.
                            const auto term = c.terms.find(ratio->name().mid(c.x->name().size() + 1));
                            if (term != c.terms.end()) term->ratio = ratio;
                        }
                        const QSharedPointer<OstrelArray> out = concentrationsWithRatios(c);
                        *out %= *m_mask;
                        c.concentration = makeConcentration(c.x, out);
                    } catch (...) {
                        errors[size_t(i)] = std::current_exception();
                    }
                });
                for (size_t i = 0; i < calibrations.size(); ++i) {
                    RatioCalibration& c = calibrations[i];
                    // Registration happens here on the calling thread, and must come before
                    // removeRatioChannels(), which looks the channels up in the data manager by
                    // name.
                    registerRatioChannels(c.ratios);
                    // The channels after a failing one are not started.
                    if (errors[i]) std::rethrow_exception(errors[i]);
                    registerConcentration(c.concentration);
                    if (!preserve) removeRatioChannels(c.x);
                    reportChannel(first + int(i));
                }
                // Rethrown only now, so that the channels before the failing one keep their
                // results, as they would if the channels were handled one at a time.
                if (stop) std::rethrow_exception(stop);
            }
        } else {
            // Only a head start: the loop below takes the values from there when they exist and
            // computes them on demand when they do not.
            prepareSemiQuantsAhead(inputs);
            for (int k = 0; k < channelCount; ++k) {
                stopIfInterrupted();
                const QSharedPointer<TimeSeriesData>& x = inputs.at(k);
                auto out = QSharedPointer<OstrelArray>::create(n, arma::fill::zeros);
                // Must precede the loop over the selections, so that a quantified selection that
                // covers a linked one's points can still write its values there. Points in no
                // selection keep the initial zero.
                blankLinked(*out);
                for (const QSharedPointer<Selection>& s : qAsConst(m_quantified)) {
                    if (s->isLinked()) continue;
                    const arma::uvec& points = selectionPoints(s);
                    const QSharedPointer<OstrelArray> v = calculateFQWithoutRatios(x, s);
                    // Armadillo needs equal sizes to assign to a subset of elements. The check
                    // gives a message with both sizes instead of relying on how the library is
                    // configured.
                    if (v->n_elem != points.n_elem)
                        throw std::runtime_error(tr("copy into submatrix: incompatible matrix dimensions: %1x1 and %2x1")
                                                     .arg(points.n_elem)
                                                     .arg(v->n_elem)
                                                     .toStdString());
                    // Where selections overlap, the later one in the list is kept.
                    out->elem(points) = *v;
                }
                *out %= *m_mask;
                registerConcentration(makeConcentration(x, out));
                reportChannel(k);
            }
        }
        // Needs the concentrations of all channels, so it runs after the last one is registered
        // and only for full quantification.
        calculateYield();
    } else {
        // As with ratios: a few channels at a time, their splines and values on the pool, the
        // channels registered afterwards in their order.
        const int batch = std::max(1, std::min(8, QThreadPool::globalInstance()->maxThreadCount()));
        for (int first = 0; first < channelCount; first += batch) {
            stopIfInterrupted();
            const int end = std::min(channelCount, first + batch);
            std::vector<SemiQuant> plans;
            plans.reserve(size_t(end - first));
            std::exception_ptr stop;
            for (int k = first; k < end && !stop; ++k) {
                try {
                    plans.push_back(prepareSemiQuant(inputs.at(k)));
                } catch (...) {
                    stop = std::current_exception();
                }
            }
            std::vector<int> indices(plans.size());
            std::iota(indices.begin(), indices.end(), 0);
            // computeSemiQuant() keeps its own exceptions in the plan, so nothing is thrown out of
            // the map.
            QtConcurrent::blockingMap(indices, [&](int i) { computeSemiQuant(plans[size_t(i)]); });
            for (size_t i = 0; i < plans.size(); ++i) {
                const int k = first + int(i);
                const QSharedPointer<TimeSeriesData>& x = inputs.at(k);
                // finishSemiQuant() rethrows what went wrong for the channel and issues its
                // warning. Because it is called in channel order, messages do not depend on which
                // thread was done first.
                registerConcentration(makeConcentration(x, finishSemiQuant(plans[i])));
                // With no further quantification to follow, the channels take the whole range from
                // 25 up to 100 percent: channel 3 of 10 reports 3 * 75 / 10 + 25 = 47.5.
                emit progress(double(float(k) * 75.0f / float(channelCount) + 25.0f));
                emit message(x->name());
            }
            if (stop) std::rethrow_exception(stop);
        }
    }

    // This scheme's concentrations carry no uncertainty of the reference material; other schemes'
    // channels keep what their own scheme gave them.
    const QVariantMap ownConcentrations{{QStringLiteral("DRSType"), QStringLiteral("Concentration")},
                                        {QStringLiteral("DRS"), drsName()}};
    for (const QSharedPointer<TimeSeriesData>& channel : m_data->timeSeriesList(TimeSeriesData::tsOutput, ownConcentrations))
        channel->setProperty("Reference Material uncertainty", 0.0);

    stopIfInterrupted();
    storeExternalSensitivities();

    // Comes after the sensitivities are stored, so these are worked out while the outputs still
    // hold µg/g.
    if (convertToWeightPercentRequested()) convertOwnOutputsToWeightPercent(m_data, m_RMs, drsName());

    qCDebug(lcTraceSchemes) << "Done DRS - " << timer.elapsed();
    Session().appendCitation(SessionManager::references.value(SessionManager::TraceElements));
    OvLog().information(tr("Trace Elements DRS finished."), QDateTime::currentDateTime());
    emit message(tr("Done"));
    emit progress(100.0);
}

// Reached after success and failure alike. The outcome is set before finished() is emitted, so
// that receivers of the signal can already tell a failed run from a good one.
void TraceElementsNext::endRun(std::exception_ptr error)
{
    if (error) {
        setFinishedSuccessfully(false);
        checkExceptions(error);
    }
    // Drops the shared pointers to arrays and channels that the run collected, so that they do not
    // keep memory in use, and the raw selection pointers, which are only good while m_quantified
    // holds the selections.
    channelCache.clear();
    semiQuantCache.clear();
    m_semiQuantsAhead.clear();
    m_ppmFactors.clear();
    m_points.clear();
    m_quantified.clear();
    m_standards.clear();
    m_standardNames.clear();
    m_indexChannel.reset();

    try {
        // A failure here becomes a warning, as the concentrations themselves are already made; the
        // signals below must still go out so that nothing keeps waiting for the run.
        Session().results()->update(QList<QSharedPointer<Selection>>(), QList<QSharedPointer<TimeSeriesData>>());
    } catch (const std::exception& e) {
        ResultWarnings::warn(
            tr("The results could not be brought up to date after the run: %1").arg(QString::fromUtf8(e.what())));
    }
    // The base hands finished() on to the data manager's drsFinishedSuccessfully().
    emit finished();
    emit m_data->dataChanged();
}

// Builds the output channel without registering it, which is why a pool thread can call it for its
// own channel; registerConcentration() does the rest on the calling thread.
QSharedPointer<TimeSeriesData> TraceElementsNext::makeConcentration(const QSharedPointer<TimeSeriesData>& x,
                                                                    QSharedPointer<OstrelArray> values) const
{
    auto channel = QSharedPointer<TimeSeriesData>::create(x->name() + QStringLiteral("_ppm"), TimeSeriesData::tsOutput,
                                                          m_indexTime, std::move(values));
    // This property and "DRS" are what runStages() later filters on to find the scheme's own
    // concentrations. A channel without them would be left out of that step.
    channel->setProperty("DRSType", QStringLiteral("Concentration"));
    channel->setProperty("DRS", drsName());
    channel->setProperty("Calculated from", x->name());
    channel->setProperty("Element", x->property("Element"));
    channel->setProperty("Mass", x->property("Mass"));
    channel->setProperty("Reference Material", x->property("External standard"));
    channel->setProperty("Units", QString::fromUtf8("\u00B5g.g-1"));
    channel->setProperty("AssociatedInputChannel", x->name());
    adopt(channel);
    return channel;
}

// Adds the channel to the data manager and to channelCache under the same name, so that lookups in
// either place give the same object.
void TraceElementsNext::registerConcentration(const QSharedPointer<TimeSeriesData>& channel)
{
    m_data->registerTimeSeries(TimeSeriesData::tsOutput, channel, true);
    channelCache.insert(channel->name(), channel);
}

// Internal standards

QStringList TraceElementsNext::internalElements(const QSharedPointer<Selection>& s) const
{
    // Empty parts are kept and spaces are not trimmed: "Ca43,,Mg24" gives "Ca43", "" and "Mg24".
    // Callers therefore have to deal with empty names.
    const QString names = s->property(QStringLiteral("Internal element")).toString();
    if (names.isEmpty()) return QStringList();
    return names.split(QLatin1Char(','));
}

double TraceElementsNext::internalValue(const QSharedPointer<Selection>& s) const
{
    bool ok = false;
    const double value = s->property(QStringLiteral("Internal value")).toDouble(&ok);
    return ok ? value : kNaN;
}

Result::Units TraceElementsNext::internalUnits(const QSharedPointer<Selection>& s) const
{
    // A property that was never set has no key to parse and counts as unknown units, which later
    // makes the standard unusable.
    const QVariant units = s->property(QStringLiteral("Internal units"));
    if (units.isNull()) return Result::unknown;
    return unitsFromKey(units.toString(), nullptr);
}

// Takes the three properties together, so that the check and the values used afterwards rest on
// the same reading.
TraceElementsNext::InternalStandardText TraceElementsNext::readInternalStandardText(const QSharedPointer<Selection>& s)
{
    InternalStandardText text;
    text.element = s->property(QStringLiteral("Internal element"));
    text.value = s->property(QStringLiteral("Internal value"));
    text.units = s->property(QStringLiteral("Internal units"));
    return text;
}

// Besides returning the problem it records the verdict in internalStandardChecks, where
// readInternalStandards() finds it and then neither checks nor reports the selection again.
TraceSchemeCommon::InternalStandardProblem TraceElementsNext::checkInternalStandard(const QSharedPointer<Selection>& s,
                                                                                    const InternalStandardText& text)
{
    // Units that are no units key, and a list of names without a name, leave the standard as unknown
    // as a missing value does.
    const TraceSchemeCommon::InternalStandardProblem problem =
        TraceSchemeCommon::internalStandardProblem(elementsOf(text), text.value, text.units, false);
    internalStandardChecks.insert(s.data(), !problem.isProblem());
    return problem;
}

QStringList TraceElementsNext::elementsOf(const InternalStandardText& text)
{
    const QString names = text.element.toString();
    if (names.isEmpty()) return QStringList();
    return names.split(QLatin1Char(','));
}

Result::Units TraceElementsNext::unitsOf(const InternalStandardText& text)
{
    if (text.units.isNull()) return Result::unknown;
    return unitsFromKey(text.units.toString(), nullptr);
}

// Each name once, in the order first met. Linked selections and those with an unusable standard
// count too, so the names they give also need a count rate and also get ratio channels.
QStringList TraceElementsNext::internalStandardSet() const
{
    QStringList names;
    for (const QSharedPointer<Selection>& s : m_quantified)
        for (const QString& name : internalElements(s))
            if (!name.isEmpty() && !names.contains(name)) names.append(name);
    return names;
}

// Looks only in channelCache, so it works only after runStages() has filled that. It never returns
// null: an unknown name throws with the name in the message.
QSharedPointer<TimeSeriesData> TraceElementsNext::internalStandardRate(const QString& name) const
{
    const QSharedPointer<TimeSeriesData> rate = channelCache.value(name + QStringLiteral("_CPS"));
    if (!rate)
        throw std::runtime_error(
            tr("The internal standard \"%1\" named by the selections is not an input channel.").arg(name).toStdString());
    return rate;
}

// Looks the segment up once per selection and remembers the indices, an empty set included.
// runStages() calls it for every selection in advance, so the pool threads have only to read
// m_points.
const arma::uvec& TraceElementsNext::selectionPoints(const QSharedPointer<Selection>& s)
{
    auto it = m_points.find(s.data());
    if (it == m_points.end()) it = m_points.insert(s.data(), firstRange(m_indexChannel->segment(s)));
    return it.value();
}

// Counts the selections that begin inside an earlier one, with a single pass over the spans sorted
// by start. Linked and empty selections are left out, since they write no concentrations.
void TraceElementsNext::warnAboutOverlaps()
{
    struct Span
    {
        arma::uword first;
        arma::uword last;
        // The position in m_quantified, kept because sorting by start loses it. It decides which
        // of two selections is named first in the message.
        int order;
    };
    std::vector<Span> spans;
    for (int i = 0; i < m_quantified.size(); ++i) {
        if (m_quantified.at(i)->isLinked()) continue;
        const arma::uvec& points = selectionPoints(m_quantified.at(i));
        if (!points.is_empty()) spans.push_back({points.front(), points.back(), i});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
    int overlaps = 0;
    QString firstPair;
    // The span that reaches furthest so far, not simply the previous one. With 0-100, 10-20 and
    // 50-60, comparing neighbours would miss that the third lies within the first; against the
    // widest span both later ones are counted, which gives 2.
    size_t widest = 0;
    for (size_t k = 1; k < spans.size(); ++k) {
        // Both ends are included in a span, so 0-10 and 10-20 share point 10 and count as
        // overlapping.
        if (spans[k].first <= spans[widest].last) {
            if (overlaps++ == 0) {
                const int a = std::min(spans[widest].order, spans[k].order);
                const int b = std::max(spans[widest].order, spans[k].order);
                firstPair = tr("%1 and %2").arg(m_quantified.at(a)->name(), m_quantified.at(b)->name());
            }
        }
        if (spans[k].last > spans[widest].last) widest = k;
    }
    if (overlaps > 0)
        OvLog().warning(tr("%1 overlapping selection(s), the first %2: where selections overlap, the concentrations "
                           "of the one later in the list are kept.")
                            .arg(overlaps)
                            .arg(firstPair),
                        QDateTime::currentDateTime());
}

// External-standard calibration and ratio channels

QList<QSharedPointer<TimeSeriesData>> TraceElementsNext::makeRatioChannels(const QSharedPointer<TimeSeriesData>& x) const
{
    // Divides the analyte's count rate by that of each internal standard, point by point. The
    // channels are only returned, not registered, so this can run on a pool thread while other
    // channels are being made.
    const QSharedPointer<TimeSeriesData> numerator = channelCache.value(x->name() + QStringLiteral("_CPS"));
    if (!numerator)
        throw std::runtime_error(tr("[DataManager::timeSeries] no matches for %1").arg(x->name() + "_CPS").toStdString());
    QList<QSharedPointer<TimeSeriesData>> ratios;
    for (const QString& w : m_standardNames) {
        const QSharedPointer<TimeSeriesData> denominator = internalStandardRate(w);
        // The division is in floating point, so a zero count rate in the denominator gives
        // infinity or NaN at that point and does not stop the run.
        auto ratio = QSharedPointer<OstrelArray>::create(*numerator->data() / *denominator->data());
        // The form "analyte/standard" is relied on elsewhere: runStages() cuts the standard's name
        // out of it and removeRatioChannels() builds it again to find the channel.
        auto channel = QSharedPointer<TimeSeriesData>::create(QStringLiteral("%1/%2").arg(x->name(), w),
                                                              TimeSeriesData::tsIntermediate, m_indexTime, ratio);
        channel->setProperty("DRSType", QStringLiteral("Ratio to internal"));
        channel->setProperty("DRS", drsName());
        channel->setProperty("Calculated from", QStringLiteral("%1 and %2").arg(x->name(), w));
        channel->setProperty("Units", QStringLiteral("None"));
        adopt(channel);
        ratios.append(channel);
    }
    return ratios;
}

void TraceElementsNext::registerRatioChannels(const QList<QSharedPointer<TimeSeriesData>>& ratios)
{
    for (const QSharedPointer<TimeSeriesData>& channel : ratios) {
        m_data->registerTimeSeries(TimeSeriesData::tsIntermediate, channel, true);
        channelCache.insert(channel->name(), channel);
    }
}

// Undoes registerRatioChannels() for one analyte in all three places that know the channel: the
// data manager, channelCache and the spline manager. It walks the same m_standardNames from which
// the channels were made, so that list must not change in between.
void TraceElementsNext::removeRatioChannels(const QSharedPointer<TimeSeriesData>& x)
{
    for (const QString& w : qAsConst(m_standardNames)) {
        const QString name = QStringLiteral("%1/%2").arg(x->name(), w);
        m_data->removeTimeSeries(m_data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes));
        channelCache.remove(name);
        // The spline of a channel that is gone would only hold memory.
        Session().splines()->pruneChannel(name);
    }
}

// Concentrations

void TraceElementsNext::readInternalStandards()
{
    // The selections without a usable internal standard, by group and by what is wrong, in the order
    // met: one warning for each names them and says what is wrong.
    struct Unusable
    {
        // The group and the has part of the problem together decide whether two selections share a
        // warning. Three samples of one group that lack the same thing give one warning with three
        // names.
        QString group;
        TraceSchemeCommon::InternalStandardProblem problem;
        QStringList selections;
    };
    QList<Unusable> unusable;
    for (const QSharedPointer<Selection>& s : qAsConst(m_quantified)) {
        if (s->isLinked()) continue;
        InternalStandard standard;
        // The three properties read once, for the check and for the standard.
        const InternalStandardText text = readInternalStandardText(s);
        // A selection whose verdict is already recorded keeps it and adds nothing to the warnings;
        // only one checked for the first time here can be reported.
        const auto cached = internalStandardChecks.constFind(s.data());
        const bool checkedBefore = cached != internalStandardChecks.constEnd();
        bool complete = checkedBefore && cached.value();
        if (!checkedBefore) {
            const TraceSchemeCommon::InternalStandardProblem problem = checkInternalStandard(s, text);
            complete = !problem.isProblem();
            const QSharedPointer<SelectionGroup> group = s->group();
            const QString groupName = group ? group->name() : QString();
            const auto same = std::find_if(unusable.begin(), unusable.end(), [&](const Unusable& u) {
                return u.group == groupName && u.problem.has == problem.has;
            });
            if (!complete && same != unusable.end())
                same->selections << s->name();
            else if (!complete)
                unusable.append({groupName, problem, {s->name()}});
        }
        bool ok = false;
        const double value = text.value.toDouble(&ok);
        standard.value = ok ? value : kNaN;
        standard.elements = elementsOf(text);
        standard.units = unitsOf(text);
        // The flag that both formulas rely on. isnormal() refuses zero, NaN and infinity, so a
        // standard of value 0 leads to unknown concentrations and not to zeros.
        standard.usable = complete && standard.units != Result::unknown && std::isnormal(standard.value) &&
                          !standard.elements.isEmpty();
        m_standards.insert(s.data(), standard);
    }
    for (const Unusable& u : qAsConst(unusable))
        ResultWarnings::warnAboutSelections(u.group, u.selections, u.problem.has, u.problem.have);
}

// Collects on the calling thread what the pool thread will need from the materials and the data
// manager. The units and names come only from usable selections, so each lookup that
// concentrationsWithRatios() makes for such a selection finds its entry.
TraceElementsNext::RatioCalibration TraceElementsNext::prepareRatioCalibration(const QSharedPointer<TimeSeriesData>& x)
{
    RatioCalibration c;
    c.x = x;
    // The units and internal standards that the usable selections name.
    QList<int> units;
    QStringList names;
    for (auto it = m_standards.constBegin(); it != m_standards.constEnd(); ++it) {
        if (!it->usable) continue;
        c.needed = true;
        if (!units.contains(int(it->units))) units.append(int(it->units));
        for (const QString& w : it->elements)
            if (!w.isEmpty() && !names.contains(w)) names.append(w);
    }
    // With nothing to quantify, the material is not even looked up, so a problem with it cannot
    // end the run; the channel then simply gets NaN in its selections.
    if (!c.needed) return c;

    const QString standard = text(x, "External standard");
    c.rm = m_RMs->referenceMaterial(standard);
    c.group = m_data->selectionGroup(standard);
    c.element = text(x, "Element");
    const QSharedPointer<TimeSeriesData> rate = channelCache.value(x->name() + QStringLiteral("_CPS"));
    if (!rate)
        throw std::runtime_error(tr("[DataManager::timeSeries] no matches for %1").arg(x->name() + "_CPS").toStdString());
    c.rate = rate->data();

    for (const int u : qAsConst(units)) {
        double value = kNaN;
        try {
            // A material without the analyte leaves NaN for these units and the run goes on. The
            // failure is written only to the debug log.
            value = c.rm->result(c.element)->valueInUnits(Result::Units(u));
        } catch (const std::exception& e) {
            qCDebug(lcTraceSchemes) << x->name() << ":" << e.what();
        }
        c.values.insert(u, value);
        try {
            c.factors.insert(u, Result::unitConversionFactor(Result::Units(u), Result::ppm, c.element));
        } catch (...) {
            c.factorErrors.insert(u, std::current_exception());
        }
    }
    for (const QString& w : qAsConst(names)) {
        RatioCalibration::Term t;
        t.rate = internalStandardRate(w)->data();
        const QString element = text(internalStandardRate(w), "Element");
        for (const int u : qAsConst(units)) {
            try {
                // On failure no entry is made, unlike for the analyte above, where NaN is stored.
                // The formula can then leave this internal standard out and still use the others
                // that the selection names.
                t.values.insert(u, c.rm->result(element)->valueInUnits(Result::Units(u)));
            } catch (const std::exception& e) {
                qCDebug(lcTraceSchemes) << x->name() << w << ":" << e.what();
            }
        }
        c.terms.insert(w, t);
    }
    return c;
}

// For one internal standard this amounts to the sample's ratio over the standard's ratio, times Cx
// / Cw, times the internal value. With Ix = 2000, I = 1000, S = 4, Cx = 100, Cw = 50, V = 10 and f
// = 1: W is 50 * 4 * 1000 = 200000 and the result 2000 * 10 * 100 / 200000 = 10.
QSharedPointer<OstrelArray> TraceElementsNext::concentrationsWithRatios(RatioCalibration& c) const
{
    // Points outside the selections stay at zero. Linked selections are blanked right after,
    // before any values are written, so that a quantified selection over the same points wins.
    auto out = QSharedPointer<OstrelArray>::create(m_indexTime->n_elem, arma::fill::zeros);
    for (const QSharedPointer<Selection>& s : m_quantified)
        if (s->isLinked()) out->elem(m_points.value(s.data())).fill(kNaN);

    // The ratio splines through the external standard's group, each computed once.
    for (auto term = c.terms.begin(); term != c.terms.end(); ++term) {
        RatioCalibration::Term& t = term.value();
        // A failure is confined to its term: the reason is noted, spline stays null, and the sum
        // below goes on with the other internal standards.
        try {
            if (!t.ratio) throw std::runtime_error("no ratio channel");
            const QSharedPointer<TimeSeriesData> spline = Session().splines()->spline(c.group, t.ratio);
            if (!spline) throw std::runtime_error("no ratio spline");
            t.spline = spline->data();
        } catch (const std::exception& e) {
            t.why = QString::fromUtf8(e.what());
            qCDebug(lcTraceSchemes) << c.x->name() << term.key() << ":" << t.why;
        }
    }

    OstrelArray& v = *out;
    for (const QSharedPointer<Selection>& s : m_quantified) {
        if (s->isLinked()) continue;
        const arma::uvec& idx = m_points.find(s.data()).value();
        const arma::uword m = idx.n_elem;
        const InternalStandard& standard = m_standards.find(s.data()).value();
        // Where selections overlap, the later one in the list is kept: each selection writes its own
        // points in list order.
        if (!standard.usable) {
            for (arma::uword i = 0; i < m; ++i) v[idx[i]] = kNaN;
            continue;
        }
        const int u = int(standard.units);
        // The entry exists, as prepareRatioCalibration() made one for the units of each usable
        // selection; value() therefore does not fall back to 0 here.
        const double Cx = c.values.value(u);

        // W: the sum over the internal standards of their value times the ratio spline times their
        // count rate, point by point, in the order the selection names them.
        std::vector<double> W(m, 0.0);
        // Tells a sum to which nothing was added from one that happens to be zero. Dividing by the
        // untouched zeros in W would give infinity.
        bool contributed = false;
        for (const QString& w : standard.elements) {
            if (w.isEmpty()) continue;
            const RatioCalibration::Term& t = c.terms.find(w).value();
            if (!t.spline) continue;
            const auto cw = t.values.constFind(u);
            if (cw == t.values.constEnd()) continue;
            const double Cw = cw.value();
            const OstrelArray& S = *t.spline;
            const OstrelArray& I = *t.rate;
            for (arma::uword i = 0; i < m; ++i)
                W[i] += Cw * (S(idx[i]) * I(idx[i]));
            contributed = true;
        }
        // Without any usable internal standard the concentration is unknown, not infinite.
        if (!contributed) {
            for (arma::uword i = 0; i < m; ++i) v[idx[i]] = kNaN;
            continue;
        }
        // Looked at only after a term has contributed, so a factor that cannot be computed matters
        // only to a selection that would really use it. The exception then ends the calculation of
        // this channel.
        const auto error = c.factorErrors.constFind(u);
        if (error != c.factorErrors.constEnd()) std::rethrow_exception(error.value());
        const double f = c.factors.value(u);
        const double V = standard.value;
        const OstrelArray& Ix = *c.rate;
        // f turns the internal value into ppm. The units of Cx and Cw are the same and cancel out,
        // so the concentration is in ppm whatever units the selection uses.
        for (arma::uword i = 0; i < m; ++i)
            v[idx[i]] = Ix(idx[i]) * (f * V) * Cx / W[i];
    }
    return out;
}

// Scales the analyte's semi-quantitative value by how far the internal standards'
// semi-quantitative sum is off from the given value. With SQx = 8, a sum of 400 and V = 500 in the
// same units, the result is 8 * 500 / 400 = 10. It returns one value for each point of the
// selection, not for the whole channel.
QSharedPointer<OstrelArray> TraceElementsNext::calculateFQWithoutRatios(const QSharedPointer<TimeSeriesData>& x,
                                                                        const QSharedPointer<Selection>& s)
{
    const arma::uvec& idx = selectionPoints(s);
    const arma::uword m = idx.n_elem;
    // Read once per run (readInternalStandards), as every channel reads the same.
    const InternalStandard& standard = m_standards.find(s.data()).value();
    // Still has as many elements as the selection has points, because the caller compares the
    // sizes before copying.
    if (!standard.usable) return QSharedPointer<OstrelArray>::create(m, arma::fill::value(kNaN));
    const double V = standard.value;
    const QStringList& E = standard.elements;
    const Result::Units u = standard.units;

    // The semi-quantitative values cover the whole channel, so they are computed once per name and
    // serve all selections and channels.
    for (const QString& w : E)
        if (!semiQuantCache.contains(w)) semiQuantCache.insert(w, semiQuantOf(w));

    OstrelArray W(m, arma::fill::zeros);
    for (const QString& w : E) {
        // The conversion from ppm to the selection's units, the same for every selection and channel.
        const QPair<int, QString> key(int(u), w);
        auto factor = m_ppmFactors.constFind(key);
        if (factor == m_ppmFactors.constEnd())
            factor = m_ppmFactors.insert(key, Result::unitConversionFactor(Result::ppm, u, w));
        const double g = factor.value();
        // The reference outlives the temporary pointer because semiQuantCache also holds the
        // array. Entries must not be removed from the cache while the formula runs.
        const OstrelArray& SQw = *semiQuantCache.value(w);
        for (arma::uword i = 0; i < m; ++i)
            W[i] += SQw(idx[i]) * g;
    }

    // x is passed along so that no search by name is needed. The channel may already be in the
    // cache if it also serves as an internal standard.
    if (!semiQuantCache.contains(x->name())) semiQuantCache.insert(x->name(), semiQuantOf(x->name(), x));
    const OstrelArray& SQx = *semiQuantCache.value(x->name());
    auto result = QSharedPointer<OstrelArray>::create(m);
    // W was brought to the units of V, so V / W is a plain number and the result stays in the ppm
    // of SQx.
    for (arma::uword i = 0; i < m; ++i)
        (*result)[i] = SQx(idx[i]) * V / W[i];
    return result;
}

// The three steps that runStages() spreads over the calling thread and the pool, done here in a
// row for one channel, so that both ways share the same calculation.
QSharedPointer<OstrelArray> TraceElementsNext::calculateSQ(const QSharedPointer<TimeSeriesData>& x)
{
    SemiQuant q = prepareSemiQuant(x);
    computeSemiQuant(q);
    return finishSemiQuant(q);
}

// Computes in parallel what calculateFQWithoutRatios() would otherwise work out one by one. The
// names are gathered in the order in which the formula is expected to ask for them, so preparation
// touches the channels in that same order.
void TraceElementsNext::prepareSemiQuantsAhead(const QList<QSharedPointer<TimeSeriesData>>& inputs)
{
    m_semiQuantsAhead.clear();
    // The first channel asks for the internal standards of the quantifiable selections, the
    // channels for themselves.
    // Each name with its channel where the formula holds it (the channels themselves).
    QList<QPair<QString, QSharedPointer<TimeSeriesData>>> names;
    QSet<QString> seen;
    for (const QSharedPointer<Selection>& s : qAsConst(m_quantified)) {
        const auto standard = m_standards.constFind(s.data());
        // Unusable standards and linked selections, which have no entry, never lead to a
        // semi-quantification, so nothing is prepared for them.
        if (standard == m_standards.constEnd() || !standard->usable) continue;
        for (const QString& w : standard->elements)
            if (!seen.contains(w)) {
                seen.insert(w);
                names.append(qMakePair(w, QSharedPointer<TimeSeriesData>()));
            }
    }
    for (const QSharedPointer<TimeSeriesData>& x : inputs)
        if (!seen.contains(x->name())) {
            seen.insert(x->name());
            names.append(qMakePair(x->name(), x));
        }

    // Each plan is shared between this vector, over which the pool runs, and m_semiQuantsAhead,
    // where semiQuantOf() later finds the finished values.
    std::vector<std::shared_ptr<SemiQuant>> plans;
    for (const auto& name : qAsConst(names)) {
        // Preparing stops at the first failure, and the names after it are left to be computed on
        // demand. No error or warning is given at this point, since the formula may stop before it
        // gets there.
        try {
            const QSharedPointer<TimeSeriesData> channel =
                name.second ? name.second : m_data->timeSeries(name.first, TimeSeriesData::AllTimeSeriesTypes);
            auto q = std::make_shared<SemiQuant>(prepareSemiQuant(channel));
            m_semiQuantsAhead.insert(name.first, q);
            plans.push_back(q);
        } catch (...) {
            // Met again, and reported, when the formula asks for it.
            break;
        }
    }
    QtConcurrent::blockingMap(plans, [this](const std::shared_ptr<SemiQuant>& q) { computeSemiQuant(*q); });
}

// Hands out a value computed ahead, or computes it now. Warnings and errors held in the plan come
// out here, at the moment the formula first asks for the name.
QSharedPointer<OstrelArray> TraceElementsNext::semiQuantOf(const QString& name,
                                                           const QSharedPointer<TimeSeriesData>& channel)
{
    const auto ahead = m_semiQuantsAhead.find(name);
    if (ahead == m_semiQuantsAhead.end())
        return calculateSQ(channel ? channel : m_data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes));
    // The pointer is copied before the entry is erased, as the plan could otherwise be destroyed
    // before finishSemiQuant() reads it. Each plan is used once; after that the caller keeps the
    // values in semiQuantCache.
    const std::shared_ptr<SemiQuant> q = ahead.value();
    m_semiQuantsAhead.erase(ahead);
    return finishSemiQuant(*q);
}

// The part that has to stay on the calling thread: it may set a property on the count rate and it
// gathers all that computeSemiQuant() needs. It throws at once when the channel has no standard or
// no count rate.
TraceElementsNext::SemiQuant TraceElementsNext::prepareSemiQuant(const QSharedPointer<TimeSeriesData>& x)
{
    SemiQuant q;
    const QString element = elementOfName(x->name());
    const QString standard = text(x, "External standard");
    if (standard.isEmpty())
        throw std::runtime_error(tr("No external standard defined for %1").arg(x->name()).toStdString());
    ReferenceMaterial* rm = m_RMs->referenceMaterial(standard);
    q.cps = m_data->timeSeries(x->name() + QStringLiteral("_CPS"), TimeSeriesData::AllTimeSeriesTypes);

    // The count rate's standard, the default where it has none.
    q.standard = text(q.cps, "External standard");
    const QString defaultRM = materialSetting(QStringLiteral("DefaultRefMat"));
    if (q.standard.isEmpty()) {
        q.standard = defaultRM;
        q.cps->setProperty("External standard", defaultRM);
    }
    q.group = m_data->selectionGroup(q.standard);

    // Reported only once the spline is there, as a failure of the spline comes first.
    try {
        // A runtime_error is taken to mean that the element is absent: concentration stays NaN and
        // a warning is kept for later. Any other exception is stored and ends the calculation in
        // finishSemiQuant().
        q.concentration = rm->result(element)->valueInUnits(Result::ppm);
    } catch (const std::runtime_error&) {
        // Without the material's value the channel cannot be quantified: its values are unknown.
        q.warning = tr("Reference material (%1) does not contain information for %2.").arg(rm->name(), element);
    } catch (...) {
        q.concentrationError = std::current_exception();
    }
    return q;
}

// Multiplies the count rate by the material's value over the standard's spline. With 500 counts in
// the sample, 2000 on the spline and 100 ppm in the material this gives 500 * 100 / 2000 = 25 ppm.
// It never throws, so it can be handed straight to the pool.
void TraceElementsNext::computeSemiQuant(SemiQuant& q) const
{
    try {
        SplineManager* splines = Session().splines();
        // The spline is brought up to date before it is fetched, so that the division uses one
        // that fits the present group and count rate.
        splines->update({q.group}, {q.cps});
        const QSharedPointer<TimeSeriesData> spline = splines->spline(q.group, q.cps);
        if (!spline)
            throw std::runtime_error(
                tr("The channel %1 has no spline through %2.").arg(q.cps->name(), q.standard).toStdString());
        // Returns only after the spline has been obtained, with values left null;
        // finishSemiQuant() throws the stored error before anybody can use them.
        if (q.concentrationError) return;
        auto result = QSharedPointer<OstrelArray>::create((*q.cps->data() * q.concentration) / *spline->data());
        *result %= *m_mask;
        q.values = result;
    } catch (...) {
        q.error = std::current_exception();
    }
}

// Reports in a fixed order: a spline failure first and without the warning, then the warning, then
// an error from reading the material. Past both rethrows, values is set. It belongs on the calling
// thread, after computeSemiQuant() has ended.
QSharedPointer<OstrelArray> TraceElementsNext::finishSemiQuant(SemiQuant& q)
{
    if (q.error) std::rethrow_exception(q.error);
    if (!q.warning.isEmpty())
        ResultWarnings::warn(q.warning, ovOrigin(__FILE__, __LINE__, "TraceElementsNext::calculateSQ"));
    if (q.concentrationError) std::rethrow_exception(q.concentrationError);
    return q.values;
}

#include "moc_traceelementsnext.cpp"
