#pragma once

#include "ostrelui_global.h"

#include <QSortFilterProxyModel>

// Shows a tree row when its own text matches the filter or when any descendant does, so a group
// stays visible around a matching channel.
class OSTREL_UI_COMMON_EXPORT ChannelTreeProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit ChannelTreeProxyModel(QObject* parent);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};

// The reference-material tree filters as the channel tree does.
class OSTREL_UI_COMMON_EXPORT RMTreeProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit RMTreeProxyModel(QObject* parent);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};

// Keeps the selections of one kind (the user role holds the selection), then applies the text filter.
class OSTREL_UI_COMMON_EXPORT SelectionListProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    enum SelectionType { Normal = 0, Linked = 1, HasError = 2, HasWarning = 3, All = 4 };
    Q_ENUM(SelectionType)

    explicit SelectionListProxyModel(QObject* parent);
    // Stores the type only; the caller invalidates the proxy afterwards.
    void setSelectionType(SelectionType type) { m_type = type; }
    SelectionType selectionType() const { return m_type; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    SelectionType m_type = All;
};
