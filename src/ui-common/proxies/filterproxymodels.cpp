/*
 * Row filters for two trees and for the selection list. The tree proxies share treeRowAccepted,
 * which calls back into the proxy's own filterAcceptsRow for the children and so walks down the
 * subtree. The selection proxy tests the kind first and the text afterwards, so a row has to pass
 * both.
 */
#include "proxies/filterproxymodels.h"

#include "records/selection.h"

#include <functional>

namespace {

// One body for both trees: a row is kept when a child is kept (the proxy's own filter, recursively),
// else when its filter-role text matches the expression; an empty expression leaves it to the base.
bool treeRowAccepted(const QSortFilterProxyModel& proxy, int sourceRow, const QModelIndex& sourceParent,
                     const std::function<bool(int, const QModelIndex&)>& filter,
                     const std::function<bool(int, const QModelIndex&)>& base)
{
    const QAbstractItemModel* source = proxy.sourceModel();
    if (!source)
        return false;
    const QModelIndex index = source->index(sourceRow, proxy.filterKeyColumn(), sourceParent);
    if (index.isValid()) {
        // The first accepted child settles it. A leaf has no children and ends the recursion. The
        // rule works upwards only: a child of a matching group still needs a match in itself or
        // below it.
        const int children = source->rowCount(index);
        for (int i = 0; i < children; ++i)
            if (filter(i, index))
                return true;
    }
    const QString text = source->data(index, proxy.filterRole()).toString();
    const QRegExp expression = proxy.filterRegExp();
    if (expression.isEmpty())
        return base(sourceRow, sourceParent);
    return text.contains(expression);
}

} // namespace

ChannelTreeProxyModel::ChannelTreeProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

bool ChannelTreeProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // The shared function is no member, so these lambdas give it access to the protected filters.
    // The first must call this class's override, or deeper levels would not be searched; the
    // second names the base explicitly to avoid endless recursion.
    return treeRowAccepted(
        *this, sourceRow, sourceParent, [this](int r, const QModelIndex& p) { return filterAcceptsRow(r, p); },
        [this](int r, const QModelIndex& p) { return QSortFilterProxyModel::filterAcceptsRow(r, p); });
}

RMTreeProxyModel::RMTreeProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

bool RMTreeProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // The same two callbacks as in the channel tree, bound to this class's override.
    return treeRowAccepted(
        *this, sourceRow, sourceParent, [this](int r, const QModelIndex& p) { return filterAcceptsRow(r, p); },
        [this](int r, const QModelIndex& p) { return QSortFilterProxyModel::filterAcceptsRow(r, p); });
}

SelectionListProxyModel::SelectionListProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

bool SelectionListProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_type == All)
        return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    const QModelIndex index = sourceModel()->index(sourceRow, filterKeyColumn(), sourceParent);
    const auto selection = index.data(Qt::UserRole).value<QSharedPointer<Selection>>();
    // A row that carries no selection appears only under All.
    if (!selection)
        return false;
    bool kept = false;
    switch (m_type) {
    case Normal: kept = !selection->isLinked(); break;
    case Linked: kept = selection->isLinked(); break;
    // The error and warning kinds look at the status alone, so linked and unlinked selections both
    // qualify.
    case HasError: kept = selection->errorStatus() == Selection::sesERROR; break;
    case HasWarning: kept = selection->errorStatus() == Selection::sesWARNING; break;
    default: kept = false; break;
    }
    return kept && QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}
