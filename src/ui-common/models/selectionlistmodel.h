#pragma once

#include "ostrelui_global.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSharedPointer>

class DataManager;
class SelectionGroup;

// The selections of one group in the group's order, with their check state as icon and tool tip.
// Rows drag as selection entries ("group::uuid", joined by ";") for the group table.
class OSTREL_UI_COMMON_EXPORT SelectionListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit SelectionListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;

public slots:
    void setGroup(QSharedPointer<SelectionGroup> g);

private:
    // Run first at every model reset: the row count the views now know.
    void rememberShownCount();

private:
    void attach();
    void onSelectionsChanged();
    void onSelectionGroupChanged(QSharedPointer<SelectionGroup> g);

    QSharedPointer<SelectionGroup> m_group;
    QPointer<DataManager> m_attached;
    int m_shownCount = 0;
};

// Every selection group of the session as a read-only list with the roles "name" and "count";
// get(row) hands one row to scripts as a map.
class OSTREL_UI_COMMON_EXPORT SelectionGroupListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { NameRole = Qt::UserRole + 1, CountRole };

    explicit SelectionGroupListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE QVariantMap get(int row) const;

public slots:
    void refresh();

private:
    QPointer<DataManager> m_dataManager;
};
