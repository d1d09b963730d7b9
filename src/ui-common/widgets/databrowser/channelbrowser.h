#pragma once

#include "ostrelui_global.h"

#include <QItemSelection>
#include <QSharedPointer>
#include <QWidget>

class ChannelInfoWidget;
class ChannelTreeModel;
class ChannelTreeProxyModel;
class DataManager;
class QLineEdit;
class QSplitter;
class QTreeView;
class TimeSeriesData;

// The "Channels" tab of the data page: the session's channels as a tree grouped by type, with a
// search field, beside the details of the chosen channels.
class OSTREL_UI_COMMON_EXPORT ChannelBrowser : public QWidget
{
    Q_OBJECT
public:
    ChannelBrowser(DataManager* manager, QWidget* parent = nullptr);
    ~ChannelBrowser() override;

    QTreeView* treeView() const { return m_tree; }
    QLineEdit* filterLineEdit() const { return m_filter; }
    ChannelInfoWidget* infoWidget() const { return m_info; }
    ChannelTreeProxyModel* proxyModel() const { return m_proxy; }

public slots:
    void setSource(QItemSelection selected, QItemSelection deselected);
    void selectChannel(QSharedPointer<TimeSeriesData> tsd);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QSplitter* m_splitter = nullptr;
    QLineEdit* m_filter = nullptr;
    QTreeView* m_tree = nullptr;
    ChannelInfoWidget* m_info = nullptr;
    DataManager* m_dataManager = nullptr;
    ChannelTreeModel* m_model = nullptr;
    ChannelTreeProxyModel* m_proxy = nullptr;
};
