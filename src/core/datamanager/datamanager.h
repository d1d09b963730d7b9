#pragma once

#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "datamanager/ostrelimportedfile.h"
#include "ostrelcore_global.h"
#include "ostreltypes.h"
#include "records/samplemetadata.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <mutex>

// The registry of one session's data: its channels in five lists by type, its selection groups, the
// records of imported files, the samples and laser-log samples, the index time and total beam, the
// active group and selection, and the session's default statistics methods.
//
// Locks. Where two are held at once they are taken in this order: groups, session data (a member of
// the session manager), Input, Intermediate, Output, Spline, Temp, imported files, laser-log samples,
// samples. No lock is held while a signal is emitted.
class OSTREL_CORE_EXPORT DataManager : public QObject
{
    Q_OBJECT
public:
    explicit DataManager(QObject* parent = nullptr);
    ~DataManager() override;

    // Channel registry. Names compare exactly; lookups that find nothing throw std::runtime_error.
    void registerTimeSeries(TimeSeriesData::TimeSeriesType type, QSharedPointer<TimeSeriesData> channel,
                            bool overwrite);
    Q_INVOKABLE QSharedPointer<TimeSeriesData> timeSeries(const QString& name,
                                                          TimeSeriesData::TimeSeriesTypes types =
                                                              TimeSeriesData::AllTimeSeriesTypes) const;
    Q_INVOKABLE QSharedPointer<TimeSeriesData> timeSeriesAt(int index, TimeSeriesData::TimeSeriesTypes types =
                                                                           TimeSeriesData::AllTimeSeriesTypes) const;
    // Among the Output channels only.
    Q_INVOKABLE QSharedPointer<TimeSeriesData> timeSeriesByElement(const QString& element) const;
    Q_INVOKABLE QSharedPointer<TimeSeriesData> timeSeriesByMass(TimeSeriesData::TimeSeriesType type, double mass,
                                                                double tolerance) const;
    Q_INVOKABLE int timeSeriesCount(TimeSeriesData::TimeSeriesTypes types = TimeSeriesData::AllTimeSeriesTypes) const;
    Q_INVOKABLE bool timeSeriesExists(const QString& name, TimeSeriesData::TimeSeriesTypes types =
                                                               TimeSeriesData::AllTimeSeriesTypes) const;
    // Channels of the given types, in the order Input, Intermediate, Output, Spline, Temp; with a filter,
    // only those whose property of each key equals the filter's value.
    QList<QSharedPointer<TimeSeriesData>> timeSeriesList(TimeSeriesData::TimeSeriesTypes types =
                                                             TimeSeriesData::AllTimeSeriesTypes,
                                                         const QVariantMap& filter = QVariantMap()) const;
    // Names of the Input, Intermediate, Spline and Output channels (in this order) of the given types
    // that contain the filter text; Temp channels are never listed.
    Q_INVOKABLE QStringList channelList(TimeSeriesData::TimeSeriesTypes types = TimeSeriesData::AllTimeSeriesTypes,
                                        const QString& filter = QString()) const;
    static bool nameExists(const QList<QSharedPointer<TimeSeriesData>>& list, const QString& name);
    static bool nameExists(const QList<QSharedPointer<SelectionGroup>>& list, const QString& name);
    Q_INVOKABLE void removeTimeSeries(QSharedPointer<TimeSeriesData> channel);
    Q_INVOKABLE void removeTimeSeriesByType(TimeSeriesData::TimeSeriesTypes types);

    // Session defaults of the statistics methods.
    TimeSeriesData::StatsMethod normalStatsMethod() const { return m_normalStatsMethod.load(); }
    TimeSeriesData::StatsMethod baselineStatsMethod() const { return m_baselineStatsMethod.load(); }
    void setNormalStatsMethod(TimeSeriesData::StatsMethod method);
    void setBaselineStatsMethod(TimeSeriesData::StatsMethod method);

    // Locks offered to code that walks the record lists; the caller pairs them.
    void lockImportedFilesList() { m_importedFilesMutex.lock(); }
    void unlockImportedFilesList() { m_importedFilesMutex.unlock(); }
    void lockImportedLaserLogsList() { m_laserLogSamplesMutex.lock(); }
    void unlockImportedLaserLogsList() { m_laserLogSamplesMutex.unlock(); }
    void lockImportedSamplesList() { m_samplesMutex.lock(); }
    void unlockImportedSamplesList() { m_samplesMutex.unlock(); }

    // Selection groups
    Q_INVOKABLE QSharedPointer<SelectionGroup> createSelectionGroup(const QString& name,
                                                                    SelectionGroup::SelectionGroupType type);
    Q_INVOKABLE void addSelectionGroup(QSharedPointer<SelectionGroup> group);
    Q_INVOKABLE void removeSelectionGroup(QSharedPointer<SelectionGroup> group);
    Q_INVOKABLE QSharedPointer<SelectionGroup> selectionGroup(const QString& name) const;
    Q_INVOKABLE QList<QSharedPointer<SelectionGroup>> selectionGroups() const;
    Q_INVOKABLE QList<QSharedPointer<SelectionGroup>> selectionGroups(SelectionGroup::SelectionGroupTypes types) const;
    Q_INVOKABLE QStringList selectionGroupNames() const;
    Q_INVOKABLE bool isSelectionGroup(const QString& name) const;
    bool containsSelectionGroup(QSharedPointer<SelectionGroup> group) const;
    Q_INVOKABLE QSharedPointer<SelectionGroup> firstBaselineGroup() const;
    Q_INVOKABLE bool haveBaselineGroup() const;
    // Marks overlapping selections and selections over too few "TotalBeam" points; an empty list checks
    // every group. Returns the worst state met.
    Selection::SelectionErrorStatus checkSelections(QList<QSharedPointer<SelectionGroup>> groups);

    // Active group and selection, shared by the views.
    QSharedPointer<SelectionGroup> activeSelectionGroup() const { return m_activeSelectionGroup; }
    QSharedPointer<Selection> activeSelection() const { return m_activeSelection; }
    bool activeSelectionGroupIsNull() const { return m_activeSelectionGroup.isNull(); }
    bool activeSelectionIsNull() const { return m_activeSelection.isNull(); }
    void setActiveSelection(QSharedPointer<Selection> s);
    void setActiveSelectionGroup(QSharedPointer<SelectionGroup> g);

    // Imported files and samples
    void appendFileToFileList(QSharedPointer<OstrelImportedFile> file);
    void appendSampleToSampleList(QSharedPointer<OstrelSampleMetaData> sample);
    bool checkForFileOverlap(const QString& name, const QDateTime& start, const QDateTime& end,
                             const QString& machineName);
    bool checkIfMSFileAlreadyLoaded(const QDir& dir);
    // Copies taken without a lock: a caller that may run beside an import takes lockImportedFilesList()
    // or lockImportedSamplesList() around the call.
    QList<QSharedPointer<OstrelImportedFile>> importedFilesList() const { return m_importedFiles; }
    QList<QSharedPointer<ImportedMassSpecFile>> importedMassSpecFiles() const;
    QList<QSharedPointer<OstrelSampleMetaData>> samplesMetaDataList() const { return m_samples; }
    // Metadata of a selection; no source offers any yet, so the map is always empty.
    QVariantMap metadata(QSharedPointer<Selection> selection) const;

    // Laser logs. laserLogSamples() copies without a lock: a caller that may run beside an import
    // brackets it with lockImportedLaserLogsList() and unlockImportedLaserLogsList().
    QList<QSharedPointer<LaserLogSample>> laserLogSamples() const { return m_laserLogSamples; }
    QList<QSharedPointer<ImportedLaserLogFile>> importedLaserLogFiles() const;
    void appendLogSampleToLogSampleList(QSharedPointer<LaserLogSample> sample);

    // The element symbols that name the element columns of an internal-standard value table.
    static QStringList listOfElementSymbols();

    // The whole state as one JSON object, its restoration into this data manager, and emptying it.
    // Meant for moments when no other thread changes the data manager (session save, load, reset).
    QJsonObject write() const;
    void read(const QJsonObject& json);
    void reset();

    // Derived channels
    void createTimeSeriesFromMetaData(const QString& propertyName, QList<QSharedPointer<Selection>> selections,
                                      const QString& name, double defaultValue, double missingValue);
    void createTimeSeriesFromSums(QSharedPointer<TimeSeriesData> baseChannel, const QString& name,
                                  const QList<QPair<QDateTime, QDateTime>>& intervals, bool overwrite,
                                  bool interpolate);
    void createTimeSeriesFromSums(QSharedPointer<TimeSeriesData> baseChannel, const QString& name,
                                  const QList<QSharedPointer<Selection>>& selections, double interval, double gap,
                                  bool overwrite, const QString& interpMethod);

    // Index time and total beam
    void setIndexTime(QSharedPointer<OstrelArray> newTime);
    void setIndexTimeToLongestTimeSeries();
    void clearIndexTime();
    QSharedPointer<OstrelArray> indexTime() const;
    QSharedPointer<OstrelArray> totalBeam() const;
    int totalBeamNoOfPnts() const;
    double totalBeam_min() const;
    double totalBeam_max() const;
    double globalStartTimeInSec() const;
    double globalEndTimeInSec() const;
    double globalStartTimeInMilliSec() const { return globalStartTimeInSec() * 1000.0; }
    double globalEndTimeInMilliSec() const { return globalEndTimeInSec() * 1000.0; }
    QDateTime globalStartTime() const;
    QDateTime globalEndTime() const;
    QDateTime getFileStartTime(const QDir& dir) const;
    QDateTime getFileEndTime(const QDir& dir) const;

public slots:
    void registerTimeSeriesFromOstrelArrays(const QString& typeString, const QString& name,
                                            const QVariantMap& properties, const OstrelArray& data,
                                            const OstrelArray& time = OstrelArray());
    // The hand-off of one data file: its channels become Input channels, or extend those of earlier
    // files. Returns false, with nothing changed, when the file is refused.
    bool addRawDataToInputData(const QString& sampleName, const QStringList& channels,
                               const QHash<QString, OstrelArray*>& inputdata, const OstrelArray* inputtime,
                               const QDateTime& sampleStartTime, const QDateTime& sampleEndTime, int nlines,
                               const QString& machineName, const QList<float>& dwellTimeList = QList<float>(),
                               const QList<QPair<QString, QString>>& massesList = QList<QPair<QString, QString>>(),
                               const QStringList& collectorNames = QStringList());

public:
    // The same hand-off taking the file's vectors over instead of copying them: the values move into
    // the channels they make or wait to join, and the file's new channels (and its waiting blocks)
    // share one time vector. Whether the file is taken or not, the vectors are left empty or
    // unchanged, never to be read again by the caller.
    bool moveRawDataToInputData(const QString& sampleName, const QStringList& channels,
                                const QHash<QString, OstrelArray*>& inputdata, OstrelArray* inputtime,
                                const QDateTime& sampleStartTime, const QDateTime& sampleEndTime, int nlines,
                                const QString& machineName, const QList<float>& dwellTimeList = QList<float>(),
                                const QList<QPair<QString, QString>>& massesList = QList<QPair<QString, QString>>(),
                                const QStringList& collectorNames = QStringList());

public slots:
    void calculateTotalBeam();
    double calculateAvgMSsampInterval();

    // Files handed over between the begin and the end of an ingestion batch that extend existing
    // channels are joined to them once, at the end: each channel grows by all its new blocks in one
    // copy, so a batch of many files costs in proportion to its data, not to its data times its
    // files. New channels are made at once; checks (overlaps, blocks that would fall inside others)
    // see the waiting blocks. Batches nest; the outermost end joins.
    void beginIngestionBatch();
    void endIngestionBatch();
    // Joins the waiting blocks now, inside a batch, for a step that needs the channels whole before the
    // batch ends (the time alignment of an archive's laser log to the data just imported).
    void joinPendingBlocks();

    // Reads a laser log, registers its laser-on samples and its file record, and returns the record;
    // null after a failure it reports in the log. offset_s shifts every sample (OstrelNoOffset: none).
    // Throws std::runtime_error when no mass-spectrometer data is loaded.
    QSharedPointer<ImportedLaserLogFile> importLaserLog(const QString& fileName, double offset_s = OstrelNoOffset);
    // Sets the offset of the log's samples to newOffset seconds against the log's own times (calling
    // it twice with the same value shifts them once); with adjustTime, the log's record too.
    void applyOffsetToLaserLogSamples(const QString& pathToLogFile, double newOffset, bool adjustTime = true);
    void unloadLaserLogFile(const QString& pathToLogFile);
    QString dateFormatPrompt();

    // Writes the values of an internal-standard table of the previous generation onto the selections
    // whose names match its sample names; returns a summary ("selsChanged", "groupsChanged",
    // "groupSelectionsChanged": the selections of the groups matched as a whole, "missedNames",
    // "elements").
    QVariantMap importOstrel3ISFile(const QString& fileName = QString(), bool applyToRMs = false);

    // Removes what one mass-spectrometer data file brought: its points, its record and its samples.
    void unloadFileData(const QString& filePath);

signals:
    void dataChanged();
    void channelCreated(QString channel);
    void channelChanged(QString channel);
    void channelDeleted(QString channel);
    void logsChanged();
    void logFileAdded(QSharedPointer<OstrelImportedFile> file, int index);
    void logFileRemoved(QSharedPointer<OstrelImportedFile> file, int index);
    void dataFileAdded(QSharedPointer<OstrelImportedFile> file, int index);
    void dataFileRemoved(QSharedPointer<OstrelImportedFile> file, int index);
    void selectionsChanged();
    void selectionChanged(QSharedPointer<Selection> s);
    void selectionPropertiesChanged();
    void activeSelectionChanged();
    void activeSelectionGroupChanged();
    void selectionGroupsChanged();
    void selectionGroupChanged(QSharedPointer<SelectionGroup> g);
    void selectionGroupDeleted(QString groupName);
    void requestTimeRange(QDateTime start, QDateTime end, QSharedPointer<Selection> sel = QSharedPointer<Selection>());
    void requestTimeSeriesChannel(QString channelName);
    void drsAboutToRun();
    void drsFinishedSuccessfully();
    // A record the data manager holds was changed through the record itself: a channel's values,
    // times, name, type, units, machine, dwell time or properties, an imported file's properties, or
    // (announced by whoever changed it) a sample's name or times. Scripts and tools change records so;
    // emitted on the thread that made the change.
    void recordEdited();

protected:
    // A hash of the set of loaded mass-spectrometer file names: it tells whether the files changed.
    quint32 indexHash() const;

private:
    struct Ingestion;
    struct TakenState;
    struct PendingJoin;
    struct FileSpanIndex;

    // Empties every list, the index time, the total beam and the active group and selection, and
    // hands back what the lists held.
    TakenState takeState(bool resetStatsMethods);
    void adopt(QObject* object) const;

    QList<QSharedPointer<TimeSeriesData>>& listFor(TimeSeriesData::TimeSeriesType type);
    const QList<QSharedPointer<TimeSeriesData>>& listFor(TimeSeriesData::TimeSeriesType type) const;
    std::mutex& mutexFor(TimeSeriesData::TimeSeriesType type) const;
    // The lookups below expect the caller to hold the session data mutex; they take the list mutexes.
    QList<QSharedPointer<TimeSeriesData>> listWithSessionLock(TimeSeriesData::TimeSeriesTypes types,
                                                              const QVariantMap& filter) const;
    QSharedPointer<TimeSeriesData> findWithSessionLock(const QString& name,
                                                       TimeSeriesData::TimeSeriesTypes types) const;
    QStringList namesWithSessionLock(TimeSeriesData::TimeSeriesTypes types) const;
    // Takes every Intermediate channel of the channel's name out and appends the channel; returns whether
    // one was taken out. Takes the session data and Intermediate mutexes.
    bool replaceIntermediate(const QSharedPointer<TimeSeriesData>& channel);
    void emitReplaced(const QString& name, bool replaced);
    void relayGroup(const QSharedPointer<SelectionGroup>& group);
    // Relays the record's own change signals as recordEdited(), once however often it is called.
    void watch(const TimeSeriesData* channel);
    void watch(const OstrelImportedFile* file);
    QList<QSharedPointer<SelectionGroup>> groupsCopy() const;
    // Resolves every channel of a file to its target, or refuses the file; expects the session data mutex.
    bool planIngestion(Ingestion& plan) const;
    // Both hand-offs: with take, the vectors are moved from instead of copied.
    bool ingest(const QString& sampleName, const QStringList& channels, const QHash<QString, OstrelArray*>& inputdata,
                OstrelArray* inputtime, const QDateTime& sampleStartTime, const QDateTime& sampleEndTime,
                const QString& machineName, const QList<float>& dwellTimeList,
                const QList<QPair<QString, QString>>& massesList, const QStringList& collectorNames, bool take);
    // Whether a block of [first, last] would overlap a block waiting to join the channel.
    bool overlapsPendingBlock(const TimeSeriesData* channel, double first, double last) const;
    // Overlap of a new log's span with the laser logs already loaded; the message for the log, or empty.
    QString laserLogOverlap(double start, double end) const;

    QSharedPointer<SelectionGroup> m_activeSelectionGroup;
    QSharedPointer<Selection> m_activeSelection;
    QList<QSharedPointer<TimeSeriesData>> m_inputs;
    QList<QSharedPointer<TimeSeriesData>> m_intermediates;
    QList<QSharedPointer<TimeSeriesData>> m_outputs;
    QList<QSharedPointer<TimeSeriesData>> m_splines;
    QList<QSharedPointer<TimeSeriesData>> m_temps;
    mutable std::mutex m_inputsMutex;
    mutable std::mutex m_intermediatesMutex;
    mutable std::mutex m_outputsMutex;
    mutable std::mutex m_splinesMutex;
    mutable std::mutex m_tempsMutex;
    mutable std::mutex m_laserLogSamplesMutex;
    mutable std::mutex m_importedFilesMutex;
    mutable std::mutex m_samplesMutex;
    mutable std::mutex m_groupsMutex;
    QList<QSharedPointer<SelectionGroup>> m_selectionGroups;
    QSharedPointer<OstrelArray> m_indexTime;
    // The blocks waiting for the end of an ingestion batch, by channel; under the session data mutex.
    QHash<const TimeSeriesData*, QSharedPointer<PendingJoin>> m_pendingJoins;
    int m_ingestionBatches = 0;
    QSharedPointer<OstrelArray> m_totalBeam;
    quint32 m_indexHash = 0;
    QList<QSharedPointer<OstrelImportedFile>> m_importedFiles;
    // The mass-spectrometer files' spans sorted by start, for the overlap test of each new file; kept
    // up to date from m_importedFiles by the ingestion, under the imported-files mutex.
    mutable QSharedPointer<FileSpanIndex> m_fileSpans;
    QList<QSharedPointer<ImportedMassSpecFile>> m_massSpecFiles;
    QList<QSharedPointer<ImportedLaserLogFile>> m_laserLogFiles;
    QList<QSharedPointer<OstrelSampleMetaData>> m_samples;
    QList<QSharedPointer<LaserLogSample>> m_laserLogSamples;
    std::atomic<TimeSeriesData::StatsMethod> m_baselineStatsMethod{TimeSeriesData::smMeanNoOutlierRejection};
    std::atomic<TimeSeriesData::StatsMethod> m_normalStatsMethod{TimeSeriesData::smMean3SDOutlierRejection};
};


