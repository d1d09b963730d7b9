#pragma once

#include "ostrelcore_global.h"

#include <QList>
#include <QPair>
#include <QPointF>
#include <QSharedPointer>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <armadillo>

// Maps are arma::fmat with NaN for "no data"; rows run along x, columns along y.
namespace OstrelHelpers {

// Paints every shot as a spot of its real size, shape and orientation on a grid of the mapped area
// (origin is its lower-left corner, size its extent, both in micrometres) and averages overlapping
// spots. The first vector is not read. x, y, spotWidth, spotHeight, angle (degrees) and shape are per
// sample; angle and shape may be empty (all 0, all 1). shape below 0.01 makes a round spot. Shots
// beyond values or beyond the map are skipped. Throws std::runtime_error for a grid of more than
// 1e9 pixels and when a shot has no geometry.
OSTREL_CORE_EXPORT QSharedPointer<arma::fmat> generateZonariaImageMatrix(
    const arma::vec&, const arma::vec& values, const arma::uvec& shots, float pixelsPerMicron, QPointF origin,
    QSizeF size, const arma::vec& x, const arma::vec& y, const arma::vec& spotWidth, const arma::vec& spotHeight,
    const arma::vec& angle, const arma::vec& shape);

// One map line per range (inclusive indices into data): aligned at the "start", "end" or "center" of
// the map, placed by the laser position of its first point ("laser", on a map of mapSize), or else
// stretched to the map width. Serpentine maps reverse every second line; vertical maps are transposed.
// The line order runs from the last column to the first. The first vector is not read. Throws the
// linear-algebra library's bounds error for an invalid range.
OSTREL_CORE_EXPORT QSharedPointer<arma::fmat> generateSelectionsImageMatrix(
    const arma::vec&, const arma::vec& data, const QList<QPair<int, int>>& ranges, const QString& alignment,
    bool serpentine, bool vertical, QPointF physicalMin, QSizeF physicalSize, const arma::vec& laserX,
    const arma::vec& laserY, QSize mapSize);

// The map rotated by the angle about its centre, nearest-neighbour sampled, on a grid that holds the
// whole rotated map; NaN where no source pixel falls.
OSTREL_CORE_EXPORT arma::fmat rotateMatrix(const arma::fmat& m, double angleDegrees);

// Ranks the rows of data by how often each is the extreme (highest or lowest score) along random
// directions. Row 0 of the result holds the row indices, most hits first; row 1 their hit counts.
// With centre set, data has its column means (truncated) subtracted; data ends up transposed in place.
OSTREL_CORE_EXPORT arma::Mat<arma::uword> IFF(arma::imat& data, int projections, bool centre);

} // namespace OstrelHelpers
