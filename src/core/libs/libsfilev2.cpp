// Layout 2: a group per device with one dataset per spectrum, named by its clock reading, below
// groups named by time offsets; the patterns' shot information in datasets.

#include "libs/libsfile.h"

#include "hdf5/h5dataset.h"
#include "hdf5/h5file.h"
#include "hdf5/h5group.h"
#include "libs/libshdf5.h"
#include "ostrellogging.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>

namespace LIBS {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Reads the whole dataset and accepts it if it holds exactly one value. An empty or longer one
// throws, which sends readShots to its single-pattern fallback.
qint32 scalarInteger(const H5DataSet& dataSet)
{
    std::vector<qint32> values;
    dataSet.read(values);
    if (values.size() != 1)
        throw std::runtime_error(QStringLiteral("The HDF5 dataset %1 does not hold one number").arg(dataSet.path()).toStdString());
    return values.front();
}

// Spectra with equal times keep the order in which the scan found them.
void sortByTime(QVector<SpectrumLocator>& locators)
{
    std::stable_sort(locators.begin(), locators.end(),
                     [](const SpectrumLocator& a, const SpectrumLocator& b) { return a.timestamp < b.timestamp; });
}

} // namespace

// Probes the two device groups independently: a group that can't be opened or an axis that
// readWavelengths refuses costs that device alone. Nothing is thrown even if both are absent;
// readShots is the one to refuse an empty device list.
void LIBSFileV2::readDevices()
{
    Lock lock(hdfMutex());
    const struct
    {
        const char* group;
        DeviceType type;
        // Multiplies the integer in a dataset's name to give its time: for Avantes, 250000 becomes
        // 2.5.
        double scale;
        const char* missing;
    } kinds[] = {{"Avantes", Glimra, 1e-5, "No Avantes device found!"}, {"Iccd", Iccd, 1e-6, "No ICCD device found!"}};
    for (const auto& kind : kinds) {
        try {
            const H5Group group = m_hdf->root().group(QLatin1String(kind.group));
            auto device = QSharedPointer<Device>::create();
            device->name = device->label = QLatin1String(kind.group);
            device->uuid = QUuid::createUuid();
            device->type = kind.type;
            device->wavelengths = readWavelengths(group, QStringLiteral("wavelengths"));
            // This layout's reader takes no dark spectrum from the file. Zeros of the axis length
            // keep the dark values aligned with the wavelengths.
            device->darkSpectrum = arma::Col<quint16>(device->wavelengths.n_elem, arma::fill::zeros);
            device->timestampScale = kind.scale;
            // Appended once all fields are set, so a throw further up leaves no half-filled device
            // in the list.
            m_devices.append(device);
            if (kind.type == Glimra)
                qCDebug(lcFiles) << "Found Avantes device!";
        } catch (...) {
            qCDebug(lcFiles) << kind.missing;
        }
    }
}

// Works in three stages: list each device's spectra in time order, read the patterns and their
// parts, then deal the spectra out to the parts. The datasets don't say which part they belong to,
// so the match rests on shot counts, time gaps and the order of patterns and parts.
void LIBSFileV2::readShots()
{
    if (m_devices.isEmpty())
        throw std::runtime_error("No devices when trying to read pattern shot info.");

    // Every spectrum dataset below a device's group, its time from its name and the offsets of the
    // groups on the way. A group reached a second time (two links to it, or a cycle) is not scanned
    // again.
    QSet<quint64> visited;
    // Recursive, hence the std::function that the lambda can call by name. The offset is the sum
    // of the group names passed so far. The lock is taken in short stretches and released before
    // each descent.
    std::function<QVector<SpectrumLocator>(const H5Group&, const QSharedPointer<Device>&, quint64)> scanGroup =
        [&](const H5Group& group, const QSharedPointer<Device>& device, quint64 offset) {
            QVector<SpectrumLocator> found;
            QStringList names;
            {
                Lock lock(hdfMutex());
                qCDebug(lcFiles) << "Processing group: " << group.path();
                // Compares object addresses rather than paths, because two links to one group have
                // different paths. The set is shared by the scans of both devices.
                if (visited.contains(hdf::objectAddress(group))) {
                    qCDebug(lcFiles) << "The group" << group.path() << "was scanned before; skipped.";
                    return found;
                }
                visited.insert(hdf::objectAddress(group));
                // Drops members such as the "wavelengths" axis, which lies in the same group as
                // the spectra.
                for (const QString& name : group.memberNames()) {
                    if (isDecimalName(name))
                        names << name;
                }
            }
            qCDebug(lcFiles) << "Found " << names.size() << " datasets.";
            for (const QString& name : names) {
                // A decimal name may be a spectrum or a time-offset group. It is tried as a
                // dataset first, and a throw leads to the group branch below.
                try {
                    Lock lock(hdfMutex());
                    bool ok = false;
                    const qint64 ticks = name.toLongLong(&ok);
                    if (!ok)
                        throw std::runtime_error("no clock reading");
                    const H5DataSet spectrum = group.dataSet(name);
                    SpectrumLocator locator;
                    locator.path = QStringLiteral("%1/%2").arg(group.path(), name);
                    locator.index = SpectrumLocator::WholeDataSet;
                    // For Avantes, dataset "250000" in offset group "1500" gives 250000 * 1e-5 +
                    // 1500 / 1000 = 2.5 + 1.5 = 4.0.
                    locator.timestamp = double(ticks) * device->timestampScale + double(offset) / 1000.0;
                    // The length is taken from the axis, not from the dataset, whose values aren't
                    // read here. At two bytes a point, 2048 wavelengths give 4096 bytes.
                    locator.pointCount = qint64(device->wavelengths.n_elem);
                    locator.byteCount = 2 * locator.pointCount;
                    found.append(locator);
                } catch (const std::exception&) {
                    H5Group subgroup = [&] {
                        Lock lock(hdfMutex());
                        return group.group(name);
                    }();
                    bool ok = false;
                    const quint64 more = name.toULongLong(&ok);
                    if (!ok)
                        throw std::runtime_error(
                            QStringLiteral("The group %1 is named by no time offset").arg(subgroup.path()).toStdString());
                    // Offsets add up along the path: group "500" inside group "1000" passes 1500
                    // down.
                    found += scanGroup(subgroup, device, offset + more);
                }
            }
            return found;
        };

    QHash<Device*, QVector<SpectrumLocator>> spectra;
    // Position of each device's next unassigned spectrum. It carries on across parts and patterns,
    // so a spectrum goes to one part at most.
    QHash<Device*, qint64> cursors;
    for (const auto& device : qAsConst(m_devices)) {
        qCDebug(lcFiles) << "Processing device: " << device->name;
        const H5Group group = [&] {
            Lock lock(hdfMutex());
            return m_hdf->root().group(device->name);
        }();
        QVector<SpectrumLocator> list = scanGroup(group, device, 0);
        sortByTime(list);
        // The largest double marks a device without spectra.
        device->firstSpectrumTime = list.isEmpty() ? std::numeric_limits<double>::max() : list.first().timestamp;
        qCDebug(lcFiles) << "Total spectra for device: " << list.size();
        qCDebug(lcFiles) << "... done.";
        spectra.insert(device.data(), list);
        cursors.insert(device.data(), 0);
    }

    // Turned off by the fallback, whose single part must run across every pause in the data.
    bool cutAtGaps = true;
    try {
        Lock lock(hdfMutex());
        const H5Group info = m_hdf->root().group(QStringLiteral("PatternShotInfo"));
        for (int i = 0; i < info.memberNames().size(); ++i) {
            const QString name = info.memberNames().at(i);
            const H5Group group = info.group(name);
            auto pattern = QSharedPointer<Pattern>::create();
            pattern->name = name;
            pattern->ablationPassCount = scalarInteger(group.dataSet(QStringLiteral("AblationPassCount")));
            pattern->orderInExperiment = scalarInteger(group.dataSet(QStringLiteral("OrderInExperiment")));
            // The rate is stored as text. Text that is no number converts to 0, which has no
            // finite period, so checkRepRate throws.
            pattern->repRate = group.dataSet(QStringLiteral("RepRate")).readText().toDouble();
            checkRepRate(pattern->repRate, name);
            pattern->spotShape = group.dataSet(QStringLiteral("SpotShape")).readText();
            pattern->spotSize = hdf::readSpotSize(group.dataSet(QStringLiteral("SpotSize")));
            // A round spot is described by X alone: {50, 0} becomes {50, 50}.
            if (pattern->spotShape.contains(QLatin1String("round"), Qt::CaseInsensitive)
                || pattern->spotShape.contains(QLatin1String("circle"), Qt::CaseInsensitive))
                pattern->spotSize.Y = pattern->spotSize.X;

            QStringList partNames;
            for (const QString& member : group.memberNames()) {
                if (isDecimalName(member))
                    partNames << member;
            }
            // Compares as numbers, since text order would put "10" before "2". Parts draw from the
            // cursors in this order, so a wrong order would give them each other's spectra.
            std::stable_sort(partNames.begin(), partNames.end(),
                             [](const QString& a, const QString& b) { return a.toULongLong() < b.toULongLong(); });
            for (const QString& partName : qAsConst(partNames)) {
                auto part = QSharedPointer<PatternPart>::create();
                // Assigns just the PatternShotInfo base of the part; index, pattern name and
                // locators are filled separately.
                static_cast<PatternShotInfo&>(*part) = hdf::readShotInfo(group.dataSet(partName));
                part->index = partName.toULongLong();
                checkShotCounts(*part, name, part->index);
                part->patternName = name;
                pattern->parts.push_back(part);
            }
            addPattern(pattern);
        }
    } catch (const std::exception& e) {
        qCDebug(lcFiles) << "Error reading pattern shot info: " << e.what();
        qCDebug(lcFiles) << "Going to attempt to just put it all in 1 pattern, but it'll be useless info...";
        // The fallback takes its shot period and shot count from the first device in the list.
        const QVector<SpectrumLocator>& first = spectra.value(m_devices.first().data());
        arma::vec times(size_t(first.size()));
        for (int i = 0; i < first.size(); ++i)
            times(size_t(i)) = first.at(i).timestamp;
        // The median ignores a few long pauses: times 0, 0.1, 0.2 and 5.0 differ by 0.1, 0.1 and
        // 4.8, which gives a period of 0.1 and a rate of 10.
        const double period = arma::median(arma::vec(arma::diff(times)));

        auto pattern = QSharedPointer<Pattern>::create();
        pattern->name = QStringLiteral("Unknown");
        pattern->ablationPassCount = 1;
        pattern->orderInExperiment = 1;
        pattern->spotShape = QStringLiteral("circle");
        pattern->spotSize = {10, 10};
        pattern->repRate = 1.0 / period;
        auto part = QSharedPointer<PatternPart>::create();
        part->index = 1;
        part->patternName = pattern->name;
        part->warmupShots = 0;
        // Clamped to the qint32 range before the narrowing. The other device can contribute at
        // most this many spectra.
        part->ablationShots = qint32(qMin<qint64>(first.size(), std::numeric_limits<qint32>::max()));
        part->startX = 0;
        part->endX = 10;
        part->startY = 0;
        part->endY = 10;
        part->startZ = 0;
        part->endZ = 10;
        pattern->parts.push_back(part);
        addPattern(pattern);
        pattern->dump(0, m_devices);
        cutAtGaps = false;
    }

    // Must come before the dealing loop: the cursors move forward only, so patterns have to be
    // visited in the order they were shot.
    std::stable_sort(m_patterns.begin(), m_patterns.end(), [](const QSharedPointer<Pattern>& a, const QSharedPointer<Pattern>& b) {
        return a->orderInExperiment < b->orderInExperiment;
    });

    // Each part takes the next warm-up plus ablation spectra of every device in time order; a gap of
    // ten shot periods ends the run, except that the first gap is the pause after the warm-up shots
    // when there are any.
    for (const auto& pattern : qAsConst(m_patterns)) {
        const double period = 1.0 / pattern->repRate;
        // A rate of 10 gives a period of 0.1 and a threshold of 1.0.
        const double threshold = 10.0 * period;
        std::vector<QSharedPointer<PatternPart>> kept;
        for (const auto& part : pattern->parts) {
            for (const auto& device : qAsConst(m_devices)) {
                const QVector<SpectrumLocator>& list = spectra[device.data()];
                qint64& cursor = cursors[device.data()];
                const qint64 expected = qint64(part->warmupShots) + qint64(part->ablationShots);
                QVector<SpectrumLocator> run;
                qint64 i = 0;
                // Negative, so the first spectrum of a run can't be rejected for a gap that lies
                // before it.
                double gap = -1.0;
                // Without warm-up shots there is no pause to forgive, and the first long gap ends
                // the run.
                bool gapSeen = part->warmupShots == 0;
                bool pastGap = false;
                if (expected > 0) {
                    do {
                        if (cursor + i >= list.size())
                            break;
                        // Example with rate 10, 2 warm-up and 4 ablation shots, and times 0, 0.1,
                        // 3.0, 3.1, 3.2, 9.0: the gap of 2.9 is forgiven as the warm-up pause, the
                        // gap of 5.8 ends the run, and the part gets five spectra instead of six.
                        if (!(threshold > gap) && (!gapSeen || pastGap) && cutAtGaps)
                            break;
                        run.append(list.at(int(cursor + i)));
                        gap = cursor + i + 1 < list.size()
                                  ? list.at(int(cursor + i + 1)).timestamp - list.at(int(cursor + i)).timestamp
                                  : std::numeric_limits<double>::max();
                        // Has to stand before the test below. pastGap then turns true one spectrum
                        // after the pause; in the reverse order the run would be cut at the
                        // warm-up pause itself.
                        if (gapSeen)
                            pastGap = true;
                        if (gap > threshold && !gapSeen) {
                            qCDebug(lcFiles) << "Warmup gap found at shot " << i << " for device " << device->name
                                             << " in pattern " << pattern->name << " part " << part->index;
                            gapSeen = true;
                        }
                        ++i;
                    } while (i < expected);
                }
                if (!run.isEmpty()) {
                    part->locators.insert(device, run);
                    qCDebug(lcFiles) << "Found " << run.size() << " spectra for device " << device->name << " in pattern "
                                     << pattern->name << " part " << part->index;
                    // Advances by the number taken, not the number expected, so spectra behind a
                    // gap stay available to the next part.
                    cursor += i;
                } else {
                    qCDebug(lcFiles) << "No shots available for device " << device->name << " in pattern "
                                     << pattern->name << " part " << part->index;
                }
            }
            const bool any = std::any_of(part->locators.cbegin(), part->locators.cend(),
                                         [](const QVector<SpectrumLocator>& l) { return !l.isEmpty(); });
            if (any) {
                // Reached when at least one device has spectra; a device that gave none has no
                // entry in the locators.
                part->verifySpectra(this, pattern, period);
                kept.push_back(part);
            } else {
                qCDebug(lcFiles) << "No shots available for part " << part->index << " in pattern " << pattern->name
                                 << "... removing it.";
            }
        }
        // A pattern may end up with no parts here and still stays in m_patterns.
        pattern->parts = kept;
    }
}

} // namespace LIBS
