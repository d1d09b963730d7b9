#pragma once

#include "ostrelui_global.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QWidget>

class ChannelsComboBox;
class DataManager;
class OstrelCustomPlot;
class QComboBox;
class QGroupBox;
class QLabel;
class QMouseEvent;
class QPushButton;
class QSplitter;
class QTableView;
class Selection;
class SelectionGroupXYTableModel;
class TimeSeriesData;

// The "XY Plot" tab of the results page: the results of one channel against another for the
// ticked groups, each selection as a point with its 2SE bars or as its error ellipse, optionally
// with its raw samples, and each group's average with its uncertainty. Hover shows a selection's
// figures; a double click opens its two channels.
class OSTREL_UI_COMMON_EXPORT ResultsXYPlotWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ResultsXYPlotWidget(QWidget* parent = nullptr);

    SelectionGroupXYTableModel* groupModel() const { return m_model; }
    OstrelCustomPlot* plot() const { return m_plot; }
    int plotMode() const { return m_plotMode; }
    int showMode() const { return m_showMode; }
    QSharedPointer<Selection> hoveredSelection() const { return m_hovered; }
    QString hoverText() const { return m_hoverText; }

    // Pearson's coefficient of the two channels' samples inside the selection, over the positions
    // where both are finite; NaN when none are.
    static double errorCorrelation(const QSharedPointer<Selection>& s, const QSharedPointer<TimeSeriesData>& x,
                                   const QSharedPointer<TimeSeriesData>& y);

public slots:
    void updateAvailableChannels();
    void updateChannelComboBoxes();
    void updateXYPlot();
    void updateHoverInfo(QMouseEvent* event);
    void updatePopupWidget(QMouseEvent* event);
    void changeXYStatsOptions(QString text);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void drawXYPlot();
    void showHoverInfo(QMouseEvent* event);
    void openPopupWidget(QMouseEvent* event);
    void retranslate();
    void applyPlotStyle();
    void clearPlot();
    QSharedPointer<Selection> selectionUnderMouse() const;

    QPointer<DataManager> m_data;
    SelectionGroupXYTableModel* m_model = nullptr;
    QSplitter* m_splitter = nullptr;
    QGroupBox* m_groupsBox = nullptr;
    QGroupBox* m_optionsBox = nullptr;
    QTableView* m_table = nullptr;
    QLabel* m_labels[7] = {};
    ChannelsComboBox* m_xBox = nullptr;
    ChannelsComboBox* m_yBox = nullptr;
    QComboBox* m_outlierBox = nullptr;
    QComboBox* m_averageBox = nullptr;
    QComboBox* m_uncertBox = nullptr;
    QComboBox* m_plotAsBox = nullptr;
    QComboBox* m_showBox = nullptr;
    QPushButton* m_randomColors = nullptr;
    OstrelCustomPlot* m_plot = nullptr;
    QSharedPointer<Selection> m_hovered;
    QString m_hoverText;
    int m_plotMode = 0;
    int m_showMode = 2;
    int m_closestGraph = -1;
    int m_closestPlottable = -1;
};
