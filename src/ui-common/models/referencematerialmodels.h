#pragma once

#include "ostrelui_global.h"
#include "results/result.h"

#include <QAbstractTableModel>
#include <QPointer>

class ReferenceMaterial;

// The accepted values of one reference material (measurement, units, value, uncertainty, remove
// icon) and a last row that adds a value. Edits change the material in memory only, after a warning
// that they hold for this experiment until the material is saved.
class OSTREL_UI_COMMON_EXPORT ReferenceMaterialTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ReferenceMaterialTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Edits the value of the row itself (also when two values share a name).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setReferenceMaterial(ReferenceMaterial* material);
    void refresh();
    // Appends "Parameter Name.." (1 ± 1), then resets.
    bool insertRow(int row, const QModelIndex& parent = QModelIndex());
    // Appends a pasted value; the row announced is the one it takes, at the end of the values.
    bool insertRow(int row, QString name, Result::Units units, double value, double uncertainty,
                   const QModelIndex& parent = QModelIndex());
    // Asks, then removes the row's value.
    bool removeRow(int row, const QModelIndex& parent = QModelIndex());
    void rmValueChangedWarning();

private:
    Result* resultAt(int row) const;

    QPointer<ReferenceMaterial> m_material;
};

// The descriptive properties of one reference material, one per row: "Name", "Matrix",
// "Description", "Data Source", "URL", "File Path", "Notes". Read-only when the material is
// "Locked"; "File Path" never takes an edit.
class OSTREL_UI_COMMON_EXPORT RefMatMetaTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit RefMatMetaTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setReferenceMaterial(ReferenceMaterial* material);
    void refresh();
    void rmValueChangedWarning();

private:
    QPointer<ReferenceMaterial> m_material;
};
