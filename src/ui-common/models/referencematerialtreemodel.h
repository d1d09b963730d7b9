#pragma once

#include "ostrelui_global.h"

#include <QAbstractItemModel>
#include <QList>
#include <QPointer>
#include <QString>

class ReferenceMaterial;
class ReferenceMaterialManager;

// The session's reference materials grouped by their "Matrix" property: bold matrix groups in the
// order their matrix first occurs among the sorted materials, the materials' names below them.
class OSTREL_UI_COMMON_EXPORT ReferenceMaterialTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit ReferenceMaterialTreeModel(ReferenceMaterialManager* manager, QObject* parent = nullptr);
    ~ReferenceMaterialTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The material of a leaf; null for groups and invalid indexes.
    ReferenceMaterial* referenceMaterial(const QModelIndex& index) const;

public slots:
    void refresh();
    // Rebuilds the tree; the filtering itself is the proxy's.
    void setFilter(QString filter);

private:
    struct Node
    {
        ~Node() { qDeleteAll(children); }
        QList<Node*> children;
        QPointer<ReferenceMaterial> material;
        Node* parent = nullptr;
        QString name;
    };
    Node* nodeOf(const QModelIndex& index) const;
    void nameChanged(const QString& key, const QVariant& previous, const QVariant& value);

    QPointer<ReferenceMaterialManager> m_manager;
    Node* m_root = nullptr;
    QList<Node*> m_groups;
};
