#pragma once

#include "ostrelui_global.h"

#include <QSharedPointer>
#include <QWidget>

class ChannelBrowser;
class DataManager;
class FilesBrowser;
class OstrelTabBar;
class QStackedWidget;
class QVBoxLayout;
class ReferenceMaterialBrowser;
class ReferenceMaterialManager;
class SamplesBrowser;
class SelectionBrowser;
class TimeSeriesData;

// The widgets of the data page's form.
struct DataBrowserForm
{
    QVBoxLayout* verticalLayout = nullptr;
    OstrelTabBar* typeNavigation = nullptr;
    QStackedWidget* stackedWidget = nullptr;
};

// The data page of the main window: a row of tabs ("Files", "Samples", "Channels", "Selections",
// "Reference Materials") over the five browsers. It holds no data itself: it takes the session's
// data and reference-material managers once, at construction, and hands them to the browsers.
class OSTREL_UI_COMMON_EXPORT DataBrowser : public QWidget
{
    Q_OBJECT
public:
    explicit DataBrowser(QWidget* parent = nullptr);
    ~DataBrowser() override;

    OstrelTabBar* tabBar() const { return ui->typeNavigation; }
    QStackedWidget* stack() const { return ui->stackedWidget; }
    FilesBrowser* filesBrowser() const { return m_filesBrowser; }
    SamplesBrowser* samplesBrowser() const { return m_samplesBrowser; }
    ChannelBrowser* channelBrowser() const { return m_channelBrowser; }
    SelectionBrowser* selectionBrowser() const { return m_selectionBrowser; }
    ReferenceMaterialBrowser* referenceMaterialBrowser() const { return m_referenceMaterialBrowser; }

public slots:
    void selectTab(int index);
    void showChannelProperties(QSharedPointer<TimeSeriesData> tsd);

protected:
    void changeEvent(QEvent* event) override;

private:
    DataBrowserForm* ui;
    DataManager* m_dataManager = nullptr;
    ReferenceMaterialManager* m_refMatManager = nullptr;
    ChannelBrowser* m_channelBrowser = nullptr;
    SelectionBrowser* m_selectionBrowser = nullptr;
    ReferenceMaterialBrowser* m_referenceMaterialBrowser = nullptr;
    FilesBrowser* m_filesBrowser = nullptr;
    SamplesBrowser* m_samplesBrowser = nullptr;
};
