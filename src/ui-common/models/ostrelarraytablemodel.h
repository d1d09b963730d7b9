#pragma once

#include "ostrelui_global.h"
#include "ostreltypes.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QStringList>

class TimeSeriesData;

// Numeric vectors side by side as the named columns of a read-only table, as many rows as the
// longest vector. With more than one column, the columns at even positions are time vectors and read
// as local dates with milliseconds. The vectors are shared with their owners, never copied.
class OSTREL_UI_COMMON_EXPORT OstrelArrayTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit OstrelArrayTableModel(QObject* parent = nullptr);

    void appendArray(QString name, QSharedPointer<OstrelArray> array);
    // Throws std::runtime_error when the two lists differ in length; nothing is added then.
    void appendArrays(QStringList names, QList<QSharedPointer<OstrelArray>> arrays);
    // The channel's time vector ("<name>_time"), then its values.
    void appendTimeSeries(TimeSeriesData* channel);
    void clear();
    void removeArray(QSharedPointer<OstrelArray> array);
    void removeArrays(QList<QSharedPointer<OstrelArray>> arrays);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<QPair<QString, QSharedPointer<OstrelArray>>> m_columns;
};
