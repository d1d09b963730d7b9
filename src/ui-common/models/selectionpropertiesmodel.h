#pragma once

#include "ostrelui_global.h"

#include <QAbstractTableModel>
#include <QSharedPointer>
#include <QStringList>

class Selection;

// The property table of one selection: name, comment, components, start, end, duration and the
// internal standard, then each further property, then a row that adds one. Name, comment, times and
// values are undoable edits; adding and removing a property act on the selection directly.
class OSTREL_UI_COMMON_EXPORT SelectionPropertiesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit SelectionPropertiesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Sets "New Property Name" on the selection, then resets.
    bool insertRow(int row, const QModelIndex& parent = QModelIndex());
    // Asks, removes the row's property, then resets.
    bool removeRow(int row, const QModelIndex& parent = QModelIndex());
    void setSelection(QSharedPointer<Selection> selection);
    void updateProperties();
    QSharedPointer<Selection> currentSelection() const { return m_selection; }

private:
    QStringList cleanedPropertyKeys() const;
    QString nameOfRow(int row) const;
    QVariant valueOfRow(int row) const;

    QSharedPointer<Selection> m_selection;
};
