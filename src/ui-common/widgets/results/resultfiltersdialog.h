#pragma once

#include "ostrelui_global.h"
#include "widgets/ostreldialog.h"
#include "widgets/resultswidget.h"

#include <QList>

class QTableView;
class QToolButton;
class QVBoxLayout;
class ResultsFiltersTableModel;
class ResultsProxyModel;
class ResultsTableModel;

// The pop-up of the results table's Filters button: the filter records as an editable table with
// buttons to add, remove, combine as AND and enable or disable them all. Every edit re-filters the
// table at once; the records belong to the data table and outlive the pop-up.
class OSTREL_UI_COMMON_EXPORT ResultFiltersDialog : public OstrelDialog
{
    Q_OBJECT
public:
    ResultFiltersDialog(QVBoxLayout* layout, ResultsTableModel* model, ResultsProxyModel* proxy,
                        QList<ResultsWidget::Filter*>* filters);

    QTableView* filterTable() const { return m_table; }
    ResultsFiltersTableModel* filterModel() const { return m_filterModel; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }
    QToolButton* andButton() const { return m_and; }
    QToolButton* enableAllButton() const { return m_enableAll; }

private slots:
    void addFilter();
    void removeFilter();
    void enableAllFilters();

private:
    void showEnableAllState();

    ResultsProxyModel* m_proxy = nullptr;
    QList<ResultsWidget::Filter*>* m_filters = nullptr;
    ResultsFiltersTableModel* m_filterModel = nullptr;
    QTableView* m_table = nullptr;
    QToolButton* m_add = nullptr;
    QToolButton* m_remove = nullptr;
    QToolButton* m_and = nullptr;
    QToolButton* m_enableAll = nullptr;
    bool m_allEnabled = true;
};
