#pragma once

#include "ostrelcore_global.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "results/result.h"

#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QWeakPointer>

#include <functional>
#include <mutex>

// Named per-selection quantities that are not one channel's statistics (an error correlation
// between two ratios, say): functions registered by name, and the cache of their values, one Result
// per name and selection. The functions run on the calling thread without any lock held, so they may
// call back into the results manager; several threads may compute at once.
class OSTREL_CORE_EXPORT AssociatedResults
{
public:
    using Function = std::function<Result(QSharedPointer<Selection>)>;

    // registryChanged is called after every registration and removal.
    explicit AssociatedResults(std::function<void()> registryChanged = std::function<void()>());

    // Replaces an earlier function of the same name; the name moves to the end of the registry.
    void registerAssociatedResult(const QString& name, Function fn);
    // Drops the function and its values.
    void removeAssociatedResult(const QString& name);
    QStringList associatedResultNames() const;
    // The cached value, computed when missing; an empty Result for a name that is not registered.
    Result associatedResult(QSharedPointer<Selection> s, const QString& name);
    // Computes the named results (empty: every registered one) for the selections (empty: every
    // selection of every group). A function that throws a standard exception is unregistered with
    // its values and one warning in the log; the others go on.
    void updateAssociatedResults(QStringList names, QList<QSharedPointer<Selection>> selections);
    void updateAssociatedResults(QStringList names, QList<QSharedPointer<SelectionGroup>> groups);
    // Drops every function and every value.
    void clear();
    // Drops every value and keeps the functions: the next request computes each value again.
    void clearValues();

private:
    struct Registration
    {
        QString name;
        Function fn;
        quint64 id; // tells a registration from a later one of the same name
    };
    // A value, with the selection it belongs to: an entry whose selection has gone is stale, even
    // when a new selection occupies the same address.
    struct Entry
    {
        QWeakPointer<Selection> selection;
        Result result;
    };

    // Removes the name from the registry and the table; the mutex must be held.
    void removeLocked(const QString& name);
    // The live entry of the name for s, or null; the mutex must be held.
    Entry* findLocked(const QString& name, const QSharedPointer<Selection>& s);
    // The entry, made (or renewed when stale) when missing; the mutex must be held.
    Entry& entryLocked(const QString& name, const QSharedPointer<Selection>& s);
    void notify() const;

    mutable std::mutex m_mutex;
    QList<Registration> m_registry;
    QHash<QString, QHash<const Selection*, Entry>> m_table;
    quint64 m_nextId = 1;
    std::function<void()> m_registryChanged;
};
