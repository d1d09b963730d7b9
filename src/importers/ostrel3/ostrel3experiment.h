#pragma once

#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <armadillo>

#include <functional>
#include <limits>
#include <vector>

class IgorFolder;
class LaserLogSample;
class OstrelSampleMetaData;

// The folders that the previous generation of the program wrote under root:Packages:ostrel of its
// Igor packed experiments, read into plain records without touching the session. Every reader throws
// std::runtime_error with the reason when a wave it needs is absent, holds text where numbers belong,
// or is smaller than its neighbours say; nothing is read outside a wave.
namespace ostrel3experiment {

// Times are seconds of the recording machine's local clock, counted from 1904-01-01.
// Seconds from 1904-01-01 to 1970-01-01, both taken in one time zone.
constexpr double kIgorEpochOffset = 2082844800.0;

// What is subtracted from every 1904-based time of an experiment to give seconds since 1970 in
// universal time: kIgorEpochOffset plus one offset from universal time for the whole experiment, the
// local zone's offset at `reference` (a 1904-based time; the current offset when it is not finite), so
// that every channel, selection and laser-log point keeps its distance to the others.
double timeShift(double reference);

// NaN times take the next time that is not NaN less 1 µs (the last position: the previous one plus
// 1 µs); infinities stay, and a NaN with no time to take stays NaN.
void repairMissingTimes(arma::vec& time);

struct InputChannel
{
    QString name;
    arma::vec time; // seconds since 1970
    arma::vec data;
    QString element; // empty when the name shows none
    QString mass;
    double dwell = std::numeric_limits<double>::quiet_NaN(); // ms; NaN when the experiment lists none
};

struct Group
{
    struct Entry
    {
        double start;
        double end;
        QString name;
    };
    QString name;
    int type = 4; // SelectionGroup::SelectionGroupType
    QVector<Entry> selections;
};

struct LaserLog
{
    QList<QSharedPointer<LaserLogSample>> samples;
    QHash<QString, arma::vec> arrays;
    double start = 0;
    double end = 0;
};

struct SchemeChannel
{
    QString name;
    int type; // TimeSeriesData::TimeSeriesType
    arma::vec data;
};

// The first finite time of the listed input channels (1904 base), NaN when there is none.
double firstRecordedTime(const IgorFolder& input);
// The channels of "GlobalListOfInputChannels" that have values and times, in list order, without the
// total beam. `progress` receives the share done, 0 to 1. A channel whose times are all NaN is left out
// and named in `untimed`.
std::vector<InputChannel> readInputs(const IgorFolder& input, double shift,
                                     const std::function<void(double)>& progress, QStringList& untimed);
// One group per "m_" wave, in name order; its type from its name and the reference materials. A wave
// without the layer of half widths gives no group and is named in `withoutWidths`; a selection that
// starts or ends at no time of the years 1 to 9999 refuses the experiment.
std::vector<Group> readGroups(const IgorFolder& integration, double shift,
                              const QStringList& referenceMaterials,
                              const std::function<void(double, const QString&)>& progress,
                              QStringList& withoutWidths);
// The laser log; false when the experiment has none (no "LaserOn_Times").
bool readLaserLog(const IgorFolder& laserLogs, double shift, const QString& experimentPath, LaserLog& log);
// The intermediate and output channels of the current scheme, all on `time`.
std::vector<SchemeChannel> readSchemeChannels(const IgorFolder& output, double shift, arma::vec& time);
// "ostrel 3 DRS settings for <scheme>: <name>: <value>, …" from the scheme's globals.
QString schemeSettingsText(const IgorFolder& output);
// One record per row of "MetadataWave_3D" after row 0; rows whose start or end is no number (or no
// time of the years 1 to 9999) are left out and counted in `unreadable`.
QList<QSharedPointer<OstrelSampleMetaData>> readSamples(const IgorFolder& metadata, double shift,
                                                        const QString& experimentPath, int& unreadable);

} // namespace ostrel3experiment
