#pragma once

#include "libs/libsrecords.h"
#include "ostrelcore_global.h"

#include <QPointF>
#include <QSharedPointer>
#include <QWeakPointer>

#include <armadillo>

#include <mutex>
#include <vector>

namespace LIBS {

// One laser shot as the devices of one type saw it: where its data lie (a locator per device),
// where the shot was fired and, once loaded, its intensities and background.
class OSTREL_CORE_EXPORT Spectrum
{
public:
    using Intensities = arma::Col<quint16>;

    Spectrum() = default;
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    // The intensities, loaded when absent: with `wholePart`, every spectrum of the part from one read
    // of each dataset; else this spectrum alone. Dark-corrected when the file says so.
    const QSharedPointer<Intensities>& intensity(bool wholePart);
    // One point straight from the file, uncorrected; NaN when it cannot be read.
    double intensityAtIndex(quint64 index);
    // All shots of the part for this spectrum's device type: one row per point, one column per shot.
    arma::Mat<quint16> intensityMatrixForPart();
    // The rolling-circle background for a radius in points, cached for the last radius.
    QSharedPointer<arma::vec> background(int radius);
    void clearData();
    void setIntensity(const QSharedPointer<Intensities>& intensity);
    bool isMissing() const;
    double timestamp() const;
    const QSharedPointer<arma::vec>& wavelength() const;

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

    LIBSFile* file = nullptr;
    QWeakPointer<Pattern> pattern;
    QWeakPointer<PatternPart> part;
    std::vector<SpectrumLocator> locators;
    quint64 shotIndex = 0;
    quint64 pointCount = 0;
    QPointF position;
    DeviceType deviceType = Glimra;
    quint64 byteCount = 0;
    bool enabled = true;
    QSharedPointer<Intensities> intensityCache;
    QSharedPointer<arma::vec> backgroundCache;
    int backgroundRadius = -1;

    // The intensities less the dark spectrum point by point, clamped at 0. Points beyond the end of
    // the dark spectrum stay as they are (nothing is read past either vector).
    static Intensities darkCorrected(const Intensities& values, const arma::Col<quint16>& dark);

private:
    QString describe() const;

    std::mutex m_mutex;
    // Guards the background cache and its radius against concurrent background calls.
    std::mutex m_backgroundMutex;
};

} // namespace LIBS
