#pragma once

#include "interpolators/interpolator.h"
#include "ostrelcore_global.h"
#include "records/selection.h"

#include <QFlags>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QEnableSharedFromThis>
#include <QSharedPointer>
#include <QUuid>

#include <atomic>
#include <mutex>

class DataManager;

// The selections of one kind (baselines, reference materials or samples) with the group's name, type,
// spline type and internal-standard properties. Relays its selections' signals and keeps a hash that
// tells the spline cache when a spline made from the group is stale.
class OSTREL_CORE_EXPORT SelectionGroup : public QObject, public QEnableSharedFromThis<SelectionGroup>
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(SelectionGroupType type READ type WRITE setType NOTIFY changed)
    Q_PROPERTY(Interpolator::InterpolatorType splineType READ splineType WRITE setSplineType NOTIFY splineChanged)
    Q_PROPERTY(int count READ count)

public:
    enum SelectionGroupType { sgBaseline = 1, sgReferenceMaterial = 2, sgSample = 4 };
    Q_ENUM(SelectionGroupType)
    Q_DECLARE_FLAGS(SelectionGroupTypes, SelectionGroupType)

    static const SelectionGroupTypes AllSelectionGroupTypes;

    explicit SelectionGroup(DataManager* dataManager);
    SelectionGroup(DataManager* dataManager, const QString& name, SelectionGroupType type);
    ~SelectionGroup() override;

    Q_INVOKABLE int count() const;
    Q_INVOKABLE int countWithoutComponents() const;
    Q_INVOKABLE SelectionGroupType type() const;
    Q_INVOKABLE void setType(SelectionGroupType type);
    Q_INVOKABLE Interpolator::InterpolatorType splineType() const;
    Q_INVOKABLE void setSplineType(Interpolator::InterpolatorType st);
    Q_INVOKABLE void addSelection(QSharedPointer<Selection> selection, bool silent = false);
    void addSelections(const QList<QSharedPointer<Selection>>& list, bool silent = false);
    Q_INVOKABLE bool removeSelection(QSharedPointer<Selection> selection, bool silent = false);
    void removeSelections(const QList<QSharedPointer<Selection>>& list);
    Q_INVOKABLE void clearSelections();
    Q_INVOKABLE QSharedPointer<Selection> selection(int index) const;
    Q_INVOKABLE QSharedPointer<Selection> selection(const QUuid& uuid) const;
    // The first selection bearing the UUID, or null: the lookup that cannot throw.
    QSharedPointer<Selection> findSelection(const QUuid& uuid) const;
    Q_INVOKABLE QList<QSharedPointer<Selection>> selections() const;
    Q_INVOKABLE QList<QSharedPointer<Selection>> selections(const QString& filterExpression) const;
    Q_INVOKABLE QString name() const;
    Q_INVOKABLE void setName(const QString& name);
    Q_INVOKABLE void read(const QJsonObject& json);
    Q_INVOKABLE void write(QJsonObject& json) const;
    Q_INVOKABLE void emitChanged();
    Q_INVOKABLE void emitSelectionsChanged();

    unsigned int hash(unsigned int seed = 0) const;
    // Marks the cached hash stale; every change of the group or of one of its selections calls it.
    void invalidateHash() const { m_hashStale = true; }

    DataManager* dataManager() const { return m_dataManager; }

    static QString groupTypeText(SelectionGroupType type);

signals:
    void changed();
    void selectionsChanged();
    void selectionChanged(QSharedPointer<Selection> selection);
    void selectionPropertiesChanged();
    void splineChanged();

private:
    void connectOwnSignals();
    // The shared pointer that the group's selections get as their group (null when there is none).
    QSharedPointer<SelectionGroup> sharedSelf() const;
    void connectSelection(const QSharedPointer<Selection>& selection);
    QVariant namedProperty(const char* name) const;
    void setNamedProperty(const char* name, const QVariant& value);

    QList<QSharedPointer<Selection>> m_selections;
    DataManager* m_dataManager = nullptr;
    mutable std::mutex m_mutex;
    mutable std::atomic<unsigned int> m_hash{0};
    mutable std::atomic<bool> m_hashStale{true};
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SelectionGroup::SelectionGroupTypes)
Q_DECLARE_METATYPE(QSharedPointer<SelectionGroup>)
Q_DECLARE_METATYPE(QList<QSharedPointer<SelectionGroup>>)
Q_DECLARE_METATYPE(SelectionGroup::SelectionGroupType)
