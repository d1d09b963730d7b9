#pragma once

#include "ostrelui_global.h"
#include "widgets/resultswidget.h"

#include <QList>
#include <QSortFilterProxyModel>

// Shows the rows (selections) and columns (channels, metadata) of the results table that the results
// page's filter records let through, combined with OR or with AND, and orders the rows by group, by
// start time or by the clicked column (channel columns by their result value).
//
// Seven records with fixed texts are switches: "Input Channels", "Intermediate Channels", "Output
// Channels" and "Metadata" (channel filters) pass those columns, "Baselines", "Reference Materials"
// and "Samples" (group filters) the rows of those groups. With OR a switch lets its columns or rows
// through and is also tried as an expression. With AND the enabled switches of one kind limit the
// table to their types (a column or row must match one of them) and every other enabled record must
// hold as well.
class OSTREL_UI_COMMON_EXPORT ResultsProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    ResultsProxyModel(QList<ResultsWidget::Filter*>* filters, QObject* parent = nullptr);

    void setFilters(QList<ResultsWidget::Filter*>* filters) { m_filters = filters; }
    void setFiltersCombineUsingAND(bool useAnd);
    bool filtersCombineUsingAND() const { return m_and; }
    void setSortByGroup(bool byGroup);
    void setSortByTime(bool byTime);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool testFilter(ResultsWidget::Filter* record, const QModelIndex& parent, int row, int column) const;

private:
    QList<ResultsWidget::Filter*> enabledRecords() const;

    QList<ResultsWidget::Filter*>* m_filters = nullptr;
    bool m_sortByGroup = true;
    bool m_sortByTime = true;
    bool m_and = false;
};
