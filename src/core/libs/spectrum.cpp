#include "libs/spectrum.h"

#include "hdf5/h5dataset.h"
#include "hdf5/h5file.h"
#include "libs/libsfile.h"
#include "libs/libshdf5.h"
#include "ostrellogging.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace LIBS {

namespace {

using HdfLock = std::lock_guard<std::recursive_mutex>;

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// Reads a whole dataset of a spectrum (one dimension) or of a part's spectra (two: spectra by
// points) as a points x spectra matrix, one column per spectrum.
arma::Mat<quint16> readColumns(const H5DataSet& dataSet, QVector<quint64>& dims)
{
    dims = dataSet.dimensions();
    if (dims.size() != 2)
        fail(QStringLiteral("The spectra %1 are not stored as a two-dimensional dataset.").arg(dataSet.path()));
    std::vector<quint16> values;
    dataSet.read(values);
    return arma::Mat<quint16>(values.data(), arma::uword(dims.at(1)), arma::uword(dims.at(0)));
}

} // namespace

Spectrum::Intensities Spectrum::darkCorrected(const Intensities& values, const arma::Col<quint16>& dark)
{
    Intensities corrected = values;
    const arma::uword n = std::min(values.n_elem, dark.n_elem);
    for (arma::uword w = 0; w < n; ++w)
        corrected(w) = values(w) >= dark(w) ? quint16(values(w) - dark(w)) : quint16(0);
    return corrected;
}

QString Spectrum::describe() const
{
    const QSharedPointer<Pattern> p = pattern.toStrongRef();
    const QSharedPointer<PatternPart> owner = part.toStrongRef();
    return QStringLiteral("%1/%2").arg(p ? p->name : QString(), owner ? QString::number(owner->index) : QString());
}

const QSharedPointer<Spectrum::Intensities>& Spectrum::intensity(bool wholePart)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (intensityCache)
            return intensityCache;
    }
    const QSharedPointer<arma::Col<quint16>> dark = file->darkSpectrum(deviceType);
    const bool correct = file->isDarkSpectrumEnabled();

    if (wholePart && !locators.empty() && locators.front().index >= 0) {
        const arma::Mat<quint16> matrix = intensityMatrixForPart();
        const QSharedPointer<PatternPart> owner = part.toStrongRef();
        if (!owner)
            fail(QStringLiteral("The part of this spectrum no longer exists."));
        const QVector<QSharedPointer<Spectrum>> spectra = deviceType == Glimra ? owner->glimraSpectra : owner->iccdSpectra;
        for (const auto& p : spectra) {
            if (p->locators.empty() || p->locators.front().index < 0)
                continue;
            const arma::uword column = arma::uword(p->locators.front().index);
            const Intensities values = matrix.col(column); // the matrix library's bounds error past the end
            auto loaded = QSharedPointer<Intensities>::create(correct ? darkCorrected(values, *dark) : values);
            std::lock_guard<std::mutex> guard(p->m_mutex);
            p->intensityCache = loaded;
        }
        return intensityCache;
    }

    std::vector<quint16> values;
    {
        HdfLock lock(LIBSFile::hdfMutex());
        try {
            for (const SpectrumLocator& l : locators) {
                if (l.path.isEmpty()) {
                    if (l.pointCount > 0 && l.index == SpectrumLocator::Missing)
                        values.insert(values.end(), size_t(l.pointCount), quint16(0));
                    continue;
                }
                if (l.pointCount <= 0)
                    continue;
                const H5DataSet dataSet = hdf::openDataSet(*file->hdf(), l.path);
                std::vector<quint16> read(size_t(l.pointCount));
                if (l.index == SpectrumLocator::WholeDataSet) {
                    // Exactly the device's points: a dataset of another length is refused, never
                    // read into a buffer sized for the device.
                    const QVector<quint64> dims = dataSet.dimensions();
                    if (dims.size() != 1 || qint64(dims.first()) != l.pointCount)
                        fail(QStringLiteral("The spectrum %1 holds %2 values, not the device's %3.")
                                 .arg(l.path)
                                 .arg(dims.size() == 1 ? qint64(dims.first()) : qint64(dataSet.elementCount()))
                                 .arg(l.pointCount));
                    dataSet.read(read);
                } else {
                    hdf::readRow(dataSet, l.index, l.pointCount, read.data());
                }
                values.insert(values.end(), read.begin(), read.end());
            }
        } catch (const std::exception& e) {
            qCDebug(lcFiles) << "There was a problem importing data for the file/spectrum: " << describe() << shotIndex << ":";
            qCDebug(lcFiles) << e.what();
        }
    }
    const Intensities loaded(values.data(), arma::uword(values.size()));
    auto result = QSharedPointer<Intensities>::create(correct ? darkCorrected(loaded, *dark) : loaded);
    std::lock_guard<std::mutex> guard(m_mutex);
    intensityCache = result;
    return intensityCache;
}

double Spectrum::intensityAtIndex(quint64 index)
{
    try {
        SpectrumLocator found;
        qint64 before = 0;
        for (const SpectrumLocator& l : locators) {
            if (qint64(index) - before < l.pointCount) {
                found = l;
                break;
            }
            before += l.pointCount;
        }
        if (found.path.isEmpty())
            fail(QStringLiteral("Locator path was empty."));
        const qint64 offset = qint64(index) - before;
        HdfLock lock(LIBSFile::hdfMutex());
        const H5DataSet dataSet = hdf::openDataSet(*file->hdf(), found.path);
        return hdf::readElement(dataSet, found.index == SpectrumLocator::WholeDataSet ? -1 : found.index, offset);
    } catch (const std::exception& e) {
        qCDebug(lcFiles) << "There was a problem importing data for the file/spectrum: " << describe() << shotIndex
                         << index << ":";
        qCDebug(lcFiles) << e.what();
        return std::numeric_limits<double>::quiet_NaN();
    }
}

arma::Mat<quint16> Spectrum::intensityMatrixForPart()
{
    if (locators.empty())
        return {};
    const QSharedPointer<PatternPart> owner = part.toStrongRef();
    if (!owner)
        fail(QStringLiteral("The part of this spectrum no longer exists."));
    const QSharedPointer<Pattern> p = pattern.toStrongRef();
    qCDebug(lcFiles) << "Creating intensity matrix for part " << owner->index << " in pattern " << (p ? p->name : QString());
    const arma::uword points = file->wavelength(deviceType)->n_elem;
    const qint64 columns = std::max<qint64>(0, qint64(owner->totalShots()) - qint64(owner->missingSpectra));
    arma::Mat<quint16> result(points, arma::uword(columns), arma::fill::zeros);

    HdfLock lock(LIBSFile::hdfMutex());
    arma::uword row = 0;
    for (const SpectrumLocator& l : locators) {
        const H5DataSet dataSet = hdf::openDataSet(*file->hdf(), l.path);
        QVector<quint64> dims;
        arma::Mat<quint16> all = readColumns(dataSet, dims);
        if (qint64(all.n_cols) > columns)
            all.shed_cols(arma::uword(columns), all.n_cols - 1);
        // The matrix library refuses rows beyond the result and a column count other than N.
        if (all.n_rows > 0)
            result.rows(row, row + all.n_rows - 1) = all;
        row += all.n_rows;
    }
    return result;
}

QSharedPointer<arma::vec> Spectrum::background(int radius)
{
    std::lock_guard<std::mutex> guard(m_backgroundMutex);
    if (radius == backgroundRadius && backgroundCache)
        return backgroundCache;
    if (radius < 0)
        fail(QStringLiteral("A background needs a radius of 0 points or more, not %1.").arg(radius));
    backgroundRadius = radius;
    const QSharedPointer<arma::vec> lambda = wavelength();
    const arma::uword n = lambda ? lambda->n_elem : 0;
    arma::vec b(n, arma::fill::zeros);
    try {
        if (n < 2)
            fail(QStringLiteral("a background needs at least two wavelengths"));
        const QSharedPointer<Intensities> values = intensity(false);
        const arma::uword c = arma::uword(radius);
        const double rho = double(radius) * ((*lambda)(1) - (*lambda)(0));
        // The upper half of the circle over 2c + 1 points, 0 at both ends.
        const arma::vec x = arma::linspace(-rho, rho, 2 * c + 1);
        arma::vec h(2 * c + 1);
        for (arma::uword k = 0; k < h.n_elem; ++k)
            h(k) = std::sqrt(std::max(0.0, rho * rho - x(k) * x(k)));
        for (arma::uword i = 0; i < n; ++i) {
            const arma::uword lo = i >= c ? i - c : 0;
            const arma::uword hi = std::min(i + c, n - 1);
            const arma::uword m = hi - lo + 1;
            const arma::uword first = c >= i ? c - i : 0;
            if (values->n_elem <= hi)
                fail(QStringLiteral("the intensities hold %1 points for %2 wavelengths").arg(values->n_elem).arg(n));
            double lowest = std::numeric_limits<double>::infinity();
            for (arma::uword k = 0; k < m; ++k)
                lowest = std::min(lowest, double((*values)(lo + k)) - h(first + k));
            b(i) = h(first + m / 2) + lowest;
        }
    } catch (const std::exception& e) {
        const QSharedPointer<PatternPart> owner = part.toStrongRef();
        const QSharedPointer<Pattern> p = pattern.toStrongRef();
        qCDebug(lcFiles) << "Error calculating background for spectrum " << (p ? p->name : QString()) << "/"
                         << (owner ? owner->index : 0) << "/" << shotIndex << ": " << e.what();
    }
    backgroundCache = QSharedPointer<arma::vec>::create(b);
    return backgroundCache;
}

void Spectrum::clearData()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        intensityCache.reset();
    }
    std::lock_guard<std::mutex> guard(m_backgroundMutex);
    backgroundCache.reset();
}

void Spectrum::setIntensity(const QSharedPointer<Intensities>& intensity)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    intensityCache = intensity;
}

bool Spectrum::isMissing() const
{
    return std::any_of(locators.begin(), locators.end(),
                       [](const SpectrumLocator& l) { return l.index == SpectrumLocator::Missing; });
}

double Spectrum::timestamp() const
{
    return locators.empty() ? std::numeric_limits<double>::quiet_NaN() : locators.front().timestamp;
}

const QSharedPointer<arma::vec>& Spectrum::wavelength() const
{
    return file->wavelength(deviceType);
}

} // namespace LIBS
