/*
 * Takes a U-Pb run from its input channels to final ratios, ages, approximate concentrations and
 * error correlations, in steps a derived scheme calls. The steps pass data on through named
 * channels in the session's data manager, so a step can run only once the channels it looks up are
 * registered: makeRawRatio needs the count rates, makeFinalU238Pb206 the channel "DC Pb206/U238".
 * Settings that name something the session lacks stop the run with SettingRefused. The down-hole
 * compilation and the concentrations turn their failures into warnings, while runGuarded keeps an
 * exception from a stage's body for finishStageOne to report.
 */
#include "upbschemebase.h"

#include "datamanager/datamanager.h"
#include "downhole/downholefit.h"
#include "helpers/downhole.h"
#include "helpers/namenotfound.h"
#include "helpers/settingreader.h"
#include "log/log.h"
#include "log/resultwarnings.h"
#include "ratios/uisotopemode.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/ratioages.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The correlation coefficient of two channels over a selection's points where both are finite,
// with the fixed uncertainty 0.001; NaN for baseline selections and when no pair is finite.
Result correlationResult(const QSharedPointer<Selection>& selection, const QString& x, const QString& y)
{
    const QSharedPointer<SelectionGroup> group = selection->group();
    // A selection without a group is not taken for a baseline and goes on to the calculation.
    if (group && group->type() == SelectionGroup::sgBaseline) return Result(kNaN, kNaN);
    DataManager* data = Session().data();
    const OstrelArray X = *data->timeSeries(x, TimeSeriesData::AllTimeSeriesTypes)->extractData(selection);
    const OstrelArray Y = *data->timeSeries(y, TimeSeriesData::AllTimeSeriesTypes)->extractData(selection);
    // K holds positions that are finite in both extracts, which keeps the points paired. With X =
    // {1, NaN, 3} and Y = {2, 4, NaN} only position 0 is left.
    const arma::uvec K = arma::intersect(arma::find_finite(X), arma::find_finite(Y));
    if (K.is_empty()) return Result(kNaN, kNaN);
    const OstrelArray dx = X.elem(K) - arma::mean(X.elem(K));
    const OstrelArray dy = Y.elem(K) - arma::mean(Y.elem(K));
    // Neither sum is divided by the number of points, as that factor cancels in the quotient.
    // Deviations {-1, 0, 1} and {-2, 0, 2} give 4 / √(2 · 8) = 1. A single pair, or a channel that
    // is constant over the selection, gives 0/0 and so NaN.
    return Result(arma::accu(dx % dy) / std::sqrt(arma::accu(dx % dx) * arma::accu(dy % dy)), 0.001);
}

} // namespace

const QStringList& UPbSchemeBase::uIsotopeModes()
{
    // These texts are compared exactly in UIsotopeMode::denominator, so a changed spelling here
    // has to be changed there too. "238 only" has no branch of its own there and is served by the
    // fall-through at the end.
    static const QStringList modes{QStringLiteral("238 only"), QStringLiteral("235 only"),
                                   QStringLiteral("235 when 238 high"), QStringLiteral("238 when 235 low"),
                                   QStringLiteral("235 and 238")};
    return modes;
}

QStringList UPbSchemeBase::fitTypes()
{
    return DownholeFit::typeNames();
}

const QStringList& UPbSchemeBase::fitRecordKeys()
{
    static const QStringList keys{QStringLiteral("Pb206_U238"), QStringLiteral("Pb207_U235"),
                                  QStringLiteral("Pb208_Th232")};
    return keys;
}

void UPbSchemeBase::declareSharedSettings(const QString& referenceMaterial, int beamSecondsSensitivity,
                                          double initialParameter)
{
    // The display names of the fit types in any letter case, and the enumerators' names that earlier
    // files hold ("ExponentialWithLinear").
    SettingDeclaration fitType = SettingDeclaration::choice(QStringLiteral("DefaultFitType"), fitTypes(),
                                                            QStringLiteral("Exponential"))
                                     .ignoringCase();
    const QStringList types = fitTypes();
    for (const QString& type : types) {
        QStringList words = type.split(QLatin1Char(' '));
        // A one-word name joins to itself and needs no second reading.
        if (words.size() < 2) continue;
        // Raises the first letter of the words and drops the spaces, so that "exponential with
        // linear" would become "ExponentialWithLinear". The words must be parted by single spaces,
        // because an empty word has no first letter to take.
        for (QString& w : words)
            w[0] = w.at(0).toUpper();
        fitType.alsoReading(words.join(QString()), type);
    }
    // "U238" is what earlier versions stored for 238 only.
    SettingDeclaration uMode = SettingDeclaration::choice(QStringLiteral("UIsotopeMode"), uIsotopeModes(),
                                                          QStringLiteral("238 only"))
                                   .alsoReading(QStringLiteral("U238"), QStringLiteral("238 only"));
    // Decay constants per year above 0 and at most 1e-8 (λ235, the largest, is 9.8485e-10); 238U/235U
    // as natural uranium can have it.
    const auto decayConstant = [](const char* key, double byDefault) {
        // Zero is shut out because registerDecayAge divides by the constant.
        return SettingDeclaration::number(QString::fromLatin1(key), byDefault, 0, 1e-8,
                                          QStringLiteral("per year"))
            .excludingMinimum();
    };
    SettingDeclarations shared{
        indexChannelDeclaration(QStringLiteral("U238")),
        SettingDeclaration::material(QStringLiteral("ReferenceMaterial"), referenceMaterial),
        fitType,
        // Below 1 the compilation takes 30 s; more than a day of beam is no spot.
        SettingDeclaration::number(QStringLiteral("BeamSecondsMaximum"), 60, 0, 86400, QStringLiteral("s")),
        SettingDeclaration::number(QStringLiteral("238U/235U"), 137.818, 100, 200),
        decayConstant("l238", 1.55125e-10),
        decayConstant("l235", 9.8485e-10),
        decayConstant("l232", 4.9475e-11),
        uMode,
        SettingDeclaration::number(QStringLiteral("UIsotopeCutoff"), 2000000.0, 0, kInfinity,
                                   QStringLiteral("CPS")),
    };
    // The stored fit records: the map form of each ratio's record (DownholeFitChoices::toMap), a
    // member left out taking the value a new record has.
    const SettingDeclaration parameter =
        SettingDeclaration::number(QString(), initialParameter, -kInfinity, kInfinity);
    // The records have identical members and differ in their key only. Five parameters are enough
    // for the largest model, the double exponential; the nameless declaration above serves as a
    // pattern for them, so they share one starting value and have no bounds.
    for (const QString& key : fitRecordKeys())
        shared.declare(SettingDeclaration::record(
            key,
            {SettingDeclaration::wholeNumber(QStringLiteral("fitFunction"), DownholeFit::Exponential,
                                             DownholeFit::Linear, DownholeFit::None),
             SettingDeclaration::yesNo(QStringLiteral("defaultFitFunction"), true),
             SettingDeclaration::yesNo(QStringLiteral("autoFit"), true),
             SettingDeclaration::number(QStringLiteral("startTrim"), 0, 0, kInfinity, QStringLiteral("s")),
             SettingDeclaration::number(QStringLiteral("endTrim"), 0, 0, kInfinity, QStringLiteral("s")),
             parameter.renamed(QStringLiteral("param1")), parameter.renamed(QStringLiteral("param2")),
             parameter.renamed(QStringLiteral("param3")), parameter.renamed(QStringLiteral("param4")),
             parameter.renamed(QStringLiteral("param5"))}));
    declareSettings(shared);
    declareSettings(beamSecondsDeclarations(QStringLiteral("Laser log"), beamSecondsSensitivity, 0));
    declareSettings(maskDeclarations(true, QStringLiteral("Laser log"), QStringLiteral("U238"), 1000, 0));
}

ReferenceMaterial* UPbSchemeBase::namedMaterial(const QString& key, const QString& name)
{
    // The name is checked before the manager is asked, so an empty or unknown name is reported
    // together with the setting it came from.
    if (name.isEmpty() || !m_RMs->referenceMaterialNames().contains(name))
        throw SettingRefused(
            tr("The scheme \"%1\" cannot run with its settings: the setting \"%2\" names the "
               "reference material \"%3\", which the session does not hold.")
                .arg(drsName(), key, name)
                .toStdString());
    // More than one of that name: the manager's own error.
    return m_RMs->referenceMaterial(name);
}

ReferenceMaterial* UPbSchemeBase::primaryMaterial()
{
    const QString key = QStringLiteral("ReferenceMaterial");
    return namedMaterial(key, textSetting(key));
}

QSharedPointer<SelectionGroup> UPbSchemeBase::primaryGroup()
{
    // The primary's selections are the group of its name.
    const QString key = QStringLiteral("ReferenceMaterial");
    return namedGroup(key, textSetting(key));
}

QSharedPointer<SelectionGroup> UPbSchemeBase::namedGroup(const QString& key, const QString& name)
{
    // Null entries are skipped and the first group of that name wins. The comparison is exact,
    // including letter case.
    for (const QSharedPointer<SelectionGroup>& g : m_data->selectionGroups())
        if (g && g->name() == name) return g;
    throw SettingRefused(tr("The scheme \"%1\" cannot run with its settings: the setting \"%2\" names the "
                            "selection group \"%3\", which the session does not hold.")
                             .arg(drsName(), key, name)
                             .toStdString());
}

void UPbSchemeBase::refuseUnusableHeldSettings()
{
    const QStringList refused = settingRefusals();
    // The refusals are gathered into one message, so a user sees them together and not one per
    // attempt.
    if (!refused.isEmpty())
        throw SettingRefused(tr("The scheme \"%1\" cannot run with its settings: %2")
                                 .arg(drsName(), SettingReader::sentence(refused))
                                 .toStdString());
}

QSharedPointer<TimeSeriesData> UPbSchemeBase::makeChannel(const QString& name, TimeSeriesData::TimeSeriesType type,
                                                          OstrelArray values) const
{
    const QSharedPointer<OstrelArray> indexTime = Session().data()->indexTime();
    // Every channel of the scheme lies on the index time; anything else is a fault to report.
    if (!indexTime || indexTime->n_elem != values.n_elem)
        throw std::runtime_error(QStringLiteral("The channel %1 would have %2 values but the index time has %3.")
                                     .arg(name)
                                     .arg(values.n_elem)
                                     .arg(indexTime ? indexTime->n_elem : 0)
                                     .toStdString());
    // The channel shares the session's index time vector and takes over the values by move. A
    // caller that still needs its values must pass a copy, as makeRawRatio does with its ratio.
    auto channel = QSharedPointer<TimeSeriesData>::create(name, type, indexTime,
                                                          QSharedPointer<OstrelArray>::create(std::move(values)));
    channel->setProperty("DRS", drsName());
    return channel;
}

QSharedPointer<TimeSeriesData> UPbSchemeBase::registerChannel(const QString& name, TimeSeriesData::TimeSeriesType type,
                                                              OstrelArray values)
{
    const QSharedPointer<TimeSeriesData> channel = makeChannel(name, type, std::move(values));
    Session().data()->registerTimeSeries(type, channel, true);
    return channel;
}

QSharedPointer<TimeSeriesData> UPbSchemeBase::registerDecayAge(const QString& ratioName,
                                                               TimeSeriesData::TimeSeriesType type,
                                                               const OstrelArray& ratio, double lambda)
{
    // Dividing by lambda gives years and 1e-6 turns them into Ma. A ratio of 0.1 with lambda =
    // 1.55125e-10 gives 0.09531 × 1e-6 / 1.55125e-10, about 614.4 Ma. A ratio of -1 gives minus
    // infinity and one below -1 gives NaN; such points stay in the channel.
    const QSharedPointer<TimeSeriesData> channel =
        makeChannel(ratioName + QStringLiteral(" age"), type, arma::log(ratio + 1.0) * 1e-6 / lambda);
    // Marked before it is registered: no result of it is ever formed from the per-point ages.
    RatioAges::markDecayAge(channel.data(), ratioName, lambda);
    Session().data()->registerTimeSeries(type, channel, true);
    return channel;
}

QSharedPointer<TimeSeriesData> UPbSchemeBase::registerPb76Age(const QString& ratioName,
                                                              TimeSeriesData::TimeSeriesType type, OstrelArray agesMa,
                                                              double u, double l238, double l235)
{
    const QSharedPointer<TimeSeriesData> channel =
        makeChannel(ratioName + QStringLiteral(" age"), type, std::move(agesMa));
    // As with the decay ages, the mark has to be on the channel before it is registered. The ages
    // arrive already computed; u and the two decay constants go into the mark along with the
    // ratio's name.
    RatioAges::markPb76Age(channel.data(), ratioName, u, l238, l235);
    Session().data()->registerTimeSeries(type, channel, true);
    return channel;
}

QSharedPointer<TimeSeriesData> UPbSchemeBase::channel(const QString& name) const
{
    return Session().data()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
}

QSharedPointer<TimeSeriesData> UPbSchemeBase::countChannel(const QString& key) const
{
    // An isotope the run found no input channel for is named, not looked up as "_CPS".
    const QString input = isotopeChannelMap().value(key);
    // A key missing from the map reads as an empty string, the same as one stored without a
    // channel. The mass in the message is the last three characters of the key: "Pb206" gives 206.
    if (input.isEmpty())
        throw NameNotFound(tr("No %1 count-rate channel: the run found no input channel of mass %2.")
                               .arg(key, key.right(3))
                               .toStdString());
    return channel(input + QStringLiteral("_CPS"));
}

QString UPbSchemeBase::inputChannelByMass(double mass) const
{
    try {
        // The data manager's exception for a mass without a match becomes an empty name, which
        // countChannel later reports by isotope key if that name is stored in the map.
        return m_data->timeSeriesByMass(TimeSeriesData::tsInput, mass, 0.2)->name();
    } catch (const std::exception&) {
        return QString();
    }
}

// The order matters: the index time comes first because the scheme's channels lie on it, and the
// mask is made before the baseline subtraction that receives it. The last two arguments of that
// call continue the progress from 25 to 35.
void UPbSchemeBase::prepareChannels()
{
    emit message(tr("Setting up index time"));
    emit progress(5.0);
    setupIndexChannel();
    emit message(tr("Creating beam seconds"));
    emit progress(10.0);
    createBeamSeconds();
    emit message(tr("Creating mask"));
    emit progress(15.0);
    const QSharedPointer<OstrelArray> mask = createMask();
    baselineSubtract(QSharedPointer<SelectionGroup>(), m_data->timeSeriesList(TimeSeriesData::tsInput), mask, 25, 35);
}

void UPbSchemeBase::makeRawRatio(const QString& num, const QString& den, double l)
{
    const Category category = debugCategory();
    qCDebug(category) << "Making raw ratio and age for" << num << den;
    // The numerator is copied out of its channel, so the arithmetic below leaves the stored count
    // rates untouched.
    const OstrelArray N = *countChannel(num)->data();
    const double U = numberSetting(QStringLiteral("238U/235U"));
    const QString mode = textSetting(QStringLiteral("UIsotopeMode"));
    qCDebug(category) << "U isotope mode:" << mode;

    // Every channel a mode reads is named on the debug output.
    const auto counts = [this, category](const QString& key, bool) {
        const QSharedPointer<TimeSeriesData> c = countChannel(key);
        qCDebug(category) << "Here's the denominator channel name: " << c->name();
        return OstrelArray(*c->data());
    };
    // The cutoff is passed as a function, so "UIsotopeCutoff" is read only in the two modes that
    // compare against it. In the mode "235 only" with den "U238", 1000 CPS of 235U and U = 137.818
    // give D = 137818, so 13781.8 CPS in the numerator make a ratio of 0.1.
    const OstrelArray D = UIsotopeMode::denominator(
        den, mode, U, [this] { return numberSetting(QStringLiteral("UIsotopeCutoff")); }, counts, category);

    // The numerical library refuses vectors of different lengths with its size error.
    const OstrelArray R = N / D;
    // R is passed as a copy because the age below is computed from the same values. A zero
    // denominator raises no error: the point becomes infinite, or NaN when the numerator is zero
    // as well.
    registerChannel(QStringLiteral("%1/%2").arg(num, den), TimeSeriesData::tsIntermediate, R);
    registerDecayAge(QStringLiteral("%1/%2").arg(num, den), TimeSeriesData::tsIntermediate, R, l);
}

bool UPbSchemeBase::compileDownholeProfile(
    const QSharedPointer<TimeSeriesData>& ratio, const QSharedPointer<SelectionGroup>& group,
    const QString& ratioName, const std::function<void(const OstrelArray&, const OstrelArray&)>& meanFound)
{
    double maximum = numberSetting(QStringLiteral("BeamSecondsMaximum"));
    // Written as a negated comparison so that NaN falls back to 30 too: 0.5 and NaN become 30,
    // while 1 and 60 stay as they are.
    if (!(maximum >= 1.0)) maximum = 30.0;
    try {
        const auto [times, means] = OstrelHelpers::compileDownhole(group, ratio, maximum);
        // Called inside the try so that a failure in the caller's own step, such as a fit, ends in
        // the same warning and a false return. Whatever meanFound changed before it threw stays
        // changed.
        meanFound(times, means);
        return true;
    } catch (const std::exception& e) {
        ResultWarnings::warn(
            tr("Could not compile downhole data for %1: %2").arg(ratioName, QString::fromUtf8(e.what())));
        return false;
    }
}

OstrelArray UPbSchemeBase::splineThrough(const QSharedPointer<SelectionGroup>& group,
                                         const QSharedPointer<TimeSeriesData>& channel, bool recompute)
{
    SplineManager* splines = Session().splines();
    // The update must come before the lookup below, or the values returned could belong to the
    // channel's earlier contents. Callers ask for it when they have just registered or rewritten
    // the channel.
    if (recompute) splines->update({group}, {channel});
    const QSharedPointer<TimeSeriesData> spline = splines->spline(group, channel);
    if (!spline) throw std::runtime_error(QStringLiteral("No spline of %1.").arg(channel->name()).toStdString());
    return *spline->data();
}

// Drift correction scales a point by the accepted ratio over the reference material's spline at
// that time. The spline is fitted to the inverted channel itself and not derived from a 206Pb/238U
// spline, since the inverse of a mean is not the mean of the inverses.
void UPbSchemeBase::makeFinalU238Pb206(const QSharedPointer<SelectionGroup>& group, ReferenceMaterial* material)
{
    const Category category = debugCategory();
    qCDebug(category) << "Calculating Final 238/206 ratio... ";
    const QSharedPointer<TimeSeriesData> dc86 =
        registerChannel(QStringLiteral("DC U238/Pb206"), TimeSeriesData::tsIntermediate,
                        OstrelArray(1.0 / *channel(QStringLiteral("DC Pb206/U238"))->data()));
    // Recomputed because the channel was registered just above.
    const OstrelArray S = splineThrough(group, dc86, true);
    const double r68 = material->result(QStringLiteral("206Pb/238U"))->value();
    // The accepted value is held as 206Pb/238U and inverted here. With r68 = 0.1 the target is 10;
    // where the spline reads 8, a measured 4 becomes 4 × 10 / 8 = 5.
    registerChannel(QStringLiteral("Final U238/Pb206"), TimeSeriesData::tsOutput,
                    OstrelArray(*dc86->data() % ((1.0 / r68) / S)));
}

// The steps have their own try blocks, so a missing isotope or accepted value costs only the
// channel it feeds. If Th232 has no input channel, the U/Th and Th steps warn while U and Pb are
// still attempted.
void UPbSchemeBase::makeConcentrations(bool freshPb208)
{
    const QString rmName = textSetting(QStringLiteral("ReferenceMaterial"));
    try {
        const OstrelArray raw =
            *countChannel(QStringLiteral("U238"))->data() / *countChannel(QStringLiteral("Th232"))->data();
        const QSharedPointer<TimeSeriesData> rawChannel =
            registerChannel(QStringLiteral("Raw U/Th"), TimeSeriesData::tsIntermediate, raw);
        const QSharedPointer<SelectionGroup> group = m_data->selectionGroup(rmName);
        ReferenceMaterial* material = m_RMs->referenceMaterial(rmName);
        // Both values are taken in ppm, so k is a ratio by mass. Dividing by the spline of the raw
        // count ratio brings the reference material to k: with k = 2, a raw 3 over a spline of 1.5
        // becomes 4.
        const double k = material->result(QStringLiteral("U"))->valueInUnits(Result::ppm) /
                         material->result(QStringLiteral("Th"))->valueInUnits(Result::ppm);
        registerChannel(QStringLiteral("Final U/Th"), TimeSeriesData::tsOutput,
                        OstrelArray(raw * k / splineThrough(group, rawChannel, true)));
    } catch (const std::exception& e) {
        ResultWarnings::warn(tr("Couldn't calculate U/Th: %1").arg(QString::fromUtf8(e.what())));
    }

    // One row per approximate concentration: the isotope key whose count rate is read, the element
    // whose accepted value is used, the output channel and the warning. QT_TR_NOOP only marks the
    // text for translation; tr() translates it when the warning is given.
    struct Concentration
    {
        const char* key;
        const char* element;
        const char* name;
        const char* warning;
    };
    static const Concentration steps[] = {
        {"U238", "U", "Approx_U_PPM", QT_TR_NOOP("Couldn't calculate U concentration: %1")},
        {"Th232", "Th", "Approx_Th_PPM", QT_TR_NOOP("Couldn't calculate Th concentration: %1")},
        {"Pb208", "Pb", "Approx_Pb_PPM", QT_TR_NOOP("Couldn't calculate Pb concentration: %1")},
    };
    for (const Concentration& step : steps) {
        try {
            const QSharedPointer<TimeSeriesData> counts = countChannel(QString::fromLatin1(step.key));
            const QSharedPointer<SelectionGroup> group = m_data->selectionGroup(rmName);
            const double c =
                m_RMs->referenceMaterial(rmName)->result(QString::fromLatin1(step.element))->valueInUnits(Result::ppm);
            // Only the 208Pb spline can be refreshed here, and only at the caller's request; for
            // U238 and Th232 the spline manager's present spline is used.
            const bool recompute = freshPb208 && QLatin1String(step.key) == QLatin1String("Pb208");
            // A one-point calibration that assumes signal proportional to concentration. With c =
            // 80 ppm and a spline of 400000 CPS, a point of 200000 CPS reads 40 ppm.
            registerChannel(QString::fromLatin1(step.name), TimeSeriesData::tsOutput,
                            OstrelArray(*counts->data() * c / splineThrough(group, counts, recompute)));
        } catch (const std::exception& e) {
            ResultWarnings::warn(tr(step.warning).arg(QString::fromUtf8(e.what())));
        }
    }
}

// The functions capture nothing and look up their channels by name when called, so they do not
// depend on this scheme object staying alive. The final ratio channels have to be registered
// before this step, because the update at the end computes the results.
void UPbSchemeBase::registerCorrelationResults()
{
    ResultsManager* results = Session().results();
    results->registerAssociatedResult(QStringLiteral("rho 206Pb/238U v 207Pb/235U"), [](QSharedPointer<Selection> s) {
        return correlationResult(s, QStringLiteral("Final Pb206/U238"), QStringLiteral("Final Pb207/U235"));
    });
    results->registerAssociatedResult(QStringLiteral("rho 207Pb/206Pb v 238U/206Pb"), [](QSharedPointer<Selection> s) {
        return correlationResult(s, QStringLiteral("Final Pb207/Pb206"), QStringLiteral("Final U238/Pb206"));
    });
    results->updateAssociatedResults(QStringList(), QList<QSharedPointer<Selection>>());
}

void UPbSchemeBase::propagateOnto(const QString& reference, const QStringList& outputs, const QString& material)
{
    QList<QSharedPointer<TimeSeriesData>> list;
    // The names are resolved here, so the output channels must already be registered; an unknown
    // name ends the step before any error is propagated.
    for (const QString& name : outputs) list.append(channel(name));
    Session().results()->propagateErrors({}, list, channel(reference), material);
}

// A null return means the body ran to its end. After an exception, the channels it had already
// registered remain in the session.
std::exception_ptr UPbSchemeBase::runGuarded(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception&) {
        // Keeps the exception with its own type, so that a SettingRefused is still one when it is
        // rethrown.
        return std::current_exception();
    } catch (...) {
        // Something thrown that is not a std::exception has no what() to show, so a runtime_error
        // with a fixed text takes its place.
        return std::make_exception_ptr(std::runtime_error("An unknown error ended the run."));
    }
    return nullptr;
}

void UPbSchemeBase::finishStageOne(const std::exception_ptr& error)
{
    if (error) {
        // Set before finished() is emitted, so that a directly connected slot already finds the
        // run marked as failed. A run without an error emits no finished() here.
        setFinishedSuccessfully(false);
        emit finished();
    }
    // Called for a null pointer too, so the successful and the failed run share this path.
    checkExceptions(error);
    emit m_data->dataChanged();
}
