/*
 * Keeps a two-level tree in step with the data manager: three fixed type nodes under a hidden
 * root, with the channels as their children. A model index carries a pointer to its
 * ChannelTreeItem, so an item must not be deleted outside a reset or a row removal. refresh
 * rebuilds all channels and applies the filter, while refreshChannel and deleteChannel change
 * single rows to spare views a full reset. The type nodes last as long as the model, so m_input,
 * m_intermediate and m_output can be used without null checks.
 */
#include "models/channeltreemodel.h"

#include "datamanager/datamanager.h"
#include "records/timeseriesdata.h"

#include <QDebug>
#include <QFont>
#include <QRegularExpression>

#include <exception>

ChannelTreeItem::ChannelTreeItem(QSharedPointer<TimeSeriesData> c, ChannelTreeItem* p)
    : channel(std::move(c)), parent(p)
{
    // The name is copied here, so the node can still be found by name after the channel itself has
    // changed or gone.
    if (channel) name = channel->name();
}

ChannelTreeItem::ChannelTreeItem(const QString& n, ChannelTreeItem* p) : name(n), parent(p) {}

ChannelTreeItem::~ChannelTreeItem()
{
    // Deletes the whole subtree but does not take the item out of its parent's list; whoever
    // deletes a single item must do that first.
    qDeleteAll(children);
}

int ChannelTreeItem::row() const
{
    if (!parent) return 0;
    // A linear search for its own address, so the result follows insertions and removals without a
    // stored row number. The root, having no parent, counts as row 0.
    return parent->children.indexOf(const_cast<ChannelTreeItem*>(this));
}

ChannelTreeModel::ChannelTreeModel(DataManager* dataManager, QObject* parent)
    : QAbstractItemModel(parent), m_dataManager(dataManager)
{
    m_root = new ChannelTreeItem(QStringLiteral("Name"), nullptr);
    m_input = new ChannelTreeItem(QStringLiteral("Input"), m_root);
    m_intermediate = new ChannelTreeItem(QStringLiteral("Intermediate"), m_root);
    m_output = new ChannelTreeItem(QStringLiteral("Output"), m_root);
    // An item's constructor sets only its parent pointer; the parent's list of children has to be
    // filled separately, here and wherever an item is made.
    m_root->children << m_input << m_intermediate << m_output;
    if (dataManager) {
        connect(dataManager, SIGNAL(dataChanged()), this, SLOT(refresh()));
        connect(dataManager, SIGNAL(channelDeleted(QString)), this, SLOT(deleteChannel(QString)));
        connect(dataManager, SIGNAL(channelChanged(QString)), this, SLOT(refreshChannel(QString)));
        connect(dataManager, SIGNAL(channelCreated(QString)), this, SLOT(createChannel(QString)));
        // A session reset deletes the data manager: the tree then shows the empty type nodes.
        connect(dataManager, &QObject::destroyed, this, &ChannelTreeModel::refresh);
    }
    // Fills the tree with the channels that already exist, for which no signal will come.
    refresh();
}

ChannelTreeModel::~ChannelTreeModel()
{
    // Frees the type nodes and channel items too, through the item destructor.
    delete m_root;
}

QModelIndex ChannelTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // Checks the row and column against rowCount and columnCount, so the child access below stays
    // in range.
    if (!hasIndex(row, column, parent)) return {};
    ChannelTreeItem* node = parent.isValid() ? static_cast<ChannelTreeItem*>(parent.internalPointer()) : m_root;
    if (row < 0 || row >= node->children.size() || !node->children.at(row)) return {};
    return createIndex(row, column, node->children.at(row));
}

QModelIndex ChannelTreeModel::parent(const QModelIndex& index) const
{
    if (!index.isValid()) return {};
    auto* node = static_cast<ChannelTreeItem*>(index.internalPointer());
    ChannelTreeItem* p = node->parent;
    // Type nodes are top-level rows: their parent is reported as the invalid index, and the root
    // never gets an index of its own.
    if (!p || p == m_root) return {};
    // Children hang below column 0 by Qt convention, and rowCount follows the same rule.
    return createIndex(p->row(), 0, p);
}

int ChannelTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0) return 0;
    if (!parent.isValid()) return m_root->children.size();
    return static_cast<ChannelTreeItem*>(parent.internalPointer())->children.size();
}

int ChannelTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant ChannelTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    auto* node = static_cast<ChannelTreeItem*>(index.internalPointer());
    if (role == Qt::DisplayRole) return node->name;
    // Only the type nodes have the root as parent, so they alone are bold.
    if (role == Qt::FontRole && node->parent == m_root) {
        QFont font;
        font.setWeight(QFont::Bold);
        return font;
    }
    return {};
}

QVariant ChannelTreeModel::headerData(int, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return m_root->name;
    return {};
}

Qt::ItemFlags ChannelTreeModel::flags(const QModelIndex& index) const
{
    return QAbstractItemModel::flags(index);
}

QModelIndexList ChannelTreeModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                        Qt::MatchFlags flags) const
{
    // A valid start is left to Qt's own search. An invalid one searches the channels under all
    // three type nodes, in tree order, comparing for equality without regard to flags.
    if (start.isValid()) return QAbstractItemModel::match(start, role, value, hits, flags);
    QModelIndexList found;
    if (hits < 1) return found;
    for (ChannelTreeItem* typeItem : {m_input, m_intermediate, m_output}) {
        const QModelIndex parentIndex = typeIndex(typeItem);
        for (int row = 0; row < typeItem->children.size(); ++row) {
            const QModelIndex candidate = index(row, 0, parentIndex);
            if (data(candidate, role) == value) {
                found << candidate;
                if (found.size() >= hits) return found;
            }
        }
    }
    return found;
}

// Empties the type nodes but keeps them. Call it only between beginResetModel and endResetModel,
// because it invalidates the indexes of the channels without telling views.
void ChannelTreeModel::clearChannels()
{
    for (ChannelTreeItem* typeItem : {m_input, m_intermediate, m_output}) {
        qDeleteAll(typeItem->children);
        typeItem->children.clear();
    }
}

void ChannelTreeModel::refresh()
{
    beginResetModel();
    clearChannels();
    if (m_dataManager) {
        // The pattern is searched anywhere in the name and is case-sensitive: "Beam" keeps
        // "TotalBeam" but not "beam1".
        const QRegularExpression expression(m_filter);
        const std::pair<TimeSeriesData::TimeSeriesType, ChannelTreeItem*> types[] = {
            {TimeSeriesData::tsInput, m_input},
            {TimeSeriesData::tsIntermediate, m_intermediate},
            {TimeSeriesData::tsOutput, m_output}};
        for (const auto& [type, node] : types) {
            for (const auto& channel : m_dataManager->timeSeriesList(type, QVariantMap())) {
                // An invalid pattern matches nothing.
                if (channel && expression.isValid() && channel->name().contains(expression))
                    node->children.append(new ChannelTreeItem(channel, node));
            }
        }
    }
    endResetModel();
}

void ChannelTreeModel::setFilter(QString filter)
{
    m_filter = filter;
    // Rebuilds everything, since a new pattern can bring back channels the old one left out.
    refresh();
}

ChannelTreeItem* ChannelTreeModel::typeNode(int type) const
{
    switch (type) {
    case TimeSeriesData::tsInput: return m_input;
    case TimeSeriesData::tsIntermediate: return m_intermediate;
    case TimeSeriesData::tsOutput: return m_output;
    // Types without a node of their own, such as splines, give null and so do not appear in the
    // tree.
    default: return nullptr;
    }
}

QModelIndex ChannelTreeModel::typeIndex(ChannelTreeItem* node) const
{
    // Gives the parent index that Qt wants for row insertions and removals; node must be a type
    // node, because its row is taken among its siblings.
    return createIndex(node->row(), 0, node);
}

void ChannelTreeModel::createChannel(QString channelName)
{
    refreshChannel(channelName);
}

void ChannelTreeModel::refreshChannel(QString channelName)
{
    QSharedPointer<TimeSeriesData> channel;
    if (m_dataManager) {
        try {
            // The lookup may throw for an unknown name; that is handled like a null channel, and
            // the tree stays as it is.
            channel = m_dataManager->timeSeries(channelName, TimeSeriesData::AllTimeSeriesTypes);
        } catch (const std::exception&) {
            channel.reset();
        }
    }
    ChannelTreeItem* node = channel ? typeNode(channel->type()) : nullptr;
    if (!channel || !node) {
        qDebug() << Q_FUNC_INFO << "time series data and/or the tree item is null... abort!";
        return;
    }
    // Compared by pointer and not by name, so a repeated signal adds no second row while another
    // channel of the same name still gets its own.
    for (const ChannelTreeItem* child : node->children)
        if (child->channel == channel) return;
    const int n = node->children.size();
    // The new row goes last: with 2 children, rows 2 to 2 are announced. The call must come before
    // the list changes, as views still rely on the old rows then.
    beginInsertRows(typeIndex(node), n, n);
    node->children.append(new ChannelTreeItem(channel, node));
    endInsertRows();
}

void ChannelTreeModel::deleteChannel(QString channelName)
{
    // The node to remove is the one whose channel has left the data manager: a name may be held by
    // channels of several types, and only the deleted one goes. Without a data manager, or when every
    // channel of that name is still registered, the first node of that name goes.
    auto stillRegistered = [this](const QSharedPointer<TimeSeriesData>& channel) {
        // Without a manager nothing counts as registered, so the first pass already accepts the
        // first node of that name.
        if (!m_dataManager || !channel) return false;
        for (const auto& c : m_dataManager->timeSeriesList(channel->type(), QVariantMap()))
            if (c == channel) return true;
        return false;
    };
    ChannelTreeItem* target = nullptr;
    ChannelTreeItem* targetParent = nullptr;
    // With "X" under Input and Output and only the output channel deleted, the first pass skips
    // the input node and takes the output one. The second pass then changes nothing, because
    // target is set.
    for (bool requireGone : {true, false}) {
        for (ChannelTreeItem* typeItem : {m_input, m_intermediate, m_output}) {
            for (ChannelTreeItem* child : typeItem->children) {
                if (target || child->name != channelName) continue;
                if (requireGone && stillRegistered(child->channel)) continue;
                target = child;
                targetParent = typeItem;
            }
        }
    }
    if (!target) return;
    // Looked up before beginRemoveRows, which needs the position in the unchanged list.
    const int row = targetParent->children.indexOf(target);
    beginRemoveRows(typeIndex(targetParent), row, row);
    // Taken out of the list before the delete, since the item does not unlink itself and would
    // leave a dangling pointer behind. Deleting it also releases the tree's share in the channel.
    targetParent->children.removeAt(row);
    delete target;
    endRemoveRows();
}
