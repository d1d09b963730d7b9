#pragma once

#include "ostrelcore_global.h"
#include "ostreltypes.h"

#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemModel;

// One node of a data tree: inner nodes group, leaves produce an array when asked. Owns its children.
struct OSTREL_CORE_EXPORT ProviderItem
{
    // The node does not enter itself among the parent's children: the builder appends it.
    ProviderItem(const QString& name, ProviderItem* parent);
    virtual ~ProviderItem();
    ProviderItem(const ProviderItem&) = delete;
    ProviderItem& operator=(const ProviderItem&) = delete;

    QString name;
    QString description;
    QList<ProviderItem*> children;
    // Produces the leaf's array from the session as it is when called; empty for inner nodes.
    std::function<QSharedPointer<OstrelArray>()> dataFunction;
    // The number of values when the tree was built; -1 for nodes that produce nothing.
    int size = -1;
    ProviderItem* parent = nullptr;
};

Q_DECLARE_METATYPE(ProviderItem*)

// A tree of named arrays that plots and scripts choose from; paths of names find a node again.
class OSTREL_CORE_EXPORT DataProvider
{
public:
    DataProvider();
    virtual ~DataProvider();
    DataProvider(const DataProvider&) = delete;
    DataProvider& operator=(const DataProvider&) = delete;

    // Builds (or rebuilds) the tree under the item, the root when null.
    virtual void populate(ProviderItem* item) = 0;
    // The node at the end of the path of names (the root for an empty path); throws
    // std::runtime_error when a step has no child of that name.
    virtual ProviderItem* get(const QStringList& path);
    // The names from the root's child down to the item; empty for the root or a null item.
    virtual QStringList itemPath(ProviderItem* item);
    // A new model of the tree, owned by the caller; it holds pointers to the nodes and must not
    // outlive the tree or its next populate(). Each row's node is under Qt::UserRole + 1.
    virtual QAbstractItemModel* model();

    ProviderItem* root() const { return m_root; }

protected:
    ProviderItem* m_root;
};

// The session's channels (Input, Intermediate, Output) with their times, data, group summaries and
// per-selection arrays, and the values of the reference materials.
class OSTREL_CORE_EXPORT ChannelDataProvider : public DataProvider
{
public:
    ChannelDataProvider();
    void populate(ProviderItem* item) override;
};
