#pragma once

#include <QAbstractTableModel>

class DataManager;

// The session's input channels and the reference material each is calibrated against. Keeps nothing:
// every call asks the data manager again, and the choice is written onto the channel as its
// "External standard" property.
class ExternalStandardsTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    ExternalStandardsTableModel(DataManager* dataManager, QObject* parent);
    ~ExternalStandardsTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

public slots:
    void refresh();
    void reset();

private:
    DataManager* m_data;
};
