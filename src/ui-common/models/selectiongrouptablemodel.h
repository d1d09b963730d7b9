#pragma once

#include "ostrelui_global.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QSharedPointer>

class DataManager;
class SelectionGroup;

// The session's selection groups as a table sorted by type, then name: the name and the spline type
// as editable columns, a status or type icon and an error tool tip. Dropped selection entries move
// into the group of the row, one undo step per selection.
class OSTREL_UI_COMMON_EXPORT SelectionGroupTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit SelectionGroupTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QStringList mimeTypes() const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;

    bool isResetting() const { return m_resetting; }

public slots:
    void updateSortedGroups();

private:
    void attach();
    void detach();
    QSharedPointer<SelectionGroup> groupAt(const QModelIndex& index) const;

    bool m_resetting = false;
    QList<QSharedPointer<SelectionGroup>> m_groups;
    QPointer<DataManager> m_attached;
};
