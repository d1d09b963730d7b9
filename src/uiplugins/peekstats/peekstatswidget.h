#pragma once

#include <QWidget>

class ChannelsComboBox;
class OstrelCustomPlot;
class QCPAbstractPlottable;
class QCPGraph;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QToolButton;

// A small floating window: for the chosen channel, the active selection's value ± 2SE, point counts,
// duration and comment, and a strip plot of the value ± 2SE of every selection of the active group
// with the active one marked. It recomputes itself on every change of the active selection, the
// active group, a selection or a group; a double click on a point of the group makes that selection
// active and shows it.
class PeekstatsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PeekstatsWidget(QWidget* parent = nullptr);

    void refresh();
    // The double click on the strip plot: only the group's own points choose a selection.
    void pointDoubleClicked(QCPAbstractPlottable* plottable, int dataIndex);

    ChannelsComboBox* channelChooser() const { return m_channelChooser; }
    QToolButton* followButton() const { return m_followButton; }
    QLabel* valueLabel() const { return m_valueLabel; }
    QLabel* pointsLabel() const { return m_pointsLabel; }
    QLabel* durationLabel() const { return m_durationLabel; }
    QLineEdit* commentEdit() const { return m_commentEdit; }
    OstrelCustomPlot* statsPlot() const { return m_statsPlot; }
    // The group series of the last refresh that drew one (null before).
    QCPGraph* groupSeries() const { return m_groupSeries; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString channelName() const;

    ChannelsComboBox* m_channelChooser = nullptr;
    QToolButton* m_followButton = nullptr;
    QLabel* m_valueLabel = nullptr;
    QLabel* m_pointsLabel = nullptr;
    QLabel* m_durationLabel = nullptr;
    QLineEdit* m_commentEdit = nullptr;
    OstrelCustomPlot* m_statsPlot = nullptr;
    QCPGraph* m_groupSeries = nullptr;
};
