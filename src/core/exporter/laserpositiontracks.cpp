/*
 * Puts the samples of all laser logs on the session's index time and reads the spot and position
 * cells of a selection from them. build() joins the logs, interpolates six arrays and sets m_ready
 * last. spotSize() and positions() turn a selection into sample numbers through span(), which
 * throws until a build has succeeded, so build() has to come first. Failures inside build() end as
 * one warning and false, while those of the cell methods reach the caller as exceptions.
 */
#include "exporter/laserpositiontracks.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "log/log.h"
#include "records/selection.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <vector>

LaserPositionTracks::LaserPositionTracks(const ExportOptions& options)
    : m_options(options)
{
}

OstrelArray LaserPositionTracks::interpolate(const OstrelArray& times, const OstrelArray& values, const OstrelArray& at)
{
    if (times.n_elem != values.n_elem)
        throw std::runtime_error(QCoreApplication::translate("LaserPositionTracks",
                                                             "the laser log has %1 times but %2 values")
                                     .arg(times.n_elem)
                                     .arg(values.n_elem)
                                     .toStdString());
    // Finite times only, ordered, the first of repeated times kept.
    std::vector<arma::uword> order;
    // Sorting sample numbers instead of the times keeps each value paired with its time.
    order.reserve(times.n_elem);
    for (arma::uword i = 0; i < times.n_elem; ++i) {
        if (std::isfinite(times(i)))
            order.push_back(i);
    }
    // The sort has to be stable: among equal times the earliest sample then stays in front, and
    // std::unique below keeps that one.
    std::stable_sort(order.begin(), order.end(), [&times](arma::uword a, arma::uword b) { return times(a) < times(b); });
    order.erase(std::unique(order.begin(), order.end(),
                            [&times](arma::uword a, arma::uword b) { return times(a) == times(b); }),
                order.end());
    // The interpolation needs an interval to work in, and the range test below reads t(0), which
    // an empty array does not have.
    if (order.size() < 2)
        throw std::runtime_error(QCoreApplication::translate("LaserPositionTracks",
                                                             "the laser log has fewer than two distinct times")
                                     .toStdString());
    OstrelArray t(order.size());
    OstrelArray v(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        t(k) = times(order[k]);
        v(k) = values(order[k]);
    }
    OstrelArray out(at.n_elem);
    for (arma::uword i = 0; i < at.n_elem; ++i) {
        const double x = at(i);
        // Written as a negated range test so that a NaN in the index time also gives 0: each
        // comparison with NaN is false.
        if (!(x >= t(0) && x <= t(t.n_elem - 1))) {
            out(i) = 0.0;
            continue;
        }
        // hi is the first time not below x. When t(j) is not x itself, j is at least 1, because x
        // >= t(0) was tested above, so t(j - 1) exists.
        const double* hi = std::lower_bound(t.begin(), t.end(), x);
        const arma::uword j = arma::uword(hi - t.begin());
        if (t(j) == x) {
            out(i) = v(j);
            continue;
        }
        // Times 10 and 20 with values 100 and 200 give, at 12.5, f = 0.25 and the result 125.
        const double f = (x - t(j - 1)) / (t(j) - t(j - 1));
        out(i) = v(j - 1) + f * (v(j) - v(j - 1));
    }
    return out;
}

bool LaserPositionTracks::build(const QString& origin)
{
    // Reset first, so that a failed rebuild cannot leave the tracks of an earlier build marked as
    // ready.
    m_ready = false;
    DataManager* data = Session().data();
    QList<QSharedPointer<OstrelImportedFile>> files;
    // The lock covers just the copying of the list; the shared pointers in the copy keep the files
    // alive for the loop below.
    data->lockImportedFilesList();
    files = data->importedFilesList();
    data->unlockImportedFilesList();

    OstrelArray times, x, y, z, width, height, shape;
    int logs = 0;
    QString failure;
    try {
        for (const QSharedPointer<OstrelImportedFile>& f : files) {
            if (f->fileType() != OstrelImportedFile::LaserLog)
                continue;
            const auto log = f.dynamicCast<ImportedLaserLogFile>();
            if (!log)
                continue;
            ++logs;
            // Each log is appended to all seven arrays in the same turn, so that sample i means
            // the same moment in each of them. The logs may come in any order, since interpolate()
            // sorts by time.
            const auto append = [&log](OstrelArray& to, ImportedLaserLogFile::LaserArrayName name) {
                to = arma::join_cols(to, *log->laserData(name));
            };
            append(times, ImportedLaserLogFile::lasertime);
            append(x, ImportedLaserLogFile::laserx);
            append(y, ImportedLaserLogFile::lasery);
            append(z, ImportedLaserLogFile::laserz);
            append(width, ImportedLaserLogFile::laserspotwidth);
            append(height, ImportedLaserLogFile::laserspotheight);
            append(shape, ImportedLaserLogFile::laserspotshape);
        }
        if (logs == 0) {
            OvLog().warningWithOrigin(QStringLiteral("x y positions were not recorded as no laser log files were found."),
                                      origin);
            return false;
        }
        // Only a session that has laser logs needs its time base.
        const QSharedPointer<OstrelArray> index = data->indexTime();
        // Kept as a member because span() asks this channel for a selection's first and last
        // sample.
        m_totalBeam = data->timeSeries(QStringLiteral("TotalBeam"), TimeSeriesData::AllTimeSeriesTypes);
        if (!m_totalBeam)
            throw std::runtime_error(QCoreApplication::translate("LaserPositionTracks",
                                                                 "the session has no TotalBeam channel")
                                         .toStdString());
        m_x = interpolate(times, x, *index);
        m_y = interpolate(times, y, *index);
        m_z = interpolate(times, z, *index);
        m_width = interpolate(times, width, *index);
        m_height = interpolate(times, height, *index);
        m_shape = interpolate(times, shape, *index);
        // Reached only when all six interpolations succeeded; an exception in any of them leaves
        // m_ready false.
        m_ready = true;
        return true;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure.isEmpty())
        failure = QStringLiteral("Unknown exception");
    OvLog().warningWithOrigin(
        QStringLiteral("Error interpolating x y z positions: %1. Coordinate data not exported").arg(failure), origin);
    return false;
}

arma::uvec LaserPositionTracks::span(const QSharedPointer<Selection>& selection) const
{
    if (!m_ready || !m_totalBeam)
        throw std::runtime_error("no laser tracks");
    const arma::uword first = m_totalBeam->startIndex(selection);
    const arma::uword last = m_totalBeam->endIndex(selection);
    // The indices are unsigned, so the smaller is taken from the larger. First 40 and last 43 give
    // 40, 41, 42, 43; first 43 and last 40 give 43, 42, 41, 40. There is at least one index, which
    // lets the callers read s(0).
    const arma::uword n = (last >= first ? last - first : first - last) + 1;
    arma::uvec indices(n);
    for (arma::uword k = 0; k < n; ++k)
        indices(k) = last >= first ? first + k : first - k;
    // The six tracks have one element per index time, so testing against m_x covers the others
    // too.
    if (indices.max() >= m_x.n_elem)
        throw std::runtime_error(QCoreApplication::translate("LaserPositionTracks",
                                                             "the selection reaches past the laser tracks")
                                     .toStdString());
    return indices;
}

QString LaserPositionTracks::spotSize(const QSharedPointer<Selection>& selection)
{
    const arma::uvec s = span(selection);
    // The size is taken at the middle sample, for example the third of four, while the shape is
    // judged at the first.
    const arma::uword m = s(s.n_elem / 2);
    if (m_shape(s(0)) != 0.0) // a NaN shape counts as not 0
        return QStringLiteral("%1 x %2").arg(number(m_width(m)), number(m_height(m)));
    return number(m_width(m));
}

QVector<ResultCell> LaserPositionTracks::positions(const QSharedPointer<Selection>& selection)
{
    const arma::uvec s = span(selection);
    const arma::uword a = s(0);
    const arma::uword b = s(s.n_elem - 1);
    const double x0 = m_x(a), x1 = m_x(b), y0 = m_y(a), y1 = m_y(b), z0 = m_z(a), z1 = m_z(b);
    // The cells must come in the order of the headers that ResultTableBuilder writes: start and
    // end of X, then of Y, then of Z.
    if (m_options.spotxyzCols) {
        QVector<ResultCell> cells{ResultCell::ofNumber(x0), ResultCell::ofNumber(x1), ResultCell::ofNumber(y0),
                                  ResultCell::ofNumber(y1)};
        if (m_options.spotz)
            cells << ResultCell::ofNumber(z0) << ResultCell::ofNumber(z1);
        return cells;
    }
    // A shift of more than 0.01 in x or y counts as movement; z alone does not. Going from x 100
    // to 150 at y 20 reads "(100, 20) -> (150, 20)", a resting spot just "(100, 20)".
    const bool moving = s.n_elem > 1 && (std::abs(x0 - x1) > 0.01 || std::abs(y0 - y1) > 0.01);
    // One text in every export: the text writer quotes a cell that holds commas.
    const auto point = [&](double px, double py, double pz) {
        QStringList parts{number(px), number(py)};
        if (m_options.spotz)
            parts << number(pz);
        return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + QStringLiteral(")");
    };
    QString text = point(x0, y0, z0);
    if (moving)
        text += QStringLiteral(" -> ") + point(x1, y1, z1);
    return {ResultCell::ofText(text)};
}
