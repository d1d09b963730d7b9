#pragma once

#include "ostrelui_global.h"

#include <QAbstractItemModel>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QSortFilterProxyModel>
#include <QString>

class DataManager;
class Selection;
class SelectionGroup;

// One node of the selection tree: the root, a category, a group or a selection (by depth).
class OSTREL_UI_COMMON_EXPORT SelectionTreeItem
{
public:
    SelectionTreeItem(const QString& label, SelectionTreeItem* parent, QSharedPointer<SelectionGroup> group = {},
                      QSharedPointer<Selection> selection = {});
    ~SelectionTreeItem();
    SelectionTreeItem(const SelectionTreeItem&) = delete;
    SelectionTreeItem& operator=(const SelectionTreeItem&) = delete;

    // The selection's name, or the node's row when the name is empty; the label for other nodes.
    QString name() const;
    int row() const;
    int depth() const;
    void clearChildren();

    QList<SelectionTreeItem*> children;
    QSharedPointer<Selection> selection;
    QSharedPointer<SelectionGroup> group;
    SelectionTreeItem* parent = nullptr;
    QString label;
};

// The session's selection groups under three categories ("Baselines", "Reference materials",
// "Unknowns") with their selections below them; bold categories, status icons and tool tips of
// checked selections. Drag source and drop target of the selection browser: selections dropped on a
// group move there as one undo step; groups dropped on a category take its type (a reference
// material group may be renamed after a reference material).
class OSTREL_UI_COMMON_EXPORT SelectionTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit SelectionTreeModel(DataManager* dataManager, QObject* parent = nullptr);
    ~SelectionTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QSharedPointer<Selection> selection(const QModelIndex& index) const;

public slots:
    void refresh();
    void reset();

private:
    void attach();
    void detach();
    SelectionTreeItem* itemOf(const QModelIndex& index) const;
    bool dropSelections(const QStringList& entries, SelectionTreeItem* target);
    bool dropGroups(const QStringList& entries, SelectionTreeItem* target);
    // Asks which reference material the group is; empty when the user cancels.
    QString askReferenceMaterial(const QString& groupName) const;

    QPointer<DataManager> m_data;
    SelectionTreeItem* m_root = nullptr;
    SelectionTreeItem* m_baselines = nullptr;
    SelectionTreeItem* m_referenceMaterials = nullptr;
    SelectionTreeItem* m_unknowns = nullptr;
};

// Keeps a row of the selection tree when its text, its parent's text or any descendant matches the
// filter; optionally hides every selection whose check found nothing.
class OSTREL_UI_COMMON_EXPORT SelectionTreeProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit SelectionTreeProxyModel(QObject* parent = nullptr);
    void setShowErrorsOnly(bool errorsOnly);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool m_errorsOnly = false;
};
