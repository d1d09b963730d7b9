/*
 * Keeps a sorted list of selections together with the group's name, type and spline type, which
 * are stored as dynamic QObject properties, and turns all of it into JSON and back. One
 * non-recursive mutex guards the list and the dynamic properties. Methods therefore change state
 * under the lock and emit signals after releasing it, since a directly connected slot may call the
 * group again. Signals of added selections are relayed as signals of the group, and changes mark
 * the cached hash stale so that hash() computes it anew. Reading a file first restores the
 * selections, then the properties, and last the links between selections, which need the full
 * list.
 */
#include "records/selectiongroup.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "records/selectionfilter.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <QJsonArray>
#include <QMetaEnum>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <stdexcept>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

// A stored enumeration value, number or enumerator name, as the enumeration's integer; 0 for anything else.
template <typename E>
int enumValue(const QVariant& v)
{
    // A text is tried as an enumerator name first and as a number second, so both "sgSample" and
    // the digits of its value are understood. Files and settings may hold either form.
    if (!v.isValid())
        return 0;
    if (v.userType() == qMetaTypeId<E>())
        return int(v.value<E>());
    if (v.userType() == QMetaType::QString) {
        bool ok = false;
        const int byName = QMetaEnum::fromType<E>().keyToValue(v.toString().toLatin1().constData(), &ok);
        if (ok)
            return byName;
    }
    bool ok = false;
    const int number = v.toInt(&ok);
    return ok ? number : 0;
}

// Enumeration values are written by their enumerator names.
template <typename E>
QVariant enumName(const QVariant& v)
{
    // A value that is not of the enumeration's type, such as a name kept as text since read(),
    // passes through unchanged. A value without an enumerator becomes an invalid QVariant, which
    // ends up as null in the JSON.
    if (v.userType() != qMetaTypeId<E>())
        return v;
    const char* key = QMetaEnum::fromType<E>().valueToKey(int(v.value<E>()));
    return key ? QVariant(QString::fromLatin1(key)) : QVariant();
}

// The texts read() accepts under "Spline Type". They are turned into values by enumerator name, so
// an entry must be spelled like its enumerator, and a new spline type has to be added here to be
// recognised by that text.
const QStringList& readableSplineTypeTexts()
{
    static const QStringList texts = {
        QStringLiteral("NoData"),         QStringLiteral("MeanMean"),       QStringLiteral("MeanMedian"),
        QStringLiteral("LinearFit"),      QStringLiteral("StepLinear"),     QStringLiteral("StepForward"),
        QStringLiteral("StepBackward"),   QStringLiteral("StepAverage"),    QStringLiteral("Nearest"),
        QStringLiteral("Spline_NoSmoothing"), QStringLiteral("Spline_Smooth1"), QStringLiteral("Spline_Smooth2"),
        QStringLiteral("Spline_Smooth3"), QStringLiteral("Spline_Smooth4"), QStringLiteral("Spline_Smooth5"),
        QStringLiteral("Spline_Smooth6"), QStringLiteral("Spline_Smooth7"), QStringLiteral("Spline_Smooth8"),
        QStringLiteral("Spline_Smooth9"), QStringLiteral("Spline_AutoSmooth")};
    return texts;
}

} // namespace

const SelectionGroup::SelectionGroupTypes SelectionGroup::AllSelectionGroupTypes =
    SelectionGroup::SelectionGroupTypes(sgBaseline | sgReferenceMaterial | sgSample);

SelectionGroup::SelectionGroup(DataManager* dataManager) : m_dataManager(dataManager)
{
    connectOwnSignals();
}

SelectionGroup::SelectionGroup(DataManager* dataManager, const QString& name, SelectionGroupType type)
    : m_dataManager(dataManager)
{
    setType(type);
    setName(name);
    setNamedProperty("Internal element", QStringLiteral("--"));
    setNamedProperty("Internal units", QStringLiteral("--"));
    setNamedProperty("Internal value", std::numeric_limits<double>::quiet_NaN());
    // A sample group gets no key and so no "SplineType" property: splineType() then yields the
    // value 0, and write() leaves the spline entries out. The stored default may be a number or a
    // name, which is why it goes through enumValue().
    const char* key = type == sgBaseline            ? "Splines/BaselineDefault"
                      : type == sgReferenceMaterial ? "Splines/ReferenceMaterialDefault"
                                                    : nullptr;
    if (key) {
        const QVariant stored = QSettings().value(QLatin1String(key), int(Interpolator::Spline_AutoSmooth));
        setSplineType(Interpolator::InterpolatorType(enumValue<Interpolator::InterpolatorType>(stored)));
    }
    // The setters above have already emitted their signals, with nothing connected yet. The hash
    // does not depend on that, because setNamedProperty() marks it stale itself.
    connectOwnSignals();
}

SelectionGroup::~SelectionGroup() = default;

void SelectionGroup::connectOwnSignals()
{
    // With this as the context object, a signal emitted on another thread arrives through the
    // event loop of the group's thread, thus later. Methods that alter the list call
    // invalidateHash() directly and do not wait for these connections.
    connect(this, &SelectionGroup::changed, this, [this] { invalidateHash(); });
    connect(this, &SelectionGroup::selectionChanged, this, [this] { invalidateHash(); });
    connect(this, &SelectionGroup::selectionsChanged, this, [this] { invalidateHash(); });
    connect(this, &SelectionGroup::splineChanged, this, [this] { invalidateHash(); });
}

void SelectionGroup::connectSelection(const QSharedPointer<Selection>& selection)
{
    // The relays hold the selection weakly: a group never keeps a removed selection alive.
    const QWeakPointer<Selection> weak = selection;
    // The hash is marked stale before the relayed signals go out, so a listener that calls hash()
    // from its slot gets a value for the new interval.
    connect(selection.data(), &Selection::changed, this, [this, weak] {
        invalidateHash();
        emit selectionsChanged();
        emit selectionChanged(weak.toStrongRef());
    });
    connect(selection.data(), &Selection::propertyChanged, this, [this] { emit selectionPropertiesChanged(); });
}

QVariant SelectionGroup::namedProperty(const char* name) const
{
    // A declared property ("name", "type", …) is read through its getter, which takes the lock itself.
    if (metaObject()->indexOfProperty(name) >= 0)
        return QObject::property(name);
    // A dynamic property has no getter that would lock, so the lock is taken here. Code that
    // already holds m_mutex must call QObject::property() itself, as write() does, or it would
    // wait on its own lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    return QObject::property(name);
}

void SelectionGroup::setNamedProperty(const char* name, const QVariant& value)
{
    if (metaObject()->indexOfProperty(name) >= 0) {
        QObject::setProperty(name, value);
    } else {
        // Setting a dynamic property sends a QDynamicPropertyChangeEvent at once, with the lock
        // still held; a handler of that event must not call back into methods that lock. An
        // invalid value removes the property.
        std::lock_guard<std::mutex> lock(m_mutex);
        QObject::setProperty(name, value);
    }
    invalidateHash();
}

int SelectionGroup::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_selections.size();
}

int SelectionGroup::countWithoutComponents() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(std::count_if(m_selections.begin(), m_selections.end(), [](const QSharedPointer<Selection>& s) {
        // A selection counts when it has no links or is itself marked as linked. This runs under
        // the group's lock, so neither of the two calls may lead back into a locking method of the
        // group.
        return !s->hasLinks() || s->isLinked();
    }));
}

SelectionGroup::SelectionGroupType SelectionGroup::type() const
{
    return SelectionGroupType(enumValue<SelectionGroupType>(namedProperty("Type")));
}

void SelectionGroup::setType(SelectionGroupType type)
{
    setNamedProperty("Type", QVariant::fromValue(type));
    emit changed();
}

Interpolator::InterpolatorType SelectionGroup::splineType() const
{
    return Interpolator::InterpolatorType(enumValue<Interpolator::InterpolatorType>(namedProperty("SplineType")));
}

void SelectionGroup::setSplineType(Interpolator::InterpolatorType st)
{
    setNamedProperty("SplineType", QVariant::fromValue(st));
    emit splineChanged();
}

QString SelectionGroup::name() const
{
    // Property names are case-sensitive: "Name" is the stored dynamic property, while "name" is
    // the declared one that this getter serves. Asking for "name" here would call the getter again
    // without end.
    return namedProperty("Name").toString();
}

void SelectionGroup::setName(const QString& name)
{
    setNamedProperty("Name", name);
    emit changed();
}

void SelectionGroup::emitChanged()
{
    emit changed();
}

void SelectionGroup::emitSelectionsChanged()
{
    emit selectionsChanged();
}

// The selection's own group pointer is left as it is; addSelections() is the one that sets it. A
// null selection is ignored, and silent suppresses the group's changed() but not the relays
// connected here.
void SelectionGroup::addSelection(QSharedPointer<Selection> selection, bool silent)
{
    if (!selection)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_selections.append(selection);
        // Called with the lock held, here and elsewhere, so invalidateHash() must not take
        // m_mutex.
        invalidateHash();
        std::sort(m_selections.begin(), m_selections.end(), &Selection::lessThanForSortByStart);
    }
    connectSelection(selection);
    if (!silent)
        emit changed();
}

// Must be called without the lock, since name() takes it. The look-up goes by the current name, so
// the group has to be known to its data manager under that name.
QSharedPointer<SelectionGroup> SelectionGroup::sharedSelf() const
{
    // The data manager's group of this name; a group without a data manager has only itself, when
    // a shared pointer holds it.
    if (m_dataManager)
        return m_dataManager->selectionGroup(name());
    return const_cast<SelectionGroup*>(this)->sharedFromThis();
}

void SelectionGroup::addSelections(const QList<QSharedPointer<Selection>>& list, bool silent)
{
    QSharedPointer<SelectionGroup> self;
    // A separate flag, because a null self is a possible result of the look-up and must not cause
    // another one for each selection. A list of nulls alone causes no look-up.
    bool selfKnown = false;
    for (const auto& selection : list) {
        if (!selection)
            continue;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_selections.append(selection);
            invalidateHash();
        }
        if (!selfKnown) {
            self = sharedSelf();
            selfKnown = true;
        }
        // Runs outside the lock, as the selection may call into its group while its group changes.
        // The relays are connected afterwards, so a signal caused by setting the group does not
        // pass through the connection made here.
        selection->setGroup(self);
        connectSelection(selection);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // One sort after the loop instead of one per selection. Sorting moves entries, so an index
        // used with selection(int) holds only until the next addition.
        std::sort(m_selections.begin(), m_selections.end(), &Selection::lessThanForSortByEnd);
    }
    if (!silent)
        emit changed();
}

// Selections taken out of the list are let go only after the lock is released: a selection that
// goes with them may call back into the group while it is destroyed.

bool SelectionGroup::removeSelection(QSharedPointer<Selection> selection, bool silent)
{
    bool removed = false;
    QSharedPointer<Selection> taken;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Drops both relays made by connectSelection(), since their context object is this group.
        // It happens even if the selection turns out not to be in the list, in which case the
        // method returns false and emits nothing.
        if (selection)
            disconnect(selection.data(), nullptr, this, nullptr);
        const int at = m_selections.indexOf(selection);
        removed = at >= 0;
        if (removed) {
            taken = m_selections.takeAt(at);
            invalidateHash();
        }
    }
    taken.reset();
    if (removed && !silent)
        emit changed();
    return removed;
}

void SelectionGroup::removeSelections(const QList<QSharedPointer<Selection>>& list)
{
    QList<QSharedPointer<Selection>> taken;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A set of the pointers to go: one look-up per selection, not a scan of the list.
        std::unordered_set<const Selection*> going;
        going.reserve(size_t(list.size()));
        for (const auto& s : list)
            going.insert(s.data());
        QList<QSharedPointer<Selection>> kept;
        kept.reserve(m_selections.size());
        // One pass splits the list and keeps its order, so no new sort is needed: from a, b, c
        // with b to go, taken holds b and kept holds a, c. Nulls and selections that are not in
        // the group have no effect, yet changed() is emitted all the same.
        for (const auto& s : qAsConst(m_selections))
            (going.count(s.data()) ? taken : kept).append(s);
        // After the swap kept holds the old list and is destroyed while the lock is still held. No
        // selection dies with it, because m_selections and taken together still hold all of them.
        m_selections.swap(kept);
        invalidateHash();
    }
    taken.clear();
    emit changed();
}

void SelectionGroup::clearSelections()
{
    QList<QSharedPointer<Selection>> taken;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        taken.swap(m_selections);
        invalidateHash();
    }
    taken.clear();
    emit changed();
}

QSharedPointer<Selection> SelectionGroup::selection(int index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= m_selections.size())
        throw std::runtime_error(tr("The specified selection index is out of bounds.").toStdString());
    return m_selections.at(index);
}

// Scans the list and returns the first match or a null pointer. selection(const QUuid&) is the
// variant that throws instead, while read() relies on the null to skip links it cannot resolve.
QSharedPointer<Selection> SelectionGroup::findSelection(const QUuid& uuid) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& s : m_selections)
        if (s->uuid() == uuid)
            return s;
    return QSharedPointer<Selection>();
}

QSharedPointer<Selection> SelectionGroup::selection(const QUuid& uuid) const
{
    const QSharedPointer<Selection> found = findSelection(uuid);
    if (!found)
        throw std::runtime_error(
            (tr("A selection with UUID = ") + uuid.toString() + tr(" does not exist.")).toStdString());
    return found;
}

QList<QSharedPointer<Selection>> SelectionGroup::selections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy is implicitly shared and so cheap. Callers can walk through it without the lock,
    // even while the group's own list changes.
    return m_selections;
}

unsigned int SelectionGroup::hash(unsigned int seed) const
{
    // The flag is cleared before the values are read: a change that comes in during the
    // computation sets it again, and the next call computes anew. Clearing it at the end would
    // lose that change.
    if (m_hashStale.exchange(false)) {
        const QList<QSharedPointer<Selection>> list = selections();
        unsigned int sum = 0;
        // A plain sum does not depend on the order of the list, so a different sort gives the same
        // hash. Overflow simply wraps, as the type is unsigned. Names and comments of the
        // selections do not enter.
        for (const auto& s : list)
            sum += qHash(s->startTimestamp(), 0) + qHash(s->endTimestamp(), 0);
        const unsigned int n = unsigned(list.size());
        const unsigned int t = unsigned(int(splineType()));
        m_hash = (seed ^ n) + qHash(name(), seed) + (seed ^ t) + sum;
    }
    return m_hash;
}

// These texts are written as "Group Type" and compared in read(), so they are part of the file
// format: they are not translated, and changing one would make existing files lose that match.
QString SelectionGroup::groupTypeText(SelectionGroupType type)
{
    switch (type) {
    case sgBaseline: return QStringLiteral("Baseline");
    case sgReferenceMaterial: return QStringLiteral("Reference Material");
    case sgSample: return QStringLiteral("Sample");
    }
    return QString();
}

void SelectionGroup::write(QJsonObject& json) const
{
    QJsonArray selectionsArray;
    QVariantMap map;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Each selection's record on its own (a day's groups hold hundreds): a long group's records
        // are made on a few threads, then gathered in the group's order.
        std::vector<QJsonObject> records(static_cast<size_t>(m_selections.size()));
        const int n = m_selections.size();
        // One thread per full 128 selections, at most 8 and at most the number of cores: 100
        // selections give 0, raised to 1, 300 give 2, and 2000 give 15, cut to 8.
        // hardware_concurrency() may return 0, which the outer max also covers.
        const int threads = std::max(1, std::min({int(std::thread::hardware_concurrency()), 8, n / 128}));
        std::atomic<int> next{0};
        std::exception_ptr failure;
        std::mutex failureMutex;
        // Threads draw indexes from the shared counter, and each index is handed out once, so
        // every record has a single writer and needs no lock. The calling thread holds m_mutex
        // throughout, so Selection::write() must not call a locking method of the group: a helper
        // would wait for the lock while the caller waits for the helper.
        const auto work = [&] {
            for (int i = next++; i < n; i = next++) {
                try {
                    m_selections.at(i)->write(records[size_t(i)]);
                } catch (...) {
                    // An exception that left a std::thread would end the program, so the first one
                    // is kept and rethrown by the caller after the join. Setting next to n stops
                    // further indexes from being handed out; records already begun are finished.
                    std::lock_guard<std::mutex> failed(failureMutex);
                    if (!failure) failure = std::current_exception();
                    next = n;
                }
            }
        };
        std::vector<std::thread> helpers;
        for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
        work();
        // The join must come before the rethrow: destroying a thread that is still joinable ends
        // the program, and the helpers use local variables of this method.
        for (std::thread& helper : helpers) helper.join();
        if (failure) std::rethrow_exception(failure);
        for (const QJsonObject& o : records) selectionsArray.append(o);
        for (const QByteArray& key : dynamicPropertyNames())
            map.insert(QString::fromUtf8(key), QObject::property(key.constData()));
    }
    // type() takes the lock, so it is called after the block above has released it.
    const int t = int(type());
    if (t == sgBaseline || t == sgReferenceMaterial || t == sgSample)
        map.insert(QStringLiteral("Group Type"), groupTypeText(SelectionGroupType(t)));
    map.insert(QStringLiteral("Type"), enumName<SelectionGroupType>(map.value(QStringLiteral("Type"))));
    if (map.contains(QStringLiteral("SplineType"))) {
        const QVariant spline = enumName<Interpolator::InterpolatorType>(map.value(QStringLiteral("SplineType")));
        map.insert(QStringLiteral("SplineType"), spline);
        // The same name is stored under both keys: read() takes "SplineType" as a raw property and
        // then lets a known "Spline Type" replace it with a typed value.
        map.insert(QStringLiteral("Spline Type"), spline);
    }
    json[QStringLiteral("Selections")] = selectionsArray;
    json[QStringLiteral("Properties")] = QJsonObject::fromVariantMap(map);
}

void SelectionGroup::read(const QJsonObject& json)
{
    {
        // The outer block ends after the lock is released and before new selections are made, so
        // the old ones are let go there, without the lock.
        QList<QSharedPointer<Selection>> taken;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            taken.swap(m_selections);
            invalidateHash();
        }
    }
    const QSharedPointer<SelectionGroup> self = sharedSelf();

    QList<QSharedPointer<Selection>> list;
    for (const QJsonValue& v : json.value(QStringLiteral("Selections")).toArray()) {
        auto s = QSharedPointer<Selection>::create(self, false);
        // An object can be moved only from the thread it lives in, which here is the thread that
        // has just created it. When a file is read on a worker thread, queued calls to the
        // selection then run in the application's main thread.
        if (QCoreApplication::instance() && s->thread() != QCoreApplication::instance()->thread())
            s->moveToThread(QCoreApplication::instance()->thread());
        s->read(v.toObject());
        list.append(s);
    }
    // Has to come before the links are restored, as findSelection() searches the group's list.
    addSelections(list, false);

    const QJsonObject properties = json.value(QStringLiteral("Properties")).toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        if (it.key() == QLatin1String("Group Type"))
            continue;
        QVariant value = it.value().toVariant();
        // NaN is written as null; the internal value is a number.
        if (it.value().isNull() && it.key() == QLatin1String("Internal value"))
            value = std::numeric_limits<double>::quiet_NaN();
        setNamedProperty(it.key().toUtf8().constData(), value);
    }
    invalidateHash();

    const QString groupType = properties.value(QStringLiteral("Group Type")).toString();
    // The loop above may have left "Type" as plain text; a known group text replaces it with a
    // typed value. With an unknown text the stored value stays and type() decodes it through
    // enumValue().
    for (SelectionGroupType t : {sgBaseline, sgReferenceMaterial, sgSample}) {
        if (groupType == groupTypeText(t)) {
            setNamedProperty("Type", QVariant::fromValue(t));
            emit changed();
            break;
        }
    }

    const QString splineText = properties.value(QStringLiteral("Spline Type")).toString();
    if (readableSplineTypeTexts().contains(splineText)) {
        const int value = enumValue<Interpolator::InterpolatorType>(splineText);
        setNamedProperty("SplineType", QVariant::fromValue(Interpolator::InterpolatorType(value)));
        emit splineChanged();
    }

    // A damaged file may link a selection to itself or in a circle; such links are dropped with an
    // error, since the interval of a linked selection that contains itself can never be formed.
    const auto refuseLink = [this](const QSharedPointer<Selection>& s, const QString& linkId) {
        OvLog().errorWithOrigin(tr("The selection %1 of group %2 was not linked to %3: a selection cannot be linked "
                                   "to itself or to a selection that links back to it.")
                                    .arg(s->property(QStringLiteral("UUID")).toString(), name(), linkId),
                                QString::fromUtf8(Q_FUNC_INFO));
    };
    // A second pass, because a link may name a selection that stands later in the file.
    for (const auto& s : selections()) {
        const QVariantMap info = s->property(QStringLiteral("LinkInfo")).toMap();
        if (info.value(QStringLiteral("IsLinked")).toBool()) {
            QList<QSharedPointer<Selection>> links;
            for (const QVariant& id : info.value(QStringLiteral("Links")).toList()) {
                const auto found = findSelection(QUuid(id.toString()));
                if (!found)
                    continue;
                // Checked against the links formed so far: if A has already taken B, and B lists A
                // and C, then A is refused and B still gets C. An id without a selection is
                // skipped silently.
                if (!s->canLink(found)) {
                    refuseLink(s, id.toString());
                    continue;
                }
                links.append(found);
            }
            s->setLinked(true);
            s->setLinkedSelections(links, false);
        } else {
            const QString linkedId = info.value(QStringLiteral("LinkedSelection")).toString();
            if (!linkedId.isEmpty()) {
                const auto found = findSelection(QUuid(linkedId));
                if (!found) {
                    OvLog().warningWithOrigin(tr("Could not find linked selection %1 for %2")
                                                  .arg(linkedId, s->property(QStringLiteral("UUID")).toString()),
                                              QString::fromUtf8(Q_FUNC_INFO));
                    continue;
                }
                if (found == s)
                    refuseLink(s, linkedId);
                else
                    s->setLinkedSelection(found, false);
            }
        }
        // The ids are no longer needed once the links are formed. A selection whose linked
        // selection was not found has left this pass earlier and keeps its "LinkInfo".
        s->removeProperty(QStringLiteral("LinkInfo"));
    }
}

QList<QSharedPointer<Selection>> SelectionGroup::selections(const QString& filterExpression) const
{
    if (filterExpression.trimmed().isEmpty())
        return selections();
    // The filter works on a copy of the list with the lock released, so its predicates may call
    // back into the group. Its std::runtime_error for an unreadable expression passes on to the
    // caller.
    return filterSelections(m_dataManager, selections(), filterExpression);
}

#include "moc_selectiongroup.cpp"
