// The run of the Hf isotope scheme: channel discovery, the correction chain, the 176Yb/173Yb
// optimisation, the age correction and the propagation of excess uncertainties.

#include "hfisotopes.h"

#include "datamanager/datamanager.h"
#include "helpers/settingreader.h"
#include "interpolators/interpolator.h"
#include "log/log.h"
#include "log/resultwarnings.h"
#include "records/selection.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QVector>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

// The category starts at warning level, so the qCDebug lines of this file stay silent until a Qt
// logging rule enables debug output for "ostrel.drs.hf".
Q_LOGGING_CATEGORY(lcHf, "ostrel.drs.hf", QtWarningMsg)

namespace {

const QString kSchemeName = QStringLiteral("Hf Isotopes");

// Mass ratios of the exponential mass-bias law.
constexpr double kYb173_171 = 1.0117112839986075;
constexpr double kYb173_172 = 1.0058268092608427;
// With the law used here, true = measured * massRatio^beta. A heavier isotope on top gives a mass
// ratio above 1, so a negative beta lowers the measured value.
constexpr double kHf179_177 = 1.0113200296140563;
constexpr double kYb176_173 = 1.0173724117505962;
constexpr double kLu176_175 = 1.0057270459492582;
// Below 1 because the lighter isotope is on top: the same negative beta that lowers 179/177 raises
// 176/177.
constexpr double kHf176_177 = 0.9943371594242213;
constexpr double kHf178_177 = 1.0056571890382777;
constexpr double kHf180_177 = 1.016974675460459;
// This ratio and the next pair isotopes of two elements, so neither element's own bias fits alone;
// applyCorrections raises them to the average of the Hf and Yb biases.
constexpr double kLu176_Hf177 = 0.9943467331287476;
constexpr double kYb176_Hf177 = 0.9943460662473226;
// 176Lu/175Lu abundance ratio.
constexpr double kLu176_175Abundance = 0.02656;
// Scales an interference to parts per million of the total 176 signal: 900 of 10000 counts gives
// 90000.
constexpr double kPPM = 1000000.0;

// Age correction: 176Lu decay constant per million years, and the chondritic reservoir today.
constexpr double kLambda176 = 1.865e-05;
constexpr double kChurHf = 0.282772;
constexpr double kChurLuHf = 0.0332;

// Compared with the difference of two normalised 176Hf/177Hf means, not with the offset. bisect
// uses it both to skip a search that has nothing to gain and to stop one that has converged.
constexpr double kTolerance = 1e-07;
// Half the width of the search: offsets run from -0.1 to 0.1 around the Yb63 setting, so the
// default 0.796218 can move between 0.696218 and 0.896218.
constexpr double kOffsetRange = 0.1;
constexpr int kMaxIterationsLimit = 1000;

// The presence of this channel after a run with optimisation is also the sign that an objective
// was evaluated: runDRS treats its absence as an error.
const QString kOptimizationChannel = QStringLiteral("Yb63 Optimization");
// makeAgeCorrection reads the same channel through a literal of its own, so a change of this name
// has to be made there too.
const QString kStd176 = QStringLiteral("StdCorr_Hf176_177");

OstrelPlugin::PluginMetaData schemeMetaData()
{
    return OstrelPlugin::PluginMetaData(OstrelPlugin::DRS, kSchemeName, kSchemeName, QStringLiteral("1.0"),
                                        QStringLiteral("The Ostrel developers"),
                                        QStringLiteral("support@ostrel-software.org"), QString(), QString(),
                                        QString(), true, false, true);
}

// The line is passed in because __LINE__ written here would give the line of this helper, not of
// the caller.
QString runOrigin(int line)
{
    return ovOrigin(__FILE__, line, "HfIsotopes::runDRS");
}

// c^v element by element.
OstrelArray powerOf(double c, const OstrelArray& v)
{
    // Uses c^v = exp(v * ln c), which takes one scalar logarithm for the whole vector; c must be
    // above 0, as the mass ratios are.
    return arma::exp(v * std::log(c));
}

// Checked before element-wise arithmetic so that the message names the vector at fault. The
// exception type matters as well: ytterbiumBias catches std::runtime_error to go on to the next
// isotope, while Armadillo reports a size mismatch with std::logic_error.
void requireLength(const OstrelArray& v, arma::uword n, const QString& what)
{
    if (v.n_elem != n)
        throw std::runtime_error(QObject::tr("%1 has %2 points, the index time %3.")
                                     .arg(what)
                                     .arg(v.n_elem)
                                     .arg(n)
                                     .toStdString());
}

} // namespace

HfIsotopes::HfIsotopes() : DataReductionScheme(kSchemeName), PluginInterface(schemeMetaData())
{
    setProperty("task_title", kSchemeName);
    // The accepted isotope ratios are above 0; 10 is far beyond any of them (0.73 to 1.13), so a slip
    // of the decimal point is named.
    const auto ratio = [](const char* key, double byDefault) {
        // The minimum itself is excluded because ratios such as HfTrue and Yb31 go into a
        // logarithm, where 0 would turn the whole bias vector into minus infinity.
        return SettingDeclaration::number(QString::fromLatin1(key), byDefault, 0, 10).excludingMinimum();
    };
    declareSettings({
        indexChannelDeclaration(QStringLiteral("TotalBeam")),
        SettingDeclaration::material(QStringLiteral("ReferenceMaterial"), QString::fromUtf8("Plešovice")),
        ratio("HfTrue", 0.7325),
        ratio("Yb31", 1.132685),
        ratio("Yb32", 0.7426),
        ratio("Yb63", 0.796218),
        // 0: no age correction; no zircon is older than the Solar System.
        SettingDeclaration::number(QStringLiteral("Age"), 0, 0, 4570, QStringLiteral("Ma")),
        SettingDeclaration::wholeNumber(QStringLiteral("MaxIterations"), 100, 1, kMaxIterationsLimit),
        SettingDeclaration::choice(QStringLiteral("Yb63Optimization"), optimizationModes(),
                                   QStringLiteral("No")),
        SettingDeclaration::yesNo(QStringLiteral("PropErrors"), true),
        // The two groups whose normalised 176Hf/177Hf the optimisation brings together.
        SettingDeclaration::list(QStringLiteral("OptimizationGroups"),
                                 SettingDeclaration::group(QStringLiteral("group"))),
        // The interpolator of the group-spline optimisation (a value of Interpolator::InterpolatorType),
        // used with five pairs of selections or more.
        SettingDeclaration::wholeNumber(QStringLiteral("YbSpline"), Interpolator::StepLinear,
                                        Interpolator::NoData, Interpolator::Spline_AutoSmooth),
    });
    declareSettings(maskDeclarations(true, QStringLiteral("Cutoff"), QStringLiteral("TotalBeam"), 1.0, 0));
}

// The texts are both the choices offered and the values that runDRS and applyCorrections compare
// with literals. A text changed only here would match neither optimisation branch of runDRS, and
// no search would take place.
const QStringList& HfIsotopes::optimizationModes()
{
    static const QStringList modes{QStringLiteral("No"), QStringLiteral("Yes, group average"),
                                   QStringLiteral("Yes, group spline")};
    return modes;
}

ReferenceMaterial* HfIsotopes::referenceMaterialSetting()
{
    const QString key = QStringLiteral("ReferenceMaterial");
    // The name is checked here first so that an unknown one is refused as a setting, with the
    // scheme and the key in the message, instead of surfacing as a lookup error of the manager.
    const QString name = textSetting(key);
    if (!m_RMs->referenceMaterialNames().contains(name))
        throw SettingRefused(
            tr("The scheme \"%1\" cannot run with its settings: the setting \"%2\" names the "
               "reference material \"%3\", which the session does not hold.")
                .arg(drsName(), key, name)
                .toStdString());
    // More than one of that name: the manager's own error.
    return m_RMs->referenceMaterial(name);
}

QSharedPointer<SelectionGroup> HfIsotopes::namedGroup(const QString& key, const QString& name)
{
    // Null entries are skipped and the first group of that name wins if several share it.
    for (const QSharedPointer<SelectionGroup>& g : m_data->selectionGroups())
        if (g && g->name() == name) return g;
    throw SettingRefused(tr("The scheme \"%1\" cannot run with its settings: the setting \"%2\" names the "
                            "selection group \"%3\", which the session does not hold.")
                             .arg(drsName(), key, name)
                             .toStdString());
}

HfIsotopes::~HfIsotopes() = default;

QObject* HfIsotopes::create()
{
    return OstrelPlugin::newInstance<HfIsotopes>();
}

// Reads the baseline-subtracted channel of an input channel, so baselineSubtract must have run
// first in the same run; otherwise the lookup finds nothing or the values of an earlier run.
QSharedPointer<OstrelArray> HfIsotopes::countRate(const QString& channelName)
{
    return m_data->timeSeries(channelName + QStringLiteral("_CPS"), TimeSeriesData::AllTimeSeriesTypes)->data();
}

QSharedPointer<TimeSeriesData> HfIsotopes::registerChannel(const QString& name, QSharedPointer<OstrelArray> values,
                                                           TimeSeriesData::TimeSeriesType type,
                                                           const QSharedPointer<OstrelArray>& indexTime)
{
    auto channel = QSharedPointer<TimeSeriesData>::create(name, type, indexTime, values);
    // The tag marks the channel as made by this scheme. normalise and runDRS check it before they
    // remove a leftover channel, so that a channel of the same name from elsewhere is left alone.
    channel->setProperty("DRS", drsName());
    m_data->registerTimeSeries(type, channel, true);
    ++m_registrations;
    return channel;
}

// Gets the Yb mass bias per time point from 173/171, or from 173/172 if the first pair cannot be
// used. The result is already masked and serves Yb, Lu and, averaged with the Hf bias, the Lu/Hf
// and Yb/Hf ratios.
OstrelArray HfIsotopes::ytterbiumBias(const OstrelArray& yb173, const OstrelArray& mask)
{
    // Whatever throws a runtime_error in this block leads to the second pair: no channel near mass
    // 171, no count rate for it, or a count rate of the wrong length.
    try {
        const QString name = m_data->timeSeriesByMass(TimeSeriesData::tsInput, 171.0, 0.2)->name();
        const QSharedPointer<OstrelArray> yb171 = countRate(name);
        requireLength(*yb171, yb173.n_elem, name);
        qCDebug(lcHf) << "Yb mass bias from 173/171 with" << name;
        // beta = ln(true / measured) / ln(mass ratio). With the accepted 1.132685 and a measured
        // 173/171 of 1.15, ln(0.98494) / ln(1.01171) gives about -1.303. Division and the
        // element-wise % have equal precedence and run left to right, so the mask multiplies the
        // finished bias.
        return arma::log(numberSetting(QStringLiteral("Yb31")) / (yb173 / *yb171)) / std::log(kYb173_171) % mask;
    } catch (const std::runtime_error& first) {
        qCDebug(lcHf) << "No 171 channel, trying 172:" << first.what();
    }
    try {
        const QString name = m_data->timeSeriesByMass(TimeSeriesData::tsInput, 172.0, 0.2)->name();
        const QSharedPointer<OstrelArray> yb172 = countRate(name);
        requireLength(*yb172, yb173.n_elem, name);
        return arma::log(numberSetting(QStringLiteral("Yb32")) / (yb173 / *yb172)) / std::log(kYb173_172) % mask;
    } catch (const std::runtime_error& e) {
        // The detail goes to the log, while the exception carries only the general message; runDRS
        // catches it and ends the run as unsuccessful.
        OvLog().error(tr("Hf Isotope DRS could not find Yb171 or Yb172. DRS did not finish. %1")
                          .arg(QString::fromUtf8(e.what())));
        throw std::runtime_error(tr("A required channel is missing.").toStdString());
    }
}

// Scales a ratio channel so that the reference material's spline lands on its accepted value. A
// failure is reported by the return value instead of an exception, so one ratio that cannot be
// normalised does not stop the others.
bool HfIsotopes::normalise(CorrectionInputs& in, const QSharedPointer<TimeSeriesData>& ratio, const QString& accepted,
                           const QString& outputName, QSharedPointer<TimeSeriesData>* made)
{
    try {
        if (!in.referenceMaterial)
            throw std::runtime_error("no reference material");
        // The ratio channel was just replaced: results and splines of the earlier one must not be used
        // (their stamps do not always change with the values).
        Session().results()->pruneChannel(ratio->name());
        // Both prunes must come before the spline is requested below. During an optimisation the
        // channel keeps its name while its values change with each offset, and a spline kept from
        // the previous offset would normalise the new values wrongly.
        Session().splines()->pruneChannel(ratio->name());
        const QSharedPointer<TimeSeriesData> spline = Session().splines()->spline(in.referenceGroup, ratio);
        if (!spline || !spline->data())
            throw std::runtime_error("no spline");
        const double value = in.referenceMaterial->result(accepted)->value();
        // A NaN or infinite accepted value would otherwise spread to every point of the output and
        // still count as a success.
        if (!std::isfinite(value))
            throw std::runtime_error("the accepted value is not a number");
        const OstrelArray& s = *spline->data();
        requireLength(s, ratio->data()->n_elem, spline->name());
        // Each point is multiplied by accepted / spline at its own time, which also removes drift.
        // With 0.2825 accepted and the spline at 0.2820, a measured 0.2830 becomes about 0.2835.
        auto out = QSharedPointer<OstrelArray>::create(*ratio->data() % (value / s));
        const QSharedPointer<TimeSeriesData> channel =
            registerChannel(outputName, out, TimeSeriesData::tsOutput, in.indexTime);
        // The output channel was replaced as well, so its stored results go too; applyCorrections
        // updates them before it reads the group means.
        Session().results()->pruneChannel(outputName);
        if (made)
            *made = channel;
        return true;
    } catch (const std::exception& e) {
        qCDebug(lcHf) << "Could not calculate" << accepted + QLatin1Char(':') << e.what();
        // A channel of that name left by an earlier run would be read as this one's.
        try {
            const QSharedPointer<TimeSeriesData> stale = m_data->timeSeries(outputName, TimeSeriesData::tsOutput);
            // Only a channel tagged by this scheme is removed. The removal also lets the lookup in
            // optimiseGroupSpline fail instead of returning values from an earlier offset.
            if (stale->property("DRS").toString() == drsName())
                m_data->removeTimeSeries(stale);
        } catch (const std::runtime_error&) {
        }
        return false;
    }
}

// One full evaluation for a given 176Yb/173Yb vector: it computes the biases, subtracts the
// interferences, registers the channels, normalises them and returns the optimisation objective.
// The search methods call it again and again, so the registered channels are those of the latest
// call. The ok flags in the inputs are only ever cleared here, which makes a failure in one
// evaluation last for the run.
double HfIsotopes::applyCorrections(CorrectionInputs& in, const OstrelArray& ybRatio)
{
    ++m_evaluations;
    const OstrelArray& mask = *in.mask;
    const arma::uword n = mask.n_elem;
    requireLength(ybRatio, n, tr("The 176Yb/173Yb vector"));
    const OstrelArray& hf177 = *in.hf177;
    const OstrelArray& hf176 = *in.hf176;
    const OstrelArray& betaYb = *in.betaYb;

    // With HfTrue 0.7325 and a measured 179/177 of 0.74, ln(0.98986) / ln(1.01132) gives about
    // -0.905. The measured 176/177 is then multiplied by 0.99434^-0.905, about 1.0051.
    const OstrelArray betaHf = arma::log(in.hfTrue / (*in.hf179 / hf177)) / std::log(kHf179_177) % mask;
    // True isotope ratios become measured ones through the Yb bias.
    const OstrelArray yb176 = *in.yb173 % (ybRatio / powerOf(kYb176_173, betaYb));
    // Only one Lu isotope is read, so Lu has no measurable bias of its own and borrows that of Yb.
    // With a bias of -1.303 the abundance ratio becomes 0.02656 / 0.99259 = 0.02676, so 1000
    // counts on 175 mean about 26.8 counts of Lu on 176.
    const OstrelArray lu176 = *in.lu175 % (kLu176_175Abundance / powerOf(kLu176_175, betaYb));
    const OstrelArray betaAvg = (betaHf + betaYb) * 0.5;

    // A pair's evaluation in the group-spline mode needs the normalised 176Hf/177Hf only; the
    // run's last evaluation makes every channel.
    const bool only176 = !in.objectiveWanted;

    // The 180 channel is optional: without it 180/177 is not made.
    const OstrelArray* hf180 = nullptr;
    if (!only176) {
        // A raw pointer into the channel's own array, valid while that channel keeps it. Any
        // failure, including a wrong length, resets it to null, so the later tests of hf180 are
        // enough to leave out both the ratio and its normalisation.
        try {
            hf180 = m_data->timeSeriesByMass(TimeSeriesData::tsIntermediate, 180.0, 0.1)->data().data();
            requireLength(*hf180, n, QStringLiteral("Hf180"));
        } catch (const std::exception& e) {
            qCDebug(lcHf) << "No 180/177:" << e.what();
            hf180 = nullptr;
            in.ok180 = false;
        }
    }

    // The channels are independent of one another: they are computed side by side, then registered
    // in their order.
    const TimeSeriesData::TimeSeriesType inter = TimeSeriesData::tsIntermediate;
    const TimeSeriesData::TimeSeriesType out = TimeSeriesData::tsOutput;
    // One output channel: its formula, then either its values or the exception that computing it
    // threw.
    struct Job
    {
        const char* name;
        TimeSeriesData::TimeSeriesType type;
        std::function<OstrelArray()> compute;
        QSharedPointer<OstrelArray> values;
        std::exception_ptr error;
    };
    // The lambdas capture locals by reference, which works because they all run before this
    // function returns. The explicit OstrelArray makes each formula evaluate inside the lambda: a
    // bare Armadillo expression would refer to the temporary made by powerOf after it is gone.
    QVector<Job> jobs{
        {"Yb_PPM_on_176", inter, [&] { return OstrelArray(yb176 / hf176 * kPPM % mask); }, {}, {}},
        {"Lu_PPM_on_176", inter, [&] { return OstrelArray(lu176 / hf176 * kPPM % mask); }, {}, {}},
        {"Hf176_177_Raw", inter, [&] { return OstrelArray(hf176 / hf177 % powerOf(kHf176_177, betaHf) % mask); }, {}, {}},
        {"Lu176_Hf177_Raw", inter, [&] { return OstrelArray(lu176 / hf177 % mask); }, {}, {}},
        {"Lu176_Hf177_Corr", out,
         [&] { return OstrelArray(lu176 / hf177 % powerOf(kLu176_Hf177, betaAvg) % mask); }, {}, {}},
        {"Yb176_Hf177_Corr", out,
         [&] { return OstrelArray(yb176 / hf177 % powerOf(kYb176_Hf177, betaAvg) % mask); }, {}, {}},
        {"Hf176_177_Corr", out,
         [&] {
             // Interference-free 176Hf.
             return OstrelArray(((hf176 - yb176) - lu176) / hf177 % powerOf(kHf176_177, betaHf) % mask);
         },
         {}, {}},
        {"Hf178_177", out, [&] { return OstrelArray(*in.hf178 / hf177 % powerOf(kHf178_177, betaHf) % mask); }, {}, {}},
    };
    if (only176)
        jobs.erase(std::remove_if(jobs.begin(), jobs.end(),
                                  [](const Job& job) { return qstrcmp(job.name, "Hf176_177_Corr") != 0; }),
                   jobs.end());
    if (hf180)
        jobs.append({"Hf180_177", out,
                     [&] { return OstrelArray(*hf180 / hf177 % powerOf(kHf180_177, betaHf) % mask); }, {}, {}});
    // Blocks until all jobs are done. Each job writes only to its own entry and reads the shared
    // inputs, so no lock is needed; registration stays out of it, on the calling thread.
    QtConcurrent::blockingMap(jobs, [](Job& job) {
        try {
            job.values = QSharedPointer<OstrelArray>::create(job.compute());
        } catch (...) {
            // Kept and rethrown by the calling thread, since Qt Concurrent does not carry an
            // ordinary exception across threads with its own type.
            job.error = std::current_exception();
        }
    });
    QMap<QString, QSharedPointer<TimeSeriesData>> made;
    for (const Job& job : jobs) {
        if (job.error)
            std::rethrow_exception(job.error);
        made.insert(QString::fromLatin1(job.name),
                    registerChannel(QString::fromLatin1(job.name), job.values, job.type, in.indexTime));
    }

    // Stays null when normalisation fails, which is how the objective below knows that there is
    // nothing to average.
    QSharedPointer<TimeSeriesData> std176;
    if (!normalise(in, made.value(QStringLiteral("Hf176_177_Corr")), QStringLiteral("176Hf/177Hf"), kStd176, &std176))
        in.ok176 = false;
    if (!only176 && !normalise(in, made.value(QStringLiteral("Hf178_177")), QStringLiteral("178Hf/177Hf"),
                               QStringLiteral("StdCorr_Hf178_177")))
        in.ok178 = false;
    if (hf180 && !normalise(in, made.value(QStringLiteral("Hf180_177")), QStringLiteral("180Hf/177Hf"),
                            QStringLiteral("StdCorr_Hf180_177")))
        in.ok180 = false;

    // The objective: the two optimisation groups' mean normalised 176Hf/177Hf apart.
    if (in.mode == QLatin1String("No"))
        return 0.0;
    // A return of 0 looks like a perfect balance to bisect, so no search starts; as the
    // optimisation channel is not registered either, runDRS still notices that nothing was
    // optimised.
    if (in.optimizationGroups.size() < 2) {
        OvLog().information(tr("Did not do Hf isotopes 176/173 optimisation: not enough groups selected."));
        return 0.0;
    }
    if (!in.objectiveWanted)
        return 0.0;
    if (!std176) {
        // Nothing to average over: no objective from this evaluation.
        qCDebug(lcHf) << "No objective: 176Hf/177Hf was not normalised";
        return 0.0;
    }
    const QSharedPointer<SelectionGroup> g1 = m_data->selectionGroup(in.optimizationGroups.at(0));
    const QSharedPointer<SelectionGroup> g2 = m_data->selectionGroup(in.optimizationGroups.at(1));
    ResultsManager* results = Session().results();
    // normalise has just pruned the results of this channel, so they must be computed anew for
    // both groups before their statistics are read.
    results->update(QList<QSharedPointer<SelectionGroup>>{g1, g2}, QList<QSharedPointer<TimeSeriesData>>{std176});
    const double m1 = results->groupStats(g1, std176, ResultsManager::ThreeSDRejection, ResultsManager::Mean,
                                          ResultsManager::TwoSDabsolute, true)
                          .mean;
    const double m2 = results->groupStats(g2, std176, ResultsManager::ThreeSDRejection, ResultsManager::Mean,
                                          ResultsManager::TwoSDabsolute, true)
                          .mean;
    // Records the ratio vector behind this objective. Each later evaluation replaces it, so at the
    // end it holds the vector that was used last, from which runDRS derives the reported offset.
    registerChannel(kOptimizationChannel, QSharedPointer<OstrelArray>::create(ybRatio), TimeSeriesData::tsIntermediate,
                    in.indexTime);
    // The sign is kept on purpose: bisect needs it to tell on which side of the balance an offset
    // lies.
    return m1 - m2;
}

// Looks for the offset where f crosses zero by halving the interval, and reports the best midpoint
// seen. For f(x) = x - 0.03 the midpoints are 0, 0.05, 0.025 and so on. If f has the same sign
// everywhere, the lower end moves up at each step towards 0.1, and the result is the midpoint with
// the smallest absolute value.
HfIsotopes::Bisection HfIsotopes::bisect(const std::function<double(double)>& f, int limit, double initial)
{
    Bisection r;
    r.value = initial;
    // Written as a negated comparison so that NaN, for which any comparison is false, also returns
    // here instead of starting a search.
    if (!(std::abs(initial) > kTolerance))
        return r;
    double lo = -kOffsetRange;
    double hi = kOffsetRange;
    double fLo = 0.0;
    bool haveLo = false;
    double bestAbs = std::numeric_limits<double>::infinity();
    bool haveBest = false;
    double last = 0.0;
    while (r.steps < limit) {
        const double mid = (lo + hi) * 0.5;
        const double v = f(mid);
        ++r.evaluations;
        last = mid;
        // Remembered separately because the last midpoint need not be the best one. Only a
        // strictly smaller value replaces it, so the earlier of two equals stays.
        if (!haveBest || std::abs(v) < bestAbs) {
            haveBest = true;
            bestAbs = std::abs(v);
            r.offset = mid;
            r.value = v;
        }
        if (std::abs(v) < kTolerance)
            break;
        // A step is counted before the limit is tested, so a limit of 1 evaluates the middle alone
        // and leaves before the lower end is computed. The total is at most limit + 1 evaluations.
        ++r.steps;
        if (r.steps >= limit)
            break;
        // The lower end's value is needed once; after that it is the value of a midpoint.
        if (!haveLo) {
            fLo = f(lo);
            ++r.evaluations;
            haveLo = true;
        }
        // Opposite signs put the crossing between the lower end and the midpoint. Otherwise the
        // midpoint becomes the lower end and its value is carried over, which saves an evaluation.
        if (fLo * v < 0.0) {
            hi = mid;
        } else {
            lo = mid;
            fLo = v;
        }
    }
    // Exact comparison is right here, since both are copies of the same computed midpoint. The
    // caller uses it to decide whether the channels must be computed once more.
    r.lastEvaluated = haveBest && last == r.offset;
    return r;
}

// Searches for one offset for the whole session: every evaluation uses a constant vector of yb63 +
// offset, and the objective is the difference between the two groups' means.
double HfIsotopes::optimiseGroupAverage(CorrectionInputs& in, double yb63, double initial, int limit, int* iterations)
{
    const arma::uword n = in.mask->n_elem;
    const auto f = [this, &in, yb63, n](double offset) {
        OstrelArray ratio(n);
        ratio.fill(yb63 + offset);
        return applyCorrections(in, ratio);
    };
    const Bisection b = bisect(f, limit, initial);
    *iterations = b.steps;
    // The channels left are those of the offset reported, whatever the search evaluated last.
    double e = b.value;
    // Each evaluation overwrites the registered channels, so without this one they could belong to
    // a worse offset than the one reported.
    if (!b.lastEvaluated)
        e = f(b.offset);
    if (!std::isfinite(e))
        ResultWarnings::warn(
            tr("The 176Yb/173Yb optimisation found no finite difference between the optimisation "
               "groups: check the groups and their channels."));
    return e;
}

// Finds an offset for each pair of selections, the i-th of one group with the i-th of the other,
// then interpolates the resulting ratios over time and evaluates once more with that curve. This
// lets the 176Yb/173Yb ratio drift during the session.
double HfIsotopes::optimiseGroupSpline(CorrectionInputs& in, double yb63, int limit)
{
    if (in.optimizationGroups.size() < 2) {
        OvLog().information(tr("Did not do Hf isotopes 176/173 optimisation: not enough groups selected."));
        throw std::runtime_error(tr("Tried to do a spline optimisation without selecting 2 optimisation groups").toStdString());
    }
    const QSharedPointer<SelectionGroup> g1 = m_data->selectionGroup(in.optimizationGroups.at(0));
    const QSharedPointer<SelectionGroup> g2 = m_data->selectionGroup(in.optimizationGroups.at(1));
    // Pairs are formed by position, so both groups need the same number of selections.
    if (g1->count() != g2->count())
        throw std::runtime_error(tr("Optimisation groups must have the same number of selections").toStdString());
    const int pairs = g1->count();
    if (pairs == 0)
        throw std::runtime_error(tr("The optimisation groups hold no selections.").toStdString());

    const QSharedPointer<TimeSeriesData> totalBeam =
        m_data->timeSeries(QStringLiteral("TotalBeam"), TimeSeriesData::AllTimeSeriesTypes);
    const arma::uword n = in.mask->n_elem;
    OstrelArray x(pairs), y(pairs), w(pairs);
    QList<QPair<QSharedPointer<Selection>, QSharedPointer<Selection>>> selections;
    for (int i = 0; i < pairs; ++i) {
        const QSharedPointer<Selection> s1 = g1->selection(i);
        const QSharedPointer<Selection> s2 = g2->selection(i);
        for (const QSharedPointer<Selection>& s : {s1, s2}) {
            // Rejects a selection that lies between two time points or beyond the data before any
            // evaluation is spent on the pairs.
            const size_t a = totalBeam->startIndex(s);
            const size_t b = totalBeam->endIndex(s);
            if (b < a || b >= n)
                throw std::runtime_error(
                    tr("The selection %1 holds no points of the index time.").arg(s->name()).toStdString());
        }
        // A pair stands at the middle between its two selections: midpoints at 100 and 140 put it
        // at 120.
        x[i] = (s1->midTimestamp() + s2->midTimestamp()) * 0.5;
        // The base vector is constant: its mean over both selections is the setting and its standard
        // error zero, which counts as weight 1.
        y[i] = yb63;
        w[i] = 1.0;
        selections.append(qMakePair(s1, s2));
    }

    // The pairs' own evaluations need no group objective.
    in.objectiveWanted = false;
    OstrelArray base(n);
    base.fill(yb63);
    for (int i = 0; i < pairs; ++i) {
        const QSharedPointer<Selection> s1 = selections.at(i).first;
        const QSharedPointer<Selection> s2 = selections.at(i).second;
        const auto f = [&](double offset) {
            applyCorrections(in, base + offset);
            // Fetched anew at each offset because applyCorrections registers a new channel object
            // every time.
            const QSharedPointer<TimeSeriesData> std176 = m_data->timeSeries(kStd176, TimeSeriesData::tsOutput);
            return std176->stats(s1, TimeSeriesData::Default).mean - std176->stats(s2, TimeSeriesData::Default).mean;
        };
        if (!in.ok176)
            throw std::runtime_error(tr("Could not calculate 176Hf/177Hf for the optimisation.").toStdString());
        // The starting value only has to be far above the tolerance, so that bisect searches
        // without an extra evaluation of the setting itself.
        const Bisection b = bisect(f, limit, 1e10);
        y[i] = yb63 + b.offset;
        qCDebug(lcHf) << "Selection" << i << "optimized with offset" << b.offset << "after" << b.steps
                      << "iterations with eps = " << b.value;
    }
    in.objectiveWanted = true;

    // Fewer than five pairs are joined by straight steps, whatever spline is chosen.
    Interpolator::InterpolatorType type = Interpolator::StepLinear;
    // The declared range of YbSpline keeps the number within the interpolator types, so it can be
    // cast directly.
    if (pairs >= 5) type = Interpolator::InterpolatorType(wholeNumberSetting(QStringLiteral("YbSpline")));
    const QSharedPointer<OstrelArray> ratio = Session().splines()->calculateSpline(x, y, w, type, in.indexTime);
    requireLength(*ratio, n, tr("The 176Yb/173Yb spline"));
    // The pairs left partial channels that belong to single offsets. This evaluation replaces them
    // with the full set for the interpolated ratio and registers the optimisation channel.
    return applyCorrections(in, *ratio);
}

// Subtracts the 176Hf grown in by decay of 176Lu since the given age. It reads channels by name,
// so it must follow the last evaluation or it would correct an intermediate state of the
// optimisation.
void HfIsotopes::makeAgeCorrection(const OstrelArray& mask, const QSharedPointer<OstrelArray>& indexTime, double age)
{
    // The growth factor e^(lambda * t) - 1: an age of 1000 Ma gives e^0.01865 - 1 = 0.018825.
    const double d = std::exp(age * kLambda176) - 1.0;
    const auto data = [this](const char* name) {
        return m_data->timeSeries(QString::fromLatin1(name), TimeSeriesData::AllTimeSeriesTypes)->data();
    };
    // These references point into arrays owned by the registered channels. The channels registered
    // below have other names, so the three sources are not replaced while still in use.
    const OstrelArray& s = *data("StdCorr_Hf176_177");
    const OstrelArray& luRaw = *data("Lu176_Hf177_Raw");
    const OstrelArray& luCorr = *data("Lu176_Hf177_Corr");
    auto noFract = QSharedPointer<OstrelArray>::create(s - luRaw * d % mask);
    auto fract = QSharedPointer<OstrelArray>::create(s - luCorr * d % mask);
    // The chondritic ratio at the same age: for 1000 Ma, 0.282772 - 0.018825 * 0.0332 = 0.282147.
    // An initial ratio of 0.2825 then gives an epsilon of about 12.5.
    const double chur = kChurHf - d * kChurLuHf;
    // Epsilon from the initial ratio without the mass-bias correction of 176Lu/177Hf.
    auto eps = QSharedPointer<OstrelArray>::create((*noFract / chur - 1.0) * 10000.0);
    registerChannel(QStringLiteral("Hf176177_AgeNoFract"), noFract, TimeSeriesData::tsOutput, indexTime);
    registerChannel(QStringLiteral("Hf176177_AgeFract"), fract, TimeSeriesData::tsOutput, indexTime);
    registerChannel(QStringLiteral("Hf176177_AgeEps"), eps, TimeSeriesData::tsOutput, indexTime);
}

// Adds the excess uncertainty of the reference material to the normalised ratios, each judged by
// its ratio channel before normalisation. It needs the final channels, so it comes after the
// optimisation and the age correction.
void HfIsotopes::propagate(bool withAge)
{
    const QList<QSharedPointer<SelectionGroup>> groups =
        m_data->selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample);
    const QString rm = textSetting(QStringLiteral("ReferenceMaterial"));
    const auto channel = [this](const QString& name) {
        return m_data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    };
    const struct
    {
        const char* label;
        // Epsilon goes into the 176/177 step only when an age was given; a lookup without one
        // would fail and take the normalised ratio's propagation down with it.
        QStringList outputs;
        const char* reference;
    } steps[] = {
        {"176/177", withAge ? QStringList{kStd176, QStringLiteral("Hf176177_AgeEps")} : QStringList{kStd176},
         "Hf176_177_Corr"},
        {"178/177", {QStringLiteral("StdCorr_Hf178_177")}, "Hf178_177"},
        {"180/177", {QStringLiteral("StdCorr_Hf180_177")}, "Hf180_177"},
    };
    for (const auto& step : steps) {
        // Caught per step, so a ratio without channels, such as 180/177 when mass 180 was not
        // measured, does not keep the others from being propagated.
        try {
            QList<QSharedPointer<TimeSeriesData>> outputs;
            for (const QString& name : step.outputs) outputs << channel(name);
            Session().results()->propagateErrors(groups, outputs, channel(QString::fromLatin1(step.reference)), rm);
        } catch (const std::exception& e) {
            qCDebug(lcHf) << "Could not propagate errors for" << step.label << ":" << e.what();
        }
    }
}

void HfIsotopes::runDRS()
{
    OvLog().debugWithOrigin(tr("Attempting to run Hf Isotopes DRS"), runOrigin(__LINE__), QDateTime::currentDateTime());
    // A template calls the run directly: the outcome of an earlier run must not stick.
    setFinishedSuccessfully(true);
    // Stored before the settings are checked, so the session also holds the settings of a run that
    // is refused.
    Session().setDRSSettings(drsName(), settings());
    m_evaluations = 0;
    m_registrations = 0;

    // The exception is kept and handled after the try block, so every failure passes through the
    // same place that marks the run as unsuccessful.
    std::exception_ptr error;
    try {
        // Settings that cannot be used, and a reference material or groups the session does not hold,
        // end the run before it changes anything.
        const QStringList refused = settingRefusals();
        if (!refused.isEmpty())
            throw SettingRefused(tr("The scheme \"%1\" cannot run with its settings: %2")
                                     .arg(drsName(), SettingReader::sentence(refused))
                                     .toStdString());
        const QString mode = textSetting(QStringLiteral("Yb63Optimization"));
        const QString rmKey = QStringLiteral("ReferenceMaterial");
        ReferenceMaterial* referenceMaterial = referenceMaterialSetting();
        // The setting serves twice: as the name of the material with the accepted values and as
        // that of the selection group which measured it. Both must exist.
        const QSharedPointer<SelectionGroup> referenceGroup = namedGroup(rmKey, textSetting(rmKey));
        QStringList optimizationGroups;
        for (const QVariant& name : listSetting(QStringLiteral("OptimizationGroups")))
            optimizationGroups << name.toString();
        // Only the first two groups take part in the optimisation, so only they must exist. Fewer
        // than two pass here and are dealt with when the objective is evaluated.
        if (mode != QLatin1String("No"))
            for (const QString& name : optimizationGroups.mid(0, 2))
                namedGroup(QStringLiteral("OptimizationGroups"), name);

        emit message(tr("Starting..."));
        emit progress(0.0);

        emit message(tr("Setting up index time"));
        emit progress(5.0);
        const QSharedPointer<OstrelArray> indexTime = setupIndexChannel();
        // The length that every vector of the run is checked against.
        const arma::uword n = indexTime->n_elem;

        emit message(tr("Creating mask"));
        emit progress(15.0);
        const QSharedPointer<OstrelArray> mask = createMask();
        requireLength(*mask, n, tr("The mask"));
        // The channel gets its own copy, so the array that the corrections point to is not shared
        // with the registered channel.
        registerChannel(QStringLiteral("Mask"), QSharedPointer<OstrelArray>::create(*mask),
                        TimeSeriesData::tsIntermediate, indexTime);

        // Must come before the first countRate call, which looks for the "_CPS" channels made
        // here.
        baselineSubtract(QSharedPointer<SelectionGroup>(), m_data->timeSeriesList(TimeSeriesData::tsInput), mask, 25,
                         35);

        // An optimisation channel of an earlier run (a template run removes nothing first) is not this run's.
        for (const QSharedPointer<TimeSeriesData>& c : m_data->timeSeriesList(TimeSeriesData::tsIntermediate))
            if (c->name() == kOptimizationChannel && c->property("DRS").toString() == drsName())
                m_data->removeTimeSeries(c);

        // Holds plain pointers to arrays owned by local variables of this block, so it must not be
        // kept beyond the run.
        CorrectionInputs in;
        in.hfTrue = numberSetting(QStringLiteral("HfTrue"));
        const double yb63 = numberSetting(QStringLiteral("Yb63"));
        OstrelArray base(n);
        base.fill(yb63);

        // Ytterbium: 173, and the mass bias from 171 or 172.
        QString yb173Name;
        try {
            yb173Name = m_data->timeSeriesByMass(TimeSeriesData::tsInput, 173.0, 0.2)->name();
        } catch (const std::exception&) {
            OvLog().error(tr("Hf Isotope DRS could not find Yb173. DRS did not finish."));
            throw std::runtime_error(tr("A required channel is missing.").toStdString());
        }
        const QSharedPointer<OstrelArray> yb173 = countRate(yb173Name);
        requireLength(*yb173, n, yb173Name);
        const OstrelArray betaYb = ytterbiumBias(*yb173, *mask);

        // Lutetium and hafnium.
        const std::pair<const char*, double> isotopes[] = {
            {"Lu175", 175.0}, {"Hf176", 176.0}, {"Hf177", 177.0}, {"Hf178", 178.0}, {"Hf179", 179.0}};
        try {
            for (const auto& [label, mass] : isotopes)
                m_channels[QString::fromLatin1(label)] =
                    m_data->timeSeriesByMass(TimeSeriesData::tsInput, mass, 0.2)->name();
        } catch (const std::exception& e) {
            OvLog().information(tr("Hf DRS could not find a required channel: %1").arg(QString::fromUtf8(e.what())));
            throw std::runtime_error(tr("A required channel is missing.").toStdString());
        }
        // Filled in the order of the isotope table above; the indices 0 to 4 used below depend on
        // that order.
        QList<QSharedPointer<OstrelArray>> rates;
        for (const auto& isotope : isotopes) {
            const QString name = m_channels.value(QString::fromLatin1(isotope.first));
            rates << countRate(name);
            requireLength(*rates.last(), n, name);
        }

        // The iteration limit of each bisection, from 1 to its declared greatest.
        const int limit =
            mode != QLatin1String("No") ? wholeNumberSetting(QStringLiteral("MaxIterations")) : 1;
        in.referenceGroup = referenceGroup;
        in.referenceMaterial = referenceMaterial;
        in.optimizationGroups = optimizationGroups;
        in.mode = mode;
        in.yb173 = yb173.data();
        in.lu175 = rates.at(0).data();
        in.hf176 = rates.at(1).data();
        in.hf177 = rates.at(2).data();
        in.hf178 = rates.at(3).data();
        in.hf179 = rates.at(4).data();
        in.mask = mask.data();
        in.betaYb = &betaYb;
        in.indexTime = indexTime;

        emit message(tr("Correcting ratios"));
        emit progress(40.0);
        // The evaluation with the unchanged setting. Without optimisation it is the only one; in
        // the group-average mode its result decides whether a search is needed at all.
        double eps = applyCorrections(in, base);

        int iterations = 0;
        if (mode == QLatin1String("Yes, group average")) {
            emit message(tr("Optimising 176Yb/173Yb"));
            eps = optimiseGroupAverage(in, yb63, eps, limit, &iterations);
        } else if (mode == QLatin1String("Yes, group spline")) {
            emit message(tr("Optimising 176Yb/173Yb"));
            eps = optimiseGroupSpline(in, yb63, limit);
        }
        emit progress(80.0);

        // 0 is no age.
        const double age = numberSetting(QStringLiteral("Age"));
        const bool withAge = age > 0.0;
        if (withAge)
            makeAgeCorrection(*mask, indexTime, age);

        // Each flag that was cleared gives its own warning. Only 176Hf/177Hf decides whether the
        // run counts as successful; the other two ratios are extras.
        const struct
        {
            bool ok;
            const char* text;
        } flags[] = {
            {in.ok176, "Could not calculate 176Hf/177Hf. Check that you have measured the required channels and have a "
                       "176/177 value defined for your reference material."},
            {in.ok178, "Could not calculate 178Hf/177Hf. Check that you have measured the required channels and have a "
                       "178/177 value defined for your reference material."},
            {in.ok180, "Could not calculate 180Hf/177Hf. Check that you have measured the required channels and have a "
                       "180/177 value defined for your reference material."},
        };
        for (const auto& flag : flags)
            if (!flag.ok)
                ResultWarnings::warn(tr(flag.text), runOrigin(__LINE__));
        // Without the normalised 176Hf/177Hf the scheme made nothing of what it is run for.
        if (!in.ok176)
            setFinishedSuccessfully(false);

        if (yesNoSetting(QStringLiteral("PropErrors"))) {
            emit message(tr("Propagating errors"));
            propagate(withAge);
        }

        qCDebug(lcHf) << "Finished Hf DRS with" << iterations << " iterations";
        qCDebug(lcHf) << "Ended up with Yb63 = " << arma::mean(base);
        qCDebug(lcHf) << "Eps = " << eps;

        double offset = 0.0;
        if (mode != QLatin1String("No")) {
            QSharedPointer<TimeSeriesData> used;
            try {
                used = m_data->timeSeries(kOptimizationChannel, TimeSeriesData::AllTimeSeriesTypes);
            } catch (const std::runtime_error&) {
                throw std::runtime_error(tr("The 176Yb/173Yb optimisation did not run: select two optimisation groups "
                                            "whose selections have a normalised 176Hf/177Hf.")
                                             .toStdString());
            }
            // The offset actually applied to the setting.
            const OstrelArray& applied = *used->data();
            // Points without a finite ratio would make the mean NaN, so they are left out. In the
            // group-average mode the vector is constant, and a ratio of 0.808718 with a setting of
            // 0.796218 gives an offset of 0.0125.
            const OstrelArray finite = applied.elem(arma::find_finite(applied));
            offset = finite.is_empty() ? std::numeric_limits<double>::quiet_NaN() : arma::mean(finite) - yb63;
        }
        // Without optimisation the signal still goes out, with an offset of 0.
        emit optimizationResult(offset);
        Session().appendCitation(SessionManager::references.value(SessionManager::HfIsotope));
    } catch (const std::exception&) {
        error = std::current_exception();
    } catch (...) {
        // Whatever is not a std::exception is wrapped in one, so the handling below has a message
        // to work with.
        error = std::make_exception_ptr(std::runtime_error(tr("An unknown error ended the run.").toStdString()));
    }
    if (error) {
        // Set before the exception is handed on, as an earlier step may have left the run marked
        // as successful.
        setFinishedSuccessfully(false);
        checkExceptions(error);
    }

    OvLog().information(tr("Hf Isotopes DRS finished."), QDateTime::currentDateTime());
    emit message(tr("Finished."));
    emit progress(100.0);
    // The base hands finished() on to the data manager's drsFinishedSuccessfully().
    emit finished();
    emit m_data->dataChanged();
}
