#include "kmeansclustering.h"

#include "resultsmanager/resultsmanager.h"

#include <QCoreApplication>

namespace kmeansclustering {

arma::mat features(ResultsManager& results, const QList<QSharedPointer<Selection>>& selections,
                   const QList<QSharedPointer<TimeSeriesData>>& channels)
{
    arma::mat x(arma::uword(channels.size()), arma::uword(selections.size()), arma::fill::zeros);
    for (int c = 0; c < channels.size(); ++c)
        for (int s = 0; s < selections.size(); ++s)
            x(arma::uword(c), arma::uword(s)) = results.value(selections.at(s), channels.at(c));
    return x;
}

Clustering cluster(const arma::mat& features, int k, int seedMode, int iterations, bool printProgress)
{
    Clustering result;
    auto tr = [](const char* text) { return QCoreApplication::translate("SelectionKMWidget", text); };
    if (k < 1) {
        result.message = tr("The number of clusters must be at least 1.");
        return result;
    }
    if (features.n_cols == 0 || features.n_rows == 0) {
        result.message = tr("The chosen groups hold no selections.");
        return result;
    }
    if (features.n_cols < arma::uword(k)) {
        result.message =
            tr("There are %1 selections, fewer than the %2 clusters asked for.").arg(features.n_cols).arg(k);
        return result;
    }
    if (!features.is_finite()) {
        result.message = tr("Some selections have no finite result for a chosen channel.");
        return result;
    }
    arma::mat means;
    bool ok = false;
    const arma::uword kk = arma::uword(k);
    const arma::uword it = arma::uword(std::max(1, iterations));
    try {
        switch (seedMode) {
        case 0:
            ok = arma::kmeans(means, features, kk, arma::static_subset, it, printProgress);
            break;
        case 1:
            ok = arma::kmeans(means, features, kk, arma::random_subset, it, printProgress);
            break;
        case 2:
            ok = arma::kmeans(means, features, kk, arma::static_spread, it, printProgress);
            break;
        default:
            ok = arma::kmeans(means, features, kk, arma::random_spread, it, printProgress);
            break;
        }
    } catch (const std::exception& e) {
        result.message = QString::fromUtf8(e.what());
        return result;
    }
    if (!ok || means.n_cols != arma::uword(k) || !means.is_finite()) {
        result.message = tr("Clustering was not successful. Please change your settings and try again.");
        return result;
    }
    result.means = means;
    result.assignment.set_size(features.n_cols);
    for (arma::uword s = 0; s < features.n_cols; ++s) {
        arma::uword best = 0;
        double bestDistance = arma::accu(arma::square(features.col(s) - means.col(0)));
        for (arma::uword j = 1; j < means.n_cols; ++j) {
            const double d = arma::accu(arma::square(features.col(s) - means.col(j)));
            if (d < bestDistance) {
                bestDistance = d;
                best = j;
            }
        }
        result.assignment[s] = best;
    }
    result.ok = true;
    return result;
}

} // namespace kmeansclustering
