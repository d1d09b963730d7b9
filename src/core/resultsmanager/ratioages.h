#pragma once

#include "ostrelcore_global.h"

#include <QString>

class QObject;

// Ages of isotope ratios. A selection's age is the age of its mean ratio, with the ratio's
// uncertainty carried through the age equation: the age is a non-linear function of the ratio, so
// the mean of per-point ages is biased by counting noise. A scheme marks each age channel with the
// ratio channel it comes from and its age equation (channel properties); the results manager then
// forms the channel's results from the ratio's results. The per-point values of the age channel stay
// what the scheme made (for plots and exported time series).
namespace RatioAges {

// The channel properties: the ratio channel's name, the equation, and its constants.
inline constexpr const char* kRatioChannel = "Age of ratio channel";
inline constexpr const char* kEquation = "Age equation";
inline constexpr const char* kDecayConstant = "Age decay constant";
inline constexpr const char* kL238 = "Age l238";
inline constexpr const char* kL235 = "Age l235";
inline constexpr const char* kU238U235 = "Age 238U/235U";

// The texts of "Age equation".
inline constexpr const char* kDecayEquation = "ln(1 + ratio) / decay constant";
inline constexpr const char* kPb76Equation = "207Pb/206Pb";

struct OSTREL_CORE_EXPORT Equation
{
    enum Kind { NoAge = 0, Decay, Pb76 };
    Kind kind = NoAge;
    QString ratioChannel;
    double lambda = 0.0; // per year (Decay)
    double l238 = 0.0;   // per year (Pb76)
    double l235 = 0.0;   // per year (Pb76)
    double u = 0.0;      // present-day 238U/235U (Pb76)
};

// Marks a channel as the age in Ma of the ratio channel: ln(1 + ratio) / lambda × 1e-6.
OSTREL_CORE_EXPORT void markDecayAge(QObject* ageChannel, const QString& ratioChannel, double lambda);
// Marks a channel as the radiogenic 207Pb/206Pb age in Ma of the ratio channel.
OSTREL_CORE_EXPORT void markPb76Age(QObject* ageChannel, const QString& ratioChannel, double u, double l238,
                                    double l235);

// The equation a channel carries; kind NoAge for a channel without one (or with an unknown one).
OSTREL_CORE_EXPORT Equation equationOf(const QObject* channel);

// The age in Ma of a ratio and, when slope is given, d(age)/d(ratio) there. NaN (both) where the ratio
// has no age: NaN, 1 + ratio not positive, a 207Pb/206Pb ratio outside the ages 0 to 10 Ga (one below
// the present-day radiogenic ratio among them), or constants that are not positive.
OSTREL_CORE_EXPORT double ageMa(const Equation& equation, double ratio, double* slope = nullptr);

} // namespace RatioAges
