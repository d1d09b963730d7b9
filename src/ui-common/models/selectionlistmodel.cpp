/*
 * Holds two list models that read the data manager's records live instead of copying them. The
 * first shows the selections of the group given to setGroup and stores just the row count last
 * announced to the views, which lets onSelectionsChanged tell a repaint from a change of rows. The
 * second lists the groups themselves. Because nothing is cached, an empty reset after a change is
 * enough to make the views read the new state.
 */
#include "models/selectionlistmodel.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "sessionmanager.h"

#include <QColor>
#include <QDebug>
#include <QMimeData>

namespace {
const QString kSelectionListMime = QStringLiteral("application/vnd.text.list");
}

SelectionListModel::SelectionListModel(QObject* parent) : QAbstractListModel(parent)
{
    // Connected before any view, so the count is taken before views reread the rows.
    connect(this, &QAbstractItemModel::modelReset, this, &SelectionListModel::rememberShownCount);
    attach();
    // A new session replaces the data manager and its groups: show nothing and follow the new one.
    connect(&Session(), &SessionManager::endSessionReset, this, [this] {
        attach();
        setGroup({});
    });
}

void SelectionListModel::attach()
{
    // Dropping the connections to the former manager first keeps a repeated call from making each
    // signal arrive twice.
    if (m_attached) disconnect(m_attached.data(), nullptr, this, nullptr);
    m_attached = Session().data();
    if (!m_attached) return;
    connect(m_attached.data(), &DataManager::selectionsChanged, this, &SelectionListModel::onSelectionsChanged);
    connect(m_attached.data(), &DataManager::selectionGroupChanged, this, &SelectionListModel::onSelectionGroupChanged);
}

void SelectionListModel::onSelectionsChanged()
{
    if (m_group && m_attached && m_attached->selectionGroups().isEmpty()) {
        // The shown group is gone with the last group: the rows change, so the views are reset
        // rather than only repainted.
        setGroup({});
        return;
    }
    // A repaint of every row; when the group's count moved since the views last learned it, the
    // rows changed and a reset tells them so.
    if (m_group && m_group->count() != m_shownCount) {
        beginResetModel();
        endResetModel();
        return;
    }
    // With 3 rows shown and 3 selections still in the group, rows 0 to 2 are repainted, which also
    // covers a selection swapped for another. With no rows shown there is no last row to name,
    // hence the test.
    if (m_shownCount > 0) emit dataChanged(index(0, 0), index(m_shownCount - 1, 0), {});
}

void SelectionListModel::onSelectionGroupChanged(QSharedPointer<SelectionGroup> g)
{
    // Changes to other groups are ignored. The null test matters as well: a null argument would
    // otherwise equal an unset m_group and cause a needless reset.
    if (g && g == m_group) {
        beginResetModel();
        endResetModel();
    }
}

void SelectionListModel::setGroup(QSharedPointer<SelectionGroup> g)
{
    beginResetModel();
    // The group is exchanged between the two reset calls, so rememberShownCount, which
    // endResetModel triggers, already counts the new group. A null group empties the list.
    m_group = g;
    endResetModel();
}

int SelectionListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_group) return 0;
    // This is the live count. It can differ from m_shownCount between a change in the group and
    // the reset that announces it.
    return m_group->count();
}

void SelectionListModel::rememberShownCount()
{
    m_shownCount = m_group ? m_group->count() : 0;
}

QVariant SelectionListModel::data(const QModelIndex& index, int role) const
{
    // The row is tested against the live count, because a view may still ask for a row that the
    // group has already lost.
    if (!index.isValid() || index.model() != this || !m_group || index.row() < 0 || index.row() >= m_group->count())
        return {};
    const QSharedPointer<Selection> s = m_group->selection(index.row());
    if (!s) return {};
    const auto status = s->errorStatus();
    switch (role) {
    case Qt::DisplayRole:
        // An unnamed selection is shown by its group and its row, counted from 0: the first one in
        // a group called "Glass" reads "Glass 0". The text therefore changes when the selection
        // moves to another row.
        return s->name().isEmpty() ? QStringLiteral("%1 %2").arg(m_group->name()).arg(index.row()) : s->name();
    case Qt::DecorationRole:
        if (status == Selection::sesWARNING) return CUI().icon(0xF06A, {{QStringLiteral("color"), QColor(255, 255, 0)}});
        if (status == Selection::sesERROR) return CUI().icon(0xF071, {{QStringLiteral("color"), QColor(255, 0, 0)}});
        return {};
    case Qt::ToolTipRole:
        if (status == Selection::sesWARNING || status == Selection::sesERROR) return s->errorMessage();
        return {};
    case Qt::UserRole: return QVariant::fromValue(s);
    default: return {};
    }
}

QStringList SelectionListModel::mimeTypes() const
{
    return {kSelectionListMime};
}

QMimeData* SelectionListModel::mimeData(const QModelIndexList& indexes) const
{
    auto* mime = new QMimeData;
    QStringList entries;
    for (const QModelIndex& index : indexes) {
        // Invalid indexes and rows without a selection are skipped, so there can be fewer entries
        // than indexes.
        if (!index.isValid()) continue;
        const auto s = index.data(Qt::UserRole).value<QSharedPointer<Selection>>();
        if (!s) continue;
        const auto g = s->group();
        entries << (g ? g->name() : QString()) + QStringLiteral("::") + s->property("UUID").toString();
    }
    mime->setData(kSelectionListMime, QByteArray());
    mime->setText(entries.join(QLatin1Char(';')));
    qDebug() << entries;
    return mime;
}

Qt::ItemFlags SelectionListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractListModel::flags(index);
    if (index.isValid()) f |= Qt::ItemIsDragEnabled;
    return f;
}

QModelIndexList SelectionListModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                          Qt::MatchFlags flags) const
{
    // Selections are compared by pointer. start, hits and flags have no effect on this search,
    // which covers every row; other roles use Qt's own search.
    if (role == Qt::UserRole && value.canConvert<QSharedPointer<Selection>>()) {
        const auto wanted = value.value<QSharedPointer<Selection>>();
        QModelIndexList found;
        for (int r = 0; r < rowCount(); ++r)
            if (index(r, 0).data(Qt::UserRole).value<QSharedPointer<Selection>>() == wanted) found << index(r, 0);
        return found;
    }
    return QAbstractItemModel::match(start, role, value, hits, flags);
}

SelectionGroupListModel::SelectionGroupListModel(QObject* parent)
    : QAbstractListModel(parent), m_dataManager(Session().data())
{
    if (m_dataManager) {
        // This connection is looked up by name at run time, so renaming refresh or the signal
        // would still compile but no longer connect.
        connect(m_dataManager.data(), SIGNAL(selectionGroupsChanged()), this, SLOT(refresh()));
        // Qt clears a QPointer before destroyed is emitted, so m_dataManager is already null when
        // refresh runs and the views then see an empty list.
        connect(m_dataManager.data(), &QObject::destroyed, this, &SelectionGroupListModel::refresh);
    }
}

int SelectionGroupListModel::rowCount(const QModelIndex& parent) const
{
    // A list: rows have no children.
    if (parent.isValid()) return 0;
    return m_dataManager ? m_dataManager->selectionGroups().size() : 0;
}

QVariant SelectionGroupListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || !m_dataManager) return {};
    // Rows follow the manager's own order, not the sorted order of the group table, so a row
    // number must not be carried over from one model to the other. A null group still takes up a
    // row, but that row has no data.
    const auto groups = m_dataManager->selectionGroups();
    if (index.row() < 0 || index.row() >= groups.size() || !groups.at(index.row())) return {};
    const auto& g = groups.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return g->name();
    case CountRole: return g->count();
    default: return {};
    }
}

QVariant SelectionGroupListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    return orientation == Qt::Horizontal ? QStringLiteral("Column %1").arg(section) : QStringLiteral("Row %1").arg(section);
}

Qt::ItemFlags SelectionGroupListModel::flags(const QModelIndex& index) const
{
    // This skips the version in QAbstractListModel, which would add Qt::ItemNeverHasChildren.
    return QAbstractItemModel::flags(index);
}

QHash<int, QByteArray> SelectionGroupListModel::roleNames() const
{
    return {{NameRole, "name"}, {CountRole, "count"}};
}

QVariantMap SelectionGroupListModel::get(int row) const
{
    QVariantMap map;
    const auto names = roleNames();
    // Walking roleNames means that a role added there appears in the map as well. For a row out of
    // range the index is invalid, so the map still has its keys but their values are invalid.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(QString::fromUtf8(it.value()), data(index(row, 0), it.key()));
    return map;
}

void SelectionGroupListModel::refresh()
{
    beginResetModel();
    endResetModel();
}
