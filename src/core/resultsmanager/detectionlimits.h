#pragma once

#include "ostrelcore_global.h"

// The three detection limits of a concentration channel over one selection, from the scatter of the
// background and the channel's sensitivity. f is the sensitivity in count rate per unit of
// concentration (with the relative yield folded in). A background spread of exactly zero makes the
// Howell limit fall back on 7 in its place.
namespace DetectionLimits {

struct Limits
{
    double longerich;
    double howell;
    double pettke;
};

// Limits against the nearest baseline selection: sigma is one standard deviation of the baseline,
// baselineMean its mean count rate, ns and nb the finite points of the selection and of the baseline,
// dwellSeconds the channel's dwell time.
OSTREL_CORE_EXPORT Limits fromBaseline(double sigma, double baselineMean, double ns, double nb, double dwellSeconds,
                                       double f);

// Limits from a per-point background spread (LIBS spectra): sdMean is the mean spread over the
// selection's points and n the selection's last index minus its first. There is no Pettke limit of
// this kind; its field is NaN.
OSTREL_CORE_EXPORT Limits fromBackgroundSpread(double sdMean, double n, double f);

} // namespace DetectionLimits
