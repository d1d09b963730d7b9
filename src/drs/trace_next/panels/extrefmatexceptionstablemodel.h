#pragma once

#include <QAbstractTableModel>
#include <QVariantMap>

// The channel exceptions of a template's scheme: channel names calibrated against another reference
// material than the default one. Edits, in place, the scheme's own map (channel name to material
// name), in the map's key order; the third column carries a delete icon.
class ExtRefMatExceptionsTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ExtRefMatExceptionsTableModel(QObject* parent = nullptr);
    ~ExtRefMatExceptionsTableModel() override;

    // The map is the scheme's and outlives the model; set it before a view shows the model.
    void setExceptions(QVariantMap* exceptions) { m_exceptions = exceptions; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Adds one entry "<channel name>" (whatever row and count), unless one is waiting for its name.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QString placeholderKey();

private:
    QVariantMap* m_exceptions = nullptr;
};
