#pragma once

#include "ostrelui_global.h"

#include <QMetaType>
#include <QString>
#include <QWidget>

class OstrelTabBar;
class QStackedWidget;
class ResultsDataTableWidget;
class ResultsXYPlotWidget;
class SummaryStatsWidget;

// The results page of the main window: a tab bar over the summary statistics, the XY plot and the
// data table, each of which reads the session on its own and refreshes while it is shown. It also
// scopes the filter record that its data table, its filter pop-up and its options pop-up share:
// the proxy over the results table reads the records, the filter list model edits them.
class OSTREL_UI_COMMON_EXPORT ResultsWidget : public QWidget
{
    Q_OBJECT
public:
    enum FilterType { GroupFilter = 0, SelectionFilter = 1, ChannelFilter = 2, ResultFilter = 3, MetadataFilter = 4 };
    Q_ENUM(FilterType)

    // One filter of the results table: what it tests, the text it tests with, and whether it takes part.
    struct Filter
    {
        FilterType type = GroupFilter;
        QString expression;
        bool enabled = true;
    };

    explicit ResultsWidget(QWidget* parent = nullptr);
    ~ResultsWidget() override;

    OstrelTabBar* tabBar() const { return m_tabBar; }
    QStackedWidget* stackedWidget() const { return m_stack; }
    SummaryStatsWidget* summaryStats() const { return m_summary; }
    ResultsXYPlotWidget* xyPlot() const { return m_xy; }
    ResultsDataTableWidget* dataTable() const { return m_table; }

protected:
    void changeEvent(QEvent* event) override;

private:
    OstrelTabBar* m_tabBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    SummaryStatsWidget* m_summary = nullptr;
    ResultsXYPlotWidget* m_xy = nullptr;
    ResultsDataTableWidget* m_table = nullptr;
};
