#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// The description files of a Vitesse raw run (JSON: "run.info", "laser.info", "TriggerCorrections.dat")
// and its binary result files ("*.integ"). The JSON readers are strict: every key listed for a record
// must be there with its type (integers: any number, cut toward zero, or true/false; numbers: any
// number; texts: a string; arrays: of the stated type), or the read throws std::runtime_error naming
// the file, the key and what was found. Unknown keys are ignored; a leading byte-order mark is allowed.

struct VitesseSegment
{
    QString label; // "null" when the file has null
    double acquisitionPeriodNs = 0;
    qint64 acquisitionCount = 0;
    double acquisitionTriggerDelayNs = 0;
};

struct VitesseRunInfo
{
    QString analysisDateTime;
    QString sampleName;
    QString laserImageName;
    qint64 numAccumulations1 = 0;
    qint64 numAccumulations2 = 0;
    std::vector<double> massCalCoefficients;
    QList<VitesseSegment> segments;
    int integrationRegions = 0;
};

struct VitesseLaserInfo
{
    qint64 acquisitionLineGroupSize = 0;
    int laserLines = 0;
};

struct VitesseTriggerCorrections
{
    qint64 correctionMode = 0;
};

// One record of a result file: flight-time position (0.5 ns units) and value, with its block's segment.
struct IntegRecord
{
    qint32 segment = 0;
    float position = 0;
    float value = 0;
};

namespace vitesseraw {

// text is the file's content; path names it in errors. In a picked run.info, nullLaserImageName
// replaces the exact text "LaserImageName":null by an empty text first.
VitesseRunInfo parseRunInfo(QByteArray text, const QString& path, bool nullLaserImageName);
VitesseLaserInfo parseLaserInfo(const QByteArray& text, const QString& path);
VitesseTriggerCorrections parseTriggerCorrections(const QByteArray& text, const QString& path);

// Reads a whole file; throws naming it when it cannot be read.
QByteArray readFile(const QString& path);

// The whole blocks of a result file's bytes: a 16-byte header (cycle, segment, acquisition, record
// count) followed by its 13-byte records; reading ends at the first part that is not there whole.
std::vector<IntegRecord> parseInteg(const QByteArray& bytes);

// Result files in the order of the number before their first ".".
bool integFileLessThan(const QString& a, const QString& b);
// Channel names by the number at their end.
bool channelNameLessThan(const QString& a, const QString& b);

} // namespace vitesseraw
