/*
 * Keeps an age equation as properties on a channel object and evaluates it for a ratio. The two
 * mark functions write the properties, equationOf turns them back into an Equation, and ageMa
 * solves that for an age and its slope. The properties are the only state, so a channel must be
 * marked before equationOf finds an equation on it.
 */
#include "resultsmanager/ratioages.h"

#include <QObject>
#include <QVariant>

#include <cmath>
#include <limits>

namespace RatioAges {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kYearsToMa = 1e-6;
// The 207Pb/206Pb ages searched, in years. A ratio below the present-day radiogenic 207Pb/206Pb
// (the ratio at 0) has no age: the negative "age" it would give is no age of anything.
constexpr double kYoungest = 0.0;
constexpr double kOldest = 10.0e9;

// A missing or non-numeric property becomes NaN, which fails the positivity tests in ageMa and so
// ends as no age.
double number(const QObject* o, const char* name)
{
    bool ok = false;
    const double v = o->property(name).toDouble(&ok);
    return ok ? v : kNaN;
}

// Radiogenic 207Pb/206Pb at t years, and its derivative; the limit at t = 0.
double pb76(const Equation& e, double t, double* derivative)
{
    // At t = 0 the exact quotient is 0/0, so the expansion stands in for it within a year of zero.
    if (std::abs(t) < 1.0) {
        // First-order expansion about 0: (l235/l238)(1 + (l235 − l238) t / 2) / u.
        if (derivative) *derivative = e.l235 * (e.l235 - e.l238) / (2.0 * e.l238 * e.u);
        return e.l235 / (e.l238 * e.u) * (1.0 + 0.5 * (e.l235 - e.l238) * t);
    }
    const double e5 = std::expm1(e.l235 * t);
    const double e8 = std::expm1(e.l238 * t);
    // Quotient rule, with e5 + 1 and e8 + 1 restoring the full exponentials.
    if (derivative)
        *derivative = (e.l235 * (e5 + 1.0) * e8 - e.l238 * (e8 + 1.0) * e5) / (e.u * e8 * e8);
    return e5 / (e.u * e8);
}

} // namespace

void markDecayAge(QObject* ageChannel, const QString& ratioChannel, double lambda)
{
    ageChannel->setProperty(kRatioChannel, ratioChannel);
    ageChannel->setProperty(kEquation, QString::fromLatin1(kDecayEquation));
    ageChannel->setProperty(kDecayConstant, lambda);
}

void markPb76Age(QObject* ageChannel, const QString& ratioChannel, double u, double l238, double l235)
{
    ageChannel->setProperty(kRatioChannel, ratioChannel);
    ageChannel->setProperty(kEquation, QString::fromLatin1(kPb76Equation));
    ageChannel->setProperty(kU238U235, u);
    ageChannel->setProperty(kL238, l238);
    ageChannel->setProperty(kL235, l235);
}

Equation equationOf(const QObject* channel)
{
    Equation e;
    if (!channel) return e;
    e.ratioChannel = channel->property(kRatioChannel).toString();
    // Without a ratio channel name the kind stays NoAge, whatever the equation text says.
    if (e.ratioChannel.isEmpty()) return e;
    const QString equation = channel->property(kEquation).toString();
    if (equation == QLatin1String(kDecayEquation)) {
        e.kind = Equation::Decay;
        e.lambda = number(channel, kDecayConstant);
    } else if (equation == QLatin1String(kPb76Equation)) {
        e.kind = Equation::Pb76;
        e.u = number(channel, kU238U235);
        e.l238 = number(channel, kL238);
        e.l235 = number(channel, kL235);
    }
    return e;
}

double ageMa(const Equation& e, double ratio, double* slope)
{
    if (slope) *slope = kNaN;
    if (std::isnan(ratio)) return kNaN;
    switch (e.kind) {
    case Equation::NoAge: return kNaN;
    case Equation::Decay: {
        // The negated comparisons also reject NaN constants. With lambda 1e-10, a ratio of 0.1
        // gives ln(1.1) / 1e-10 = 9.53e8 years, or 953 Ma; a ratio between -1 and 0 gives a
        // negative age.
        if (!(e.lambda > 0.0) || !(ratio > -1.0)) return kNaN;
        if (slope) *slope = kYearsToMa / (e.lambda * (1.0 + ratio));
        return std::log1p(ratio) / e.lambda * kYearsToMa;
    }
    case Equation::Pb76: {
        if (!(e.l238 > 0.0) || !(e.l235 > 0.0) || !(e.u > 0.0) || e.l235 == e.l238) return kNaN;
        // The ratio grows with age (for l235 > l238): bisection over the searched ages.
        double lo = kYoungest, hi = kOldest;
        const bool rising = pb76(e, hi, nullptr) > pb76(e, lo, nullptr);
        const double rLo = pb76(e, lo, nullptr), rHi = pb76(e, hi, nullptr);
        // Bisection would otherwise settle on one end of the range and return it as an age.
        if (!(ratio >= std::min(rLo, rHi) && ratio <= std::max(rLo, rHi))) return kNaN;
        // About 54 halvings bring 10e9 years down to 1e-6. Above roughly 8.6e9 years neighbouring
        // doubles lie further apart than that, so the round limit ends the loop.
        for (int i = 0; i < 200 && hi - lo > 1e-6; ++i) {
            const double mid = 0.5 * (lo + hi);
            if ((pb76(e, mid, nullptr) < ratio) == rising)
                lo = mid;
            else
                hi = mid;
        }
        const double t = 0.5 * (lo + hi);
        double d = kNaN;
        pb76(e, t, &d);
        // The slope is the reciprocal of d(ratio)/dt at the age found.
        if (slope) *slope = kYearsToMa / d;
        return t * kYearsToMa;
    }
    }
    return kNaN;
}

} // namespace RatioAges
