/*
 * Fits a curve to the mean down-hole profile of a ratio, turns such a curve into the relative
 * trend that a raw ratio is divided by, and keeps the choices behind the fit. The parameters that
 * fitProfile returns are in the order that normalisedTrend and evaluateCurve expect, so they can
 * be passed on unchanged. For the four analytic types the parameters alone carry the curve, while
 * the spline and running median also need points: normalisedTrend takes the fitted ones,
 * evaluateCurve fits afresh through those it is given. The free functions keep no state between
 * calls; a FitRecord holds the data, and its choices go to and from a map.
 */
#include "downhole/downholefit.h"

#include "downhole/fitfunctions.h"
#include "interpolators/meaninterpolator.h"
#include "interpolators/newsplineinterpolator.h"
#include "interpolators/nlfitinterpolator.h"
#include "interpolators/runningmedianinterpolator.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

// Stands for a parameter that does not exist, so that a curve computed from it turns NaN instead
// of looking plausible.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QString translated(const char* text)
{
    // The context must match the one in the translation catalogues; without a match Qt returns the
    // source text, and the callers fill in %1 and %2 afterwards.
    return QCoreApplication::translate("DownholeFit", text);
}

// The fit type stored in a variant: a whole number (a fractional one rounded), or an enumerator name
// of the enumeration; 0 for anything else.
qint32 fitTypeFromVariant(const QVariant& value, const QMetaEnum& names)
{
    // Text is tried as an enumerator name before it is read as a number, so "4" falls through to
    // the numeric step and gives 4. The result is not limited to 0 to 6: a stored 9 stays 9 here,
    // and effectiveType decides at use what it means.
    if (!value.isValid() || value.isNull()) return 0;
    // A value of an enumeration type itself (the scheme's FitFunction) is taken as it is.
    if ((QMetaType::typeFlags(value.userType()) & QMetaType::IsEnumeration) &&
        QMetaType::sizeOf(value.userType()) == int(sizeof(qint32)))
        return *static_cast<const qint32*>(value.constData());
    if (value.userType() == QMetaType::QString || value.userType() == QMetaType::QByteArray) {
        const QByteArray key = value.toString().trimmed().toLatin1();
        // Without an enumeration a name cannot be resolved; it then fails the numeric conversion
        // below and gives 0.
        if (names.isValid()) {
            bool found = false;
            const int v = names.keyToValue(key.constData(), &found);
            if (found) return v;
        }
    }
    bool ok = false;
    const double d = value.toDouble(&ok);
    // Checked before rounding, since converting NaN, an infinity or a number too large for 32 bits
    // would give no meaningful type. Halves round away from zero: 2.5 gives 3.
    if (!ok || !std::isfinite(d) || std::abs(d) > 2147483647.0) return 0;
    return qint32(std::lround(d));
}

} // namespace

namespace DownholeFit {

Type effectiveType(qint32 fitFunction)
{
    return fitFunction >= Linear && fitFunction <= None ? Type(fitFunction) : Linear;
}

QStringList typeNames()
{
    // The position of each name must equal its value in the Type enumeration, because typeFromName
    // returns the index: "Running median" is at index 5, which is RunningMedian.
    return {QStringLiteral("Linear"),
            QStringLiteral("Exponential"),
            QStringLiteral("Exponential with linear"),
            QStringLiteral("Double exponential"),
            QStringLiteral("Smoothed cubic spline"),
            QStringLiteral("Running median"),
            QStringLiteral("None")};
}

qint32 typeFromName(const QString& name)
{
    // The -1 of an unknown name is not an error further on: effectiveType turns it into Linear.
    return qint32(typeNames().indexOf(name));
}

Curve fitProfile(qint32 type, const OstrelArray& times, const OstrelArray& values, double startTrim, double endTrim)
{
    if (times.n_elem != values.n_elem)
        throw std::runtime_error(translated("The down-hole mean has %1 times but %2 values.")
                                     .arg(times.n_elem)
                                     .arg(values.n_elem)
                                     .toStdString());

    // The trims count from the first beam second and back from the last one with a finite mean.
    double lastTime = -std::numeric_limits<double>::infinity();
    // The largest such time is sought, not the last element, so the end does not depend on the
    // order of the points. With times 0 to 10 s and NaN means at 9 and 10 s, lastTime is 8, and an
    // end trim of 2 s keeps points up to 6 s.
    for (arma::uword i = 0; i < times.n_elem; ++i)
        if (std::isfinite(times[i]) && std::isfinite(values[i])) lastTime = std::max(lastTime, times[i]);
    if (!std::isfinite(lastTime))
        throw std::runtime_error(translated("The down-hole mean holds no finite value to fit.").toStdString());

    const double upper = lastTime - endTrim;
    std::vector<double> xv;
    std::vector<double> yv;
    for (arma::uword i = 0; i < times.n_elem; ++i) {
        const double t = times[i];
        // Both limits are inclusive, and a NaN time fails the comparisons and is dropped.
        if (t >= startTrim && t <= upper && std::isfinite(values[i])) {
            xv.push_back(t);
            yv.push_back(values[i]);
        }
    }
    if (xv.empty())
        throw std::runtime_error(translated("The trims of %1 s and %2 s leave no point of the down-hole mean to fit.")
                                     .arg(startTrim)
                                     .arg(endTrim)
                                     .toStdString());
    OstrelArray x(xv);
    OstrelArray y(yv);

    Curve result;
    result.times = times;
    const Type model = effectiveType(type);
    // These types have no analytic formula to map back, so they are fitted in raw units. The curve
    // is evaluated at every time of the profile, the trimmed ones included.
    if (model == SmoothedCubicSpline || model == RunningMedian || model == None) {
        std::unique_ptr<Interpolator> curve;
        if (model == SmoothedCubicSpline)
            curve = std::make_unique<NewSplineInterpolator>(x, y, OstrelArray(x.n_elem, arma::fill::ones), -1.0);
        else if (model == RunningMedian)
            curve = std::make_unique<RunningMedianInterpolator>(x, y, 3);
        else
            curve = std::make_unique<MeanInterpolator>(x, y);
        result.values = curve->eval(times);
        result.parameters = curve->paramVector();
        // Makes the list exactly as long as the interpolator's parameter count, filling entries it
        // did not supply with NaN.
        result.parameters.resize(std::size_t(std::max(0, curve->paramCount())), kNaN);
        return result;
    }

    // The non-linear models are fitted in coordinates relative to the profile: beam seconds from the
    // first kept point and values over the mean level. Their fixed starting values (a level of 1,
    // rates of 1) then lie near the answer whatever the ratio's magnitude and wherever the profile
    // begins; in raw units (a level of 0.05, a profile from 3 s on) the simplex search settles on
    // spurious curves. The least-squares optimum is the same model; the parameters are mapped back.
    const double t0 = x.min();
    // Absolute values keep a profile of mixed signs from averaging out near zero. An all-zero
    // profile would give a division by zero, so the level is then 1.
    double level = arma::mean(arma::abs(y));
    if (!(level > 0.0) || !std::isfinite(level)) level = 1.0;
    OstrelArray xr = x - t0;
    OstrelArray yr = y / level;

    NLFitFunction* start = nullptr;
    switch (model) {
    case Linear: start = new LinearFitFunction(1.0, 1.0); break;
    case Exponential: start = new ExponentialFitFunction(1.0, -1.0, 1.0); break;
    case ExponentialWithLinear: start = new ExponentialWithLinearFitFunction(1.0, 1.0, -1.0, 1.0); break;
    // Only DoubleExponential reaches this branch, here and in the second switch, as the other
    // types have returned above.
    default: start = new DoubleExponentialFitFunction(1.0, 1.0, 1.0, 1.0, 1.0); break;
    }
    const NLFitInterpolator fitted(xr, yr, start);
    const std::vector<double> q = fitted.paramVector();

    std::unique_ptr<NLFitFunction> curve;
    switch (model) {
    // With t0 = 3, level = 0.05 and fitted q = {0.1, 0.8}, the slope is 0.1 × 0.05 = 0.005 and the
    // intercept (0.8 − 0.3) × 0.05 = 0.025. At t = 3 that gives 0.04, which is 0.8 × 0.05 as
    // fitted.
    case Linear:
        // m'(t − t0) + b'
        curve = std::make_unique<LinearFitFunction>(q[0] * level, (q[1] - q[0] * t0) * level);
        break;
    // Since e^(−c2'(t − t0)) = e^(c2' t0) e^(−c2' t), the shift goes into the amplitude and the
    // rate stays as it is. Levels and amplitudes scale with the level; rates do not.
    case Exponential:
        // c0' + c1' e^(−c2'(t − t0))
        curve = std::make_unique<ExponentialFitFunction>(q[0] * level, q[1] * std::exp(q[2] * t0) * level, q[2]);
        break;
    case ExponentialWithLinear:
        // c0' + c1'(t − t0) + c2' e^(−c3'(t − t0))
        curve = std::make_unique<ExponentialWithLinearFitFunction>(
            (q[0] - q[1] * t0) * level, q[1] * level, q[2] * std::exp(q[3] * t0) * level, q[3]);
        break;
    default:
        curve = std::make_unique<DoubleExponentialFitFunction>(q[0] * level, q[1] * std::exp(q[2] * t0) * level, q[2],
                                                               q[3] * std::exp(q[4] * t0) * level, q[4]);
        break;
    }
    // Evaluated from the mapped-back model, so the values and the parameters describe the same
    // curve in raw beam seconds.
    result.values = curve->eval(times);
    result.parameters = curve->paramVector();
    return result;
}

OstrelArray normalisedTrend(qint32 type, const std::vector<double>& parameters, const OstrelArray& T,
                            const OstrelArray& fitTimes, const OstrelArray& fitValues)
{
    // Index 0 is param1 of the record. A list that is too short gives a NaN trend instead of a
    // read past its end.
    auto p = [&parameters](std::size_t i) { return i < parameters.size() ? parameters[i] : kNaN; };
    const arma::uword n = T.n_elem;
    OstrelArray N(n);
    switch (effectiveType(type)) {
    case Linear: {
        // Dividing by the intercept makes N equal 1 at beam second 0. A slope of 0.001 with an
        // intercept of 0.05 gives N = 1.2 at 10 s, so a raw ratio of 0.06 there becomes 0.05.
        const double slope = p(0) / p(1);
        for (arma::uword i = 0; i < n; ++i) N[i] = T[i] * slope + 1.0;
        break;
    }
    case Exponential: {
        // The divisor is the constant term, not the value at time 0: N starts at 1 + p(1)/p(0)
        // and, for a positive rate, approaches 1 as the exponential dies away. The other two
        // exponential models divide by their constant term as well.
        const double a = p(1) / p(0);
        for (arma::uword i = 0; i < n; ++i) N[i] = a * std::exp(T[i] * -p(2)) + 1.0;
        break;
    }
    case ExponentialWithLinear: {
        const double a = p(2) / p(0);
        const double slope = p(1) / p(0);
        for (arma::uword i = 0; i < n; ++i) N[i] = std::exp(T[i] * -p(3)) * a + (T[i] * slope + 1.0);
        break;
    }
    case DoubleExponential: {
        const double a = p(1) / p(0);
        const double b = p(3) / p(0);
        for (arma::uword i = 0; i < n; ++i) N[i] = std::exp(T[i] * -p(2)) * a + 1.0 + std::exp(T[i] * -p(4)) * b;
        break;
    }
    case SmoothedCubicSpline:
    case RunningMedian: {
        // Knots: the finite points of the curve by time, one per distinct time (the first one met).
        std::vector<std::pair<double, double>> knots;
        const arma::uword m = std::min(fitTimes.n_elem, fitValues.n_elem);
        for (arma::uword i = 0; i < m; ++i)
            if (std::isfinite(fitTimes[i]) && std::isfinite(fitValues[i])) knots.emplace_back(fitTimes[i], fitValues[i]);
        // The sort must be stable: unique keeps the first of equal times, which is the first one
        // met only if the sort has not reordered them. Distinct times also keep the interpolation
        // below from dividing by zero.
        std::stable_sort(knots.begin(), knots.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        knots.erase(std::unique(knots.begin(), knots.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    knots.end());
        if (knots.size() < 2)
            throw std::runtime_error(
                translated("The fitted down-hole curve has %1 distinct finite points; at least 2 are needed.")
                    .arg(knots.size())
                    .toStdString());
        const double lo = knots.front().first;
        const double hi = knots.back().first;
        OstrelArray C(n);
        for (arma::uword i = 0; i < n; ++i) {
            const double t = T[i];
            // Written as a negation so that a NaN time, which fails both comparisons, also takes
            // this branch and never reaches the knot search.
            if (!(t >= lo && t <= hi)) {
                C[i] = 1.0;
                continue;
            }
            // The range check ensures that a knot at or after t exists. A t on the first knot is
            // answered by the equality test, so the step back to the previous knot stays inside
            // the list.
            const auto upperKnot = std::lower_bound(knots.begin(), knots.end(), t,
                                                    [](const auto& k, double v) { return k.first < v; });
            if (upperKnot->first == t) {
                C[i] = upperKnot->second;
                continue;
            }
            const auto lowerKnot = upperKnot - 1;
            // Between knots (2, 0.04) and (4, 0.06), t = 2.5 gives w = 0.25 and a value of 0.045.
            const double w = (t - lowerKnot->first) / (upperKnot->first - lowerKnot->first);
            C[i] = lowerKnot->second + w * (upperKnot->second - lowerKnot->second);
        }
        // An empty T has no first value to divide by; N then stays empty.
        if (n > 0) N = C / C[0];
        break;
    }
    case None:
        N.ones();
        break;
    }
    return N;
}

OstrelArray evaluateCurve(int type, const std::vector<double>& parameters, const OstrelArray& T,
                          const OstrelArray& wx, const OstrelArray& wy, double noneValue)
{
    const auto p = [&parameters](std::size_t i) { return i < parameters.size() ? parameters[i] : kNaN; };
    const double p1 = p(0), p2 = p(1), p3 = p(2), p4 = p(3), p5 = p(4);
    // The type is used as given, without effectiveType: a 9 yields noneValue here, whereas
    // fitProfile and normalisedTrend treat it as Linear.
    switch (type) {
    case Linear:
        return p1 * T + p2;
    case Exponential:
        return p1 + p2 * arma::exp(-p3 * T);
    case ExponentialWithLinear:
        return p1 + p2 * T + p3 * arma::exp(-p4 * T);
    case DoubleExponential:
        return p1 + p2 * arma::exp(-p3 * T) + p4 * arma::exp(-p5 * T);
    case SmoothedCubicSpline:
        return NewSplineInterpolator(wx, wy, OstrelArray(wx.n_elem, arma::fill::ones), p1).eval(T);
    case RunningMedian:
        // The window is cut to a whole number, not rounded: 5.9 gives 5.
        return RunningMedianInterpolator(wx, wy, int(p1)).eval(T);
    default:
        return OstrelArray(T.n_elem, arma::fill::value(noneValue));
    }
}

} // namespace DownholeFit

double DownholeFitChoices::param(int i) const
{
    // Numbering starts at 1, unlike the vector from params(), where param1 is element 0.
    switch (i) {
    case 1: return param1;
    case 2: return param2;
    case 3: return param3;
    case 4: return param4;
    case 5: return param5;
    default: return kNaN;
    }
}

void DownholeFitChoices::setParam(int i, double value)
{
    switch (i) {
    case 1: param1 = value; break;
    case 2: param2 = value; break;
    case 3: param3 = value; break;
    case 4: param4 = value; break;
    case 5: param5 = value; break;
    default: break;
    }
}

void FitRecord::setSelectionData(const QSharedPointer<Selection>& selection, const OstrelArray& time,
                                 const OstrelArray& data)
{
    for (SelectionDownhole& entry : selectionData) {
        // Selections are matched by the object they point to, not by content. A replaced entry
        // keeps its place, which preserves the order of first storing.
        if (entry.selection == selection) {
            entry.time = time;
            entry.data = data;
            return;
        }
    }
    selectionData.append({selection, time, data});
}

void FitRecord::clearData()
{
    selectionData.clear();
    meanValues.reset();
    meanTimes.reset();
    // Once emptied, this curve has no knots, so normalisedTrend throws if given it for a spline or
    // running-median type until a new fit is stored.
    fitValues.reset();
    fitTimes.reset();
}

QVariantMap DownholeFitChoices::toMap() const
{
    // The keys must stay the same as those read by choicesFromMap and fromMap, or a stored choice
    // silently comes back as false or 0.
    return {{QStringLiteral("fitFunction"), int(fitFunction)},
            {QStringLiteral("defaultFitFunction"), defaultFitFunction},
            {QStringLiteral("autoFit"), autoFit},
            {QStringLiteral("startTrim"), startTrim},
            {QStringLiteral("endTrim"), endTrim},
            {QStringLiteral("param1"), param1},
            {QStringLiteral("param2"), param2},
            {QStringLiteral("param3"), param3},
            {QStringLiteral("param4"), param4},
            {QStringLiteral("param5"), param5}};
}

void DownholeFitChoices::choicesFromMap(const QVariantMap& map)
{
    // The initial values of the fields are not a fallback: a map without "autoFit" switches it
    // off, although a new record starts with it on, and a missing parameter becomes 0, not 1.
    defaultFitFunction = map.value(QStringLiteral("defaultFitFunction")).toBool();
    autoFit = map.value(QStringLiteral("autoFit")).toBool();
    startTrim = map.value(QStringLiteral("startTrim")).toDouble();
    endTrim = map.value(QStringLiteral("endTrim")).toDouble();
    for (int i = 1; i <= 5; ++i) setParam(i, map.value(QStringLiteral("param%1").arg(i)).toDouble());
}

void FitRecord::fromMap(const QVariantMap& map, const QMetaEnum& fitFunctions)
{
    // Read here and not in choicesFromMap, as decoding a name needs the enumeration. The selection
    // data, the mean and the fitted curve are left as they were.
    fitFunction = fitTypeFromVariant(map.value(QStringLiteral("fitFunction")), fitFunctions);
    choicesFromMap(map);
}
