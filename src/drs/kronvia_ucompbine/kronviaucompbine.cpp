// The common-Pb U-Pb scheme's frame: plug-in description, settings, fit records and their stored
// form, the handlers of the down-hole signals, the automatic fit, the error correlations and the
// residual statistics of the fits.

#include "kronviaucompbine.h"
#include "ucpbsettingswidget.h"

#include "datamanager/datamanager.h"
#include "kronvialogging.h"
#include "log/log.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <qcustomplot.h>

#include <QMetaEnum>

#include <cmath>
#include <limits>
#include <stdexcept>

// The threshold is warnings, so the qCDebug lines in this category stay silent until a logging
// rule turns them on. Several caught errors are reported only there.
Q_LOGGING_CATEGORY(lcKronvia, "ostrel.drs.kronvia", QtWarningMsg)

namespace {

// Marks "no value" throughout: the padding of the mean, points outside the fit window, negative
// ages and statistics of nothing. Code that reads such arrays filters with find_finite before
// taking extremes or sums.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// One spelling for the base class, the plug-in description and the task title.
const QString kSchemeName = QStringLiteral("Kronvia UComPbine");

OstrelPlugin::PluginMetaData kronviaMetaData()
{
    return OstrelPlugin::PluginMetaData(
        OstrelPlugin::DRS, kSchemeName,
        QStringLiteral("U-(Th)-Pb geochronology with downhole fractionation and common Pb corrections"),
        QStringLiteral("1.0"), QStringLiteral("Ostrel developers"), QString(),
        SessionManager::references.value(SessionManager::UCPb), QString(), QString(), true, false, true);
}

// A padding of the down-hole mean: count elements from start in steps (floor(span / step) + 1).
OstrelArray regularSequence(double start, double span, double step)
{
    // The comparisons are negated so that NaN fails them too. A negative span or a step of 0 gives
    // an empty array, which joins on as no padding at all.
    if (!(span >= 0.0) || !(step > 0.0) || !std::isfinite(span / step)) return OstrelArray();
    // Both ends count when the span is a whole number of steps: a span of 1.0 in steps of 0.25
    // gives 4 + 1 = 5 elements, from start to start + 1.0.
    const double n = std::floor(span / step) + 1.0;
    // A padding longer than any beam-seconds range a session can hold is a fault of the input.
    if (n > 1.0e7) throw std::runtime_error("The down-hole mean cannot be padded to the beam-seconds range.");
    // The limit above has to come first, because converting a double too large for the integer
    // type is undefined.
    OstrelArray v(static_cast<arma::uword>(n));
    for (arma::uword i = 0; i < v.n_elem; ++i)
        v[i] = start + double(i) * step;
    return v;
}

} // namespace

// Drops the measured curves and the fitted curve but keeps the user's choices, such as fit type,
// parameters and trims. It matters most for selectionProfiles, which storeDownholeSignal only
// appends to: without clearing, the profiles of a second run would pile up on those of the first.
void KronviaFitRecord::clearData()
{
    selectionProfiles.clear();
    profileValues.reset();
    profileTime.reset();
    fitValues.reset();
    fitTime.reset();
}

// Restores a record from its stored form. The fit type may arrive as the registered enum or as a
// number, so both are read here; the remaining choices are left to choicesFromMap.
void KronviaFitRecord::fromMap(const QVariantMap& map)
{
    const QVariant type = map.value(QStringLiteral("fitFunction"));
    if (type.userType() == qMetaTypeId<KronviaUComPbine::FitFunction>()) {
        fitFunction = qint32(type.value<KronviaUComPbine::FitFunction>());
    } else {
        bool ok = false;
        const double d = type.toDouble(&ok);
        // A stored 2.6 is rounded to 3. A missing entry, text that is no number, NaN or a value
        // too large gives 0. The bound keeps lround in range even where long has 32 bits. The
        // result may still be no known type, which downholeCorrect tests before use.
        fitFunction = ok && std::isfinite(d) && std::abs(d) < 2147483647.0 ? qint32(std::lround(d)) : 0;
    }
    choicesFromMap(map);
}

// The order matters: the settings are declared first because the age table at the end reads four
// constants from them. The fit records are in place before the signals that fill them are
// connected.
KronviaUComPbine::KronviaUComPbine() : UPbSchemeBase(kSchemeName), PluginInterface(kronviaMetaData())
{
    setProperty("task_title", kSchemeName);

    declareSharedSettings(QStringLiteral("91500"), 100000, KronviaFitRecord().param1);
    declareSettings({
        SettingDeclaration::choice(QStringLiteral("CommonPbMethod"), commonPbMethods(),
                                   QStringLiteral("²⁰⁷Pb")),
        // The composition list of the settings widget: "CommonPbCompositionText" is what it shows (its
        // choice sets "UseStaceyKramers", which the removal reads); "CommonPbComposition" is kept with
        // the settings and read by nothing.
        SettingDeclaration::choice(QStringLiteral("CommonPbComposition"), commonPbCompositions(),
                                   QStringLiteral("Reference material")),
        SettingDeclaration::choice(QStringLiteral("CommonPbCompositionText"), commonPbCompositions(),
                                   QStringLiteral("Reference material")),
        // "None", "Factor", "Same" (the primary) or the name of a reference material.
        SettingDeclaration::material(QStringLiteral("PbPbReferenceMaterial"), QStringLiteral("None")),
        // The factor of the "Factor" choice, which multiplies the 207Pb count rate.
        SettingDeclaration::number(QStringLiteral("PbPbReferenceValue"), 1.0, 0, 100).excludingMinimum(),
        // The group the widget offers for the Pb/Pb error propagation; none is the primary's.
        SettingDeclaration::group(QStringLiteral("RMForPbPbErrorProp")).orEmpty(),
        SettingDeclaration::yesNo(QStringLiteral("UseAverage"), false),
        SettingDeclaration::yesNo(QStringLiteral("UseStaceyKramers"), false),
    });

    // All three ratios get a record at once, whether or not they will be used. Stage two takes its
    // list of ratios from these keys, and other methods index the map without asking whether an
    // entry exists.
    for (UPbRatio r : {Pb206_U238, Pb207_U235, Pb208_Th232}) {
        KronviaFitRecord record;
        record.fitFunction = Exponential;
        fitRecords.insert(r, record);
    }

    // With direct connections the handlers run inside the emit, in the emitting thread. The record
    // is therefore filled when the emit returns, and an exception from a handler isn't raised
    // later from an event loop.
    connect(this, &KronviaUComPbine::downholeSignal, this, &KronviaUComPbine::storeDownholeSignal,
            Qt::DirectConnection);
    connect(this, &KronviaUComPbine::downholeMean, this, &KronviaUComPbine::storeDownholeMean,
            Qt::DirectConnection);
    connect(this, &KronviaUComPbine::downholeFit, this, &KronviaUComPbine::storeDownholeFit,
            Qt::DirectConnection);

    // Qt finds argument types of queued calls by the text of their name, so the ratio type is
    // registered both with and without its class.
    qRegisterMetaType<UPbRatio>("UPbRatio");
    qRegisterMetaType<UPbRatio>("KronviaUComPbine::UPbRatio");
    qRegisterMetaType<FitFunction>("KronviaUComPbine::FitFunction");
    qRegisterMetaType<OstrelArray>("OstrelArray");

    // The table takes the constants as they are at this moment.
    m_model =
        KronviaModelTable(numberSetting(QStringLiteral("238U/235U")), numberSetting(QStringLiteral("l238")),
                          numberSetting(QStringLiteral("l235")), numberSetting(QStringLiteral("l232")));
}

KronviaUComPbine::~KronviaUComPbine() = default;

// Text for people, with superscripts. Channels are named through ratioRow and settings through
// ratioKey, so this wording can change without breaking a lookup. Other ratios give a null string.
QString KronviaUComPbine::ratioDisplayName(int r)
{
    switch (r) {
    case Pb206_U238:
        return QStringLiteral("²⁰⁶Pb/²³⁸U");
    case Pb207_U235:
        return QStringLiteral("²⁰⁷Pb/²³⁵U");
    case Pb208_Th232:
        return QStringLiteral("²⁰⁸Pb/²³²Th");
    default:
        return QString();
    }
}

// The enumerator's own name is the settings key, for example "Pb206_U238". Renaming an enumerator
// would therefore cut stored fits off from their ratio. A value without an enumerator gives a null
// string.
QString KronviaUComPbine::ratioKey(int r)
{
    return QString::fromLatin1(QMetaEnum::fromType<UPbRatio>().valueToKey(r));
}

// The constructor passes these texts as the choices of "CommonPbMethod" with "²⁰⁷Pb" as the
// default, so that text has to stay in the list exactly as written.
const QStringList& KronviaUComPbine::commonPbMethods()
{
    static const QStringList methods{QStringLiteral("²⁰⁴Pb"), QStringLiteral("²⁰⁷Pb"),
                                     QStringLiteral("²⁰⁸Pb"), QStringLiteral("²⁰⁸Pb (no Th)"),
                                     QStringLiteral("None")};
    return methods;
}

// Serves two settings, "CommonPbComposition" and "CommonPbCompositionText", which both start with
// the first entry.
const QStringList& KronviaUComPbine::commonPbCompositions()
{
    static const QStringList compositions{QStringLiteral("Reference material"),
                                          QStringLiteral("Stacey-Kramers")};
    return compositions;
}

// Words with a meaning of their own in "PbPbReferenceMaterial"; other text there is taken as the
// name of a reference material.
const QStringList& KronviaUComPbine::pbPbReferenceWords()
{
    static const QStringList words{QStringLiteral("None"), QStringLiteral("Factor"), QStringLiteral("Same")};
    return words;
}

QString KronviaUComPbine::pbPbReference()
{
    const QString key = QStringLiteral("PbPbReferenceMaterial");
    const QString reference = textSetting(key);
    // "Same" is also in the word list, so it must be replaced before the next test, which would
    // otherwise return it unresolved.
    if (reference == QLatin1String("Same")) return textSetting(QStringLiteral("ReferenceMaterial"));
    if (pbPbReferenceWords().contains(reference)) return reference;
    // A reference material, whose selections are the group of its name.
    namedMaterial(key, reference);
    namedGroup(key, reference);
    return reference;
}

// Turns a fit name into its type. An unknown name falls back to Exponential, the type the
// constructor gives each record.
KronviaUComPbine::FitFunction KronviaUComPbine::fitFunctionFromText(const QString& text)
{
    const qint32 type = DownholeFit::typeFromName(text);
    if (type < 0) {
        qCDebug(lcKronvia) << "Got an unexpected default fit type = " << text;
        return Exponential;
    }
    return FitFunction(type);
}

// Looks the ages up in the model table and blanks the negative ones, which belong to ratios below
// the present-day value. An age of exactly 0 is kept, and NaN stays NaN because it fails the
// comparison.
OstrelArray KronviaUComPbine::ageFrom76Ratio(const OstrelArray& r) const
{
    OstrelArray ages = m_model.agesFromRatios(Pb207_Pb206, r);
    ages.elem(arma::find(ages < 0.0)).fill(kNaN);
    return ages;
}

UPbSchemeBase::Category KronviaUComPbine::debugCategory() const
{
    return lcKronvia;
}

// Adds the age lookup to the base method. The base name must be written out, since this method
// hides the longer one of the same name. Ages are scaled by 1e-6, so 1.0e9 becomes 1000.
void KronviaUComPbine::registerPb76Age(const QString& ratioName, TimeSeriesData::TimeSeriesType type,
                                       const OstrelArray& ratio)
{
    // A selection's age follows the constants the per-point ages were looked up with.
    UPbSchemeBase::registerPb76Age(ratioName, type, ageFrom76Ratio(ratio) * 1e-6, m_model.u238u235(), m_model.l238(),
                                   m_model.l235());
}

double KronviaUComPbine::pbPbFactor()
{
    // Above 0, as declared.
    return numberSetting(QStringLiteral("PbPbReferenceValue"));
}

// Called once for each selection's profile. Entries collect until clearData empties them, and
// drawSummaryPanel draws a thin curve for each.
void KronviaUComPbine::storeDownholeSignal(OstrelArray time, OstrelArray data, UPbRatio r)
{
    fitRecords[r].selectionProfiles.append(qMakePair(time, data));
}

// Replaces the earlier curve. Values and times belong together, and downholeCorrect passes both on
// to normalisedTrend.
void KronviaUComPbine::storeDownholeFit(OstrelArray time, OstrelArray data, UPbRatio r)
{
    KronviaFitRecord& record = fitRecords[r];
    record.fitValues = data;
    record.fitTime = time;
}

// Stores the mean profile, then extends it with NaN values from 0 to the end of the beam seconds.
// With times 2, 3, 4 and an end of 6 the step is 1, the head is 0, 1 and the tail 5, 6, which
// makes seven points with three real values. The mean is stored before the tests, so a throw or
// early return leaves it unpadded.
void KronviaUComPbine::storeDownholeMean(OstrelArray time, OstrelArray data, UPbRatio r)
{
    KronviaFitRecord& record = fitRecords[r];
    record.profileValues = data;
    record.profileTime = time;

    // The median of no differences and the extremes of no finite time are the library's errors.
    if (time.n_elem < 2)
        throw std::runtime_error("The down-hole mean needs at least two beam-seconds steps.");
    // The median isn't moved by a single gap or odd interval, as a mean step would be.
    const double step = arma::median(arma::diff(time));
    const arma::uvec finite = arma::find_finite(time);
    if (finite.is_empty()) throw std::runtime_error("The down-hole mean has no finite beam seconds.");
    const double first = time.elem(finite).min();
    const double last = time.elem(finite).max();

    // The setting is only the fallback for when the channel can't be read.
    double end = numberSetting(QStringLiteral("BeamSecondsMaximum"));
    try {
        end = channel(QStringLiteral("BeamSeconds"))->dataMax();
    } catch (const std::exception& e) {
        qCDebug(lcKronvia) << "Couldn't get max beam seconds from BeamSeconds channel: " << e.what();
    }
    if (!(step > 0.0) || !std::isfinite(step)) return;

    // The head counts up from 0, not back from the first time, so the gap before the profile may
    // be wider than one step: a first time of 2.5 with step 1 gives 0, 1 and then 2.5. It stays
    // empty when the profile begins less than one step after 0.
    const OstrelArray head = first - step >= 0.0 ? regularSequence(0.0, first - step, step) : OstrelArray();
    const OstrelArray tail =
        last + step <= end ? regularSequence(last + step, end - (last + step), step) : OstrelArray();
    // The NaN blocks take their lengths from head and tail, which keeps values and times equally
    // long. autoDownholeFit pairs the two by index.
    record.profileValues =
        arma::join_cols(OstrelArray(head.n_elem, arma::fill::value(kNaN)), record.profileValues,
                        OstrelArray(tail.n_elem, arma::fill::value(kNaN)));
    record.profileTime = arma::join_cols(head, record.profileTime, tail);
}

// Fits the stored mean again, within the trim window, and puts the curve and parameters into the
// record. It works on the padded profile, so storeDownholeMean must have run. If the fit throws,
// the error is logged and the earlier curve and parameters remain.
void KronviaUComPbine::autoDownholeFit(UPbRatio r)
{
    if (!downholeReady.value(r, false)) return;
    KronviaFitRecord& record = fitRecords[r];
    try {
        if (record.profileTime.is_empty()) throw std::runtime_error("max(): object has no elements");
        // The window counts back from the end of the padded profile: [startTrim, max − endTrim].
        const double upper = record.profileTime.max() - record.endTrim;
        OstrelArray windowed = record.profileValues;
        for (arma::uword i = 0; i < windowed.n_elem && i < record.profileTime.n_elem; ++i) {
            const double t = record.profileTime[i];
            // Negated so that a NaN time counts as outside the window as well.
            if (!(t >= record.startTrim && t <= upper)) windowed[i] = kNaN;
        }
        // Outside the window nothing is finite, so the shared fit sees exactly the window.
        const DownholeFit::Curve curve = DownholeFit::fitProfile(
            record.fitFunction, record.profileTime, windowed, std::min(record.startTrim, upper), 0.0);
        record.fitTime = record.profileTime;
        record.fitValues = curve.values;
        // Parameters are numbered from 1 in the record, so parameters[0] goes to param1. A fit
        // with fewer than five leaves the remaining ones as they were.
        for (std::size_t i = 0; i < curve.parameters.size() && i < 5; ++i)
            record.setParam(int(i) + 1, curve.parameters[i]);
    } catch (const std::exception& e) {
        qCDebug(lcKronvia) << "Failed to do auto fit for " << ("KronviaUComPbine::" + ratioKey(r)) << ":"
                           << e.what();
    }
}

void KronviaUComPbine::registerAssociatedResults()
{
    for (const char* name : {"Final Pb206/U238", "Final Pb207/U235", "Final Pb207/Pb206", "Final U238/Pb206"})
        channel(QString::fromLatin1(name)); // the data manager's error when one is missing
    registerCorrelationResults();
}

// Deviation of the mean from the fitted curve in percent of the fit: a mean of 0.202 over a fit of
// 0.200 gives 1. The NaN padding stays NaN. Arrays of different lengths make Armadillo throw,
// which both plotting callers catch.
OstrelArray KronviaUComPbine::fitResiduals(int r)
{
    const KronviaFitRecord& record = fitRecords[UPbRatio(r)];
    return (record.profileValues - record.fitValues) * 100.0 / record.fitValues;
}

// Returns the spread first and the bias second. The spread is taken about 0, not about the mean,
// so a constant offset raises it too: residuals 1, 2, 3 give √(14 ÷ 2) ≈ 2.65 and a bias of 2.
// Points that aren't finite are dropped before counting.
QPair<double, double> KronviaUComPbine::residualStatistics(const OstrelArray& residuals)
{
    const OstrelArray res = residuals.elem(arma::find_finite(residuals));
    const double n = double(res.n_elem);
    if (res.is_empty()) return {kNaN, kNaN};
    return {std::sqrt(arma::accu(arma::square(res)) / (n - 1.0)), arma::accu(res) / n};
}

void KronviaUComPbine::addResidualLabel(QCustomPlot* plot, int r, QCPAxisRect* rect)
{
    if (!downholeReady.value(UPbRatio(r), false)) return;
    QPair<double, double> stats;
    try {
        // Worked out before the text item is made, so a failure leaves no empty label in the plot.
        stats = residualStatistics(fitResiduals(r));
    } catch (const std::exception& e) {
        qCDebug(lcKronvia) << "Could not calculate residuals: " << e.what();
        return;
    }
    auto* text = new QCPItemText(plot);
    text->setText(QStringLiteral("Error %: %1\nBias %: %2").arg(stats.first).arg(stats.second));
    // Positions are fractions of the axis rectangle, which holds the label in the top left corner
    // when the axes are zoomed or rescaled.
    text->position->setType(QCPItemPosition::ptAxisRectRatio);
    text->position->setAxisRect(rect);
    text->position->setCoords(0.02, 0.02);
    text->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setClipAxisRect(rect);
    text->setClipToAxisRect(true);
}

// Returns a bars object in every case, so the caller needs no null test. When the ratio isn't
// ready or the counting fails, it comes back without data, name or legend entry.
QCPBars* KronviaUComPbine::addResidualHistogram(QCustomPlot* plot, int r, QCPAxisRect* rect,
                                                QCPLegend* legend, const OstrelArray& centres)
{
    Q_UNUSED(plot)
    auto* bars = new QCPBars(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
    if (!downholeReady.value(UPbRatio(r), false)) return bars;
    arma::uvec counts;
    try {
        // Residuals are counted at the nearest centre, so those beyond the outermost centres end
        // up in the first or last bar.
        counts = arma::hist(fitResiduals(r), centres);
    } catch (const std::exception& e) {
        qCDebug(lcKronvia) << "Could not make histogram: " << e.what();
        return bars;
    }
    QColor colour = QCPColorGradient(QCPColorGradient::gpJet).color(double(r), QCPRange(0.0, 2.0));
    // Partly transparent, so histograms of several ratios on the same axes stay visible through
    // each other.
    colour.setAlpha(80);
    bars->setBrush(QBrush(colour, Qt::SolidPattern));
    bars->setPen(Qt::NoPen);
    QVector<double> keys(int(centres.n_elem)), values(int(centres.n_elem));
    for (arma::uword i = 0; i < centres.n_elem; ++i) {
        keys[int(i)] = centres[i];
        values[int(i)] = double(counts[i]);
    }
    // The last argument says the keys are already sorted, so the centres must be passed in rising
    // order.
    bars->setData(keys, values, true);
    // The width is in units of the key axis, here percent, and doesn't follow the spacing of the
    // centres.
    bars->setWidth(2.0);
    bars->setName(ratioDisplayName(r));
    if (legend) bars->addToLegend(legend);
    return bars;
}

// Draws the single profiles first, then the mean, then the fit, because later graphs on a layer
// are painted over earlier ones. It only reads the record, so mean and fit have to be stored
// beforehand.
void KronviaUComPbine::drawSummaryPanel(QCustomPlot* plot, int r, QCPAxisRect* rect)
{
    if (!downholeReady.value(UPbRatio(r), false)) return;
    const KronviaFitRecord& record = fitRecords[UPbRatio(r)];
    QCPAxis* keyAxis = rect->axis(QCPAxis::atBottom);
    QCPAxis* valueAxis = rect->axis(QCPAxis::atLeft);
    auto toVector = [](const OstrelArray& a) { return QVector<double>(a.begin(), a.end()); };
    const int n = record.selectionProfiles.size();
    QCPColorGradient jet(QCPColorGradient::gpJet);
    for (int i = 0; i < n; ++i) {
        QCPGraph* g = plot->addGraph(keyAxis, valueAxis);
        g->setData(toVector(record.selectionProfiles[i].first), toVector(record.selectionProfiles[i].second));
        QColor c = jet.color(double(i), QCPRange(0.0, double(n)));
        c.setAlpha(75);
        g->setPen(QPen(c));
    }
    QCPGraph* mean = plot->addGraph(keyAxis, valueAxis);
    mean->setData(toVector(record.profileTime), toVector(record.profileValues));
    mean->setPen(QPen(QBrush(Qt::red), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    QCPGraph* fit = plot->addGraph(keyAxis, valueAxis);
    fit->setData(toVector(record.fitTime), toVector(record.fitValues));
    fit->setPen(QPen(QBrush(Qt::black), 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    valueAxis->setLabel(ratioDisplayName(r));
    keyAxis->setLabel(QStringLiteral("Beam Seconds"));
    keyAxis->rescale();
    // The padded mean contains NaN, so only finite values may set the range. With none, the axis
    // keeps its range.
    const OstrelArray finite = record.profileValues.elem(arma::find_finite(record.profileValues));
    if (!finite.is_empty()) {
        const double lo = finite.min();
        const double hi = finite.max();
        // Leaves one full span free on either side: a mean between 0.10 and 0.12 gives an axis
        // from 0.08 to 0.14, with the mean in the middle third. Profiles that scatter further are
        // cut off instead of flattening it.
        valueAxis->setRange(lo - (hi - lo), hi + (hi - lo));
    }
}

// Makes a new widget on each call and keeps no pointer to it, so PTsettingsWidget also hands out
// an instance of its own.
QWidget* KronviaUComPbine::settingsWidget()
{
    return new UCPbSettingsWidget(this);
}

QWidget* KronviaUComPbine::PTsettingsWidget()
{
    return settingsWidget();
}

#include "moc_kronviaucompbine.cpp"
