#include "ratios/uisotopemode.h"

namespace UIsotopeMode {

OstrelArray denominator(const QString& den, const QString& mode, double U, const std::function<double()>& cutoff,
                        const CountReader& counts, const QLoggingCategory& (*category)())
{
    const QString u238 = QStringLiteral("U238");
    const QString u235 = QStringLiteral("U235");
    // Point by point a 238U count rate, from 238U or from 235U × U where the compared signal is above
    // the cutoff, as 235U (÷ U) when the denominator is a 235 key.
    const auto switched = [&](bool compare235) {
        const double c = cutoff();
        OstrelArray D = counts(u238, true);
        const OstrelArray D235 = counts(u235, false);
        const arma::uvec high = arma::find((compare235 ? D235 : D) > c);
        D.elem(high) = D235.elem(high) * U;
        if (den.startsWith(u235)) D /= U;
        return D;
    };

    if (den == QLatin1String("Th232")) return counts(QStringLiteral("Th232"), true);
    if (mode == QLatin1String("235 only"))
        return den.startsWith(u238) ? OstrelArray(counts(u235, true) * U) : counts(u235, true);
    if (mode == QLatin1String("235 when 238 high")) return switched(false);
    if (mode == QLatin1String("238 when 235 low")) return switched(true);
    if (mode == QLatin1String("235 and 238")) return counts(den, true);
    qCDebug(category) << "Defaulting to 238 only for U isotope...";
    return den.startsWith(u235) ? OstrelArray(counts(u238, true) / U) : counts(den, true);
}

} // namespace UIsotopeMode
