#pragma once

#include "ostrelui_global.h"
#include "records/channelconfig.h"
#include "timeseries/groupselectionstyle.h"

#include <qcustomplot.h>

#include <QMap>
#include <QPointer>
#include <QSharedPointer>
#include <QWidget>

#include <cmath>
#include <limits>
#include <memory>

class ChannelGraph;
class ChannelListModel;
class ChannelListProxyModel;
class ChannelDelegateV2;
class DataManager;
class MinMaxSummary;
class OstrelCustomPlot;
class OverlayButton;
class PopupWidget;
class QAction;
class QActionGroup;
class QButtonGroup;
class QComboBox;
class QDateTimeEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QSettings;
class QSortFilterProxyModel;
class QSplitter;
class QTableView;
class QTextEdit;
class QToolButton;
class Selection;
class SelectionGroup;
class SelectionGroupTableModel;
class SelectionListModel;
class SelectionListProxyModel;
class TimeSeriesData;

// The "Time Series" page: the session's channels over time, each on a value axis of its own, over an
// overview strip of the total beam; the active group's selections drawn as boxes at their result
// ± 2SE with the group's spline and the lines of linked selections; selections drawn, picked,
// dragged, linked, deleted, moved and copied with mouse and keys.
class OSTREL_UI_COMMON_EXPORT TimeSeriesWidget : public QWidget
{
    Q_OBJECT
public:
    enum UpdateMode { UpdateAll = 0, UpdateChannels = 1, UpdateSelections = 2, UpdateLinks = 3 };
    Q_ENUM(UpdateMode)

    explicit TimeSeriesWidget(QWidget* parent = nullptr);
    ~TimeSeriesWidget() override;

    QVariantMap state() const;
    void restoreState(const QVariantMap& map);

    // Read access for the page's owner and its tests.
    OstrelCustomPlot* mainPlot() const { return m_mainPlot; }
    QCustomPlot* navPlot() const { return m_navPlot; }
    QCPItemRect* navRect() const { return m_navRect; }
    const ChannelConfigMap& channelConfigs() const { return m_channelConfigs; }
    QSharedPointer<TimeSeriesData> leftAxisChannel() const { return m_leftAxisChannel; }
    QSharedPointer<TimeSeriesData> rightAxisChannel() const { return m_rightAxisChannel; }
    QList<QSharedPointer<TimeSeriesData>> selectedChannels() const { return m_selectedChannels; }
    QSharedPointer<Selection> linkTarget() const { return m_linkTarget; }
    OverlayButton* linkButton() const { return m_linkButton; }
    OverlayButton* setupButton() const { return m_setupButton; }
    PopupWidget* selectionEditor() const { return m_selectionEditor; }
    QLabel* editorImageLabel() const { return m_editorImageLabel; }
    int dragMode() const { return m_dragMode; }
    int selectionFilter() const { return m_selectionFilter; }
    bool unifiedY() const { return m_unifiedY; }
    // The group's style, made with the defaults on first look-up.
    GroupSelectionStyle& groupStyle(QSharedPointer<SelectionGroup> group) { return m_groupStyles[group]; }
    // The graph drawing a channel, or null while it is not plotted.
    ChannelGraph* graphOf(QSharedPointer<TimeSeriesData> channel) const;
    // The next colour for a channel shown without one: the ten default colours, then random ones.
    static QColor nextChannelColor();
    // The zoom factors the image pop-up offers; any other stored value reads as 1.
    static int popupImageZoom();
    // The laser picture named by a selection's "Image" text, cropped to its central 1/zoom, scaled
    // to the width and marked; a null pixmap when there is none.
    static QPixmap laserImage(const QString& imageText, int zoom, int width);

signals:
    void stateChanged();
    void channelPropertiesRequested(QSharedPointer<TimeSeriesData> channel);

public slots:
    void savePlotSettings();
    void loadPlotSettings(const QString& presetName);
    void updatePlot(TimeSeriesWidget::UpdateMode mode = UpdateAll);
    void updateNavPlot();
    void setNavRange(const QCPRange& range);
    void replotSelections();
    void replotChannels();
    void replotLinks();
    void replotLabels();
    void updateLabels();
    void clearLayer(const QString& layerName);
    void resetChannelReferences();
    void resetWidget();
    void updateUIState(QSharedPointer<TimeSeriesData> channel);

protected slots:
    void navMouseMove(QMouseEvent* event);
    void navMousePress(QMouseEvent* event);
    void navMouseRelease(QMouseEvent* event);
    void navMouseDoubleClick(QMouseEvent* event);
    void navMouseWheel(QWheelEvent* event);
    void mainMouseMove(QMouseEvent* event);
    void mainMousePress(QMouseEvent* event);
    void mainMouseRelease(QMouseEvent* event);
    void mainMouseDoubleClick(QMouseEvent* event);
    void mainMouseWheel(QWheelEvent* event);
    void keyPressEvent(QKeyEvent* event) override;
    void groupsTableContextMenu(const QPoint& pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct PlotData;

    void buildForm();
    void buildMenusAndButtons();
    void connectSignals();
    void buildShortcuts();
    void buildSelectionEditor();

    ChannelConfig& config(const QSharedPointer<TimeSeriesData>& channel) { return m_channelConfigs[channel]; }
    QSharedPointer<TimeSeriesData> findChannel(const QString& name) const;
    void redraw();
    void refreshChannelList();
    // Once per page: when data first arrive and no channel is plotted, plots every input.
    void plotFirstData();
    void ensureColor(ChannelConfig& c);
    void mirrorChannel(const QSharedPointer<TimeSeriesData>& channel, QCPAxis* shown);
    void unmirror(const QSharedPointer<TimeSeriesData>& channel, QCPAxis* shown);
    static void applyScale(QCPAxis* axis, bool logScale);
    QSharedPointer<PlotData> plotData(const QSharedPointer<TimeSeriesData>& channel);
    void dropChannel(const QString& name);
    // Empties the configuration map and frees the records' hidden axes once nothing draws on them.
    void discardConfigs();
    void placeSetupButton();
    void fitPanelToButtons();

    // Channel commands.
    void putChannelsOnAxis(QCPAxis::AxisType side);
    void hideChannels();
    void chooseColor();
    void chooseStyle(QAction* action);
    void chooseWeight(QAction* action);
    void toggleLog();
    void smartScale();
    void autoScale();
    void manualScale();
    void zoomValueAxes(double factor);
    void toggleChannel(const QModelIndex& index);
    void showOnlyChannel(const QModelIndex& index);
    // Hides every other channel and plots this one on the left axis.
    void plotAlone(const QSharedPointer<TimeSeriesData>& channel);
    void stepChannel(int step);
    void showNamedChannel(const QString& name);
    void trackChannelSelection();
    void channelContextMenu(const QPoint& pos);

    // Selection commands.
    void moveOrCopySelection(bool copy);
    void moveSelectionByCombo(const QString& groupName);
    void setGroupType(QSharedPointer<SelectionGroup> group, int type);
    void linkOrUnlink();
    void activateGroupFromTable();
    void followActiveGroup(bool setGroup);
    // With groups in the session but none active, makes the first group of the table the active one,
    // so that the page shows selections when it opens (after a template made them, for instance).
    void activateFirstGroupWhenNoneIs();
    void followActiveSelection();
    void activateSelectionFromList();
    void showTimeRange(const QDateTime& start, const QDateTime& end, QSharedPointer<Selection> selection);
    void stepSelection(int step);
    void deleteActiveSelection();
    void deleteAllInGroup();
    void showSelectionEditor();
    void showImageZoomMenu(const QPoint& pos);
    void applyImageZoom(int factor);
    bool hoverTest(const QSharedPointer<Selection>& selection, double value) const;
    void setSelectionType(int type);
    void refillGroupCombo();
    void updatePopupImage(const QSharedPointer<Selection>& selection);
    void refreshPresetsMenu();

    // The session's data manager; a session reset replaces it, and the page with it.
    QPointer<DataManager> m_dataManager;
    QSettings* m_settings = nullptr;

    // Form.
    QSplitter* m_mainSplitter = nullptr;
    QFrame* m_setupFrame = nullptr;
    QSplitter* m_setupSplitter = nullptr;
    QFrame* m_channelsMainFrame = nullptr;
    QFrame* m_groupsMainFrame = nullptr;
    QFrame* m_selectionsMainFrame = nullptr;
    QLineEdit* m_filterChannelsLineEdit = nullptr;
    QToolButton* m_visibleChannelsButton = nullptr;
    QToolButton* m_channelsButton = nullptr;
    QListView* m_channelList = nullptr;
    QToolButton* m_leftAxisButton = nullptr;
    QToolButton* m_noAxisButton = nullptr;
    QToolButton* m_rightAxisButton = nullptr;
    QToolButton* m_colorButton = nullptr;
    QToolButton* m_styleButton = nullptr;
    QToolButton* m_weightButton = nullptr;
    QToolButton* m_scaleSmartButton = nullptr;
    QToolButton* m_scaleAutoButton = nullptr;
    QToolButton* m_scaleManualButton = nullptr;
    QToolButton* m_scaleLogButton = nullptr;
    QToolButton* m_scaleOutButton = nullptr;
    QToolButton* m_scaleInButton = nullptr;
    QLineEdit* m_filterGroupsLineEdit = nullptr;
    QToolButton* m_groupsButton = nullptr;
    QTableView* m_groupsTable = nullptr;
    QLineEdit* m_filterSelectionsLineEdit = nullptr;
    QToolButton* m_selectionsToolButton = nullptr;
    QListView* m_selectionsList = nullptr;
    QToolButton* m_toggleChannelsButton = nullptr;
    QToolButton* m_toggleGroupsButton = nullptr;
    QToolButton* m_toggleSelectionsButton = nullptr;
    QSplitter* m_plotSplitter = nullptr;
    OstrelCustomPlot* m_mainPlot = nullptr;
    QCustomPlot* m_navPlot = nullptr;
    QCPItemRect* m_navRect = nullptr;
    OverlayButton* m_setupButton = nullptr;
    OverlayButton* m_linkButton = nullptr;

    // Menus and actions.
    QMenu* m_presetsMenu = nullptr;
    QMenu* m_styleMenu = nullptr;
    QMenu* m_weightMenu = nullptr;
    QMenu* m_selectionsMenu = nullptr;
    QMenu* m_typeMenu = nullptr;
    QActionGroup* m_typeGroup = nullptr;
    QAction* m_zoomToOriginalAction = nullptr;
    QAction* m_legendAction = nullptr;
    QAction* m_moveSelectionAction = nullptr;
    QAction* m_copySelectionAction = nullptr;
    QAction* m_deleteSelectionAction = nullptr;
    QButtonGroup* m_axisButtons = nullptr;

    // Models.
    ChannelListProxyModel* m_channelProxyModel = nullptr;
    ChannelListModel* m_channelModel = nullptr;
    ChannelDelegateV2* m_channelDelegate = nullptr;
    SelectionGroupTableModel* m_groupModel = nullptr;
    QSortFilterProxyModel* m_groupProxyModel = nullptr;
    SelectionListModel* m_selectionListModel = nullptr;
    SelectionListProxyModel* m_selectionProxyModel = nullptr;

    // Selection editor pop-up.
    PopupWidget* m_selectionEditor = nullptr;
    QComboBox* m_editorGroupCombo = nullptr;
    QDateTimeEdit* m_editorStartEdit = nullptr;
    QDateTimeEdit* m_editorEndEdit = nullptr;
    QLineEdit* m_editorNameEdit = nullptr;
    QTextEdit* m_editorCommentEdit = nullptr;
    QLabel* m_editorImageLabel = nullptr;

    // View members.
    ChannelConfigMap m_channelConfigs;
    QMap<QSharedPointer<SelectionGroup>, GroupSelectionStyle> m_groupStyles;
    QList<QSharedPointer<TimeSeriesData>> m_selectedChannels;
    QSharedPointer<TimeSeriesData> m_leftAxisChannel;
    QSharedPointer<TimeSeriesData> m_rightAxisChannel;
    QSharedPointer<Selection> m_linkTarget;
    QMap<QSharedPointer<TimeSeriesData>, QPointer<ChannelGraph>> m_graphs;
    QMap<TimeSeriesData*, QSharedPointer<PlotData>> m_plotData;
    QMetaObject::Connection m_leftMirror;
    QMetaObject::Connection m_rightMirror;
    bool m_showFileLabels = false;
    bool m_showFileSampleLabels = false;
    bool m_showLogSampleLabels = false;
    bool m_showSelectionNames = false;
    bool m_unifiedY = false;
    bool m_firstDataPlotted = false;
    QCPAxis* m_labelAxis = nullptr;
    int m_selectionFilter = 4;
    bool m_fillingEditor = false;

    // Drag state of the main plot and the strip.
    double m_pressTime = 0;
    double m_selectionStartAtPress = 0;
    double m_selectionEndAtPress = 0;
    int m_dragMode = 0;
    double m_minimumAdjustableDuration = 1.0;
    double m_navPressTime = std::numeric_limits<double>::quiet_NaN();
    double m_navWindowStartAtPress = std::numeric_limits<double>::quiet_NaN();
    double m_navWindowEndAtPress = std::numeric_limits<double>::quiet_NaN();
    int m_navDragMode = 0;
};
