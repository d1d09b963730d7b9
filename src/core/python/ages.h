#pragma once

#include "ostrelcore_global.h"
#include "ostreltypes.h"

#include <QList>
#include <QString>

#include <limits>

// U-Pb concordia and discordia ages of correlated ratio pairs, computed by the helper module
// ostrel_helpers of the embedded interpreter. Wetherill diagram: x = 207Pb/235U, y = 206Pb/238U;
// Tera-Wasserburg (tw): x = 238U/206Pb, y = 207Pb/206Pb. Ages in Ma, uncertainties at 95 %.
namespace OstrelHelpers {

struct OSTREL_CORE_EXPORT CorrelatedData2D
{
    double x = 0.0;
    double y = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    double cov = 0.0;
    double rho = 0.0;
};

struct OSTREL_CORE_EXPORT ConcordiaAgeData
{
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

    double t = NaN;
    double sigma_t = NaN;
    double mswd_equiv = NaN;
    double mswd_conc = NaN;
    double mswd_comb = NaN;
    double prob_equiv = NaN;
    double prob_conc = NaN;
    double prob_comb = NaN;
    double x_bar = NaN;
    double y_bar = NaN;
    double sigma_x_bar = NaN;
    double sigma_y_bar = NaN;
    double cov_xy_bar = NaN;
    double rho_xy_bar = NaN;
    double mswd = NaN;
    int n = 0;
    QList<CorrelatedData2D> points;
    // False when no age could be computed (too few points, a Python error); the figures are NaN then
    // and error says why.
    bool valid = false;
    QString error;
};

struct OSTREL_CORE_EXPORT DiscordiaAgeData
{
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

    double upper = NaN;
    double upper_minus = NaN;
    double upper_plus = NaN;
    double lower = NaN;
    double lower_minus = NaN;
    double lower_plus = NaN;
    double m = NaN;
    double sigma_m = NaN;
    double b = NaN;
    double sigma_b = NaN;
    // The York et al. (2004) fit's covariance of slope and intercept, its MSWD and probability of fit,
    // and the number of points; overdispersed: the scatter exceeds the stated errors (the errors are
    // then enlarged by the square root of the MSWD).
    double cov_mb = NaN;
    double mswd = NaN;
    double prob = NaN;
    int n = 0;
    bool overdispersed = false;
    // Standard errors of the intercepts from the covariance of slope and intercept, and the 95 %
    // half-widths: upper_minus = upper - upper_95, upper_plus = upper + upper_95 (likewise lower).
    double upper_se = NaN;
    double upper_95 = NaN;
    double lower_se = NaN;
    double lower_95 = NaN;
    // The lower intercept lies below 0 Ma: a number, but no age.
    bool lowerNegative = false;
    // What to show beside the numbers (overdispersion, a negative or missing intercept); may be empty.
    QString note;
    // Left empty; callers that draw error ellipses fill it.
    QList<CorrelatedData2D> points;
    bool valid = false;
    QString error;
};

// confidence is accepted for the callers' convenience; both work at 95 %. The vectors hold one value
// per analysis; fewer than two analyses, or vectors of different lengths, give an invalid record.
OSTREL_CORE_EXPORT ConcordiaAgeData calculateConcAge(const arma::vec& x, const arma::vec& y, const arma::vec& sx,
                                                     const arma::vec& sy, const arma::vec& rho, bool tw,
                                                     double confidence);
OSTREL_CORE_EXPORT DiscordiaAgeData calculateDiscordia(const arma::vec& x, const arma::vec& y, const arma::vec& sx,
                                                       const arma::vec& sy, const arma::vec& rho, bool tw,
                                                       double confidence);

} // namespace OstrelHelpers
