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
