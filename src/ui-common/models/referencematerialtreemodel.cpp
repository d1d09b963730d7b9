/*
 * Builds a two-level tree of reference materials, with groups on top and materials as leaves, from
 * the manager's sorted list. refresh() rebuilds every node below the root inside a model reset,
 * and each index carries a pointer to its node, which nodeOf() turns back. The root is never shown
 * as a row and stands for the invalid index. Leaves read the material's name live, so a rename
 * needs only a dataChanged signal, while a new grouping needs refresh().
 */
#include "models/referencematerialtreemodel.h"

#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"

#include <QFont>

ReferenceMaterialTreeModel::ReferenceMaterialTreeModel(ReferenceMaterialManager* manager, QObject* parent)
    : QAbstractItemModel(parent), m_manager(manager), m_root(new Node)
{
    // The root's name serves as the column header.
    m_root->name = QStringLiteral("Name");
    refresh();
}

ReferenceMaterialTreeModel::~ReferenceMaterialTreeModel()
{
    // Deleting the root is enough, since each node deletes its children; m_groups only points at
    // the same nodes.
    delete m_root;
}

// An invalid index means the root, which lets index() and rowCount() treat the top level like any
// other.
ReferenceMaterialTreeModel::Node* ReferenceMaterialTreeModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root;
}

QModelIndex ReferenceMaterialTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent)) return {};
    Node* p = nodeOf(parent);
    return row < p->children.size() ? createIndex(row, column, p->children.at(row)) : QModelIndex();
}

QModelIndex ReferenceMaterialTreeModel::parent(const QModelIndex& index) const
{
    if (!index.isValid()) return {};
    Node* p = nodeOf(index)->parent;
    // The parent of a group is the hidden root, which Qt expects as an invalid index.
    if (!p || p == m_root) return {};
    // The row of the parent is its position among the groups, and must match what index() gives
    // for it.
    return createIndex(m_root->children.indexOf(p), 0, p);
}

int ReferenceMaterialTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0) return 0;
    return nodeOf(parent)->children.size();
}

int ReferenceMaterialTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant ReferenceMaterialTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    const Node* node = nodeOf(index);
    // A node is a leaf when its parent is a group, that is, a parent other than the root.
    const bool leaf = node->parent && node->parent != m_root;
    if (role == Qt::DisplayRole) {
        if (!leaf) return node->name;
        return node->material ? node->material->property(QStringLiteral("Name")).toString() : QString();
    }
    if (role == Qt::FontRole && !leaf) {
        QFont font;
        font.setWeight(75);
        return font;
    }
    return {};
}

QVariant ReferenceMaterialTreeModel::headerData(int, Qt::Orientation orientation, int role) const
{
    return orientation == Qt::Horizontal && role == Qt::DisplayRole ? QVariant(m_root->name) : QVariant();
}

Qt::ItemFlags ReferenceMaterialTreeModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? QAbstractItemModel::flags(index) : Qt::NoItemFlags;
}

ReferenceMaterial* ReferenceMaterialTreeModel::referenceMaterial(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this) return nullptr;
    return nodeOf(index)->material;
}

void ReferenceMaterialTreeModel::refresh()
{
    beginResetModel();
    // The nodes die here while old indexes still point at them, so this must stay inside the
    // reset.
    qDeleteAll(m_root->children);
    m_root->children.clear();
    m_groups.clear();
    const QList<ReferenceMaterial*> materials = m_manager ? m_manager->referenceMaterials_sorted() : QList<ReferenceMaterial*>();
    for (ReferenceMaterial* rm : materials) {
        if (!rm) continue;
        const QString matrix = rm->property(QStringLiteral("Matrix")).toString();
        Node* group = nullptr;
        // A linear search by exact text, so materials of one matrix share a group even when they
        // are not adjacent in the list.
        for (Node* g : qAsConst(m_groups))
            if (g->name == matrix) group = g;
        if (!group) {
            group = new Node;
            group->name = matrix;
            group->parent = m_root;
            m_root->children << group;
            m_groups << group;
        }
        auto* leaf = new Node;
        leaf->material = rm;
        leaf->parent = group;
        group->children << leaf;
        // Materials outlive a refresh, so the earlier connection is dropped first; otherwise each
        // refresh would add another call per change.
        disconnect(rm, &ReferenceMaterial::propertyChanged, this, nullptr);
        connect(rm, &ReferenceMaterial::propertyChanged, this, &ReferenceMaterialTreeModel::nameChanged);
    }
    endResetModel();
}

void ReferenceMaterialTreeModel::setFilter(QString)
{
    refresh();
}

// Finds the row by the new name, which data() already returns by now. Other properties are
// ignored, so a changed "Matrix" moves a material only at the next refresh(). The row count test
// guards index(0, 0).
void ReferenceMaterialTreeModel::nameChanged(const QString& key, const QVariant&, const QVariant& value)
{
    if (key != QLatin1String("Name") || rowCount() == 0) return;
    const QModelIndexList hits = match(index(0, 0), Qt::DisplayRole, value, 1, Qt::MatchRecursive | Qt::MatchExactly);
    if (!hits.isEmpty()) emit dataChanged(hits.first(), hits.first());
}
