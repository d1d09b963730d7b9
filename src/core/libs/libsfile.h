#pragma once

#include "libs/libsrecords.h"
#include "ostrelcore_global.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <armadillo>

#include <algorithm>
#include <mutex>

class H5File;
class H5Group;

namespace LIBS {

// The reader of a LIBS spectra file (HDF5, layout 2 or 3): experiment times, devices with their
// wavelength axes and dark spectra, and, after processShots, the patterns, parts and shot locators.
// Made by fromPath only.
class OSTREL_CORE_EXPORT LIBSFile : public QObject
{
    Q_OBJECT

public:
    ~LIBSFile() override;

    static QSharedPointer<LIBSFile> fromPath(const QString& path);
    // Whether the file is a LIBS file of a layout this reader knows ("2" or "3"); never reports.
    static bool isLIBSFile(const QString& path);
    static QHash<QPair<QString, DeviceType>, QSharedPointer<arma::vec>> allWavelengths();
    // A text value of a group: its attribute of that name, else its dataset of that name.
    static QString textValueOf(const H5Group& group, const QString& name);

    // The one process-wide lock of every HDF5 call (the core's HDF5 layer's own lock).
    static std::recursive_mutex& hdfMutex();
    static void lockHdf() { hdfMutex().lock(); }
    static void unlockHdf() { hdfMutex().unlock(); }

    void init();
    bool isValid() const { return m_valid; }
    virtual int version() const = 0;
    QString path() const { return m_path; }
    const QSharedPointer<H5File>& hdf() const { return m_hdf; }
    double experimentStart() const { return m_experimentStart; }
    double experimentEnd() const { return m_experimentEnd; }

    const QList<QSharedPointer<Device>>& devices() const { return m_devices; }
    const QList<QSharedPointer<Pattern>>& patterns() const { return m_patterns; }
    QList<DeviceType> deviceTypes() const;
    QList<QSharedPointer<Device>> devicesByType(DeviceType type) const;
    QList<QSharedPointer<Device>> iccdDevices() const { return devicesByType(Iccd); }
    QList<QSharedPointer<Device>> glimraDevices() const { return devicesByType(Glimra); }
    bool hasIccdData() const;
    bool hasGlimraData() const;

    // Per device type: the devices' axes joined, and their dark spectra joined, both in device-list
    // order with the points in file order (so that they line up with the rows of the intensity
    // matrices). Computed once per type; the references stay valid while the object lives.
    const QSharedPointer<arma::vec>& wavelength(DeviceType type);
    const QSharedPointer<arma::Col<quint16>>& darkSpectrum(DeviceType type);

    void enableDarkSpectrum(bool enabled) { m_darkSpectrumEnabled = enabled; }
    bool isDarkSpectrumEnabled() const { return m_darkSpectrumEnabled; }

    void processShots();
    quint64 totalShots() const { return m_totalShots; }
    void updateShotCount();
    QStringList uniquePatternNames() const;
    void dump() const;

signals:
    void processingComplete();

protected:
    explicit LIBSFile(const QString& path);

    virtual void readMetadata();
    virtual void readDevices() = 0;
    virtual void readShots() = 0;

    // Throws when an axis is not one-dimensional or holds a value that is not finite.
    static arma::vec readWavelengths(const H5Group& device, const QString& name);
    // Orders devices by their first wavelength; refuses axes that have none when there is more than
    // one device to order.
    static void sortByFirstWavelength(QList<QSharedPointer<Device>>& devices);
    void addPattern(const QSharedPointer<Pattern>& pattern);

    QString m_path;
    bool m_valid = false;
    double m_experimentStart = 0.0;
    double m_experimentEnd = 0.0;
    quint64 m_totalShots = 0;
    QSharedPointer<H5File> m_hdf;
    QList<QSharedPointer<Pattern>> m_patterns;
    QList<QSharedPointer<Device>> m_devices;
    QSet<QString> m_uniquePatternNames;
    bool m_darkSpectrumEnabled = true;

private:
    QMutex m_cacheMutex; // the two caches; never taken while the HDF5 lock is held
    QHash<DeviceType, QSharedPointer<arma::vec>> m_wavelengthCache;
    QHash<DeviceType, QSharedPointer<arma::Col<quint16>>> m_darkSpectrumCache;
};

// Layout 2: one group per device ("Avantes", "Iccd"), one dataset per spectrum named by its time.
class OSTREL_CORE_EXPORT LIBSFileV2 : public LIBSFile
{
    Q_OBJECT

public:
    explicit LIBSFileV2(const QString& path) : LIBSFile(path) {}
    int version() const override { return 2; }

protected:
    void readDevices() override;
    void readShots() override;
};

// Layout 3: any number of device groups; the spectra of a part stored row by row with their times.
class OSTREL_CORE_EXPORT LIBSFileV3 : public LIBSFile
{
    Q_OBJECT

public:
    explicit LIBSFileV3(const QString& path) : LIBSFile(path) {}
    int version() const override { return 3; }

protected:
    void readDevices() override;
    void readShots() override;
};

// Whether a member name is made of decimal digits only (the names of spectra, time offsets and parts).
inline bool isDecimalName(const QString& name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// Refuses shot counts no real part has: negative ones, or more than kMaximumShotsPerPart in all.
void checkShotCounts(const PatternShotInfo& info, const QString& pattern, quint64 part);
// Refuses a repetition rate that gives no finite shot period.
void checkRepRate(double repRate, const QString& pattern);

} // namespace LIBS
