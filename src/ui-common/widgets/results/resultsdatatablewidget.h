#pragma once

#include "ostrelui_global.h"
#include "widgets/resultswidget.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class DataManager;
class OstrelTableView;
class QAction;
class QMenu;
class QToolButton;
class ResultsProxyModel;
class ResultsTableModel;

// The "Data Table" tab of the results page: one row per selection, columns per channel, with
// buttons to filter, choose the display, order the rows, zoom the time-series view to the chosen
// rows and save what the table shows. It owns the filter records and the option hash that its two
// pop-ups edit; neither is stored in the settings.
class OSTREL_UI_COMMON_EXPORT ResultsDataTableWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ResultsDataTableWidget(QWidget* parent = nullptr);
    ~ResultsDataTableWidget() override;

    ResultsTableModel* resultsModel() const { return m_model; }
    ResultsProxyModel* proxyModel() const { return m_proxy; }
    OstrelTableView* tableView() const { return m_table; }
    QList<ResultsWidget::Filter*>* filters() { return &m_filters; }
    QHash<QString, bool>* options() { return &m_options; }
    QMenu* sortingMenu() const { return m_sortingMenu; }
    QMenu* saveMenu() const { return m_saveMenu; }

public slots:
    void showFilters();
    void showOptions();
    void zoomToSample();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QPointer<DataManager> m_data;
    ResultsTableModel* m_model = nullptr;
    ResultsProxyModel* m_proxy = nullptr;
    QList<ResultsWidget::Filter*> m_filters;
    QHash<QString, bool> m_options;
    OstrelTableView* m_table = nullptr;
    QToolButton* m_filtersButton = nullptr;
    QToolButton* m_optionsButton = nullptr;
    QToolButton* m_sortingButton = nullptr;
    QToolButton* m_zoomButton = nullptr;
    QToolButton* m_saveButton = nullptr;
    QMenu* m_sortingMenu = nullptr;
    QMenu* m_saveMenu = nullptr;
    QAction* m_byGroup = nullptr;
    QAction* m_byTime = nullptr;
    QAction* m_byColumn = nullptr;
    QAction* m_saveCsv = nullptr;
    QAction* m_saveXlsx = nullptr;
    QMetaObject::Connection m_updates;
};
