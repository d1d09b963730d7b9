#pragma once

#include "ostrelui_global.h"

#include <QList>
#include <QModelIndexList>
#include <QSharedPointer>
#include <QWidget>

class DataManager;
class ObjectPropertiesModel;
class OstrelArrayTableModel;
class OstrelCustomPlot;
class OstrelTableView;
class QLightBoxWidget;
class QTabWidget;
class QTableView;
class QToolButton;
class TimeSeriesData;

// The details of the channels chosen in the channel tree: their properties (editable where the
// property allows it), a plot of their values over time and their raw time and value columns. It
// also deletes the shown channels, as one undoable step. Covered by a prompt while it shows nothing.
class OSTREL_UI_COMMON_EXPORT ChannelInfoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ChannelInfoWidget(QWidget* parent = nullptr);
    ~ChannelInfoWidget() override;

    QList<QSharedPointer<TimeSeriesData>> shownChannels() const { return m_channels; }
    ObjectPropertiesModel* propertiesModel() const { return m_propertiesModel; }
    OstrelArrayTableModel* rawDataModel() const { return m_rawModel; }
    OstrelCustomPlot* plot() const { return m_plot; }
    QLightBoxWidget* overlay() const { return m_overlay; }

signals:
    void channelDeleted();

public slots:
    void update(QModelIndexList modelList);
    void updateInfo();
    void setTimeSeries(QList<QSharedPointer<TimeSeriesData>> list);
    void reset();

private:
    void propertyAdded(const QString& name);
    void deleteChannels();

    QToolButton* m_deleteButton = nullptr;
    QTabWidget* m_tabWidget = nullptr;
    QTableView* m_propertiesView = nullptr;
    OstrelCustomPlot* m_plot = nullptr;
    OstrelTableView* m_rawView = nullptr;
    DataManager* m_dataManager = nullptr;
    ObjectPropertiesModel* m_propertiesModel = nullptr;
    OstrelArrayTableModel* m_rawModel = nullptr;
    QList<QSharedPointer<TimeSeriesData>> m_channels;
    QLightBoxWidget* m_overlay = nullptr;
};
