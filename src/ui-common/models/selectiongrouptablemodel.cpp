/*
 * Presents the data manager's selection groups as an editable two-column table that also takes
 * drops of selections. The rows are a sorted copy in m_groups, renewed as a whole by
 * updateSortedGroups; groupAt turns an index into a group for data, setData and flags, so they
 * share one range check. attach and detach decide which manager's change signal triggers a
 * renewal, and the session's import and reset signals drive those two. Edits of a name or spline
 * type go straight to the group, whereas a drop goes through the undo stack.
 */
#include "models/selectiongrouptablemodel.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "datamanager/datamanager.h"
#include "interpolators/interpolator.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "undo/moveselectioncommand.h"

#include <QColor>
#include <QDebug>
#include <QMessageBox>
#include <QMetaEnum>
#include <QMimeData>
#include <QUndoStack>
#include <QUuid>

#include <algorithm>
#include <exception>

namespace {
const QString kSelectionListMime = QStringLiteral("application/vnd.text.list");

// The worst check state among the group's selections; the scan stops at the first error.
Selection::SelectionErrorStatus worstState(const QSharedPointer<SelectionGroup>& group)
{
    // A warning is only noted, since a later selection may still hold an error: warning, then
    // error gives error, while warning, then OK gives warning. An empty group counts as OK.
    Selection::SelectionErrorStatus worst = Selection::sesOK;
    for (const auto& s : group->selections()) {
        if (!s) continue;
        if (s->errorStatus() == Selection::sesERROR) return Selection::sesERROR;
        if (s->errorStatus() == Selection::sesWARNING) worst = Selection::sesWARNING;
    }
    return worst;
}

// The interpolator type a value names, or false when it names none.
bool toInterpolatorType(const QVariant& value, Interpolator::InterpolatorType& type)
{
    if (value.userType() == qMetaTypeId<Interpolator::InterpolatorType>()) {
        type = value.value<Interpolator::InterpolatorType>();
        return true;
    }
    const QMetaEnum meta = QMetaEnum::fromType<Interpolator::InterpolatorType>();
    bool ok = false;
    int number = value.toInt(&ok);
    // Text that is no number is tried as an enumerator name. Text such as "2" has already become a
    // number above; the next line then refuses a number that no enumerator has.
    if (!ok && value.type() == QVariant::String) number = meta.keyToValue(value.toString().toLatin1().constData(), &ok);
    if (!ok || !meta.valueToKey(number)) return false;
    type = Interpolator::InterpolatorType(number);
    return true;
}
} // namespace

// Only connections are made here, so the table has no rows until updateSortedGroups first runs.
// Staying detached during an import keeps the group signals sent meanwhile from rebuilding the
// table each time.
SelectionGroupTableModel::SelectionGroupTableModel(QObject* parent) : QAbstractTableModel(parent)
{
    attach();
    connect(&Session(), &SessionManager::beginSessionImport, this, &SelectionGroupTableModel::detach);
    connect(&Session(), &SessionManager::finishedSessionImport, this, &SelectionGroupTableModel::attach);
    // A new session replaces the data manager: drop the old rows and follow the new one.
    connect(&Session(), &SessionManager::endSessionReset, this, [this] {
        attach();
        updateSortedGroups();
    });
}

void SelectionGroupTableModel::attach()
{
    // Detaching first keeps a repeated call from connecting the same manager twice, which would
    // run every update twice.
    detach();
    m_attached = Session().data();
    // Queued, so the rebuild waits until control is back in the event loop. If an edit in setData
    // makes the manager report a change, the model is not reset under the index that setData still
    // has to announce.
    if (m_attached)
        connect(m_attached.data(), &DataManager::selectionGroupsChanged, this,
                &SelectionGroupTableModel::updateSortedGroups, Qt::QueuedConnection);
}

void SelectionGroupTableModel::detach()
{
    // m_attached is a QPointer and turns null when the manager is deleted, so a dead object is
    // never passed to disconnect. The session's own connections to this model stay.
    if (m_attached) QObject::disconnect(m_attached.data(), nullptr, this, nullptr);
    m_attached.clear();
}

void SelectionGroupTableModel::updateSortedGroups()
{
    // The flag stays true until endResetModel has returned, so slots run by either reset signal
    // can learn from isResetting that a rebuild is under way.
    m_resetting = true;
    beginResetModel();
    QList<QSharedPointer<SelectionGroup>> groups;
    if (DataManager* data = Session().data()) groups = data->selectionGroups();
    // Null entries go before the sort because the comparison dereferences both sides. It also
    // means that a null from groupAt stands for a bad index and nothing else.
    groups.removeAll(QSharedPointer<SelectionGroup>());
    // Types sort by enum value, so the order of the enumerators decides which block comes first.
    // Names compare case-sensitively: "Zebra" comes before "apple".
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        if (a->type() != b->type()) return int(a->type()) < int(b->type());
        return a->name() < b->name();
    });
    m_groups = groups;
    endResetModel();
    m_resetting = false;
}

int SelectionGroupTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_groups.size();
}

int SelectionGroupTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QSharedPointer<SelectionGroup> SelectionGroupTableModel::groupAt(const QModelIndex& index) const
{
    // Indexes of another model, such as a proxy on top of this one, give a null pointer too. The
    // column is not checked here, so callers do that themselves.
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= m_groups.size()) return {};
    return m_groups.at(index.row());
}

QVariant SelectionGroupTableModel::data(const QModelIndex& index, int role) const
{
    const QSharedPointer<SelectionGroup> g = groupAt(index);
    if (!g || index.column() > 1) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (index.column() == 0) return g->name();
        if (g->type() != SelectionGroup::sgSample) return QVariant::fromValue(g->splineType());
        return {};
    case Qt::DecorationRole: {
        if (index.column() != 0) return {};
        // A warning or error takes the place of the type icon.
        switch (worstState(g)) {
        case Selection::sesERROR: return CUI().icon(0xF071, {{QStringLiteral("color"), QColor(255, 0, 0)}});
        case Selection::sesWARNING: return CUI().icon(0xF06A, {{QStringLiteral("color"), QColor(255, 255, 0)}});
        default: break;
        }
        switch (g->type()) {
        case SelectionGroup::sgBaseline: return CUI().icon(0xF063);
        case SelectionGroup::sgReferenceMaterial: return CUI().icon(0xF091);
        case SelectionGroup::sgSample: return CUI().icon(0xF140);
        }
        return {};
    }
    case Qt::ToolTipRole:
        if (index.column() == 0 && worstState(g) == Selection::sesERROR)
            return tr("There is an error with a selection in this group. Please check the selections in this group to "
                      "fix this error.");
        return {};
    case Qt::UserRole: return QVariant::fromValue(g);
    default: return {};
    }
}

bool SelectionGroupTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const QSharedPointer<SelectionGroup> g = groupAt(index);
    if (role != Qt::EditRole || !g || index.column() > 1) return false;
    qDebug() << Q_FUNC_INFO << index << value.toString() << role;
    // An unchanged value stops here, before the uniqueness check. That check would otherwise find
    // the group's own name in the list and warn when an editor is closed without a change.
    if (value == data(index, role)) return false;
    const QString text = value.toString();
    if (text.isEmpty()) {
        if (index.column() == 0)
            frontdialogs::warning(nullptr, tr("Invalid name"), tr("Selection group names cannot be empty."), QMessageBox::Ok);
        return false;
    }
    if (index.column() == 0) {
        DataManager* data = Session().data();
        if (data && data->selectionGroupNames().contains(text)) {
            frontdialogs::warning(nullptr, tr("Invalid name"), tr("Selection groups must have unique names."), QMessageBox::Ok);
            return false;
        }
        // A reference material group can only take the name of a known material. Without a
        // reference material manager every new name is refused, and in both cases no message is
        // shown.
        if (g->type() == SelectionGroup::sgReferenceMaterial
            && !(Session().RMs() && Session().RMs()->referenceMaterialNames().contains(text)))
            return false;
        g->setName(text);
    } else if (g->type() != SelectionGroup::sgSample) {
        // A value that names no spline type is refused rather than stored as 0.
        Interpolator::InterpolatorType type;
        if (!toInterpolatorType(value, type)) return false;
        g->setSplineType(type);
    }
    emit dataChanged(index, index, {Qt::EditRole});
    return true;
}

QStringList SelectionGroupTableModel::mimeTypes() const
{
    return {kSelectionListMime};
}

Qt::DropActions SelectionGroupTableModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

bool SelectionGroupTableModel::dropMimeData(const QMimeData* mime, Qt::DropAction, int, int, const QModelIndex& parent)
{
    if (!mime || !mime->hasFormat(kSelectionListMime)) return false;
    // Only a drop onto an item, which arrives as parent, has a target. The row and column
    // arguments are ignored, so a drop between top-level rows yields a null group and is refused.
    const QSharedPointer<SelectionGroup> target = parent.data(Qt::UserRole).value<QSharedPointer<SelectionGroup>>();
    if (!target) {
        qDebug() << "Drop group was null?";
        return false;
    }
    DataManager* data = Session().data();
    if (!data) return false;
    const QString text = QString::fromUtf8(mime->data(kSelectionListMime));
    // Entries are handled one after another. When one cannot be resolved the method returns at
    // once, and the moves already pushed for earlier entries remain on the undo stack.
    for (const QString& entry : text.split(QLatin1Char(';'))) {
        const QStringList parts = entry.split(QStringLiteral("::"));
        const QString groupName = parts.first();
        const QString uuid = parts.last();
        qDebug() << "groupName" << groupName << "Uuid" << uuid;
        QSharedPointer<SelectionGroup> source;
        // A lookup that throws is treated like one that finds nothing, so the exception does not
        // pass into Qt's drag and drop code.
        try {
            source = data->selectionGroup(groupName);
        } catch (const std::exception&) {
            source.reset();
        }
        if (!source) {
            qDebug() << "Drag group was null?";
            return false;
        }
        QSharedPointer<Selection> selection;
        try {
            selection = source->selection(QUuid(uuid));
        } catch (const std::exception&) {
            selection.reset();
        }
        if (!selection) {
            qDebug() << "Selection was null?";
            return false;
        }
        // push takes ownership of the command and runs it at once, so each later entry is looked
        // up after the earlier moves have been made.
        CUI().undoStack()->push(new MoveSelectionCommand(selection, target, 0, 0, nullptr));
    }
    return true;
}

Qt::ItemFlags SelectionGroupTableModel::flags(const QModelIndex& index) const
{
    const QSharedPointer<SelectionGroup> g = groupAt(index);
    if (!g) return Qt::NoItemFlags;
    Qt::ItemFlags f = QAbstractTableModel::flags(index) | Qt::ItemIsDropEnabled;
    if (!(index.column() == 1 && g->type() == SelectionGroup::sgSample)) f |= Qt::ItemIsEditable;
    return f;
}

QModelIndexList SelectionGroupTableModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                                Qt::MatchFlags flags) const
{
    // Groups are compared by pointer, not by content. start, hits and flags have no effect on this
    // search: it covers every row and reports column 0.
    if (role == Qt::UserRole && value.canConvert<QSharedPointer<SelectionGroup>>()) {
        const auto wanted = value.value<QSharedPointer<SelectionGroup>>();
        QModelIndexList found;
        for (int r = 0; r < m_groups.size(); ++r)
            if (m_groups.at(r) == wanted) found << index(r, 0);
        return found;
    }
    return QAbstractItemModel::match(start, role, value, hits, flags);
}
