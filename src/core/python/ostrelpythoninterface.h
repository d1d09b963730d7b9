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
