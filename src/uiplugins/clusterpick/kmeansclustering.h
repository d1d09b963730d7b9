#pragma once

#include "records/selection.h"
#include "records/timeseriesdata.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

#include <armadillo>

class ResultsManager;

// The computation behind the K-Means window: the feature matrix of selections by channel results and
// the clustering of its columns.
namespace kmeansclustering {

// One row per channel, one column per selection: the selection's result for the channel.
arma::mat features(ResultsManager& results, const QList<QSharedPointer<Selection>>& selections,
                   const QList<QSharedPointer<TimeSeriesData>>& channels);

struct Clustering
{
    bool ok = false;
    QString message;       // why it failed, for the user
    arma::mat means;       // one column per cluster
    arma::uvec assignment; // cluster (0-based) of each column of the features
};

// Armadillo's kmeans with the seed mode (0 static subset, 1 random subset, 2 static spread, 3 random
// spread) and iteration limit; each observation then goes to its nearest mean (Euclidean, as kmeans
// measures, the lower cluster on ties). Fails with a message, before calling kmeans, for no
// observation, fewer observations than clusters, k < 1 and non-finite features.
Clustering cluster(const arma::mat& features, int k, int seedMode, int iterations, bool printProgress);

} // namespace kmeansclustering
