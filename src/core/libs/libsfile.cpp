/*
 * Opens an experiment file and holds what its two layout readers share. fromPath checks the file,
 * creates LIBSFileV3 or LIBSFileV2 by the stored version and calls init, which reads the metadata
 * and devices and records the outcome in m_valid. Shots are read later, by processShots, which
 * then recounts them and signals completion. Wavelength axes and dark spectra are joined over the
 * devices of one type on first request and cached. The HDF5 reads here run under one recursive
 * mutex, apart from the mutexes of the caches.
 */
#include "libs/libsfile.h"

#include "hdf5/h5dataset.h"
#include "hdf5/h5file.h"
#include "hdf5/h5group.h"
#include "hdf5/h5lock.h"
#include "ostrellogging.h"
#include "records/epochtime.h"

#include <QDateTime>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

namespace LIBS {

namespace {

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// The registry of wavelength axes handed out, by file path and device type.
struct WavelengthRegistry
{
    // Guards axes. wavelength takes it while holding a file's m_cacheMutex, so code that needs
    // both must lock in that order to avoid a deadlock.
    QMutex mutex;
    QHash<QPair<QString, DeviceType>, QSharedPointer<arma::vec>> axes;
};

WavelengthRegistry& registry()
{
    // Built on first use, which C++ makes safe against concurrent first calls. The entries share
    // ownership of the axes, which therefore outlive the file object that built them.
    static WavelengthRegistry r;
    return r;
}

// The layout version, read only after the file has passed the checks that keep the library from
// being misled by a damaged file: the HDF5 signature, the recorded data size against the file's, the
// "Metadata" group there with a header and attribute storage that fit the file, and a version to read.
QString layoutVersion(const QString& path)
{
    // Declared first and so released last, after the HDF5 objects below are destroyed. textValueOf
    // locks the same mutex again on this thread, which only a recursive one allows.
    std::lock_guard<std::recursive_mutex> lock(LIBSFile::hdfMutex());
    if (!H5File::isHdf5(path))
        fail(QStringLiteral("The file %1 is not an HDF5 file.").arg(path));
    const H5File file(path, H5File::ReadOnly);
    file.requireIntact();
    const H5Group root = file.root();
    if (!root.hasGroup(QStringLiteral("Metadata")))
        fail(QStringLiteral("The file %1 has no group Metadata.").arg(path));
    const H5Group metadata = root.group(QStringLiteral("Metadata"));
    metadata.requireIntact();
    return LIBSFile::textValueOf(metadata, QStringLiteral("H5fileVersion"));
}

} // namespace

void checkShotCounts(const PatternShotInfo& info, const QString& pattern, quint64 part)
{
    // The sum is formed in 64 bits so that it cannot overflow before the comparison: two counts of
    // 2,000,000,000 give 4,000,000,000, which a 32-bit int cannot hold.
    if (info.warmupShots < 0 || info.ablationShots < 0
        || qint64(info.warmupShots) + qint64(info.ablationShots) > kMaximumShotsPerPart)
        fail(QStringLiteral("Part %1 of the pattern %2 declares %3 warm-up and %4 ablation shots; a part holds 0 to "
                            "%5 shots.")
                 .arg(QString::number(part), pattern, QString::number(info.warmupShots),
                      QString::number(info.ablationShots), QString::number(kMaximumShotsPerPart)));
}

void checkRepRate(double repRate, const QString& pattern)
{
    // Refuses NaN, infinity, zero and negative rates, and also rates so small that the period
    // overflows: 1e-310 is positive and finite, but its reciprocal is infinite. A rate of 20
    // passes with a period of 0.05 s.
    if (!(std::isfinite(repRate) && repRate > 0 && std::isfinite(1.0 / repRate)))
        fail(QStringLiteral("The pattern %1 has the repetition rate %2 Hz, which gives no shot period.")
                 .arg(pattern, QString::number(repRate)));
}

std::recursive_mutex& LIBSFile::hdfMutex()
{
    return hdf5Mutex();
}

LIBSFile::LIBSFile(const QString& path)
    : m_path(path)
{
    std::lock_guard<std::recursive_mutex> lock(hdfMutex());
    m_hdf = QSharedPointer<H5File>::create(path, H5File::ReadOnly);
}

LIBSFile::~LIBSFile() = default;

QString LIBSFile::textValueOf(const H5Group& group, const QString& name)
{
    std::lock_guard<std::recursive_mutex> lock(hdfMutex());
    // An attribute wins over a data set of the same name; the data set is read only when there is
    // no such attribute.
    if (group.hasAttribute(name))
        return group.textAttribute(name);
    return group.dataSet(name).readText();
}

// A file that cannot be opened, is damaged or lacks a version counts as "no", so callers need not
// handle those exceptions.
bool LIBSFile::isLIBSFile(const QString& path)
{
    try {
        const QString version = layoutVersion(path);
        return version == QLatin1String("3") || version == QLatin1String("2");
    } catch (const std::exception&) {
        return false;
    }
}

QSharedPointer<LIBSFile> LIBSFile::fromPath(const QString& path)
{
    QSharedPointer<LIBSFile> file;
    try {
        // Only "3" selects the newer reader; every other version text goes to LIBSFileV2.
        if (layoutVersion(path) == QLatin1String("3"))
            file.reset(new LIBSFileV3(path));
        else
            file.reset(new LIBSFileV2(path));
    } catch (const std::exception& e) {
        qCDebug(lcFiles) << "There was a problem importing data for the file: " + path + ":";
        qCDebug(lcFiles) << e.what();
        return {};
    }
    // Runs once the derived object is complete, since a virtual call made from the base
    // constructor would not reach the derived class. init catches read errors, so a non-null
    // result can still have m_valid false.
    file->init();
    return file;
}

QHash<QPair<QString, DeviceType>, QSharedPointer<arma::vec>> LIBSFile::allWavelengths()
{
    // The table is returned by value, so the caller can walk it after the lock is gone; its
    // pointers still refer to the shared axes.
    QMutexLocker lock(&registry().mutex);
    return registry().axes;
}

void LIBSFile::init()
{
    try {
        readMetadata();
        readDevices();
        // Reached only when neither step threw.
        m_valid = true;
    } catch (const std::exception& e) {
        qCDebug(lcFiles) << e.what();
        m_valid = false;
    }
}

void LIBSFile::readMetadata()
{
    // Turns stored milliseconds into seconds, so "1500" gives 1.5. A missing value, or text that
    // is not a number, gives 0, so a missing time does not make the file invalid.
    const auto seconds = [this](const QString& name) {
        try {
            std::lock_guard<std::recursive_mutex> lock(hdfMutex());
            return textValueOf(m_hdf->root().group(QStringLiteral("Metadata")), name).toDouble() / 1000.0;
        } catch (const std::exception&) {
            return 0.0;
        }
    };
    m_experimentStart = seconds(QStringLiteral("ExperimentStart"));
    m_experimentEnd = seconds(QStringLiteral("ExperimentEnd"));
}

arma::vec LIBSFile::readWavelengths(const H5Group& device, const QString& name)
{
    std::lock_guard<std::recursive_mutex> lock(hdfMutex());
    const H5DataSet axis = device.dataSet(name);
    // Checked before the read, so that a table is not flattened into one long axis.
    if (axis.rank() != 1)
        fail(QStringLiteral("The wavelength axis %1 is not one-dimensional.").arg(axis.path()));
    std::vector<double> values;
    axis.read(values);
    // A NaN would also break the ordering in sortByFirstWavelength, because it compares false with
    // everything.
    if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); }))
        fail(QStringLiteral("The wavelength axis %1 holds a value that is not a finite number.").arg(axis.path()));
    return arma::vec(values);
}

void LIBSFile::sortByFirstWavelength(QList<QSharedPointer<Device>>& devices)
{
    // The comparison below reads element 0 of each axis, so with two or more devices none may be
    // empty. A single device needs no order and may come without wavelengths.
    if (devices.size() > 1) {
        for (const auto& d : devices) {
            if (d->wavelengths.is_empty())
                fail(QStringLiteral("The device %1 has no wavelengths to order the devices by.").arg(d->name));
        }
    }
    // Stable, so devices that start at the same wavelength keep their given order.
    std::stable_sort(devices.begin(), devices.end(), [](const QSharedPointer<Device>& a, const QSharedPointer<Device>& b) {
        return a->wavelengths(0) < b->wavelengths(0);
    });
}

// Patterns that share a name all stay in the list, while the set of names holds that name once.
void LIBSFile::addPattern(const QSharedPointer<Pattern>& pattern)
{
    m_patterns.append(pattern);
    m_uniquePatternNames.insert(pattern->name);
}

QList<DeviceType> LIBSFile::deviceTypes() const
{
    QList<DeviceType> types;
    // The result has this fixed order and names a type once, however many devices of it there are.
    for (DeviceType t : {Glimra, Iccd}) {
        if (std::any_of(m_devices.begin(), m_devices.end(), [t](const QSharedPointer<Device>& d) { return d->type == t; }))
            types << t;
    }
    return types;
}

QList<QSharedPointer<Device>> LIBSFile::devicesByType(DeviceType type) const
{
    QList<QSharedPointer<Device>> found;
    for (const auto& d : m_devices) {
        if (d->type == type)
            found << d;
    }
    return found;
}

bool LIBSFile::hasIccdData() const
{
    return !devicesByType(Iccd).isEmpty();
}

bool LIBSFile::hasGlimraData() const
{
    return !devicesByType(Glimra).isEmpty();
}

const QSharedPointer<arma::vec>& LIBSFile::wavelength(DeviceType type)
{
    // Held while the axis is built, so two threads asking at once do not both build it.
    QMutexLocker lock(&m_cacheMutex);
    auto it = m_wavelengthCache.find(type);
    // A cached axis is not rebuilt, so the devices must be complete before the first request.
    if (it != m_wavelengthCache.end())
        return it.value();
    // Axes are joined in the order of m_devices: devices with 2048 and 1024 values give one axis
    // of 3072. Without a device of this type the result is an empty vector, not a null pointer.
    auto axis = QSharedPointer<arma::vec>::create();
    for (const auto& d : devicesByType(type))
        *axis = arma::join_cols(*axis, d->wavelengths);
    {
        QMutexLocker registryLock(&registry().mutex);
        // The key is path and type, so a second object opened on the same path replaces the entry;
        // holders of the earlier axis keep theirs.
        registry().axes.insert(qMakePair(m_path, type), axis);
    }
    return m_wavelengthCache.insert(type, axis).value();
}

const QSharedPointer<arma::Col<quint16>>& LIBSFile::darkSpectrum(DeviceType type)
{
    QMutexLocker lock(&m_cacheMutex);
    auto it = m_darkSpectrumCache.find(type);
    if (it != m_darkSpectrumCache.end())
        return it.value();
    auto dark = QSharedPointer<arma::Col<quint16>>::create();
    // Joined in the same device order as in wavelength, so the two line up element by element when
    // each device has as many dark values as wavelengths.
    for (const auto& d : devicesByType(type))
        *dark = arma::join_cols(*dark, d->darkSpectrum);
    return m_darkSpectrumCache.insert(type, dark).value();
}

void LIBSFile::processShots()
{
    readShots();
    // The count is renewed before the signal, so directly connected receivers already see the new
    // total.
    updateShotCount();
    emit processingComplete();
}

void LIBSFile::updateShotCount()
{
    m_totalShots = 0;
    for (const auto& pattern : qAsConst(m_patterns)) {
        // Negative counts add nothing. Without qMax, a count of -1 would turn into
        // 18446744073709551615 in the unsigned sum.
        for (const auto& part : pattern->parts)
            m_totalShots += quint64(qMax(0, part->warmupShots)) + quint64(qMax(0, part->ablationShots));
    }
    qCDebug(lcFiles) << "Updated shot count to" << m_totalShots;
}

QStringList LIBSFile::uniquePatternNames() const
{
    return QStringList(m_uniquePatternNames.begin(), m_uniquePatternNames.end());
}

void LIBSFile::dump() const
{
    const auto time = [](double seconds) {
        return epochtime::toDateTime(seconds)
            .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))
            .toStdString();
    };
    std::cout << "LIBS File: " << m_path.toStdString() << "\n";
    std::cout << "  File version: " << version() << "\n";
    std::cout << "  Experiment start: " << time(m_experimentStart) << "\n";
    std::cout << "  Experiment end: " << time(m_experimentEnd) << "\n";
    std::cout << "  Devices:\n";
    for (const auto& d : m_devices) {
        qint64 recorded = 0;
        quint64 missing = 0;
        for (const auto& pattern : m_patterns) {
            for (const auto& part : pattern->parts) {
                // A part that holds nothing for this device yields an empty default and adds 0.
                recorded += part->locators.value(d).size();
                missing += part->missingSpectra;
            }
        }
        std::cout << "    Device name: " << d->name.toStdString() << "\n";
        std::cout << "      Type: " << (d->type == Iccd ? "ICCD" : "Glimra") << "\n";
        std::cout << "      Dark spectrum: " << d->darkSpectrum.n_elem << " elements\n";
        std::cout << "      Wavelengths: " << d->wavelengths.n_elem << " elements";
        // Must come before the range is printed: with no elements there is no first value, and
        // n_elem - 1 would wrap round because it is unsigned.
        if (d->wavelengths.is_empty())
            std::cout << ", no range\n";
        else
            std::cout << ", range " << d->wavelengths(0) << " -> " << d->wavelengths(d->wavelengths.n_elem - 1) << "\n";
        std::cout << "      Total spectra recorded for device: " << recorded << "\n";
        std::cout << "      Total spectra missing for device: " << missing << "\n";
    }
    std::cout << "  Patterns:\n";
    for (const auto& pattern : m_patterns)
        pattern->dump(2, m_devices);
    // The lines above end in "\n", which need not flush, so the stream is flushed once at the end.
    std::cout << std::flush;
}

} // namespace LIBS
