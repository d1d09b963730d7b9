// The U-Pb scheme's frame: plug-in description, settings, fit records, the handlers of the down-hole
// signals, the 207Pb/206Pb age lookup and the channel helpers shared by the stages.

#include "upbgeochronology.h"

#include "upbsettingswidget.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "sessionmanager.h"
#include "upblogging.h"

#include <QMetaEnum>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

// Sets up the scheme's settings and its three fit records, fills those records from the down-hole
// signals, and turns 207Pb/206Pb ratios into ages. The signals are connected directly to the store
// handlers, so a profile, mean or fit is in fitRecords when the emit returns. The mean is padded
// with NaN towards 0 and the longest beam time. Ages come from a table that ageLookup() rebuilds
// under a mutex when a constant changes and hands out as a shared pointer, so a caller keeps a
// consistent table while another is built.
Q_LOGGING_CATEGORY(lcUPb, "ostrel.drs.upb", QtWarningMsg)

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Serves as the scheme's name, in the plug-in description and as the task title, so the three
// agree.
const QString kSchemeName = QStringLiteral("U-Pb Geochronology");

// The age lookup spans −5 to +5 Ga in this many evenly spaced steps (an even count, so 0 is not among
// them and the ratio's 0/0 at zero age never arises).
constexpr arma::uword kLookupSize = 16880;
constexpr double kLookupHalfSpan = 5.0e9;

// The longest padding of a down-hole mean, in points; a longer one means the beam seconds are not
// what a down-hole profile can be padded to.
constexpr double kMaxPaddingPoints = 1.0e7;

OstrelPlugin::PluginMetaData upbMetaData()
{
    return OstrelPlugin::PluginMetaData(
        OstrelPlugin::DRS, kSchemeName, QStringLiteral("U-(Th)-Pb geochronology with downhole fractionation corrections"),
        QStringLiteral("1.0"), QStringLiteral("Ostrel developers"), QString(),
        SessionManager::references.value(SessionManager::UPbDownHole), QString(), QString(), true, false, true);
}

// OstrelArray evenly spaced from first to last (a single value: last).
OstrelArray evenlySpaced(double first, double last, arma::uword n)
{
    // A single point has no spacing, and dividing by n - 1 would give NaN. n must be at least 1;
    // both callers test for that.
    if (n == 1) return OstrelArray{last};
    OstrelArray v(n);
    for (arma::uword i = 0; i < n; ++i) v[i] = first + (last - first) * double(i) / double(n - 1);
    // Set outright, since rounding in the division could miss it slightly.
    v[n - 1] = last;
    return v;
}

} // namespace

UPbGeochronology::UPbGeochronology() : UPbSchemeBase(kSchemeName), PluginInterface(upbMetaData())
{
    // The settings below are declared before anything reads them: the lookup at the end takes its
    // constants through numberSetting().
    setProperty("task_title", kSchemeName);

    declareSharedSettings(QStringLiteral("91500"), 1000, FitRecord().param1);
    // The crops of a template run, in beam seconds from each end of the down-hole mean.
    declareSettings({
        SettingDeclaration::number(QStringLiteral("FitStartCrop"), 1, 0, 86400, QStringLiteral("s")),
        SettingDeclaration::number(QStringLiteral("FitEndCrop"), 1, 0, 86400, QStringLiteral("s")),
    });

    for (FitRatio r : {Pb206_U238, Pb207_U235, Pb208_Th232}) {
        FitRecord record;
        record.fitFunction = Exponential;
        fitRecords.insert(r, record);
    }

    connect(this, &UPbGeochronology::downholeSignal, this, &UPbGeochronology::storeDownholeSignal,
            Qt::DirectConnection);
    connect(this, &UPbGeochronology::downholeMean, this, &UPbGeochronology::storeDownholeMean, Qt::DirectConnection);
    connect(this, &UPbGeochronology::downholeFit, this, &UPbGeochronology::storeDownholeFit, Qt::DirectConnection);

    // Both spellings are registered because the signals name the type with its class and the
    // private handlers without it. Qt needs registered types to queue arguments.
    qRegisterMetaType<FitRatio>("UPbGeochronology::FitRatio");
    qRegisterMetaType<FitRatio>("FitRatio");
    qRegisterMetaType<OstrelArray>("OstrelArray");

    // Built without the mutex, as no other thread can be using the object during construction.
    m_lookup = buildAgeLookup(numberSetting(QStringLiteral("238U/235U")), numberSetting(QStringLiteral("l238")),
                              numberSetting(QStringLiteral("l235")));
    ageGrid = m_lookup->ages;
    ratio76Grid = m_lookup->ratios;
}

UPbGeochronology::~UPbGeochronology() = default;

QString UPbGeochronology::ratioDisplayName(FitRatio r)
{
    switch (r) {
    case Pb206_U238: return QStringLiteral("²⁰⁶Pb/²³⁸U");
    case Pb207_U235: return QStringLiteral("²⁰⁷Pb/²³⁵U");
    case Pb208_Th232: return QStringLiteral("²⁰⁸Pb/²³²Th");
    }
    return QString();
}

UPbGeochronology::FitFunction UPbGeochronology::fitFunctionFromText(const QString& text, bool* known)
{
    // A negative type marks an unknown name. The cast of the others holds because each FitFunction
    // enumerator is defined as the DownholeFit constant of the same name.
    const qint32 type = DownholeFit::typeFromName(text);
    if (known) *known = type >= 0;
    if (type < 0) {
        qCDebug(lcUPb) << "Got an unexpected default fit type =" << text;
        return Exponential;
    }
    return FitFunction(type);
}

UPbGeochronology::FitFunction UPbGeochronology::defaultFitType(QString* refusal)
{
    // Cleared first, so that a caller can tell a refusal by a non-empty text, as showFitPage()
    // does. Exceptions other than SettingRefused pass through to the caller.
    if (refusal) refusal->clear();
    try {
        // One of the declared display names.
        return fitFunctionFromText(textSetting(QStringLiteral("DefaultFitType")));
    } catch (const SettingRefused& e) {
        if (refusal) *refusal = QString::fromUtf8(e.what());
        return Exponential;
    }
}

// With autoFit off the parameters stay as they are, so values typed in the review outlive the
// reset. Parameters are numbered from 1 to 5, not from 0.
void UPbGeochronology::resetFitRecord(FitRatio r)
{
    FitRecord& record = fitRecords[r];
    record.clearData();
    // The parameters of an automatic fit are the run's own: each run starts from those of a new record,
    // so that a fit this run cannot make leaves what a fresh run leaves, not an earlier run's fit.
    if (record.autoFit) {
        const FitRecord fresh;
        for (int i = 1; i <= 5; ++i) record.setParam(i, fresh.param(i));
    }
}

void UPbGeochronology::prepareRecordsForTemplateRun()
{
    const QMetaEnum ratios = QMetaEnum::fromType<FitRatio>();
    const QMetaEnum functions = QMetaEnum::fromType<FitFunction>();
    // The run has refused settings its declarations refuse: these reads give what was declared.
    const double startCrop = numberSetting(QStringLiteral("FitStartCrop"));
    const double endCrop = numberSetting(QStringLiteral("FitEndCrop"));
    const FitFunction defaultType = fitFunctionFromText(textSetting(QStringLiteral("DefaultFitType")));
    for (FitRatio r : {Pb206_U238, Pb207_U235, Pb208_Th232}) {
        FitRecord& record = fitRecords[r];
        // The setting's key is the enumerator's own name, such as Pb206_U238, so renaming an
        // enumerator would cut the link to stored records. The crops and the default type follow
        // fromMap() so that they win over whatever the stored record brings.
        record.fromMap(recordSetting(QString::fromLatin1(ratios.valueToKey(r))), functions);
        record.startTrim = startCrop;
        record.endTrim = endCrop;
        if (record.defaultFitFunction) record.fitFunction = defaultType;
    }
}

void UPbGeochronology::storeDownholeSignal(QSharedPointer<Selection> selection, OstrelArray time, OstrelArray data,
                                           FitRatio r)
{
    fitRecords[r].setSelectionData(selection, time, data);
}

void UPbGeochronology::storeDownholeFit(OstrelArray time, OstrelArray data, FitRatio r)
{
    FitRecord& record = fitRecords[r];
    record.fitValues = data;
    record.fitTimes = time;
}

// Stores the mean, then extends it at both ends with NaN values. The review can so evaluate a
// curve over the padded times while the padding drops out of the fitted points. Times and values
// gain the same number of points at each end, which keeps them paired by index. The unpadded mean
// is stored first and remains in the record when a check below throws.
void UPbGeochronology::storeDownholeMean(OstrelArray time, OstrelArray data, FitRatio r)
{
    FitRecord& record = fitRecords[r];
    record.meanValues = data;
    record.meanTimes = time;

    // Throws for fewer than two times.
    const double step = arma::median(arma::diff(time));
    const arma::uvec finite = arma::find_finite(time);
    if (finite.is_empty()) throw std::runtime_error("The down-hole mean has no finite beam seconds.");
    const OstrelArray finiteTimes = time.elem(finite);
    const double tMin = finiteTimes.min();
    const double tMax = finiteTimes.max();

    // The declared maximum is the fallback; the largest value of the BeamSeconds channel replaces
    // it when that channel can be read.
    double maxBeam = numberSetting(QStringLiteral("BeamSecondsMaximum"));
    try {
        maxBeam = Session().data()->timeSeries(QStringLiteral("BeamSeconds"), TimeSeriesData::AllTimeSeriesTypes)->dataMax();
    } catch (const std::exception& e) {
        qCDebug(lcUPb) << "Couldn't get max beam seconds from BeamSeconds channel: " << e.what();
    }

    // The negated comparison refuses a NaN step too. A zero step would make the padding count
    // infinite.
    if (!(step > 0.0) || !std::isfinite(step))
        throw std::runtime_error(
            QStringLiteral("The down-hole mean's beam seconds do not rise (median step %1).").arg(step).toStdString());
    auto paddingCount = [step](double span) {
        // Counts the whole steps in the gap: 2.2 s in steps of 0.5 s gives trunc(4.4) = 4 points.
        // The negated test below also catches NaN and infinity before the cast to an unsigned
        // integer, which is undefined for them.
        const double n = std::trunc(span / step);
        if (!(n <= kMaxPaddingPoints))
            throw std::runtime_error(QStringLiteral("The down-hole mean cannot be padded over %1 s in steps of %2 s.")
                                         .arg(span)
                                         .arg(step)
                                         .toStdString());
        return arma::uword(n);
    };

    // A gap no longer than one step is left alone. With step 0.5 and tMin 2.0, four points go in
    // front, at 0, 0.5, 1.0 and 1.5 s.
    if (step < tMin) {
        const arma::uword n = paddingCount(tMin);
        if (n > 0) {
            record.meanTimes = arma::join_cols(evenlySpaced(0.0, tMin - step, n), record.meanTimes);
            record.meanValues = arma::join_cols(OstrelArray(n, arma::fill::value(kNaN)), record.meanValues);
        }
    }
    // With tMax 28, maxBeam 30 and step 0.5 this appends 28.5, 29, 29.5 and 30 s. A maximum below
    // tMax makes the gap negative and adds nothing.
    if (step < maxBeam - tMax) {
        const arma::uword n = paddingCount(maxBeam - tMax);
        if (n > 0) {
            record.meanTimes = arma::join_cols(record.meanTimes, evenlySpaced(tMax + step, maxBeam, n));
            record.meanValues = arma::join_cols(record.meanValues, OstrelArray(n, arma::fill::value(kNaN)));
        }
    }
}

// Tabulates the ratio over age, then inverts the table by sorting it on ratio. NaN constants leave
// no finite pair, so the sorted arrays are empty and interpolateAges() returns NaN for every
// ratio.
std::shared_ptr<const UPbGeochronology::AgeLookup> UPbGeochronology::buildAgeLookup(double u, double l238, double l235)
{
    auto lookup = std::make_shared<AgeLookup>();
    lookup->u = u;
    lookup->l238 = l238;
    lookup->l235 = l235;
    lookup->ages.set_size(kLookupSize);
    lookup->ratios.set_size(kLookupSize);
    // 1.0e10 years over 16879 intervals is about 592 452 years, so the two ages nearest zero are
    // about ±296 226 years.
    const double step = 2.0 * kLookupHalfSpan / double(kLookupSize - 1);
    for (arma::uword i = 0; i < kLookupSize; ++i) {
        const double t = i + 1 == kLookupSize ? kLookupHalfSpan : -kLookupHalfSpan + double(i) * step;
        lookup->ages[i] = t;
        // expm1 keeps its precision for tiny exponents. With the usual l238 of 1.55125e-10 per
        // year, the exponent nearest zero age is about 4.6e-5, where exp(x) - 1 would lose digits
        // to cancellation.
        lookup->ratios[i] = (std::expm1(l235 * t) * (1.0 / u)) / std::expm1(l238 * t);
    }

    std::vector<std::pair<double, double>> pairs;
    pairs.reserve(kLookupSize);
    for (arma::uword i = 0; i < kLookupSize; ++i)
        if (std::isfinite(lookup->ratios[i])) pairs.emplace_back(lookup->ratios[i], lookup->ages[i]);
    // The stable sort leaves equal ratios in order of age, so unique() keeps the pair with the
    // lowest age. Without equal neighbours the division in interpolateAges() cannot be by zero.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    pairs.erase(std::unique(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                pairs.end());
    lookup->sortedRatios.set_size(pairs.size());
    lookup->sortedAges.set_size(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        lookup->sortedRatios[i] = pairs[i].first;
        lookup->sortedAges[i] = pairs[i].second;
    }
    return lookup;
}

std::shared_ptr<const UPbGeochronology::AgeLookup> UPbGeochronology::ageLookup()
{
    // Constants the declarations refuse make no lookup: every age is NaN (scripts may call from any
    // thread, and a refusal is no failure of theirs).
    double u = kNaN;
    double l238 = kNaN;
    double l235 = kNaN;
    try {
        u = numberSetting(QStringLiteral("238U/235U"));
        l238 = numberSetting(QStringLiteral("l238"));
        l235 = numberSetting(QStringLiteral("l235"));
    } catch (const SettingRefused& e) {
        qCDebug(lcUPb) << "No 207Pb/206Pb age lookup:" << e.what();
        // The reads before the refused one may have succeeded, so all three are set back to NaN.
        u = l238 = l235 = kNaN;
    }
    // The settings have been read by now, so the lock covers only the comparison and the rebuild.
    std::lock_guard<std::mutex> lock(m_lookupMutex);
    // NaN counts as equal to NaN; otherwise refused constants would rebuild the whole table on
    // each call.
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    if (!m_lookup || !same(m_lookup->u, u) || !same(m_lookup->l238, l238) || !same(m_lookup->l235, l235))
        m_lookup = buildAgeLookup(u, l238, l235);
    return m_lookup;
}

OstrelArray UPbGeochronology::interpolateAges(const AgeLookup& lookup, const OstrelArray& r)
{
    const OstrelArray& X = lookup.sortedRatios;
    const OstrelArray& Y = lookup.sortedAges;
    OstrelArray ages(r.n_elem, arma::fill::value(kNaN));
    if (X.n_elem == 0) return ages;
    const double* x = X.memptr();
    const arma::uword n = X.n_elem;
    for (arma::uword i = 0; i < r.n_elem; ++i) {
        // NaN reads as 0, which no lookup ratio equals for positive constants.
        const double v = std::isnan(r[i]) ? 0.0 : r[i];
        // Ratios beyond the table's ends keep NaN; nothing is extrapolated. The test also
        // guarantees that lower_bound() finds an element, so hi stays below n.
        if (!(v >= x[0] && v <= x[n - 1])) continue;
        const arma::uword hi = arma::uword(std::lower_bound(x, x + n, v) - x);
        // An exact hit has to leave here: for v equal to x[0], hi is 0 and the unsigned hi - 1
        // would wrap round.
        if (x[hi] == v) {
            ages[i] = Y[hi];
            continue;
        }
        const arma::uword lo = hi - 1;
        // Linear between neighbours: with ratios 0.10 and 0.20 at 1.0e9 and 2.0e9 years, 0.15
        // gives w = 0.5 and 1.5e9 years.
        const double w = (v - x[lo]) / (x[hi] - x[lo]);
        ages[i] = Y[lo] + w * (Y[hi] - Y[lo]);
    }
    return ages;
}

double UPbGeochronology::ageFrom76Ratio(double r)
{
    if (std::isnan(r)) return kNaN;
    // The shared pointer lives to the end of the expression, so the table stays valid even if
    // another thread replaces m_lookup meanwhile.
    return interpolateAges(*ageLookup(), OstrelArray{r})[0];
}

OstrelArray UPbGeochronology::ageFrom76Ratio(OstrelArray r)
{
    return interpolateAges(*ageLookup(), r);
}

UPbSchemeBase::Category UPbGeochronology::debugCategory() const
{
    return lcUPb;
}

QSharedPointer<TimeSeriesData> UPbGeochronology::registerPb76Age(const QString& ratioName,
                                                                 TimeSeriesData::TimeSeriesType type,
                                                                 const AgeLookup& lookup, const OstrelArray& ratio)
{
    // Years become millions of years, 1.5e9 to 1500. The constants are taken from the lookup and
    // not from the settings, so they match the ages even if a setting has changed since.
    return UPbSchemeBase::registerPb76Age(ratioName, type, interpolateAges(lookup, ratio) * 1e-6, lookup.u,
                                          lookup.l238, lookup.l235);
}

#include "moc_upbgeochronology.cpp"

QWidget* UPbGeochronology::settingsWidget()
{
    return new UPbSettingsWidget(this);
}

QWidget* UPbGeochronology::PTsettingsWidget()
{
    // The template page is the ordinary page with rows added, so changes to settingsWidget() reach
    // both. The cast gives null for a widget of another type.
    auto* page = qobject_cast<UPbSettingsWidget*>(settingsWidget());
    if (page) page->addTemplateRows();
    return page;
}
