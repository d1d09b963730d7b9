#pragma once

#include <QAbstractTableModel>
#include <QVariantMap>

// The per-channel thresholds of the accuracy check as a table: one row per channel (accuracy warning,
// accuracy alarm, variation warning and variation alarm, in percent, kept as texts), then an add row.
// The sixth column holds the remove button of each row. Holds its own copy of the map.
class QAQCSecondaryExceptionsTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit QAQCSecondaryExceptionsTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setExceptions(const QVariantMap& exceptions);
    QVariantMap exceptions() const { return m_exceptions; }
    // Adds (or resets) the entry of the channel with the default thresholds "15", "20", "25", "30".
    bool addExceptionRow(int row, const QModelIndex& parent, const QString& channel);
    // Removes the entry shown in the row.
    bool removeExceptionRow(int row, const QModelIndex& parent = QModelIndex());

    static constexpr int kRemoveColumn = 5;

private:
    bool isAddRow(int row) const { return row == m_exceptions.size(); }

    QVariantMap m_exceptions;
};
