#include "helpers/imagematrices.h"

#include "ostrellogging.h"

#include <QCoreApplication>
#include <QImage>
#include <QTransform>
#include <QVector>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace {

// round(v) as an unsigned 64-bit count: negative values give 0, NaN and values beyond the range the
// largest count.
std::uint64_t saturatedCount(double v)
{
    const double r = std::round(v);
    if (std::isnan(r) || r >= 18446744073709551615.0)
        return std::numeric_limits<std::uint64_t>::max();
    if (r <= 0.0)
        return 0;
    return std::uint64_t(r);
}

// The spot of a rotating orientation: a w × h rectangle (rows along the height, columns along the
// width) centred in an m × m square, rotated by the angle as the image transform does it.
arma::fmat rotatedSpot(int w, int h, double angleDegrees)
{
    const int m = std::max(w, h);
    QImage image(m, m, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(0);
    const int rows = 2 * (h / 2);
    const int cols = 2 * (w / 2);
    const int r0 = m / 2 - h / 2;
    const int c0 = m / 2 - w / 2;
    for (int r = r0; r < r0 + rows; ++r)
        for (int c = c0; c < c0 + cols; ++c)
            image.setPixel(r, c, 1);

    QTransform transform;
    transform.rotate(angleDegrees);
    transform.translate(-m / 2.0, -m / 2.0);
    const QImage rotated = image.transformed(transform, Qt::FastTransformation);
    const int x0 = (rotated.width() - m) / 2;
    const int y0 = (rotated.height() - m) / 2;

    arma::fmat mask(static_cast<arma::uword>(m), static_cast<arma::uword>(m), arma::fill::zeros);
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < m; ++c)
            mask(arma::uword(r), arma::uword(c)) = float(qBlue(rotated.pixel(x0 + r, y0 + c))) / 255.0f;
    return mask;
}

// The spot of a fixed orientation: w × h pixels, round (inside the circle of diameter h − 0.5 about
// the centre) or a full rectangle.
arma::fmat fixedSpot(arma::uword w, arma::uword h, bool round)
{
    arma::fmat mask(w, h, arma::fill::ones);
    if (!round)
        return mask;
    const double ca = (double(w) - 1.0) / 2.0;
    const double cb = (double(h) - 1.0) / 2.0;
    const double radius = (double(h) - 0.5) / 2.0;
    for (arma::uword a = 0; a < w; ++a)
        for (arma::uword b = 0; b < h; ++b)
            mask(a, b) = std::hypot(double(a) - ca, double(b) - cb) <= radius ? 1.0f : 0.0f;
    return mask;
}

} // namespace

namespace OstrelHelpers {

QSharedPointer<arma::fmat> generateZonariaImageMatrix(const arma::vec&, const arma::vec& values,
                                                      const arma::uvec& shots, float pixelsPerMicron, QPointF origin,
                                                      QSizeF size, const arma::vec& x, const arma::vec& y,
                                                      const arma::vec& spotWidth, const arma::vec& spotHeight,
                                                      const arma::vec& angle, const arma::vec& shape)
{
    const std::uint64_t nx = saturatedCount(size.width() * double(pixelsPerMicron));
    const std::uint64_t ny = saturatedCount(size.height() * double(pixelsPerMicron));
    const std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    if (nx >= limit || ny >= limit || double(nx) * double(ny) > 1e9)
        throw std::runtime_error(
            QCoreApplication::translate("OstrelHelpers", "Image matrix too large. Maybe something is wrong with the log file?")
                .toStdString());

    // Every painted shot needs its position and spot size (and its angle and shape when given).
    if (!shots.is_empty()) {
        const arma::uword highest = shots.max();
        const bool covered = highest < x.n_elem && highest < y.n_elem && highest < spotWidth.n_elem
                             && highest < spotHeight.n_elem && (angle.is_empty() || highest < angle.n_elem)
                             && (shape.is_empty() || highest < shape.n_elem);
        if (!covered)
            throw std::runtime_error(QCoreApplication::translate(
                                         "OstrelHelpers", "[OstrelHelpers::generateZonariaImageMatrix] shot %1 has no "
                                                          "laser position or spot size")
                                         .arg(highest)
                                         .toStdString());
    }

    arma::fmat S(nx, ny, arma::fill::zeros);
    arma::fmat C(nx, ny, arma::fill::zeros);
    const double ytop = size.height() + origin.y();
    const double ppm = double(pixelsPerMicron);
    auto angleAt = [&](arma::uword i) { return angle.is_empty() ? 0.0 : angle[i]; };
    auto shapeAt = [&](arma::uword i) { return shape.is_empty() ? 1.0 : shape[i]; };
    const bool rotating = !angle.is_empty() && angle.max() - angle.min() > 0.1;

    arma::fmat mask;
    for (arma::uword k = 0; k < shots.n_elem; ++k) {
        const arma::uword i = shots[k];
        const bool rebuild = k == 0 || std::abs(spotWidth[i] - spotWidth[shots[k - 1]]) > 0.1
                             || std::abs(spotHeight[i] - spotHeight[shots[k - 1]]) > 0.1
                             || std::abs(angleAt(i) - angleAt(shots[k - 1])) > 0.1;
        if (rebuild) {
            if (rotating) {
                qCDebug(lcNumerics) << "Updating rotating spot...";
                const int w = std::max(int(std::round(spotWidth[i]) * ppm), 2);
                const int h = std::max(int(std::round(spotHeight[i]) * ppm), 2);
                if (w < 5 || h < 5)
                    qCDebug(lcNumerics) << "Strange spot coords at point i = " << k << "spotWidth and spotHeight (px):" << w
                                        << h << "spotWidth and spotHeight (raw):" << spotWidth[i] << spotHeight[i]
                                        << "pixels per micron: " << pixelsPerMicron;
                mask = rotatedSpot(w, h, angleAt(i) + 270.0);
            } else {
                arma::uword w = arma::uword(saturatedCount(ppm * spotWidth[i]));
                arma::uword h = arma::uword(saturatedCount(ppm * spotHeight[i]));
                mask = fixedSpot(w == 0 ? 1 : w, h == 0 ? 1 : h, shapeAt(i) < 0.01);
            }
        }

        const long long px = std::max(0LL, (long long)std::llround((x[i] - origin.x() - spotWidth[i] / 2.0) * ppm));
        const long long py = std::max(0LL, (long long)std::llround((ytop - y[i] - spotHeight[i] / 2.0) * ppm));
        long long W = (long long)mask.n_rows;
        long long H = (long long)mask.n_cols;
        if (px + W >= (long long)nx)
            W = (long long)nx - px;
        if (py + H >= (long long)ny)
            H = (long long)ny - py;

        if (i >= values.n_elem) {
            qCDebug(lcNumerics) << "Image data out of range of mask" << i;
            continue;
        }
        if (W <= 0 || H <= 0) {
            qCDebug(lcNumerics) << "spot area in pixels: " << mask.n_rows << mask.n_cols << "row span: " << px << px + W
                                << "(" << W << ")"
                                << "col span: " << py << py + H << "(" << H << ")"
                                << "half span: " << mask.n_cols / 2 << "image matrix size:" << nx << ny;
            continue;
        }
        const auto r0 = arma::uword(px);
        const auto c0 = arma::uword(py);
        const auto r1 = arma::uword(px + W - 1);
        const auto c1 = arma::uword(py + H - 1);
        const arma::fmat part = mask.submat(0, 0, arma::uword(W - 1), arma::uword(H - 1));
        C.submat(r0, c0, r1, c1) += part;
        S.submat(r0, c0, r1, c1) += part * float(values[i]);
    }
    return QSharedPointer<arma::fmat>::create(S / C);
}

QSharedPointer<arma::fmat> generateSelectionsImageMatrix(const arma::vec&, const arma::vec& data,
                                                         const QList<QPair<int, int>>& ranges, const QString& alignment,
                                                         bool serpentine, bool vertical, QPointF physicalMin,
                                                         QSizeF physicalSize, const arma::vec& laserX,
                                                         const arma::vec& laserY, QSize mapSize)
{
    const QString how = alignment.toLower();
    const bool byLaser = how == QLatin1String("laser");
    arma::uword nx = 0;
    arma::uword ny = 0;
    if (byLaser) {
        nx = arma::uword(std::max(mapSize.width(), 0));
        ny = arma::uword(std::max(mapSize.height(), 0));
    } else {
        for (const auto& range : ranges) {
            const long long length = (long long)range.second - range.first + 1;
            if (length > 0) {
                nx = std::max(nx, arma::uword(length));
                ++ny;
            }
        }
    }
    arma::fmat M(nx, ny);
    M.fill(std::numeric_limits<float>::quiet_NaN());

    for (int j = 0; j < ranges.size(); ++j) {
        const auto& range = ranges.at(j);
        // An invalid range raises the library's bounds error here.
        arma::vec line = data.subvec(arma::uword(range.first), arma::uword(range.second));
        if (serpentine && j % 2 == 1)
            line = arma::reverse(line);
        const arma::fvec L = arma::conv_to<arma::fvec>::from(line);
        const arma::uword n = L.n_elem;
        const auto column = arma::uword(j);

        if (how == QLatin1String("start")) {
            M.submat(0, column, n - 1, column) = L;
        } else if (how == QLatin1String("end")) {
            M.submat(nx - n, column, nx - 1, column) = L;
        } else if (how == QLatin1String("center")) {
            const arma::uword o = (nx - n) / 2;
            M.submat(o, column, o + n - 1, column) = L;
        } else if (byLaser && !laserX.is_empty() && !laserY.is_empty()) {
            double d = 0.0;
            double pixel = 0.0;
            long long o = 0;
            try {
                if (vertical) {
                    d = laserY(arma::uword(range.first)) - physicalMin.y();
                    pixel = physicalSize.height() / double(ny);
                } else {
                    d = laserX(arma::uword(range.first)) - physicalMin.x();
                    pixel = physicalSize.width() / double(nx);
                }
                o = (long long)std::floor(d / pixel);
                if (o < 0 || arma::uword(o) + n > nx || column >= ny)
                    throw std::out_of_range("Mat::submat(): indices out of bounds or incorrectly used");
                M.submat(arma::uword(o), column, arma::uword(o) + n - 1, column) = L;
            } catch (const std::exception& e) {
                qCDebug(lcNumerics) << e.what() << " pixelOffset: " << o << " channelData.n_elem: " << n
                                    << " mapNx: " << nx << " mapNy: " << ny << " spaceOffset: " << d
                                    << " physicalMin: " << physicalMin << " physicalSize: " << physicalSize;
            }
        } else {
            // Stretched to the map width.
            arma::vec resampled;
            arma::interp1(arma::linspace(0.0, double(nx), n), line, arma::linspace(0.0, double(nx), nx), resampled,
                          "linear", std::numeric_limits<double>::quiet_NaN());
            M.col(column) = arma::conv_to<arma::fvec>::from(resampled);
        }
    }

    if (vertical)
        M = M.t();
    return QSharedPointer<arma::fmat>::create(arma::fliplr(M));
}

arma::fmat rotateMatrix(const arma::fmat& m, double angleDegrees)
{
    const double a = angleDegrees * arma::datum::pi / 180.0;
    const double ca = std::cos(a);
    const double sa = std::sin(a);
    const int r = int(m.n_rows);
    const int c = int(m.n_cols);
    const int R = int(std::round(std::abs((r - 1) * ca) + 1 + std::abs((c - 1) * sa)));
    const int K = int(std::round(std::abs((r - 1) * sa) + 1 + std::abs((c - 1) * ca)));
    arma::fmat out(arma::uword(std::max(R, 0)), arma::uword(std::max(K, 0)));
    out.fill(std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < R; ++i) {
        for (int j = 0; j < K; ++j) {
            const double u = i - (R - 1) / 2.0;
            const double v = j - (K - 1) / 2.0;
            const double row = std::round(v * sa + u * ca + (r - 1) / 2.0);
            const double col = std::round(v * ca - u * sa + (c - 1) / 2.0);
            if (row >= 0 && row < r && col >= 0 && col < c)
                out(arma::uword(i), arma::uword(j)) = m(arma::uword(row), arma::uword(col));
        }
    }
    return out;
}

arma::Mat<arma::uword> IFF(arma::imat& data, int projections, bool centre)
{
    qCDebug(lcNumerics) << Q_FUNC_INFO << "starting: " << data.n_rows << data.n_cols << projections << centre;
    const arma::uword rows = data.n_rows;
    const arma::uword cols = data.n_cols;
    if (centre) {
        for (arma::uword j = 0; j < cols; ++j) {
            const double mean = rows > 0 ? arma::mean(arma::conv_to<arma::vec>::from(data.col(j))) : 0.0;
            data.col(j) -= arma::sword(mean);
        }
    }
    arma::inplace_trans(data);
    if (rows == 0)
        throw std::logic_error("index_max(): object has no elements");

    const int count = std::max(projections, 0);
    const arma::fmat P = 2.0f * arma::randu<arma::fmat>(arma::uword(count), cols) - 1.0f;
    const arma::fmat points = arma::conv_to<arma::fmat>::from(data);
    arma::Col<arma::uword> hits(rows, arma::fill::zeros);
    std::mutex hitsMutex;

    QVector<int> numbers(count);
    for (int p = 0; p < count; ++p)
        numbers[p] = p;
    QtConcurrent::blockingMap(numbers, [&](const int& p) {
        const arma::frowvec scores = P.row(arma::uword(p)) * points;
        const arma::uword highest = scores.index_max();
        const arma::uword lowest = scores.index_min();
        std::lock_guard<std::mutex> lock(hitsMutex);
        ++hits[highest];
        ++hits[lowest];
    });

    const arma::uvec order = arma::stable_sort_index(hits, "descend");
    arma::Mat<arma::uword> result(2, rows);
    result.row(0) = order.t();
    result.row(1) = arma::Col<arma::uword>(hits.elem(order)).t();
    return result;
}

} // namespace OstrelHelpers
