// A pattern part's spectra: verification of the located spectra (gaps, placeholders, one Spectrum
// per shot and device type), reading them into one matrix per device type, and the pattern's dump.

#include "hdf5/h5dataset.h"
#include "hdf5/h5file.h"
#include "libs/libsfile.h"
#include "libs/libshdf5.h"
#include "libs/spectrum.h"
#include "ostrellogging.h"

#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>
#include <stdexcept>

namespace LIBS {

namespace {

SpectrumLocator shotPlaceholder(double time)
{
    SpectrumLocator l;
    l.index = SpectrumLocator::Missing;
    l.timestamp = time;
    return l;
}

// What the check of one device found; applied to the part once every device's check is done.
struct DeviceCheck
{
    enum Outcome { Complete, NoSpectra, TooFew, TooMany } outcome = Complete;
    QVector<SpectrumLocator> locators; // the completed list (NoSpectra, TooFew)
    qint64 found = 0;
};

// The check of one device's list against the E spectra expected. Reads the part only.
DeviceCheck checkDevice(const QVector<SpectrumLocator>& list, const Device& device, qint64 expected, qint32 warmupShots,
                        double period)
{
    DeviceCheck check;
    const qint64 n = list.size();
    check.found = n;
    if (n == expected)
        return check;
    if (n == 0) {
        check.outcome = DeviceCheck::NoSpectra;
        SpectrumLocator placeholder = shotPlaceholder(-1.0);
        placeholder.pointCount = qint64(device.wavelengths.n_elem);
        check.locators = QVector<SpectrumLocator>(int(expected), placeholder);
        return check;
    }
    if (n > expected) {
        check.outcome = DeviceCheck::TooMany;
        return check;
    }

    check.outcome = DeviceCheck::TooFew;
    QVector<SpectrumLocator> l = list;
    const double t0 = l.first().timestamp;
    std::vector<qint64> gaps;
    for (qint64 k = 0; k + 1 < n; ++k) {
        if ((l.at(int(k + 1)).timestamp - t0) - (l.at(int(k)).timestamp - t0) > 1.5 * period)
            gaps.push_back(k);
    }
    // One pause with warm-up shots expected is the pause after them: nothing is missing there.
    if (gaps.size() == 1 && warmupShots > 0) {
        check.locators = l;
        return check;
    }
    // From the last gap back, so that the positions of the earlier ones stay valid.
    for (auto it = gaps.rbegin(); it != gaps.rend(); ++it) {
        const qint64 k = *it;
        const double span = (list.at(int(k + 1)).timestamp - t0) - (list.at(int(k)).timestamp - t0);
        const double fits = std::round(span / period) - 1.0;
        const qint64 remaining = expected - l.size();
        const qint64 count = fits > 0 ? (fits >= double(remaining) ? remaining : qint64(fits)) : 0;
        const double time = list.at(int(k)).timestamp;
        for (qint64 j = 1; j <= count; ++j)
            l.insert(int(k + j), shotPlaceholder(time + double(j) * period));
    }
    while (l.size() < expected)
        l.append(shotPlaceholder(l.last().timestamp + period / 1000000.0));
    check.locators = l;
    return check;
}

} // namespace

const QSharedPointer<Spectrum>& PatternPart::defaultSpectrum() const
{
    static const QSharedPointer<Spectrum> none;
    if (hasGlimraSpectra && !glimraSpectra.isEmpty())
        return glimraSpectra.first();
    if (hasIccdSpectra && !iccdSpectra.isEmpty())
        return iccdSpectra.first();
    return none;
}

void PatternPart::verifySpectra(LIBSFile* file, const QSharedPointer<Pattern>& pattern, double period)
{
    const QList<QSharedPointer<Device>> devices = file->devices();
    // The checks run in parallel and read only what is fixed here; their results are applied in
    // device order afterwards, so the outcome never depends on which task finishes first.
    const qint64 expected = totalShots();
    const qint32 warmup = warmupShots;
    std::vector<QVector<SpectrumLocator>> lists;
    lists.reserve(size_t(devices.size()));
    for (const auto& device : devices)
        lists.push_back(locators.value(device));
    std::vector<DeviceCheck> checks(size_t(devices.size()));
    std::vector<int> order(size_t(devices.size()));
    std::iota(order.begin(), order.end(), 0);
    QtConcurrent::blockingMap(order, [&](int i) {
        checks[size_t(i)] = checkDevice(lists[size_t(i)], *devices.at(i), expected, warmup, period);
    });

    qint64 mostFound = -1;
    for (int i = 0; i < devices.size(); ++i) {
        DeviceCheck& check = checks[size_t(i)];
        switch (check.outcome) {
        case DeviceCheck::Complete:
            break;
        case DeviceCheck::NoSpectra:
            devicesWithoutSpectra.append(devices.at(i));
            locators[devices.at(i)] += check.locators;
            break;
        case DeviceCheck::TooFew:
            missingSpectra = quint64(expected - check.found);
            locators.insert(devices.at(i), check.locators);
            break;
        case DeviceCheck::TooMany:
            mostFound = std::max(mostFound, check.found);
            break;
        }
    }
    if (mostFound >= 0 && !pattern->name.startsWith(QLatin1String("Imaging")))
        ablationShots = qint32(mostFound - warmupShots);

    QList<DeviceType> types;
    for (DeviceType t : {Glimra, Iccd}) {
        if (std::any_of(devices.begin(), devices.end(), [t](const QSharedPointer<Device>& d) { return d->type == t; }))
            types << t;
    }
    QSharedPointer<PatternPart> self;
    for (const auto& p : pattern->parts) {
        if (p.data() == this)
            self = p;
    }

    const qint64 shots = totalShots();
    const double lineShots = double(warmupShots) + double(ablationShots) - 1.0;
    for (DeviceType type : qAsConst(types)) {
        (type == Glimra ? hasGlimraSpectra : hasIccdSpectra) = true;
        QVector<QSharedPointer<Spectrum>>& list = type == Glimra ? glimraSpectra : iccdSpectra;
        list.reserve(list.size() + int(shots));
        QList<QPair<QSharedPointer<Device>, QVector<SpectrumLocator>>> ofType;
        for (const auto& d : devices) {
            if (d->type == type)
                ofType.append({d, locators.value(d)});
        }
        for (qint64 i = 0; i < shots; ++i) {
            auto spectrum = QSharedPointer<Spectrum>::create();
            spectrum->file = file;
            spectrum->pattern = pattern;
            spectrum->part = self;
            spectrum->shotIndex = quint64(i);
            spectrum->deviceType = type;
            spectrum->enabled = true;
            if (i < warmupShots) {
                spectrum->position = startCoords();
            } else {
                // A part of one shot has no line to walk along: that shot lies at the start.
                const double fraction = lineShots > 0 ? double(i) / lineShots : 0.0;
                spectrum->position = startCoords() + fraction * (endCoords() - startCoords());
            }
            for (const auto& entry : ofType) {
                if (entry.second.size() <= i)
                    continue;
                SpectrumLocator l = entry.second.at(int(i));
                l.timestamp -= entry.first->firstSpectrumTime;
                spectrum->pointCount += quint64(qMax<qint64>(l.pointCount, 0));
                spectrum->byteCount += quint64(qMax<qint64>(l.byteCount, 0));
                spectrum->locators.push_back(l);
            }
            list.append(spectrum);
        }
    }
}

void PatternPart::readSpectra(LIBSFile* file)
{
    if (locators.isEmpty())
        return;
    for (DeviceType type : file->deviceTypes()) {
        // Everything the file object computes is fetched before the HDF5 lock is taken.
        const qint64 points = qint64(file->wavelength(type)->n_elem);
        const QSharedPointer<arma::Col<quint16>> dark = file->darkSpectrum(type);
        const bool correct = file->isDarkSpectrumEnabled();
        const QList<QSharedPointer<Device>> ofType = file->devicesByType(type);
        const qint64 columns = std::max<qint64>(0, qint64(totalShots()) - qint64(missingSpectra));

        // A matrix of another shape is replaced, never reshaped: spectra may still view the old one.
        QSharedPointer<Matrix>& entry = intensityMatrices[type];
        if (!entry || qint64(entry->n_rows) != points || qint64(entry->n_cols) != columns)
            entry = QSharedPointer<Matrix>::create(arma::uword(points), arma::uword(columns), arma::fill::zeros);
        const QSharedPointer<Matrix> matrix = entry;

        QVector<SpectrumLocator> first;
        for (const auto& d : ofType) {
            const QVector<SpectrumLocator> list = locators.value(d);
            if (devicesWithoutSpectra.contains(d) || list.isEmpty()) {
                SpectrumLocator placeholder;
                placeholder.index = SpectrumLocator::WholeDataSet;
                placeholder.timestamp = -1.0;
                placeholder.pointCount = qint64(d->wavelengths.n_elem);
                first.append(placeholder);
            } else {
                first.append(list.first());
            }
        }

        {
            std::lock_guard<std::recursive_mutex> lock(LIBSFile::hdfMutex());
            qint64 row = 0;
            for (const SpectrumLocator& l : qAsConst(first)) {
                if (l.index < 0) {
                    row += l.pointCount;
                    continue;
                }
                const H5DataSet dataSet = hdf::openDataSet(*file->hdf(), l.path);
                const QVector<quint64> dims = dataSet.dimensions();
                if (dims.size() != 2)
                    throw std::runtime_error(
                        QStringLiteral("The spectra %1 are not stored as a two-dimensional dataset.").arg(l.path).toStdString());
                const qint64 spectra = qint64(dims.at(0));
                const qint64 width = qint64(dims.at(1));
                try {
                    if (spectra < columns || row + width > points)
                        throw std::runtime_error(QStringLiteral("the dataset holds %1 spectra of %2 points for %3 spectra "
                                                                "from row %4 of %5")
                                                     .arg(spectra)
                                                     .arg(width)
                                                     .arg(columns)
                                                     .arg(row)
                                                     .arg(points)
                                                     .toStdString());
                    std::vector<quint16> values;
                    dataSet.read(values);
                    const Matrix all(values.data(), arma::uword(width), arma::uword(spectra), false, true);
                    if (width > 0 && columns > 0)
                        matrix->rows(arma::uword(row), arma::uword(row + width - 1)) = all.cols(0, arma::uword(columns - 1));
                } catch (const std::exception& e) {
                    qCDebug(lcFiles) << "There was a problem filling in the intensity matrix for part " << index
                                     << " in pattern " << patternName << " for device type " << type << ":";
                    qCDebug(lcFiles) << e.what();
                    const qint64 last = std::min(row + width, points) - 1;
                    if (last >= row)
                        matrix->rows(arma::uword(row), arma::uword(last)).zeros();
                }
                row += width;
            }
        }

        // A dark spectrum of zeros (a file without one) changes nothing: the pass is skipped.
        if (correct && qint64(dark->n_elem) == points && arma::any(*dark)) {
            for (arma::uword c = 0; c < matrix->n_cols; ++c) {
                quint16* column = matrix->colptr(c);
                for (arma::uword w = 0; w < matrix->n_rows; ++w)
                    column[w] = column[w] >= (*dark)(w) ? quint16(column[w] - (*dark)(w)) : quint16(0);
            }
        }

        const QVector<QSharedPointer<Spectrum>>& spectra = type == Glimra ? glimraSpectra : iccdSpectra;
        for (const auto& s : spectra) {
            if (s->locators.empty() || s->locators.front().index < 0)
                continue;
            const qint64 column = s->locators.front().index;
            QSharedPointer<Spectrum::Intensities> intensities;
            if (column < qint64(matrix->n_cols)) {
                // A view of the column that keeps the whole matrix alive as long as it is held.
                intensities = QSharedPointer<Spectrum::Intensities>(
                    new Spectrum::Intensities(matrix->colptr(arma::uword(column)), arma::uword(points), false, true),
                    [matrix](Spectrum::Intensities* view) { delete view; });
            } else {
                qCDebug(lcFiles) << "No data available for spectrum " << s->shotIndex << " in part " << index
                                 << " in pattern " << patternName << " for device type " << type;
                intensities = QSharedPointer<Spectrum::Intensities>::create(arma::uword(points), arma::fill::zeros);
            }
            s->lock();
            s->intensityCache = intensities;
            s->unlock();
        }
    }
}

void PatternPart::clearSpectra()
{
    qCDebug(lcFiles) << "Clearing spectra for part " << index << " in pattern " << patternName;
    intensityMatrices.clear();
}

void Pattern::dump(int indent, const QList<QSharedPointer<Device>>& devices) const
{
    const std::string p(size_t(2 * std::max(indent, 0)), ' ');
    std::cout << std::string(size_t(std::max(indent, 0)), ' ') << name.toStdString() << ":\n";
    std::cout << p << "  Ablation pass count: " << ablationPassCount << "\n";
    std::cout << p << "  Order in experiment: " << orderInExperiment << "\n";
    std::cout << p << "  Repetition rate: " << repRate << "\n";
    std::cout << p << "  Spot shape: " << spotShape.toStdString() << "\n";
    std::cout << p << "  Spot size: " << spotSize.X << " x " << spotSize.Y << "\n";
    std::cout << p << "  Shot info: " << parts.size() << " parts\n";
    for (const auto& part : parts) {
        std::cout << p << "    Part " << part->index << ":\n";
        std::cout << p << "      Expected " << part->warmupShots << " warmup shots, " << part->ablationShots
                  << " ablation shots\n";
        std::cout << p << "      " << part->startX << " -> " << part->endX << " X\n";
        std::cout << p << "      " << part->startY << " -> " << part->endY << " Y\n";
        std::cout << p << "      " << part->startZ << " -> " << part->endZ << " Z\n";
        for (const auto& device : devices) {
            const QVector<SpectrumLocator>& list = part->locators[device]; // a device without an entry gains an empty one
            const auto missing = std::count_if(list.begin(), list.end(), [](const SpectrumLocator& l) { return l.path.isEmpty(); });
            std::cout << "    " << "      " << list.size() << " spectra for " << device->name.toStdString() << " ("
                      << missing << " were missing)\n";
        }
    }
    std::cout << std::flush;
}

} // namespace LIBS
