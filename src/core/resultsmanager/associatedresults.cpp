/*
 * Runs registered functions over selections and caches what they return, by name and then by
 * selection address. A request looks in the table first; on a miss it goes through the same bulk
 * update that refreshes many values, then reads the table again. One mutex guards the registry,
 * the table and the id counter, and it is released while the functions, the registry callback and
 * the log warning run. Registration ids let a computation that ends late find out whether its
 * function is still the registered one.
 */
#include "resultsmanager/associatedresults.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "log/resultwarnings.h"
#include "sessionmanager.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>

AssociatedResults::AssociatedResults(std::function<void()> registryChanged)
    : m_registryChanged(std::move(registryChanged))
{
}

void AssociatedResults::notify() const
{
    // Callers release the mutex first: it is not recursive, so a callback that asked for the names
    // under it would deadlock.
    if (m_registryChanged) m_registryChanged();
}

void AssociatedResults::removeLocked(const QString& name)
{
    m_table.remove(name);
    // Walks backwards so that a removal does not shift the positions still to be visited.
    for (int i = m_registry.size() - 1; i >= 0; --i)
        if (m_registry.at(i).name == name) m_registry.removeAt(i);
}

void AssociatedResults::registerAssociatedResult(const QString& name, Function fn)
{
    // Dropping the old values here keeps them from being served as the new function's. The
    // callback therefore runs twice, after the removal and after the append.
    removeAssociatedResult(name);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_registry.append(Registration{name, std::move(fn), m_nextId++});
    }
    notify();
}

void AssociatedResults::removeAssociatedResult(const QString& name)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        removeLocked(name);
    }
    notify();
}

QStringList AssociatedResults::associatedResultNames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList names;
    for (const Registration& r : m_registry)
        names.append(r.name);
    return names;
}

AssociatedResults::Entry* AssociatedResults::findLocked(const QString& name, const QSharedPointer<Selection>& s)
{
    auto byName = m_table.find(name);
    if (byName == m_table.end()) return nullptr;
    auto it = byName->find(s.data());
    if (it == byName->end() || it->selection.toStrongRef() != s) return nullptr;
    return &it.value();
}

AssociatedResults::Entry& AssociatedResults::entryLocked(const QString& name, const QSharedPointer<Selection>& s)
{
    Entry& entry = m_table[name][s.data()];
    // A newly inserted entry has a null weak pointer, so it fails the same test as a stale one and
    // both are filled in here.
    if (entry.selection.toStrongRef() != s) entry = Entry{s.toWeakRef(), Result()};
    return entry;
}

Result AssociatedResults::associatedResult(QSharedPointer<Selection> s, const QString& name)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The pointer leads into the hash, which another thread may change once the lock is gone,
        // so the result is copied out under it.
        if (const Entry* entry = findLocked(name, s)) return entry->result;
    }
    updateAssociatedResults(QStringList{name}, QList<QSharedPointer<Selection>>{s});
    std::lock_guard<std::mutex> lock(m_mutex);
    // For an unknown name or a failed function this stores an empty Result. Registering the name
    // later clears it again through removeAssociatedResult.
    return entryLocked(name, s).result;
}

void AssociatedResults::updateAssociatedResults(QStringList names, QList<QSharedPointer<SelectionGroup>> groups)
{
    if (groups.isEmpty()) {
        updateAssociatedResults(names, QList<QSharedPointer<Selection>>());
        return;
    }
    QList<QSharedPointer<Selection>> selections;
    for (const QSharedPointer<SelectionGroup>& group : qAsConst(groups))
        selections.append(group->selections());
    // Groups without selections leave nothing to compute (an empty list would mean every selection).
    if (!selections.isEmpty()) updateAssociatedResults(names, selections);
}

void AssociatedResults::updateAssociatedResults(QStringList names, QList<QSharedPointer<Selection>> selections)
{
    if (selections.isEmpty())
        for (const QSharedPointer<SelectionGroup>& group : Session().data()->selectionGroups())
            selections.append(group->selections());
    if (names.isEmpty()) names = associatedResultNames();

    for (const QSharedPointer<Selection>& s : qAsConst(selections)) {
        // Copied anew for each selection, so a function unregistered after failing on one
        // selection is not run on the next.
        QList<Registration> registry;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            registry = m_registry;
        }
        for (const Registration& r : qAsConst(registry)) {
            if (!names.contains(r.name)) continue;
            QString failure;
            try {
                const Result value = r.fn(s);
                // Taken only after the function has returned. If id 1 was replaced by id 2 during
                // the call, no registration matches and the value of id 1 is dropped.
                std::lock_guard<std::mutex> lock(m_mutex);
                // A function removed or replaced meanwhile leaves no value behind.
                const bool current = std::any_of(m_registry.cbegin(), m_registry.cend(),
                                                 [&r](const Registration& x) { return x.id == r.id; });
                if (current) entryLocked(r.name, s).result = value;
                continue;
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
            bool removed = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Only the first failure of a registration unregisters it, and only that one warns,
                // however many threads met the failure at once.
                if (std::any_of(m_registry.cbegin(), m_registry.cend(),
                                [&r](const Registration& x) { return x.id == r.id; })) {
                    removeLocked(r.name);
                    removed = true;
                }
            }
            if (removed) {
                ResultWarnings::warn(
                    QCoreApplication::translate("ResultsManager",
                                                "There was a problem calculating associated result '%1': %2.")
                        .arg(r.name, failure),
                    ovOrigin(__FILE__, __LINE__, "ResultsManager::updateAssociatedResults"));
            }
        }
    }
}

void AssociatedResults::clear()
{
    // The id counter is not reset, so a function still running from before the clear cannot match
    // a later registration.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_registry.clear();
    m_table.clear();
}

void AssociatedResults::clearValues()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_table.clear();
}
