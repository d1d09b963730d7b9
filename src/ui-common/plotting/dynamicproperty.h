#pragma once

#include "ostrelui_global.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>
#include <QModelIndexList>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>
#include <QWidget>

class OstrelTableView;

// One row per object, one column per property name (declared or dynamic): shows and edits chosen
// properties of several objects side by side. Rows hold their objects through shared handles;
// a handle that does not own its object (a graph of a plot, say) is watched, and once the object
// is gone its row shows empty, uneditable cells.
class OSTREL_UI_COMMON_EXPORT DynamicPropertyModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    DynamicPropertyModel(const QList<QSharedPointer<QObject>>& objects, const QList<QByteArray>& propertyNames,
                         const QStringList& toolTips = QStringList(), QObject* parent = nullptr);

    QList<QByteArray> propertyNames() const { return m_names; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

public slots:
    void appendObject(QSharedPointer<QObject> obj);
    void disableEditingForProperty(QString propName);

private:
    struct Row
    {
        QSharedPointer<QObject> handle;
        QPointer<QObject> object; // null once the object is gone, whoever deleted it
    };
    static Row makeRow(const QSharedPointer<QObject>& handle);
    QObject* objectAt(int row) const;

    QList<Row> m_rows;
    QList<QByteArray> m_names;
    QStringList m_toolTips;
    QStringList m_notEditable;
};

// A table view of such a model that reports the selected cells.
class OSTREL_UI_COMMON_EXPORT DynamicPropertyEditor : public QWidget
{
    Q_OBJECT
public:
    explicit DynamicPropertyEditor(QWidget* parent = nullptr);

    OstrelTableView* tableView() const { return m_view; }

public slots:
    void setModel(QAbstractTableModel* model);
    QModelIndexList selectedIndexes();

private:
    OstrelTableView* m_view = nullptr;
};
