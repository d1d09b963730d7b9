#pragma once

#include "ostrelui_global.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QVariantMap>

class DataManager;
class TimeSeriesData;

// All channels of the session as one flat list in the data manager's order (input, intermediate,
// output, spline, temporary), with the set of channels the time-series view shows expanded.
class OSTREL_UI_COMMON_EXPORT ChannelListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { NameRole = Qt::UserRole + 1, TypeRole, ChannelRole, ConfigRole };

    ChannelListModel(DataManager* dataManager, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE QVariantMap get(int row) const;

    void expand(QSharedPointer<TimeSeriesData> channel);
    void collapse(QSharedPointer<TimeSeriesData> channel);
    bool isExpanded(QSharedPointer<TimeSeriesData> channel) const;

public slots:
    void resetModel();
    void refreshData();

private:
    QPointer<DataManager> m_dataManager;
    QList<QSharedPointer<TimeSeriesData>> m_expanded;
};
