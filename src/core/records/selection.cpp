/*
 * Models one time interval of a group: either a plain selection with its own start and end, or a
 * linked selection whose times come from the selections it holds. A linked selection owns its
 * components through m_links, while a component refers back to it, and a selection to its group,
 * through weak references. m_mutex guards this state and cannot be locked twice by one thread, so
 * the time setters change values under it, release it, then invalidate the group's hash and emit.
 * link and unlink build, merge and dissolve the linked sets.
 */
#include "records/selection.h"

#include "log/log.h"
#include "ostrellogging.h"
#include "records/epochtime.h"
#include "records/selectiongroup.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Duplicates removed by object identity; the first occurrence keeps its place.
QList<QSharedPointer<Selection>> unique(const QList<QSharedPointer<Selection>>& list)
{
    QList<QSharedPointer<Selection>> result;
    QSet<const Selection*> seen;
    for (const auto& s : list) {
        // Null entries are dropped as well: [A, B, A, null] gives [A, B].
        if (s && !seen.contains(s.data())) {
            seen.insert(s.data());
            result.append(s);
        }
    }
    return result;
}

bool containsObject(const QList<QSharedPointer<Selection>>& list, const Selection* s)
{
    return std::any_of(list.begin(), list.end(), [s](const QSharedPointer<Selection>& e) { return e.data() == s; });
}

} // namespace

QDateTime Selection::dateTimeFromSeconds(double seconds)
{
    return epochtime::toDateTime(seconds, Qt::LocalTime);
}

double Selection::secondsFromDateTime(const QDateTime& dt)
{
    return double(dt.toMSecsSinceEpoch()) / 1000.0;
}

// The interval is kept twice, as seconds and as date-times derived from them; seconds outside the
// years 1 to 9999 leave an invalid date-time beside the number.
Selection::Selection(QSharedPointer<SelectionGroup> group, double start, double end, bool linked)
    : m_start(start), m_end(end), m_startDateTime(dateTimeFromSeconds(start)), m_endDateTime(dateTimeFromSeconds(end)),
      m_group(group), m_linked(linked)
{
    // A fresh identity for a new selection; read replaces it with the stored one when the JSON
    // properties carry a "UUID".
    setProperty(QStringLiteral("UUID"), QUuid::createUuid().toString());
}

Selection::Selection(QSharedPointer<SelectionGroup> group, bool linked) : m_group(group), m_linked(linked)
{
    setProperty(QStringLiteral("UUID"), QUuid::createUuid().toString());
}

Selection::~Selection()
{
    // A component that goes away leaves its linked selection; a linked selection left with at most one
    // component is taken out of the group. The linked selection holds its components, so this one is
    // no longer among its links: nothing needs to be looked up in the group. Nothing here may throw.
    const QSharedPointer<Selection> linked = m_linkedSelection.toStrongRef();
    // The group is copied out so that removeSelection below runs without this lock.
    QSharedPointer<SelectionGroup> group;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        group = m_group.toStrongRef();
    }
    if (!linked || !group || !linked->isLinked())
        return;
    // If the linked selection held A and B and A is going away, only B is left, the size is 1 and
    // the linked selection leaves the group. With A, B and C two remain and it stays.
    if (linked->linkedSelections().size() <= 1)
        group->removeSelection(linked, false);
}

// Tells whether target can be arrived at by following links from here. The selection itself does
// not count as reached at the start, only when some link leads to it.
bool Selection::reaches(const Selection* target) const
{
    // Depth-first over the links of every selection passed; each selection's list is copied under its
    // own lock, one at a time.
    QList<QSharedPointer<Selection>> pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pending = m_links;
    }
    // Each selection is expanded once, so shared links cost no repeated work and a cycle cannot
    // keep the loop running.
    QSet<const Selection*> seen{this};
    while (!pending.isEmpty()) {
        const QSharedPointer<Selection> s = pending.takeLast();
        if (!s)
            continue;
        if (s.data() == target)
            return true;
        if (seen.contains(s.data()))
            continue;
        seen.insert(s.data());
        // Since s is declared before the lock, the lock is released first at the end of the pass.
        // In the reverse order, dropping the last reference to s would destroy a mutex that is
        // still locked.
        std::lock_guard<std::mutex> lock(s->m_mutex);
        pending += s->m_links;
    }
    return false;
}

// Links must stay free of cycles, because the time getters recurse through them. If L holds A,
// then A cannot take L as a link, since L reaches A. A null candidate passes here and is left to
// the callers.
bool Selection::canLink(const QSharedPointer<Selection>& candidate) const
{
    return !candidate || (candidate.data() != this && !candidate->reaches(this));
}

// Throws at the first candidate that fails and changes nothing itself, so callers run it before
// they touch m_links. It must be called without m_mutex held, as uuid() takes that lock for the
// message.
void Selection::checkLinks(const QList<QSharedPointer<Selection>>& candidates, const char* operation) const
{
    for (const auto& c : candidates) {
        if (!c)
            continue;
        if (!canLink(c))
            throw std::runtime_error(
                tr("[Selection::%1] the selection %2 cannot be a link of %3: it is that selection or links back "
                   "to it.")
                    .arg(QLatin1String(operation), c->uuid().toString(), uuid().toString())
                    .toStdString());
    }
}

void Selection::invalidateGroupHash() const
{
    // The group is called only once the lock is free, so code it runs may read this selection.
    QSharedPointer<SelectionGroup> g;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        g = m_group.toStrongRef();
    }
    if (g)
        g->invalidateHash();
}

void Selection::setStartTimestamp(double startTimestamp)
{
    {
        // Both forms of the start change under one lock, so a reader cannot meet a new number with
        // an old date. The date is cut to milliseconds while the number keeps its precision:
        // 12.3456 s is dated at 12.345 s.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_start = startTimestamp;
        m_startDateTime = dateTimeFromSeconds(startTimestamp);
    }
    // Invalidation and signal follow the unlocking, in this order: a directly connected slot may
    // call the getters, which take the lock, and may ask the group for a hash that must already
    // count as outdated.
    invalidateGroupHash();
    emit changed();
}

void Selection::setStartDateTime(const QDateTime& startDateTime)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_startDateTime = startDateTime;
        // Here the date-time leads and the seconds are derived from it, so they carry whole
        // milliseconds.
        m_start = secondsFromDateTime(startDateTime);
    }
    invalidateGroupHash();
    emit changed();
}

void Selection::setEndTimestamp(double endTimestamp)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_end = endTimestamp;
        m_endDateTime = dateTimeFromSeconds(endTimestamp);
    }
    invalidateGroupHash();
    emit changed();
}

void Selection::setEndDateTime(const QDateTime& endDateTime)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_endDateTime = endDateTime;
        m_end = secondsFromDateTime(endDateTime);
    }
    invalidateGroupHash();
    emit changed();
}

double Selection::startTimestamp() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // For a linked selection the lock stays held while the links are asked for their times under
    // locks of their own. A link leading back here would try to lock this mutex again, which is
    // what checkLinks prevents. A linked selection without links throws.
    return m_linked ? linkedStartTimestamp() : m_start;
}

QDateTime Selection::startDateTime() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_linked ? linkedStartDateTime() : m_startDateTime;
}

double Selection::endTimestamp() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_linked ? linkedEndTimestamp() : m_end;
}

QDateTime Selection::endDateTime() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_linked ? linkedEndDateTime() : m_endDateTime;
}

double Selection::midTimestamp() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Uses the selection's own two fields even when it is linked; linkedMidTimestamp covers the
    // links, and property() picks between the two.
    return (m_end + m_start) * 0.5;
}

QDateTime Selection::midDateTime() const
{
    return dateTimeFromSeconds(midTimestamp());
}

double Selection::duration() const
{
    // No lock is taken here because both getters take it, one after the other. For a linked
    // selection the gaps count too: links at 0–10 and 20–25 give 25.
    return endTimestamp() - startTimestamp();
}

QVariant Selection::storedProperty(const QString& name) const
{
    const QByteArray key = name.toUtf8();
    // A declared property ("name", "comment", …) is read through its getter, which takes the lock
    // itself; holding it here would deadlock.
    if (metaObject()->indexOfProperty(key.constData()) >= 0)
        return QObject::property(key.constData());
    std::lock_guard<std::mutex> lock(m_mutex);
    return QObject::property(key.constData());
}

// Stores without announcing anything, which leaves the callers free to emit once or per value. An
// invalid QVariant removes a dynamic property.
void Selection::setStoredProperty(const QString& name, const QVariant& value)
{
    const QByteArray key = name.toUtf8();
    // The same for the setter of a declared property.
    if (metaObject()->indexOfProperty(key.constData()) >= 0) {
        QObject::setProperty(key.constData(), value);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    QObject::setProperty(key.constData(), value);
}

QVariant Selection::property(const QString& name) const
{
    // Computed values come before stored ones, and names are matched without regard to case.
    // "duration", "mid time" and "group name" match as prefixes, so "Duration (s)" is answered
    // too, while "start time" and "end time" must match in full.
    const QString lower = name.toLower();
    if (lower.startsWith(QLatin1String("duration")))
        return duration();
    if (lower == QLatin1String("start time")) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return (m_linked ? firstLink()->startDateTime() : m_startDateTime).toString(Qt::TextDate);
    }
    if (lower == QLatin1String("end time")) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return (m_linked ? lastLink()->endDateTime() : m_endDateTime).toString(Qt::TextDate);
    }
    if (lower.startsWith(QLatin1String("mid time")))
        return isLinked() ? linkedMidTimestamp() : midTimestamp();
    if (lower.startsWith(QLatin1String("group name"))) {
        const auto g = group();
        return g ? g->name() : QString();
    }
    return storedProperty(name);
}

void Selection::setProperty(const QString& name, const QVariant& value)
{
    // The signal goes out after setStoredProperty has released the lock, so a slot may read the
    // new value at once.
    setStoredProperty(name, value);
    emit propertyChanged();
}

void Selection::setProperties(const QVariantMap& p)
{
    // Replaces the whole set of dynamic properties. The names are copied first because each
    // removal changes the list being walked. "UUID" is among those removed, so p has to carry it
    // for the selection to keep its identity. One signal is emitted per removal and one per
    // insertion.
    QList<QByteArray> names;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        names = dynamicPropertyNames();
    }
    for (const QByteArray& n : names) {
        setStoredProperty(QString::fromUtf8(n), QVariant());
        emit propertyChanged();
    }
    for (auto it = p.begin(); it != p.end(); ++it) {
        setStoredProperty(it.key(), it.value());
        emit propertyChanged();
    }
}

void Selection::setPropertiesSilent(const QVariantMap& p)
{
    setProperties(p);
}

void Selection::removeProperty(const QString& propertyName)
{
    // Qt drops a dynamic property when it is given an invalid QVariant, so the name disappears
    // from propertyNames() as well.
    setProperty(propertyName, QVariant());
}

QVariantMap Selection::properties() const
{
    QList<QByteArray> names;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        names = dynamicPropertyNames();
    }
    QVariantMap map;
    for (const QByteArray& n : names) {
        const QString key = QString::fromUtf8(n);
        // Read outside the lock, since property() takes it. A stored key such as "Duration"
        // therefore yields the computed value, not the stored one.
        map.insert(key, property(key));
    }
    return map;
}

QStringList Selection::propertyNames() const
{
    QList<QByteArray> names;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        names = dynamicPropertyNames();
    }
    QStringList list;
    list.reserve(names.size());
    for (const QByteArray& n : names)
        list.append(QString::fromUtf8(n));
    return list;
}

// Applies many changes with a single propertyChanged at the end; an empty batch emits nothing.
void Selection::setPropertyBatch(const QVector<QPair<QString, QVariant>>& changes)
{
    if (changes.isEmpty()) return;
    QVector<QByteArray> keys;
    keys.reserve(changes.size());
    // One declared name is enough to send the whole batch down the one-by-one path, because its
    // setter would deadlock under a lock held here. Otherwise all changes share one lock and
    // readers see either none or all of them.
    bool anyDeclared = false;
    for (const auto& change : changes) {
        keys.append(change.first.toUtf8());
        anyDeclared = anyDeclared || metaObject()->indexOfProperty(keys.constLast().constData()) >= 0;
    }
    if (anyDeclared) {
        // A declared property's setter takes the lock itself: each one on its own.
        for (const auto& change : changes)
            setStoredProperty(change.first, change.second);
    } else {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int i = 0; i < changes.size(); ++i)
            QObject::setProperty(keys.at(i).constData(), changes.at(i).second);
    }
    emit propertyChanged();
}

QString Selection::name() const
{
    // Property names are case-sensitive: this capitalised key is the dynamic property that holds
    // the value, distinct from the declared "name".
    return storedProperty(QStringLiteral("Name")).toString();
}

void Selection::setName(const QString& name)
{
    setProperty(QStringLiteral("Name"), name);
}

QString Selection::comment() const
{
    return storedProperty(QStringLiteral("Comment")).toString();
}

void Selection::setComment(const QString& comment)
{
    setProperty(QStringLiteral("Comment"), comment);
}

QUuid Selection::uuid() const
{
    // Missing or malformed text gives a null QUuid.
    return QUuid(storedProperty(QStringLiteral("UUID")).toString());
}

QSharedPointer<SelectionGroup> Selection::group() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Null once the group is gone, as a selection does not keep its group alive.
    return m_group.toStrongRef();
}

void Selection::setGroup(QSharedPointer<SelectionGroup> group)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_group = group;
    }
    emit propertyChanged();
}

bool Selection::isLinked() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // True for the selection that holds a set, not for its components; those are recognised by
    // hasLinks().
    return m_linked;
}

void Selection::setLinked(bool b)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_linked = b;
    }
    invalidateGroupHash();
}

bool Selection::hasLinks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Looks at the back-reference to a linked selection, not at m_links. It turns false by itself
    // when that linked selection is destroyed.
    return !m_linkedSelection.isNull();
}

QSharedPointer<Selection> Selection::linkedSelection() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_linkedSelection.toStrongRef();
}

// Sets the back-reference alone, with no self-check, hash invalidation or signal. It is weak
// because the linked selection already owns its components: a strong one would form a cycle and
// neither side would ever be freed.
void Selection::setLinkedSelectionQuietly(QSharedPointer<Selection> s)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_linkedSelection = s;
}

void Selection::setLinkedSelection(QSharedPointer<Selection> s, bool silent)
{
    // A null s passes and clears the back-reference, which is how unlink detaches a component.
    if (s.data() == this)
        throw std::runtime_error(
            tr("[Selection::setLinkedSelection] the selection %1 cannot belong to itself.").arg(uuid().toString()).toStdString());
    setLinkedSelectionQuietly(std::move(s));
    invalidateGroupHash();
    if (!silent)
        emit changed();
}

QList<QSharedPointer<Selection>> Selection::linksUnlocked() const
{
    // Takes no lock, since callers such as startTimestamp() already hold it and a second attempt
    // would deadlock.
    return m_links;
}

QList<QSharedPointer<Selection>> Selection::linkedSelections() const
{
    // A component's set is that of its linked selection; the back-references are followed one at a
    // time, and a chain that comes back on itself ends with nothing.
    QSharedPointer<Selection> linked;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_linked)
            return m_links;
        linked = m_linkedSelection.toStrongRef();
    }
    // If L holds A and B, asking A returns both A and B, itself included. A selection without a
    // back-reference gets an empty list.
    QSet<const Selection*> seen{this};
    while (linked && !seen.contains(linked.data())) {
        seen.insert(linked.data());
        QSharedPointer<Selection> next;
        {
            std::lock_guard<std::mutex> lock(linked->m_mutex);
            if (linked->m_linked)
                return linked->m_links;
            next = linked->m_linkedSelection.toStrongRef();
        }
        // Moved on only after the inner lock has gone, so the previous selection is not released
        // while its own mutex is held.
        linked = next;
    }
    return QList<QSharedPointer<Selection>>();
}

// The links a change replaces are let go only after the lock is released: a component that goes
// with them looks at its linked selection (this one) while it is destroyed.

void Selection::setLinkedSelections(const QList<QSharedPointer<Selection>>& linkedSelections, bool silent)
{
    // Checked before locking, and only for a linked selection: for a plain one the list is ignored
    // below, though the hash is still invalidated and the signal sent.
    if (isLinked())
        checkLinks(linkedSelections, "setLinkedSelections");
    QList<QSharedPointer<Selection>> previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_linked) {
            // Swapping moves the old links out without destroying one under the lock. The
            // back-references of the new links are not set here; that is left to the caller.
            previous.swap(m_links);
            m_links = linkedSelections;
        }
    }
    previous.clear();
    invalidateGroupHash();
    if (!silent)
        emit changed();
}

void Selection::addLinkedSelection(QSharedPointer<Selection> s, bool silent)
{
    checkLinks({s}, "addLinkedSelection");
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A null or an already present selection is skipped, yet the hash invalidation and the
        // signal follow all the same.
        if (s && !containsObject(m_links, s.data()))
            m_links.append(s);
    }
    invalidateGroupHash();
    if (!silent)
        emit changed();
}

void Selection::addLinkedSelections(const QList<QSharedPointer<Selection>>& linkedSelections, bool silent)
{
    // The whole list is checked before the first append, so one refused candidate leaves the links
    // untouched.
    checkLinks(linkedSelections, "addLinkedSelections");
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& s : linkedSelections)
            if (s && !containsObject(m_links, s.data()))
                m_links.append(s);
    }
    invalidateGroupHash();
    if (!silent)
        emit changed();
}

void Selection::removeLinkedSelection(QSharedPointer<Selection> s, bool silent)
{
    // Keeps the erased entries alive until the lock is released. The back-reference of s stays as
    // it is; unlink clears that separately.
    QList<QSharedPointer<Selection>> removed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const Selection* target = s.data();
        for (auto it = m_links.begin(); it != m_links.end();) {
            if (it->data() == target) {
                removed.append(*it);
                it = m_links.erase(it);
            } else {
                ++it;
            }
        }
    }
    removed.clear();
    invalidateGroupHash();
    if (!silent)
        emit changed();
}

void Selection::clearLinkedSelections()
{
    QList<QSharedPointer<Selection>> previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previous.swap(m_links);
    }
    // A component whose last reference was in this list is destroyed here. Its destructor finds
    // the set empty and asks the group to remove this selection.
    previous.clear();
    invalidateGroupHash();
    emit changed();
}

QSharedPointer<Selection> Selection::firstLink() const
{
    QList<QSharedPointer<Selection>> links = linksUnlocked();
    if (links.isEmpty())
        throw std::runtime_error(tr("Tried getting the first link of a selection that has no links.").toStdString());
    // Sorts a copy, so the order of m_links is preserved. The comparison reads each link's start
    // through startTimestamp(), which handles links that are linked selections themselves.
    std::sort(links.begin(), links.end(), &Selection::lessThanForSortByStart);
    return links.first();
}

QSharedPointer<Selection> Selection::lastLink() const
{
    QList<QSharedPointer<Selection>> links = linksUnlocked();
    if (links.isEmpty())
        throw std::runtime_error(tr("Tried getting the last link of a selection that has no links.").toStdString());
    std::sort(links.begin(), links.end(), &Selection::lessThanForSortByStart);
    // The link that starts last; its end serves as the end of the linked selection.
    return links.last();
}

QDateTime Selection::linkedStartDateTime() const
{
    return firstLink()->startDateTime();
}

double Selection::linkedStartTimestamp() const
{
    return firstLink()->startTimestamp();
}

QDateTime Selection::linkedEndDateTime() const
{
    return lastLink()->endDateTime();
}

double Selection::linkedEndTimestamp() const
{
    return lastLink()->endTimestamp();
}

QDateTime Selection::linkedMidDateTime() const
{
    const QDateTime start = linkedStartDateTime();
    // Works in whole milliseconds and halves with integer division: a span of 5001 ms puts the
    // middle 2500 ms after the start.
    const qint64 span = start.msecsTo(linkedEndDateTime());
    return start.addMSecs(span / 2);
}

double Selection::linkedMidTimestamp() const
{
    // The middle of the overall span, which can fall between links: 0–10 and 20–30 give 15.
    return (linkedEndTimestamp() + linkedStartTimestamp()) * 0.5;
}

Selection::SelectionErrorStatus Selection::errorStatus() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errorStatus;
}

void Selection::setErrorStatus(SelectionErrorStatus status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errorStatus = status;
}

QString Selection::errorMessage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errorMessage;
}

void Selection::setErrorMessage(const QString& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errorMessage = message;
}

void Selection::link(QSharedPointer<Selection> other, bool silent)
{
    if (!other || other.data() == this)
        return;
    // Selections of different groups, or without a group, are left as they are, with no error.
    const QSharedPointer<SelectionGroup> g = group();
    if (!g || g != other->group())
        return;

    QSharedPointer<Selection> c = linkedSelection();
    const QSharedPointer<Selection> x = other->linkedSelection();
    // Already in the same set: nothing to do and nothing to announce.
    if (c && containsObject(c->linkedSelections(), other.data()))
        return;

    const bool thisLinked = isLinked();
    const bool otherLinked = other->isLinked();

    if (thisLinked && otherLinked) {
        // Both are linked selections: this one absorbs the other's components, which then point here.
        const QList<QSharedPointer<Selection>> absorbed = other->linkedSelections();
        // Silent, because the signals for this selection go out together at the end.
        setLinkedSelections(unique(linkedSelections() + absorbed), true);
        // The components need a shared pointer to this object, and the group's own copy supplies
        // one; a separate QSharedPointer made from the raw this would delete the object twice.
        const QSharedPointer<Selection> self = g->findSelection(uuid());
        if (self)
            for (const auto& component : absorbed)
                component->setLinkedSelection(self, true);
        g->removeSelection(other, silent);
    } else if (thisLinked) {
        setLinkedSelections(unique(linkedSelections() << other), true);
    } else if (otherLinked) {
        const QSharedPointer<Selection> self = g->selection(uuid()); // throws before anything changed
        other->addLinkedSelection(self, false);
    } else {
        const QSharedPointer<Selection> self = g->selection(uuid()); // throws before anything changed
        // Gathered before any back-reference changes, since linkedSelections() follows them. With
        // A in {A, B} and C in {C, D}, A linking C gives A, C, B, D.
        const QList<QSharedPointer<Selection>> members =
            unique(QList<QSharedPointer<Selection>>{self, other} + linkedSelections() + other->linkedSelections());
        if (!c && !x) {
            // Back-references are weak, so the local c alone keeps the new linked selection alive
            // until it is handed to the group below.
            c = QSharedPointer<Selection>::create(g, true);
            setLinkedSelectionQuietly(c);
            other->setLinkedSelection(c, silent);
        } else if (!c) {
            c = x;
            setLinkedSelectionQuietly(c);
        } else if (!x) {
            other->setLinkedSelection(c, silent);
        } else {
            // Two sets merge: the other set's components are re-pointed at the surviving linked selection.
            for (const auto& component : x->linkedSelections())
                component->setLinkedSelection(c, true);
            g->removeSelection(x, silent);
            other->setLinkedSelection(c, silent);
        }
        for (const auto& member : members)
            if (member != self && member != other)
                member->setLinkedSelection(c, true);
        c->setLinkedSelections(members, silent);
        const QString n = name();
        // The name comes from this selection, also when an existing linked selection is reused:
        // "Spot 1" gives "Spot 1 with links".
        c->setName(n.isEmpty() ? QStringLiteral("Linked selection") : n + QStringLiteral(" with links"));
        // A reused linked selection is already in the group and must not be added again.
        if (!containsObject(g->selections(), c.data()))
            g->addSelection(c, silent);
    }
    g->invalidateHash();

    if (!silent) {
        emit changed();
        if (const auto linked = linkedSelection())
            emit linked->changed();
    }
}

void Selection::unlink(QSharedPointer<Selection> other)
{
    if (other.data() == this) {
        qCDebug(lcRecords) << "Tried unlinking a selection from itself...";
        return;
    }
    // Holding a strong reference keeps the linked selection alive through the removal below. A
    // selection that belongs to no set has nothing to undo.
    const QSharedPointer<Selection> c = linkedSelection();
    if (!c)
        return;
    c->removeLinkedSelection(other, false);
    if (other)
        other->setLinkedSelection(QSharedPointer<Selection>(), false);
    // One selection alone is no set. Unlinking B from A in {A, B} leaves one, so the linked
    // selection goes and A loses its back-reference; in {A, B, C} the set lives on with A and C.
    if (c->linkedSelections().size() < 2) {
        if (const auto g = group())
            g->removeSelection(c, false);
        setLinkedSelectionQuietly(QSharedPointer<Selection>());
    }
    invalidateGroupHash();
    emit changed();
}

void Selection::write(QJsonObject& json) const
{
    double start, end;
    bool linked;
    QList<QSharedPointer<Selection>> links;
    QSharedPointer<Selection> linkedSel;
    {
        // Copied in one go for a consistent record, then unlocked, because properties() and the
        // links' storedProperty() below take locks themselves.
        std::lock_guard<std::mutex> lock(m_mutex);
        start = m_start;
        end = m_end;
        linked = m_linked;
        links = m_links;
        linkedSel = m_linkedSelection.toStrongRef();
    }
    json[QStringLiteral("StartTime")] = start;
    json[QStringLiteral("EndTime")] = end;

    QVariantMap props = properties();
    // A list of QPointF has no JSON form of its own, so it becomes nested pairs: (1, 2) and (3, 4)
    // are written as [[1, 2], [3, 4]]. A value of another type is written as an empty list.
    if (props.contains(QStringLiteral("Coords"))) {
        QVariantList coords;
        const QVariant v = props.value(QStringLiteral("Coords"));
        if (v.userType() == qMetaTypeId<QList<QPointF>>())
            for (const QPointF& p : v.value<QList<QPointF>>())
                coords.append(QVariant(QVariantList{p.x(), p.y()}));
        props.insert(QStringLiteral("Coords"), coords);
    }
    json[QStringLiteral("Properties")] = QJsonObject::fromVariantMap(props);

    QJsonObject linkInfo;
    // Relations are written as UUID text, with an empty string when there is no linked selection.
    linkInfo[QStringLiteral("IsLinked")] = linked;
    linkInfo[QStringLiteral("LinkedSelection")] =
        linkedSel ? linkedSel->storedProperty(QStringLiteral("UUID")).toString() : QString();
    QJsonArray linkIds;
    for (const auto& l : links)
        linkIds.append(l->storedProperty(QStringLiteral("UUID")).toString());
    linkInfo[QStringLiteral("Links")] = linkIds;
    json[QStringLiteral("LinkInfo")] = linkInfo;
}

void Selection::read(const QJsonObject& json)
{
    auto seconds = [](const QJsonValue& v) {
        const double t = v.toDouble(0.0);
        // 1600000000000 becomes 1600000000, while 1600000000 is below the threshold and stays.
        return t > 5e11 ? t / 1000.0 : t; // milliseconds in older files
    };
    setStartTimestamp(seconds(json.value(QStringLiteral("StartTime"))));
    setEndTimestamp(seconds(json.value(QStringLiteral("EndTime"))));

    QVariantMap map = json.value(QStringLiteral("Properties")).toObject().toVariantMap();
    if (map.contains(QStringLiteral("Coords"))) {
        QList<QPointF> points;
        for (const QVariant& e : map.value(QStringLiteral("Coords")).toList()) {
            const QVariantList pair = e.toList();
            // Entries that are not lists of exactly two are skipped. Coordinates pass through
            // float, so 0.1 comes back as about 0.1000000015.
            if (e.userType() == QMetaType::QVariantList && pair.size() == 2)
                points.append(QPointF(double(float(pair.at(0).toDouble())), double(float(pair.at(1).toDouble()))));
        }
        map.insert(QStringLiteral("Coords"), QVariant::fromValue(points));
    }
    setProperties(map);
    // Must follow setProperties, which would remove it again. The link data is only kept as a
    // property here; no m_links or back-reference is built from it.
    setProperty(QStringLiteral("LinkInfo"), json.value(QStringLiteral("LinkInfo")).toObject().toVariantMap());
}

namespace {
template <typename Key>
bool compareBy(const QSharedPointer<Selection>& a, const QSharedPointer<Selection>& b, Key key)
{
    // A null on either side answers false instead of being dereferenced.
    if (!a || !b)
        return false;
    return key(a) < key(b);
}
} // namespace

bool Selection::lessThanForSortByStart(QSharedPointer<Selection> a, QSharedPointer<Selection> b)
{
    return compareBy(a, b, [](const QSharedPointer<Selection>& s) { return s->startTimestamp(); });
}

bool Selection::lessThanForSortByEnd(QSharedPointer<Selection> a, QSharedPointer<Selection> b)
{
    return compareBy(a, b, [](const QSharedPointer<Selection>& s) { return s->endTimestamp(); });
}

bool Selection::lessThanForSortByDuration(QSharedPointer<Selection> a, QSharedPointer<Selection> b)
{
    return compareBy(a, b, [](const QSharedPointer<Selection>& s) { return s->duration(); });
}

bool Selection::lessThanForSortByName(QSharedPointer<Selection> a, QSharedPointer<Selection> b)
{
    return compareBy(a, b, [](const QSharedPointer<Selection>& s) { return s->property(QStringLiteral("Name")).toString(); });
}

bool Selection::lessThanForSortByComment(QSharedPointer<Selection> a, QSharedPointer<Selection> b)
{
    return compareBy(a, b,
                     [](const QSharedPointer<Selection>& s) { return s->property(QStringLiteral("Comment")).toString(); });
}

bool Selection::lessThanForSortByNameThenByTime(QSharedPointer<Selection> a, QSharedPointer<Selection> b)
{
    if (!a || !b)
        return false;
    const QString na = a->property(QStringLiteral("Name")).toString();
    const QString nb = b->property(QStringLiteral("Name")).toString();
    // Equal names fall back to the earlier start. Names compare character by character, so "Spot
    // 10" sorts before "Spot 2".
    if (na == nb)
        return a->startTimestamp() < b->startTimestamp();
    return na < nb;
}

#include "moc_selection.cpp"
