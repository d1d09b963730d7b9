#pragma once

#include "heatmapdata.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QWidget>

#include <qcustomplot.h>

class ChannelsComboBox;
class ColorGradientComboBox;
class DataManager;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSortFilterProxyModel;
class QSplitter;
class SampleMetaData;
class Selection;
class SelectionGroup;
class TimeSeriesData;

// "Heatmap Selector": a colour map of the chosen channels around one sample (one row per channel, each
// scaled to its own range in the window), on which the user drags selections: a left drag adds one to
// the chosen group (red bands), a right drag one to the session's first baseline group (blue bands);
// a click picks a band whose edges or body can then be dragged, A comments it and Delete removes it
// undoably. The window closes at the start of a session reset.
class MappickWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MappickWidget(QWidget* parent = nullptr);
    ~MappickWidget() override;

    void setMetadataSource(const QString& source);
    int currentRow() const;
    QSharedPointer<SampleMetaData> currentSample() const;
    void updateNavigation();
    void restoreSettings();
    void saveSettings();

    // For tests and benchmarks.
    QCustomPlot* plot() const { return m_plot; }
    QCPColorMap* colorMap() const { return m_map; }
    QListView* sampleList() const { return m_list; }
    QSharedPointer<SelectionGroup> currentGroup() const { return m_currentGroup; }
    QSharedPointer<SelectionGroup> baselineGroup() const;
    QSharedPointer<Selection> selectedSelection() const { return m_selected; }
    void selectSelection(const QSharedPointer<Selection>& s) { m_selected = s; }
    const QList<QSharedPointer<TimeSeriesData>>& channels() const { return m_channels; }
    void setChannels(const QList<QSharedPointer<TimeSeriesData>>& channels);
    const heatmap::Window& mapWindow() const { return m_window; }
    // The map coordinate of a time and back (seconds since the epoch).
    double toX(double t) const;
    double toTime(double x) const;
    // A drag on the map from time t0 to t1 with the button, as the mouse gives it.
    void dragSelection(double t0, double t1, Qt::MouseButton button);

signals:
    void matchFound(bool b);
    void stateRestored();

public slots:
    void gotoPrevious();
    void gotoNext();
    void deleteSelected();
    void updateHeatmap();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void loadControls();
    void drawOverlays();
    void drawSelection(const QSharedPointer<Selection>& s, const QColor& colour);
    void matchGroupToSample();
    void updateGroups();
    void plotMousePress(QMouseEvent* event);
    void plotMouseMove(QMouseEvent* event);
    void plotMouseRelease(QMouseEvent* event);
    void plotDoubleClick(QMouseEvent* event);
    void addSelection(double t0, double t1, Qt::MouseButton button);
    void selectRow(int row);

    enum class DragMode { None, StartEdge, EndEdge, Move, Band };

    QPointer<DataManager> m_data;
    QList<QSharedPointer<TimeSeriesData>> m_channels;
    double m_timeBefore = 0;
    double m_timeAfter = 0;
    bool m_logScale = false;
    QCPColorGradient m_gradient;
    int m_gradientPreset = 6;
    heatmap::Window m_window;
    double m_sampleStart = 0;
    bool m_follow = false;
    double m_matchRatio = 0.5;
    QSharedPointer<SelectionGroup> m_currentGroup;
    QSharedPointer<Selection> m_selected;
    QHash<Selection*, QCPItemRect*> m_items;
    DragMode m_dragMode = DragMode::None;
    double m_pressTime = 0;
    double m_lastDragTime = 0;
    Qt::MouseButton m_pressButton = Qt::NoButton;
    bool m_moved = false;
    bool m_rebuildQueued = false;

    QSplitter* m_splitter = nullptr;
    QComboBox* m_source = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QLabel* m_position = nullptr;
    QLineEdit* m_search = nullptr;
    QListView* m_list = nullptr;
    QSortFilterProxyModel* m_sampleProxy = nullptr;
    QSortFilterProxyModel* m_logProxy = nullptr;
    ColorGradientComboBox* m_gradientBox = nullptr;
    QComboBox* m_scaling = nullptr;
    QDoubleSpinBox* m_before = nullptr;
    QDoubleSpinBox* m_after = nullptr;
    ChannelsComboBox* m_channelBox = nullptr;
    QDoubleSpinBox* m_ratio = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_start = nullptr;
    QLabel* m_end = nullptr;
    QLabel* m_groupLabel = nullptr;
    QComboBox* m_groupBox = nullptr;
    QCheckBox* m_followBox = nullptr;
    QCustomPlot* m_plot = nullptr;
    QCPColorMap* m_map = nullptr;
    QCPItemRect* m_outline = nullptr;
    QCPItemRect* m_band = nullptr;
};
