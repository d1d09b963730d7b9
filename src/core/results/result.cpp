/*
 * Holds one measured value with its uncertainties, counts, units and detection limits, and
 * converts, formats and stores it as JSON. NaN stands for "not available" throughout: reading
 * yields it for unusable figures, conversion for units that do not fit, and the text methods
 * mostly turn it into "-". The basic and total uncertainties are kept as two standard deviations
 * but the propagated one as two standard errors, so the finite count n links them through sqrt(n).
 * The element taken from the name matters only for conversions to and from oxide.
 */
#include "results/result.h"

#include "elements/periodictabledb.h"
#include "log/log.h"

#include <QDateTime>
#include <QJsonValue>
#include <QMetaEnum>
#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// JSON numbers hold no NaN or infinity: such figures are written as text so they read back as
// what they were, not as 0.
const QString kNotAvailable = QStringLiteral("NULL");
const QString kInfinity = QStringLiteral("Infinity");
const QString kMinusInfinity = QStringLiteral("-Infinity");

QJsonValue numberToJson(double x)
{
    if (std::isnan(x))
        return kNotAvailable;
    if (std::isinf(x))
        return x > 0 ? kInfinity : kMinusInfinity;
    return x;
}

// A figure that is missing, null or not a number is not available: NaN.
double numberFromJson(const QJsonValue& v)
{
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        const QString text = v.toString();
        if (text == kInfinity || text == QLatin1String("+Infinity") || text == QLatin1String("inf"))
            return kInf;
        if (text == kMinusInfinity || text == QLatin1String("-inf"))
            return -kInf;
    }
    // "NULL" needs no test of its own: like any other unrecognised text it ends here as NaN.
    return kNaN;
}

// The units that valueInUnits may convert into each other by powers of ten. It must be asked
// before decades(), which gives 0 for a ratio but also for units that are no mass fraction at all.
bool isMassUnit(Result::Units u)
{
    switch (u) {
    case Result::ppt:
    case Result::ppb:
    case Result::ppm:
    case Result::wtpc:
    case Result::wtpc_oxide:
    case Result::ratio: return true;
    default: return false;
    }
}

// Powers of ten of one part in each unit of mass fraction (ppt = 10^-12); the oxide as wtpc.
int decades(Result::Units u)
{
    switch (u) {
    case Result::ppt: return 12;
    case Result::ppb: return 9;
    case Result::ppm: return 6;
    case Result::wtpc:
    case Result::wtpc_oxide: return 2;
    default: return 0;
    }
}

// v scaled by 10^-d, written as the division or multiplication the conversion table uses.
double shift(double v, int d)
{
    // Negative powers of ten have no exact double, so both directions use a whole power: 5 ppm to
    // wtpc has d = 6 - 2 = 4 and gives 5 / 10^4 = 0.0005, and the way back has d = -4 and
    // multiplies by 10^4.
    if (d > 0)
        return v / std::pow(10.0, d);
    if (d < 0)
        return std::pow(10.0, -d) * v;
    return v;
}

QString limitText(double limit)
{
    return std::isfinite(limit) ? formatNumberToSigFigs(limit, 2) : QStringLiteral("-");
}

} // namespace

QString formatNumberToSigFigs(double x, int sigFigs)
{
    // The logarithm of zero is minus infinity and would give no usable digit count.
    if (x == 0.0)
        return QStringLiteral("0");
    const int d = int(std::ceil(std::log10(std::fabs(x))));
    const int p = sigFigs - d;
    const double a = std::pow(10.0, p);
    const auto m = static_cast<qint32>(static_cast<qint64>(std::round(a * x)));
    return QString::number(m / a, 'f', std::max(p, 0));
}

// A single figure counts as one measurement. A NaN value counts as none that is finite, which
// makes tidyResultString show "-".
Result::Result(double value, double uncertainty)
    : m_value(value), m_uncertainty(uncertainty), m_points(1), m_outliers(0), m_finitePoints(std::isnan(value) ? 0 : 1)
{
}

Result::Result(double value, double uncertainty, int points, int outliers, int finite, double sum)
    : m_value(value), m_uncertainty(uncertainty), m_points(points), m_outliers(outliers), m_finitePoints(finite),
      m_sum(sum)
{
}

// The name and the element are not copied: the target keeps its own, and later oxide conversions
// go by that element. A new field must be added here by hand to be carried over.
Result& Result::operator=(const Result& other)
{
    m_value = other.m_value;
    m_uncertainty = other.m_uncertainty;
    m_propagatedUncertainty = other.m_propagatedUncertainty;
    m_totalUncertainty = other.m_totalUncertainty;
    m_points = other.m_points;
    m_outliers = other.m_outliers;
    m_finitePoints = other.m_finitePoints;
    m_sum = other.m_sum;
    m_units = other.m_units;
    m_lodLongerich = other.m_lodLongerich;
    m_lodHowell = other.m_lodHowell;
    m_lodPettke = other.m_lodPettke;
    return *this;
}

// Brings the chosen source to two standard deviations first, then derives the wanted form. With n
// = 4 and a propagated uncertainty of 0.4, b is 2 * 0.4 = 0.8, so AbsTwoSE gives 0.4 again and
// AbsOneSE 0.2. Relative forms are fractions, not percentages, and carry the sign of the value.
double Result::uncertainty(UncertaintyCombination source, UncertaintyType type) const
{
    const double n = m_finitePoints;
    double b = m_uncertainty;
    if (source == Propagated)
        b = std::sqrt(n) * m_propagatedUncertainty;
    else if (source == RMinclusive)
        b = m_totalUncertainty;

    switch (type) {
    case AbsOneStdDev: return b * 0.5;
    case AbsTwoStdDev: return b;
    case RelOneStdDev: return (b * 0.5) / m_value;
    case RelTwoStdDev: return b / m_value;
    case AbsOneSE: return (b / std::sqrt(n)) * 0.5;
    case AbsTwoSE: return b / std::sqrt(n);
    case RelOneSE: return ((b / std::sqrt(n)) * 0.5) / m_value;
    case RelTwoSE: return (b / std::sqrt(n)) / m_value;
    }
    return b;
}

double Result::uncertaintyAs2SE() const
{
    return m_uncertainty / std::sqrt(double(m_finitePoints));
}

double Result::twoSE(UncertaintyCombination source) const
{
    const double rootN = std::sqrt(double(m_finitePoints));
    switch (source) {
    // Already two standard errors, so it is not divided. Unlike uncertainty(), this also gives the
    // stored figure when there are no finite points.
    case Propagated: return m_propagatedUncertainty;
    case RMinclusive: return m_totalUncertainty / rootN;
    case Basic: break;
    }
    return m_uncertainty / rootN;
}

QString Result::LOD_LongerichAsString() const
{
    return limitText(m_lodLongerich);
}

QString Result::LOD_HowellAsString() const
{
    return limitText(m_lodHowell);
}

QString Result::LOD_PettkeAsString() const
{
    return limitText(m_lodPettke);
}

QString Result::valueAsString(int sigFigs) const
{
    // A negative sigFigs asks for the usual six digits.
    return QString::number(m_value, 'g', sigFigs < 0 ? 6 : sigFigs);
}

// Prints two standard errors, not the stored two standard deviations. A missing uncertainty
// appears as "nan" here; uncertaintyAsString_2SE shows "-" instead.
QString Result::uncertaintyAsString(UncertaintyCombination source, int sigFigs) const
{
    return QString::number(twoSE(source), 'g', sigFigs < 0 ? 6 : sigFigs);
}

QString Result::uncertaintyAsString_2SE(UncertaintyCombination source, int sigFigs) const
{
    if (std::isnan(twoSE(source)))
        return QStringLiteral("-");
    return uncertaintyAsString(source, sigFigs);
}

QString Result::unitsAsString() const
{
    // The enumerator's own name is what write() stores and read() looks up, so renaming one makes
    // existing files read back as unknown.
    return QString::fromLatin1(QMetaEnum::fromType<Units>().valueToKey(m_units));
}

// Converts within mass fractions or within ages (1 Ma = 1000 ka); fg converts only to itself. Any
// other pair gives NaN, and so does a result of unknown units whatever is asked for.
double Result::valueInUnits(Units desiredUnits) const
{
    const double v = m_value;
    if (m_units == unknown) {
        OvLog().debug(QStringLiteral("Tried to return the result for %1, but the results units are set as "
                                     "\"unknown\", so couldn't return a valid value.")
                          .arg(m_name),
                      QDateTime::currentDateTime());
        return kNaN;
    }
    if (isMassUnit(m_units) && isMassUnit(desiredUnits)) {
        // Also settles oxide to oxide, which therefore needs no element.
        if (m_units == desiredUnits)
            return v;
        // Scales to weight per cent and multiplies by the oxide factor. With a factor of 2, 5000
        // ppm has d = 6 - 2 = 4 and gives 2 * 5000 / 10^4 = 1; a ratio has d = -2 and is
        // multiplied by 100 instead.
        if (desiredUnits == wtpc_oxide) {
            const double ox = PeriodicTable().oxideFactor(m_element);
            const int d = decades(m_units) - 2;
            if (d > 0)
                return (ox * v) / std::pow(10.0, d);
            if (d < 0)
                return ox * (std::pow(10.0, -d) * v);
            return ox * v;
        }
        if (m_units == wtpc_oxide) {
            const double ox = PeriodicTable().oxideFactor(m_element);
            // The reverse: dividing by the factor gives the element in weight per cent, then the
            // scale changes. With a factor of 2, 1 becomes 0.5 and, with d = 2 - 6 = -4, 5000 ppm.
            return shift(v / ox, 2 - decades(desiredUnits));
        }
        return shift(v, decades(m_units) - decades(desiredUnits));
    }
    if (m_units == fg && desiredUnits == fg)
        return v;
    if (m_units == Ma && desiredUnits == Ma)
        return v;
    if (m_units == Ma && desiredUnits == ka)
        return v * 1000.0;
    if (m_units == ka && desiredUnits == Ma)
        return v / 1000.0;
    if (m_units == ka && desiredUnits == ka)
        return v;
    return kNaN;
}

// Replaces only the value and the basic uncertainty; the propagated and total uncertainties, the
// counts and the units stay as they were and must be set separately if they no longer fit.
void Result::set(double value, double uncert)
{
    m_value = value;
    m_uncertainty = uncert;
}

// The finite count is the n of every standard error, so it must match the data behind the
// uncertainty.
void Result::setMeasurementCounts(int total, int outliers, int finite)
{
    m_points = total;
    m_outliers = outliers;
    m_finitePoints = finite;
}

void Result::setName(QString name)
{
    m_name = std::move(name);
    try {
        m_element = elementFromName();
    } catch (const std::runtime_error&) {
        // A name without letters names no element: the element stays as it was.
    }
}

bool Result::hasPropagatedUncertainty() const
{
    return !std::isnan(m_propagatedUncertainty);
}

bool Result::hasTotalUncertainty() const
{
    return !std::isnan(m_totalUncertainty);
}

// Writes value and two standard errors to matching decimal places. With 12.3456 and 0.0678, gu is
// -2 and k is 3, giving "12.346 ± 0.068".
QString Result::tidyResultString(UncertaintyCombination source) const
{
    if (m_finitePoints < 1 || m_points == 0)
        return QStringLiteral("-");
    double u = twoSE(source);
    double value = m_value;
    const QString pm = QStringLiteral(" \u00B1 ");
    if (std::isnan(u))
        return QString::number(value, 'f', 2) + QStringLiteral(" \u00B1 -");
    // A value and an uncertainty both below 1e-9 are both written 0 ("0 ± 0", never "0 ± 0.0E+00").
    if (std::fabs(value) < 1e-9)
        return QStringLiteral("0") + pm + (std::fabs(u) < 1e-9 ? QStringLiteral("0") : QString::number(u, 'E', 1));
    if (std::fabs(u) < 1e-9)
        return QString::number(value, 'E', 2) + pm + QStringLiteral("0");

    // The tests above have ruled out zero, so both logarithms are finite for finite figures.
    const int gv = int(std::floor(std::log10(std::fabs(value))));
    const int gu = int(std::floor(std::log10(std::fabs(u))));
    // Rounding to the uncertainty's place would turn such a small value into 0: 0.0005 with 250
    // has gv = -4 and gu = 2, and is written with exponents.
    if (gv <= -4 && gu >= 2)
        return QString::number(value, 'E', 6) + pm + QString::number(u, 'E', 1);

    // Two significant figures of the uncertainty, the value to the same decimal place.
    if (gu > 1) {
        // From 100 upwards two figures end left of the decimal point, which 'f' formatting cannot
        // round to. For 1234.5 and 123.4, m is 0.1 and o is 10, giving "1230 ± 120".
        const double m = std::pow(10.0, 1 - gu);
        const double o = std::pow(10.0, gu - 1);
        value = std::round(m * value) * o;
        u = std::round(m * u) * o;
    }
    const int k = std::max(1 - gu, 0);
    return QString::number(value, 'f', k) + pm + QString::number(u, 'f', k);
}

// Takes the first run of letters, cut at three, wherever it stands: "Sr88" and "88Sr" both give
// "Sr", "Total" gives "Tot". Whether it is a real element is not checked.
QString Result::elementFromName() const
{
    static const QRegularExpression letters(QStringLiteral("([A-Za-z]{1,3})"));
    const QRegularExpressionMatch match = letters.match(m_name);
    if (!match.hasMatch())
        throw std::runtime_error(
            QStringLiteral("Could not get element associated with result %1").arg(m_name).toStdString());
    return match.captured(0);
}

// Missing figures become NaN and missing counts 0. m_sum is not part of the JSON and keeps its
// value.
void Result::read(const QJsonObject& json)
{
    m_name = json.value(QStringLiteral("Name")).toString();
    try {
        m_element = elementFromName();
    } catch (const std::runtime_error&) {
    }
    m_value = numberFromJson(json.value(QStringLiteral("Value")));
    m_uncertainty = numberFromJson(json.value(QStringLiteral("Uncertainty")));
    m_propagatedUncertainty = numberFromJson(json.value(QStringLiteral("Prop Uncertainty")));
    m_totalUncertainty = numberFromJson(json.value(QStringLiteral("Total Uncertainty")));

    bool ok = false;
    const int units = QMetaEnum::fromType<Units>().keyToValue(
        json.value(QStringLiteral("Units")).toString().toLatin1().constData(), &ok);
    // An unrecognised or missing unit does not fail the read; the result becomes unknown, and
    // valueInUnits then answers NaN.
    m_units = ok ? Units(units) : unknown;

    m_points = json.value(QStringLiteral("Num Measurements")).toInt();
    m_outliers = json.value(QStringLiteral("Num Outliers")).toInt();
    m_finitePoints = json.value(QStringLiteral("Num Finite")).toInt();

    // A detection limit that the object does not carry keeps the value it had.
    if (json.contains(QStringLiteral("LOD (Longerich)")))
        m_lodLongerich = numberFromJson(json.value(QStringLiteral("LOD (Longerich)")));
    if (json.contains(QStringLiteral("LOD (Howell)")))
        m_lodHowell = numberFromJson(json.value(QStringLiteral("LOD (Howell)")));
    if (json.contains(QStringLiteral("LOD (Pettke)")))
        m_lodPettke = numberFromJson(json.value(QStringLiteral("LOD (Pettke)")));
}

// The keys must match those in read(). All three detection limits are written, even infinite ones,
// so reading the object back overwrites all three.
void Result::write(QJsonObject& json) const
{
    json[QStringLiteral("Name")] = m_name;
    json[QStringLiteral("Value")] = numberToJson(m_value);
    json[QStringLiteral("Uncertainty")] = numberToJson(m_uncertainty);
    json[QStringLiteral("Prop Uncertainty")] = numberToJson(m_propagatedUncertainty);
    json[QStringLiteral("Total Uncertainty")] = numberToJson(m_totalUncertainty);
    json[QStringLiteral("Units")] = unitsAsString();
    json[QStringLiteral("Num Measurements")] = m_points;
    json[QStringLiteral("Num Outliers")] = m_outliers;
    json[QStringLiteral("Num Finite")] = m_finitePoints;
    json[QStringLiteral("LOD (Longerich)")] = numberToJson(m_lodLongerich);
    json[QStringLiteral("LOD (Howell)")] = numberToJson(m_lodHowell);
    json[QStringLiteral("LOD (Pettke)")] = numberToJson(m_lodPettke);
}

// The figure that stands for 100 % in each unit. Units that are no mass fraction give infinity, so
// concentrationProblem finds no upper limit for them.
double Result::wholeSample(Units units)
{
    switch (units) {
    case ppt: return 1e12;
    case ppb: return 1e9;
    case ppm: return 1e6;
    case wtpc:
    case wtpc_oxide: return 100.0;
    case ratio: return 1.0;
    default: return kInf;
    }
}

// Returns an empty string when the value can be used, otherwise a phrase to follow the value's
// name in a message. Exactly a whole sample, such as 100 wtpc, is still accepted.
QString Result::concentrationProblem(double value, Units units)
{
    // 0, NaN, infinity and numbers too small to hold their digits give no concentration.
    if (!std::isnormal(value))
        return QStringLiteral("cannot be used");
    // A negative value would make every concentration scaled by it negative.
    if (value < 0)
        return QStringLiteral("is below zero");
    const double whole = wholeSample(units);
    if (value > whole) {
        QString unit;
        switch (units) {
        case wtpc: unit = QStringLiteral(" wt %"); break;
        case wtpc_oxide: unit = QStringLiteral(" wt % of the oxide"); break;
        case ratio: unit = QStringLiteral(" as a ratio"); break;
        default: unit = QLatin1Char(' ') + QString::fromLatin1(QMetaEnum::fromType<Units>().valueToKey(units)); break;
        }
        // Thirteen digits keep the largest limit, 10^12 for ppt, written out in full; with fewer,
        // the 'g' format would switch to an exponent.
        return QStringLiteral("is more than a whole sample (%1%2)").arg(QString::number(whole, 'g', 13), unit);
    }
    return QString();
}

// Converts a value of 1, so the rules of valueInUnits apply unchanged: ppm to ppb gives 1000, and
// units that do not fit give NaN. The name matters only when one side is the oxide, where it
// supplies the element.
double Result::unitConversionFactor(Units from, Units to, const QString& name)
{
    Result one(1.0, 0.0);
    one.setName(name);
    one.setUnits(from);
    return one.valueInUnits(to);
}
