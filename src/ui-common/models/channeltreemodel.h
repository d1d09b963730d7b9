/*
 * Declares a Qt item model that presents channels grouped under three type nodes, and the node
 * class its tree is made of. Nodes are linked both ways by raw pointers, a child list and a parent
 * pointer, while the channel data hangs on a shared pointer, so a node keeps its channel object
 * alive for as long as it holds it. The slots that act on one channel take its name, not an index.
 */
#pragma once

#include "ostrelui_global.h"

#include <QAbstractItemModel>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

class DataManager;
class TimeSeriesData;

// One node of the channel tree: the invisible root, a type node or a channel node.
class OSTREL_UI_COMMON_EXPORT ChannelTreeItem
{
public:
    ChannelTreeItem(QSharedPointer<TimeSeriesData> channel, ChannelTreeItem* parent);
    ChannelTreeItem(const QString& name, ChannelTreeItem* parent);
    ~ChannelTreeItem();
    // A copied node would list the same raw child pointers while those children still named the
    // original as their parent, so copying and assignment are ruled out.
    ChannelTreeItem(const ChannelTreeItem&) = delete;
    ChannelTreeItem& operator=(const ChannelTreeItem&) = delete;

    int row() const;
    QList<ChannelTreeItem*> children;
    QSharedPointer<TimeSeriesData> channel;
    QString name;
    ChannelTreeItem* parent = nullptr;
};

// The session's channels as a two-level tree: the type nodes "Input", "Intermediate" and "Output",
// each holding its channels. Spline and temporary channels are not shown. Read-only.
class OSTREL_UI_COMMON_EXPORT ChannelTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    ChannelTreeModel(DataManager* dataManager, QObject* parent = nullptr);
    ~ChannelTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;

public slots:
    void refresh();
    void refreshChannel(QString channelName);
    void deleteChannel(QString channelName);
    void createChannel(QString channelName);
    void setFilter(QString filter);

private:
    ChannelTreeItem* typeNode(int type) const;
    QModelIndex typeIndex(ChannelTreeItem* node) const;
    void clearChannels();

    // A guarded pointer: it turns null when the manager is destroyed and does not keep the manager
    // alive, so test it before each use.
    QPointer<DataManager> m_dataManager;
    ChannelTreeItem* m_root = nullptr;
    ChannelTreeItem* m_input = nullptr;
    ChannelTreeItem* m_intermediate = nullptr;
    ChannelTreeItem* m_output = nullptr;
    QString m_filter;
};
