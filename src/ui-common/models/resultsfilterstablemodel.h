#pragma once

#include "ostrelui_global.h"
#include "widgets/resultswidget.h"

#include <QAbstractTableModel>
#include <QList>
#include <QObject>

// The editable table of the results page's filter records: "Type", "Filter" (the expression) and
// "Enabled" (a check box). The list belongs to the page; records this model removes are deleted.
class OSTREL_UI_COMMON_EXPORT ResultsFiltersTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    ResultsFiltersTableModel(QList<ResultsWidget::Filter*>* filters, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Both refuse (false, nothing announced) a range outside the list or a count below one.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    void enableAllFilters(bool enable);

public slots:
    void resetModel();

private:
    ResultsWidget::Filter* recordAt(const QModelIndex& index) const;

    QList<ResultsWidget::Filter*>* m_filters = nullptr;
};

// Reports when the watched object gains or loses keyboard focus; the events go on to it.
class OSTREL_UI_COMMON_EXPORT FocusWatcher : public QObject
{
    Q_OBJECT
public:
    explicit FocusWatcher(QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void focusChanged(bool in);
};
