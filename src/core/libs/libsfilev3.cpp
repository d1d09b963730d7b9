// Layout 3: any number of device groups, each with its axis and dark spectrum; the spectra of a part
// stored row by row under "<device>/Ablations/<pattern>/Ablation_<part>" beside their times.

#include "libs/libsfile.h"

#include "hdf5/h5dataset.h"
#include "hdf5/h5file.h"
#include "hdf5/h5group.h"
#include "libs/libshdf5.h"
#include "ostrellogging.h"

#include <QElapsedTimer>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace LIBS {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Ticks of 100 ns from 0001-01-01 to 1970-01-01 (UTC), the epoch of the ICCD clock.
constexpr double kIccdEpochTicks = 621355968000000000.0;

// Within readShots the throw is caught per device and part, so a malformed dataset drops that
// device's spectra for the part and reading goes on.
[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace

// Takes every root member except the two reserved names as a device. An axis that can't be read
// throws out of the whole method, whereas an unusable dark spectrum is replaced by zeros.
void LIBSFileV3::readDevices()
{
    Lock lock(hdfMutex());
    const H5Group root = m_hdf->root();
    for (int i = 0; i < root.memberNames().size(); ++i) {
        const QString name = root.memberNames().at(i);
        if (name == QLatin1String("Metadata") || name == QLatin1String("PatternShotInfo"))
            continue;
        const H5Group group = root.group(name);
        auto device = QSharedPointer<Device>::create();
        device->name = device->label = name;
        device->uuid = QUuid::createUuid();
        device->wavelengths = readWavelengths(group, QStringLiteral("Wavelengths"));
        try {
            const H5DataSet dark = group.dataSet(QStringLiteral("DarkSpectra"));
            const QVector<quint64> dims = dark.dimensions();
            // Only a dark spectrum that lines up with the axis can correct the spectra.
            if (dims.size() != 1 || dims.first() != device->wavelengths.n_elem)
                throw std::runtime_error("not one value per wavelength");
            std::vector<quint16> values;
            dark.read(values);
            device->darkSpectrum = arma::Col<quint16>(values);
        } catch (const std::exception&) {
            // Keeps one dark value per wavelength, whatever the reason the stored spectrum was
            // refused.
            device->darkSpectrum = arma::Col<quint16>(device->wavelengths.n_elem, arma::fill::zeros);
        }
        // One flag for the whole file, on when the setting is absent. Reading devices overwrites
        // an earlier enableDarkSpectrum call.
        m_darkSpectrumEnabled = QSettings().value(QStringLiteral("LIBS/UseDarkCorrection"), true).toBool();
        // The match is case-sensitive, and any other name makes an ICCD. The type also decides in
        // readShots whether the clock epoch is subtracted.
        device->type = name.contains(QLatin1String("Avantes")) ? Glimra : Iccd;
        device->timestampScale = device->type == Glimra ? 1e-5 : 1e-7;
        m_devices.append(device);
    }
    // Done once all devices are in, as the list order determines how the joined axes and dark
    // spectra are laid out.
    sortByFirstWavelength(m_devices);
}

// Finds each part's spectra by path, so no counting or gap search is needed. Errors in a pattern's
// required attributes or in a part's shot information leave the method; errors in one device's
// data for a part are logged and skipped.
void LIBSFileV3::readShots()
{
    if (m_devices.isEmpty())
        throw std::runtime_error("No devices when trying to read pattern shot info.");
    QElapsedTimer timer;
    timer.start();

    const H5Group root = [&] {
        Lock lock(hdfMutex());
        return m_hdf->root();
    }();
    const H5Group info = [&] {
        Lock lock(hdfMutex());
        return root.group(QStringLiteral("PatternShotInfo"));
    }();
    // Starts at the largest double so that any real time replaces it; a device without spectra
    // keeps it.
    QHash<Device*, double> earliest;
    for (const auto& device : qAsConst(m_devices))
        earliest.insert(device.data(), std::numeric_limits<double>::max());

    // The loop has no bound in its header because counting the members needs the lock. The break
    // inside the locked block releases it on the way out.
    for (int i = 0;; ++i) {
        QSharedPointer<Pattern> pattern;
        // Declared outside the locked block because the part loop below opens its datasets through
        // it.
        H5Group group = root;
        QStringList partNames;
        {
            Lock lock(hdfMutex());
            const QStringList members = info.memberNames();
            if (i >= members.size())
                break;
            group = info.group(members.at(i));
            pattern = QSharedPointer<Pattern>::create();
            pattern->name = members.at(i);
            pattern->ablationPassCount = qint32(group.numberAttribute(QStringLiteral("AblationPassCount")));
            pattern->orderInExperiment = qint32(group.numberAttribute(QStringLiteral("OrderInExperiment")));
            // Passes through qint32, so the rate is held as a whole number.
            pattern->repRate = double(qint32(group.numberAttribute(QStringLiteral("RepRate"))));
            checkRepRate(pattern->repRate, pattern->name);
            pattern->spotShape = group.textAttribute(QStringLiteral("SpotShape"));
            pattern->patternType = group.textAttribute(QStringLiteral("PatternType"));
            pattern->spotSize = hdf::readSpotSize(group, QStringLiteral("SpotSize"));
            // The centre and angle count as one optional set. If the angle fails after the centre
            // was read, the centre is reset to -1 as well.
            try {
                pattern->centerPoint = hdf::readSpotSize(group, QStringLiteral("CenterPoint"));
                pattern->angle = qint32(group.numberAttribute(QStringLiteral("Angle")));
                pattern->hasExtendedInfo = true;
            } catch (const std::exception&) {
                pattern->centerPoint = {-1, -1};
                pattern->angle = -1;
                pattern->hasExtendedInfo = false;
            }
            // A missing second size takes the first, so {50, 0} becomes {50, 50}. The test is on
            // the value, not on the shape's name as in layout 2.
            if (pattern->spotSize.Y == 0)
                pattern->spotSize.Y = pattern->spotSize.X;
            addPattern(pattern);
            for (const QString& member : group.memberNames()) {
                if (isDecimalName(member))
                    partNames << member;
            }
        }

        for (const QString& partName : qAsConst(partNames)) {
            auto part = QSharedPointer<PatternPart>::create();
            {
                Lock lock(hdfMutex());
                static_cast<PatternShotInfo&>(*part) = hdf::readShotInfo(group.dataSet(partName));
            }
            // The path below is built from this number, not from the member name: part "007" looks
            // for "Ablation_7".
            part->index = partName.toULongLong();
            checkShotCounts(*part, pattern->name, part->index);
            for (const auto& device : qAsConst(m_devices)) {
                const QString partPath =
                    QStringLiteral("%1/Ablations/%2/Ablation_%3").arg(device->name, pattern->name, QString::number(part->index));
                const QString spectraPath = partPath + QStringLiteral("/ShotSpectra");
                try {
                    QVector<SpectrumLocator> found;
                    {
                        Lock lock(hdfMutex());
                        const H5Group ablation = root.group(partPath);
                        const H5DataSet times = ablation.dataSet(QStringLiteral("Timestamps"));
                        if (times.rank() != 1)
                            fail(QStringLiteral("Timestamps is not one-dimensional"));
                        // ICCD ticks above 6.2e17 exceed what a double holds exactly. Neighbouring
                        // doubles are 128 ticks apart there, so these times resolve to 12.8
                        // microseconds.
                        std::vector<double> ticks;
                        times.read(ticks);
                        const H5DataSet shots = ablation.dataSet(QStringLiteral("ShotSpectra"));
                        const QVector<quint64> dims = shots.dimensions();
                        if (dims.size() != 2)
                            fail(QStringLiteral("ShotSpectra is not two-dimensional"));
                        // Rows are spectra and columns are wavelengths. Both must match, since a
                        // locator pairs row n with time stamp n and takes its point count from the
                        // columns.
                        if (dims.at(1) != device->wavelengths.n_elem)
                            fail(QStringLiteral("ShotSpectra holds %1 points per spectrum, the device %2 wavelengths")
                                     .arg(dims.at(1))
                                     .arg(device->wavelengths.n_elem));
                        if (dims.at(0) != ticks.size())
                            fail(QStringLiteral("ShotSpectra holds %1 spectra for %2 time stamps").arg(dims.at(0)).arg(ticks.size()));
                        // A NaN would break the ordering that the sort and the minimum below rely
                        // on.
                        if (!std::all_of(ticks.begin(), ticks.end(), [](double t) { return std::isfinite(t); }))
                            fail(QStringLiteral("Timestamps holds a value that is not a finite number"));
                        // One chunked device is enough to mark the whole part.
                        if (!shots.chunkDimensions().isEmpty())
                            part->chunkedStorage = true;
                        found.reserve(int(ticks.size()));
                        for (size_t row = 0; row < ticks.size(); ++row) {
                            // An ICCD tick of 621355968010000000 less the epoch leaves 10000000,
                            // and times 1e-7 that is 1.0 second after 1970. Other clocks are
                            // scaled without a shift.
                            const double t = device->type == Iccd ? ticks[row] - kIccdEpochTicks : ticks[row];
                            SpectrumLocator locator;
                            locator.path = spectraPath;
                            // The row in the file, recorded before sorting. Times 5.0 and 3.0 end
                            // up as rows 1 and 0, and each locator still points at its own data.
                            locator.index = qint64(row);
                            locator.timestamp = t * device->timestampScale;
                            locator.pointCount = qint64(dims.at(1));
                            locator.byteCount = 2 * locator.pointCount;
                            found.append(locator);
                        }
                    }
                    std::stable_sort(found.begin(), found.end(), [](const SpectrumLocator& a, const SpectrumLocator& b) {
                        return a.timestamp < b.timestamp;
                    });
                    if (!found.isEmpty()) {
                        double& first = earliest[device.data()];
                        first = std::min(first, found.first().timestamp);
                    }
                    // Comes last in the try block, so a failed device has no entry at all, while a
                    // readable but empty one has an empty list.
                    part->locators.insert(device, found);
                } catch (const std::exception& e) {
                    // The part is kept even if every device fails, unlike in layout 2, where parts
                    // without spectra are removed.
                    qCDebug(lcFiles) << "Problem reading data for part: " << partName << " of pattern: " << pattern->name
                                     << " for device: " << device->name << ": " << e.what();
                }
            }
            part->patternName = pattern->name;
            pattern->parts.push_back(part);
        }
        // Puts part 2 before part 10, whatever order the member names came in.
        std::stable_sort(pattern->parts.begin(), pattern->parts.end(),
                         [](const QSharedPointer<PatternPart>& a, const QSharedPointer<PatternPart>& b) {
                             return a->index < b->index;
                         });
    }

    std::stable_sort(m_patterns.begin(), m_patterns.end(), [](const QSharedPointer<Pattern>& a, const QSharedPointer<Pattern>& b) {
        return a->orderInExperiment < b->orderInExperiment;
    });
    // Needs all patterns read, because the earliest spectrum may belong to any of them.
    for (const auto& device : qAsConst(m_devices))
        device->firstSpectrumTime = earliest.value(device.data());
    // Runs last, when pattern order, part order and first times are final. checkRepRate has
    // already refused rates for which this division gives no finite period.
    for (const auto& pattern : qAsConst(m_patterns)) {
        for (const auto& part : pattern->parts)
            part->verifySpectra(this, pattern, 1.0 / pattern->repRate);
    }
    qCDebug(lcFiles) << "Time to readShots = " << timer.elapsed() << "ms";
}

} // namespace LIBS
