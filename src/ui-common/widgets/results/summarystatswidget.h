#pragma once

#include "ostrelui_global.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

class ChannelsComboBox;
class DataManager;
class OstrelCustomPlot;
class QCheckBox;
class QComboBox;
class QCPAxisRect;
class QGroupBox;
class QLabel;
class QMouseEvent;
class QPushButton;
class QSplitter;
class QTableView;
class Selection;
class SelectionGroup;
class SelectionGroupStatsTableModel;

// The "Summary Stats" tab of the results page: for one channel, the groups with their statistics
// in a table, and a plot of every selection of the ticked groups with its uncertainty, each
// group's average in its band, rejected outliers as red crosses and, when asked, the detection
// limits as bars below. Hover shows a selection's figures; a double click opens its signal.
class OSTREL_UI_COMMON_EXPORT SummaryStatsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SummaryStatsWidget(QWidget* parent = nullptr);

    SelectionGroupStatsTableModel* groupModel() const { return m_model; }
    OstrelCustomPlot* plot() const { return m_plot; }
    QCPAxisRect* lodPanel() const { return m_lodRect; }
    bool lodPanelShown() const;
    QSharedPointer<Selection> hoveredSelection() const { return m_hovered; }
    // The text of the last tool tip shown by the hover.
    QString hoverText() const { return m_hoverText; }
    // The plot's order of a group's selections: by start, components left out when they are hidden.
    QList<QSharedPointer<Selection>> sequence(const QSharedPointer<SelectionGroup>& group) const;

public slots:
    void updateAvailableChannels();
    void updateStatsPlot();
    void updateHoverInfo(QMouseEvent* event);
    void updatePopupWidget(QMouseEvent* event);
    void changeStatsOptions(QString selectedOption);
    void hideCompSelsCBoxClicked(bool checked);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void drawStatsPlot();
    void showHoverInfo(QMouseEvent* event);
    void openPopupWidget(QMouseEvent* event);
    void retranslate();
    void applyPlotStyle();
    void showLodPanel(bool show);
    // The selection whose point lies nearest to pos, within ten pixels (the first group's on a
    // tie), with its group, its place in the plotted sequence and the sequence's length; null
    // when no point is that near.
    QSharedPointer<Selection> selectionAt(const QPointF& pos, QSharedPointer<SelectionGroup>* group, int* position,
                                          int* count) const;

    QPointer<DataManager> m_data;
    SelectionGroupStatsTableModel* m_model = nullptr;
    QSplitter* m_splitter = nullptr;
    QGroupBox* m_groupsBox = nullptr;
    QGroupBox* m_optionsBox = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_channelLabel = nullptr;
    QLabel* m_outlierLabel = nullptr;
    QLabel* m_averageLabel = nullptr;
    QLabel* m_uncertLabel = nullptr;
    QLabel* m_lodLabel = nullptr;
    ChannelsComboBox* m_channelBox = nullptr;
    QComboBox* m_outlierBox = nullptr;
    QComboBox* m_averageBox = nullptr;
    QComboBox* m_uncertBox = nullptr;
    QComboBox* m_lodBox = nullptr;
    QCheckBox* m_hideComponentsBox = nullptr;
    QPushButton* m_randomColors = nullptr;
    OstrelCustomPlot* m_plot = nullptr;
    QCPAxisRect* m_lodRect = nullptr;
    QSharedPointer<Selection> m_hovered;
    QString m_hoverText;
    bool m_hideComponents = false;
};
