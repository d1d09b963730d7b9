#pragma once

#include "ostrelui_global.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QSharedPointer>
#include <QStringList>

class DataManager;
class TimeSeriesData;

// The properties of one channel as a one-column table: start time, end time and number of points,
// then one row per dynamic property (less the name and the time bounds). The dwell time is editable
// and goes straight to the channel.
class OSTREL_UI_COMMON_EXPORT ChannelPropertiesTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ChannelPropertiesTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setChannel(QSharedPointer<TimeSeriesData> channel);
    bool insertRow(int, const QModelIndex& = QModelIndex()) { return false; }
    bool removeRow(int, const QModelIndex& = QModelIndex()) { return false; }

public slots:
    void updateProperties();

private:
    void attach();
    QStringList cleanedPropertyKeys() const;

    QPointer<DataManager> m_dataManager;
    QSharedPointer<TimeSeriesData> m_channel;
};
