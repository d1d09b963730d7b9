#include "python/ages.h"

#include "python/numpyexchange.h"
#include "python/ostrelpygil.h"
#include "python/ostrelpython.h"
#include "python/pythonheaders.h"

#include <QVariantMap>

namespace OstrelHelpers {

namespace {

// Checks the inputs; an empty text when they can be used.
QString inputProblem(const arma::vec& x, const arma::vec& y, const arma::vec& sx, const arma::vec& sy,
                     const arma::vec& rho)
{
    const arma::uword n = x.n_elem;
    if (y.n_elem != n || sx.n_elem != n || sy.n_elem != n || rho.n_elem != n)
        return QStringLiteral("The ratio, uncertainty and correlation vectors must have the same length.");
    if (n < 2)
        return QStringLiteral("At least two analyses are needed, got %1.").arg(n);
    return QString();
}

// Calls the helper function of the main module with the five vectors (in its order x, sx, y, sy, r)
// as numpy copies; an invalid variant after a Python error, whose text then goes to error.
QVariantMap callHelper(const char* function, const arma::vec& x, const arma::vec& y, const arma::vec& sx,
                       const arma::vec& sy, const arma::vec& rho, bool tw, QString& error)
{
    OstrelPython& python = OvPy();
    QVariantList args;
    {
        OstrelPyGil gil;
        for (const arma::vec* v : {&x, &sx, &y, &sy, &rho}) {
            PyObject* array = ostrelArrayToNumpy(QSharedPointer<OstrelArray>::create(*v), false);
            if (!array) {
                error = QStringLiteral("numpy.core.multiarray failed to import");
                PyErr_Clear();
                return QVariantMap();
            }
            args << QVariant::fromValue(OstrelPyObject::fromNewReference(array));
        }
    }
    const QVariant result = python.mainModule().call(QString::fromLatin1(function), args,
                                                     {{QStringLiteral("tw"), tw}});
    if (!result.isValid() || result.userType() != QMetaType::QVariantMap) {
        error = python.getError(OstrelPyObject());
        return QVariantMap();
    }
    return result.toMap();
}

double number(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QString::fromLatin1(key));
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : ConcordiaAgeData::NaN;
}

} // namespace

ConcordiaAgeData calculateConcAge(const arma::vec& x, const arma::vec& y, const arma::vec& sx, const arma::vec& sy,
                                  const arma::vec& rho, bool tw, double confidence)
{
    Q_UNUSED(confidence)
    ConcordiaAgeData data;
    // The points come from the inputs, also when the age cannot be formed (callers draw them); only
    // vectors of unequal length give none.
    const arma::uword n = x.n_elem;
    if (y.n_elem == n && sx.n_elem == n && sy.n_elem == n && rho.n_elem == n)
        for (arma::uword i = 0; i < n; ++i)
            data.points.append({x[i], y[i], sx[i], sy[i], rho[i] * sx[i] * sy[i], rho[i]});
    data.error = inputProblem(x, y, sx, sy, rho);
    if (!data.error.isEmpty())
        return data;

    const QVariantMap r = callHelper("concordiaAge", x, y, sx, sy, rho, tw, data.error);
    if (r.isEmpty())
        return data;
    const QVariantMap wm = r.value(QStringLiteral("wm")).toMap();
    data.n = wm.value(QStringLiteral("n")).toInt();
    data.x_bar = number(wm, "x_bar");
    data.y_bar = number(wm, "y_bar");
    data.mswd = number(wm, "mswd");
    data.cov_xy_bar = number(wm, "cov_xy_bar");
    data.rho_xy_bar = number(wm, "rho_xy_bar");
    data.sigma_x_bar = number(wm, "sigma_x_bar");
    data.sigma_y_bar = number(wm, "sigma_y_bar");
    data.t = number(r, "t");
    data.sigma_t = number(r, "sigma_t");
    data.mswd_comb = number(r, "mswd_comb");
    data.mswd_conc = number(r, "mswd_conc");
    data.mswd_equiv = number(r, "mswd_equiv");
    if (data.mswd_conc > 1000) {
        data.prob_comb = data.prob_conc = data.prob_equiv = 0.0;
    } else {
        data.prob_comb = number(r, "prob_comb");
        data.prob_conc = number(r, "prob_conc");
        data.prob_equiv = number(r, "prob_equiv");
    }
    data.valid = true;
    return data;
}

DiscordiaAgeData calculateDiscordia(const arma::vec& x, const arma::vec& y, const arma::vec& sx, const arma::vec& sy,
                                    const arma::vec& rho, bool tw, double confidence)
{
    Q_UNUSED(confidence)
    DiscordiaAgeData data;
    data.error = inputProblem(x, y, sx, sy, rho);
    if (!data.error.isEmpty())
        return data;
    const QVariantMap r = callHelper("discordiaAge", x, y, sx, sy, rho, tw, data.error);
    if (r.isEmpty())
        return data;
    const QVariantMap fit = r.value(QStringLiteral("fit")).toMap();
    data.upper = number(r, "upper");
    data.upper_minus = number(r, "upper minus");
    data.upper_plus = number(r, "upper plus");
    data.lower = number(r, "lower");
    data.lower_minus = number(r, "lower minus");
    data.lower_plus = number(r, "lower plus");
    data.m = number(fit, "m");
    data.b = number(fit, "b");
    data.sigma_m = number(fit, "sigma_m");
    data.sigma_b = number(fit, "sigma_b");
    data.cov_mb = number(fit, "cov_mb");
    data.mswd = number(fit, "mswd");
    data.prob = number(fit, "prob");
    data.n = fit.value(QStringLiteral("n")).toInt();
    data.overdispersed = fit.value(QStringLiteral("overdispersed")).toBool();
    data.upper_se = number(r, "upper se");
    data.upper_95 = number(r, "upper 95 conf");
    data.lower_se = number(r, "lower se");
    data.lower_95 = number(r, "lower 95 conf");
    data.lowerNegative = r.value(QStringLiteral("lower negative")).toBool();
    data.note = r.value(QStringLiteral("note")).toString();
    data.valid = true;
    return data;
}

} // namespace OstrelHelpers
