#pragma once

#include "ostrelui_global.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>

class DataManager;
class ReferenceMaterialManager;
class SelectionGroup;

// The property table of one selection group: eight fixed rows (name, number of selections, group and
// spline type, duration and the internal standard), one row per property the group's selections
// carry with their common value, and a row that adds a property. Edits that touch the selections are
// one undo step over all of them; the group's own fields change directly.
class OSTREL_UI_COMMON_EXPORT SelectionGroupPropertiesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit SelectionGroupPropertiesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Adds "My New Property" to every selection (one undo step), then resets.
    bool insertRow(int row, const QModelIndex& parent = QModelIndex());
    // Asks, then removes the row's property from every selection (one undo step), then resets.
    bool removeRow(int row, const QModelIndex& parent = QModelIndex());
    void setGroup(QSharedPointer<SelectionGroup> group);
    void updateProperties();

private:
    QStringList getPropertyNameList() const;
    bool registered() const;
    QVariant summary(int row) const;
    bool rename(const QString& text);
    void pushInternalElement(const QVariant& value);

    QPointer<DataManager> m_data;
    QPointer<ReferenceMaterialManager> m_rms;
    QSharedPointer<SelectionGroup> m_group;
    QStringList m_names;
};
