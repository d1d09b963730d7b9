#pragma once

#include "ostrelcore_global.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"

#include <QFlags>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct _object;
typedef _object PyObject;

class DRSPyInterface;
class FileMetadataPyInterface;
class SampleMetadataPyInterface;
class QAQCPyInterface;
class Result;
class TimeSeriesDataPyInterface;
class SelectionPyInterface;
class SelectionGroupPyInterface;

// The scripting interface to the session, seen by scripts as "data". It holds no state: every call
// fetches the current session's managers when it runs, so any number of instances act on the same
// session and keep working across a session reset. Relays the data manager's signals.
class OSTREL_CORE_EXPORT OstrelPythonInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap elements READ elements)

public:
    enum TimeSeriesDataType { Input = 1, Intermediate = 2, Output = 4 };
    Q_ENUM(TimeSeriesDataType)
    Q_DECLARE_FLAGS(TimeSeriesDataTypes, TimeSeriesDataType)
    Q_FLAG(TimeSeriesDataTypes)

    enum SelectionGroupType { Baseline = 1, ReferenceMaterial = 2, Sample = 4 };
    Q_ENUM(SelectionGroupType)
    Q_DECLARE_FLAGS(SelectionGroupTypes, SelectionGroupType)
    Q_FLAG(SelectionGroupTypes)

    static const TimeSeriesDataTypes allTimeSeriesTypes;
    static const SelectionGroupTypes allSelectionGroupTypes;

    OstrelPythonInterface();
    ~OstrelPythonInterface() override;

    // Throws for a value other than 1, 2 and 4.
    static TimeSeriesData::TimeSeriesType actualTimeSeriesType(TimeSeriesDataType type);
    static TimeSeriesData::TimeSeriesTypes actualTimeSeriesTypes(TimeSeriesDataTypes types);
    static SelectionGroup::SelectionGroupType actualSelectionGroupType(SelectionGroupType type);
    static SelectionGroup::SelectionGroupTypes actualSelectionGroupTypes(SelectionGroupTypes types);

    // Channels. Wrappers are returned new (the caller owns them). Calls taking PyObject* need the
    // interpreter lock; failures throw std::runtime_error with the text the script sees.
    TimeSeriesDataPyInterface* timeSeries(const QString& name) const;
    QList<TimeSeriesDataPyInterface*> timeSeriesList(int types, const QVariantMap& criteria) const;
    QStringList timeSeriesNames(int types, const QVariantMap& criteria) const;
    TimeSeriesDataPyInterface* timeSeriesByMass(int type, double mass, double tol) const;
    // Refuses time and data of different lengths, an empty time array, and data not as long as the
    // index time when timeObj is None (or null); nothing is registered then.
    TimeSeriesDataPyInterface* createTimeSeries(const QString& name, int type, PyObject* timeObj, PyObject* dataObj,
                                                const QVariantMap& properties);
    TimeSeriesDataPyInterface* createTimeSeriesFromMetadata(const QString& name, const QString& propertyName,
                                                            const QList<SelectionPyInterface*>& selections,
                                                            double defaultValue, double missingValue);
    TimeSeriesDataPyInterface* createTimeSeriesFromResults(const QString& name, TimeSeriesDataPyInterface* channel,
                                                           const QList<SelectionPyInterface*>& selections,
                                                           double defaultValue);
    TimeSeriesDataPyInterface* createTimeSeriesFromSums(const QString& name, TimeSeriesDataPyInterface* baseChannel,
                                                        const QList<SelectionPyInterface*>& selections,
                                                        double interval, double gap, bool overwrite,
                                                        const QString& interpMethod);
    TimeSeriesDataPyInterface* createBeamSeconds(const QString& method, const QVariantMap& methodParams);
    void removeTimeSeries(const QString& name);
    void clearIndexTime();
    void calculateTotalBeam();
    void emitDataChanged();

    // Input data. options is a Python dict (its own key order pairs "massShifts" with the names).
    // True when the data manager took the block, false when it refused it (the reason is logged).
    bool addDataToInput(const QString& channelName, PyObject* inputTime, PyObject* inputData, PyObject* options);
    bool addManyDataToInput(const QStringList& channelNames, PyObject* inputTime, PyObject* intputData,
                            PyObject* options);

    // A pandas DataFrame (new reference) of selection properties, channel statistics over each
    // selection, associated results and channel properties; None when pandas cannot build it.
    PyObject* frame(const QList<SelectionPyInterface*>& selections, const QStringList& selectionProperties,
                    const QList<TimeSeriesDataPyInterface*>& channels, const QStringList& channelStats,
                    const QStringList& channelProperties, const QStringList& associatedResults);
    // The same over the groups' selections in turn; every group when the list is empty.
    PyObject* frame(const QList<SelectionGroupPyInterface*>& groups, const QStringList& selectionProperties,
                    const QList<TimeSeriesDataPyInterface*>& channels, const QStringList& channelStats,
                    const QStringList& channelProperties, const QStringList& associatedResults);

    // Selections and groups
    SelectionGroupPyInterface* selectionGroup(const QString& name) const;
    QList<SelectionGroupPyInterface*> selectionGroupList(int types, const QVariantMap& criteria) const;
    QStringList selectionGroupNames(int types, const QVariantMap& criteria) const;
    SelectionGroupPyInterface* createSelectionGroup(const QString& name, int type, bool replace);
    void removeSelectionGroup(const QString& name);
    SelectionPyInterface* createSelection(SelectionGroupPyInterface* group, const QDateTime& startTime,
                                          const QDateTime& endTime, const QString& name);
    QList<SelectionPyInterface*> createSelections(SelectionGroupPyInterface* group, const QList<QDateTime>& startTimes,
                                                  const QList<QDateTime>& endTimes, const QStringList& names);
    void checkSelections(const QList<SelectionGroupPyInterface*>& groups);
    SelectionGroupPyInterface* activeSelectionGroup() const;
    void setActiveSelectionGroup(SelectionGroupPyInterface* group);
    SelectionPyInterface* activeSelection() const;
    void setActiveSelection(SelectionPyInterface* selection);

    // Results, splines and numerical helpers
    Result result(SelectionPyInterface* selection, TimeSeriesDataPyInterface* tsd) const;
    Result groupResult(SelectionGroupPyInterface* group, TimeSeriesDataPyInterface* tsd) const;
    Result associatedResult(SelectionPyInterface* selection, const QString& resultName) const;
    QStringList associatedResultNames() const;
    // The callable runs on whichever thread asks for the result, under the interpreter lock; its
    // number gives the value with one per cent uncertainty, a Result is taken as it is, anything else
    // (None, a text that is no number, an exception, which is also reported) gives NaN.
    void registerAssociatedResult(const QString& name, PyObject* obj);
    void removeAssociatedResult(const QString& name);
    void clearCachedResults();
    void updateResults();
    void propagateErrors(const QList<SelectionGroupPyInterface*>& sglist,
                         const QList<TimeSeriesDataPyInterface*>& tlist,
                         TimeSeriesDataPyInterface* nonDriftCorrectedChannel, const QString& rmName);
    TimeSeriesDataPyInterface* spline(const QString& groupName, const QString& channelName);
    // A new numpy array (reference), with sx null for the index time.
    PyObject* spline(PyObject* x, PyObject* y, PyObject* w, const QString& splineTypeName, PyObject* sx);
    QStringList splineOptions() const;
    void clearCachedSplines();
    PyObject* csaps(PyObject* x, PyObject* y, PyObject* w, PyObject* xx, double p);
    PyObject* compileDownhole(SelectionGroupPyInterface* group, TimeSeriesDataPyInterface* channel, double bsMax);
    double timeOffset(PyObject* Atime, PyObject* Adata, PyObject* Btime, PyObject* Bdata) const;

    // Schemes, QA/QC, exports and the session. The calls that wait for other threads (exports,
    // saving, the reset, which always runs on the application's thread) give the interpreter lock up
    // meanwhile; the caller holds it.
    QStringList dataReductionSchemeNames() const;
    DRSPyInterface* dataReductionScheme(const QString& name) const;
    QStringList qaqcNames() const;
    QAQCPyInterface* qaqc(const QString& name) const;
    // Favourites that are no JSON array read as none.
    QVariantList exportFavorites() const;
    QVariantMap exportFavorite(int i) const;
    QVariantMap exportFavorite(const QString& name) const;
    // Writes the file and returns when the exporter has finished; throws when it failed.
    void exportFile(const QString& filePath, const QVariantMap& config);
    void addCitationToSession(const QString& text);
    QStringList thingsToCite() const;
    // "v" and the major version as text, then the minor and patch versions as numbers.
    QVariantList version() const;
    void resetSession();
    void saveSession(const QString& filePath);
    QString sessionFilePath() const;
    QString sessionUUID() const;
    QDateTime globalStartTime() const;
    QDateTime globalEndTime() const;

    // Imported files, samples and laser logs
    QList<FileMetadataPyInterface*> importedFiles() const;
    QList<FileMetadataPyInterface*> importedLogs() const;
    QList<SampleMetadataPyInterface*> massSpecSamples() const;
    QList<SampleMetadataPyInterface*> laserLogSamples() const;
    FileMetadataPyInterface* createImportedFileMetadata(const QDateTime& fileStartTime, const QDateTime& fileEndTime,
                                                        const QString& filePath, const QDateTime& fileImportTime,
                                                        int nPoints, const QStringList& channelNames);
    // The Python-object forms: null (None to Python) for a missing or non-datetime time.
    FileMetadataPyInterface* createImportedFileMetadata(PyObject* fileStartTime, PyObject* fileEndTime,
                                                        const QString& filePath, PyObject* fileImportTime,
                                                        int nPoints, const QStringList& channelNames);
    SampleMetadataPyInterface* createFileSampleMetadata(const QString& sampleName, const QDateTime& fileStartTime,
                                                        const QDateTime& fileEndTime, const QString& filePath);
    SampleMetadataPyInterface* createFileSampleMetadata(const QString& sampleName, PyObject* fileStartTime,
                                                        PyObject* fileEndTime, const QString& filePath);
    // Refuses (naming the element) a sample without a valid "startTime" or "endTime"; nothing is
    // registered then.
    void createLaserLog(const QString& filePath, const QVariantList& data);
    void setLaserLogData(const QString& filePath, const QString& attrName, double value);
    // Writes into the log's array in place; refuses an array of another length.
    void setLaserLogArray(const QString& filePath, const QString& attrName, PyObject* array);
    // Path of each log to its channels ("state", "x" ...), as shared pointers of channels.
    QVariantMap laserData(bool onIndexTime) const;

    // Imports
    bool importData(const QString& filePath);
    bool importLog(const QString& filePath, const QString& syncChannelName);
    QVariantMap importISValues(const QString& filePath);

    // HDF5 helpers on any file a script names. Paths are absolute or relative to the root group. A
    // file is opened, or created when missing (never truncated); each call holds the process-wide HDF5
    // lock and closes the file before it returns.
    void createH5Group(const QString& filePath, const QString& groupPath);
    void createH5Array(const QString& filePath, const QString& dataPath, PyObject* array);
    void createH5String(const QString& filePath, const QString& datasetPath, const QString& value);
    // A float, an int of 32 bits or a text; anything else is refused.
    void createH5Attr(const QString& filePath, const QString& target, const QString& attrName, PyObject* value);
    // New references; None where the file or dataset cannot be read.
    PyObject* getH5Array(const QString& filePath, const QString& dataPath) const;
    PyObject* getH5String(const QString& filePath, const QString& datasetPath) const;
    // Only an attribute stored exactly as a native double, a native int or a variable-length UTF-8
    // text is read; failures throw.
    QVariant getH5Attr(const QString& filePath, const QString& target, const QString& attrName) const;

    // Reference materials and elements
    Q_INVOKABLE QStringList referenceMaterialNames() const;
    // The accepted values of the material by name, as copies: a script cannot change the material,
    // and what it holds stays valid when the materials are reloaded.
    Q_INVOKABLE QVariantMap referenceMaterialData(const QString& name) const;
    // Element symbol to the element's map; "isotopes" a list of {"mass", "massNumber", "abundance"}.
    QVariantMap elements() const;
    Q_INVOKABLE double oxideToElementFactor(const QString& formula) const;

    // The name of the object's Python type ("numpy.ndarray", "list"); needs the interpreter lock.
    QString pythonTypeString(PyObject* obj) const;

signals:
    void dataChanged();
    void channelCreated(QString channel);
    void channelChanged(QString channel);
    void channelDeleted(QString channel);
    void selectionGroupsChanged();
    void logsChanged();
    void activeSelectionChanged();
    void activeSelectionGroupChanged();
    void selectionChanged();
    void drsFinished();

private slots:
    void wireRelays();
};

Q_DECLARE_OPERATORS_FOR_FLAGS(OstrelPythonInterface::TimeSeriesDataTypes)
Q_DECLARE_OPERATORS_FOR_FLAGS(OstrelPythonInterface::SelectionGroupTypes)
