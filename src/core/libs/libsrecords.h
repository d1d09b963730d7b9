#pragma once

#include "ostrelcore_global.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSharedPointer>
#include <QString>
#include <QUuid>
#include <QVector>

#include <armadillo>

#include <cstdint>
#include <vector>

// The records of a laser-induced breakdown spectroscopy (LIBS) file: its spectrometers, the ablation
// patterns with their parts (runs of warm-up shots followed by ablation shots) and the locators that
// say where each device's spectrum of each shot lies in the HDF5 file.
namespace LIBS {

class LIBSFile;
class Spectrum;

enum DeviceType { Glimra = 0, Iccd = 1 };

struct OSTREL_CORE_EXPORT Device
{
    QString name; // the device's group at the file root
    QUuid uuid;
    QString label;
    DeviceType type = Glimra;
    arma::Col<quint16> darkSpectrum; // one value per wavelength; zeros when the file has none
    arma::vec wavelengths;           // in file order
    double timestampScale = 0.0;     // seconds per tick of the device's clock
    double firstSpectrumTime = 0.0;  // seconds, of the device's earliest spectrum
};

struct OSTREL_CORE_EXPORT PatternSpotSize
{
    qint32 X = 0;
    qint32 Y = 0;
};

// The shot information of a part, member for member as the file's compound record holds it.
struct OSTREL_CORE_EXPORT PatternShotInfo
{
    qint32 warmupShots = 0;
    qint32 ablationShots = 0;
    float startX = 0;
    float endX = 0;
    float startY = 0;
    float endY = 0;
    float startZ = 0;
    float endZ = 0;

    QPointF startCoords() const { return QPointF(startX, startY); }
    QPointF endCoords() const { return QPointF(endX, endY); }
    // The spectra expected per device.
    int totalShots() const { return warmupShots + ablationShots; }
};

struct OSTREL_CORE_EXPORT SpectrumLocator
{
    // Values of `index` besides a row: the dataset is one-dimensional and holds this spectrum alone;
    // the spectrum is missing from the file.
    static constexpr qint64 WholeDataSet = -1;
    static constexpr qint64 Missing = -2;

    QString path;
    qint64 index = WholeDataSet;
    double timestamp = 0.0; // seconds
    qint64 byteCount = 0;
    qint64 pointCount = 0;
};

struct Pattern;

struct OSTREL_CORE_EXPORT PatternPart : PatternShotInfo
{
    using Matrix = arma::Mat<quint16>;

    quint64 index = 0;
    QString patternName;
    QVector<QSharedPointer<Spectrum>> glimraSpectra;
    QVector<QSharedPointer<Spectrum>> iccdSpectra;
    bool hasGlimraSpectra = false;
    bool hasIccdSpectra = false;
    quint64 missingSpectra = 0;
    QList<QSharedPointer<Device>> devicesWithoutSpectra;
    bool chunkedStorage = false;
    QHash<QSharedPointer<Device>, QVector<SpectrumLocator>> locators;
    // Per device type, one row per wavelength point of the type and one column per spectrum found.
    // Spectra's intensities are views of these columns and share each matrix, so a matrix lives as
    // long as any view of it; a matrix is never reshaped while shared (a new one replaces it).
    QHash<DeviceType, QSharedPointer<Matrix>> intensityMatrices;

    quint64 shotCount() const { return quint64(qMax(glimraSpectra.size(), iccdSpectra.size())); }
    const QSharedPointer<Spectrum>& defaultSpectrum() const;

    // Completes the part's spectrum lists from its locators (gaps, placeholders) and makes one
    // spectrum per shot and device type; `period` is the shot period in seconds.
    void verifySpectra(LIBSFile* file, const QSharedPointer<Pattern>& pattern, double period);
    // Reads the part's spectra into one matrix per device type and points the spectra at its columns.
    void readSpectra(LIBSFile* file);
    void clearSpectra();
};

struct OSTREL_CORE_EXPORT Pattern
{
    QString name;
    qint32 ablationPassCount = 0;
    qint32 orderInExperiment = 0;
    double repRate = 0.0; // Hz
    QString spotShape;
    QString patternType;
    PatternSpotSize spotSize;
    PatternSpotSize centerPoint;
    qint32 angle = 0;
    std::vector<QSharedPointer<PatternPart>> parts;
    bool hasExtendedInfo = false;

    // A summary on standard output.
    void dump(int indent, const QList<QSharedPointer<Device>>& devices) const;
};

// The most shots a part may declare; larger counts come only from damaged or hostile files and
// would make verification add placeholders without end.
constexpr qint64 kMaximumShotsPerPart = 1000000;

} // namespace LIBS
