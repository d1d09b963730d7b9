#pragma once

#include "ostrelui_global.h"

#include <qcustomplot.h>

#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

class DataProvider;
class OverlayButton;
class QMenu;
class QMimeData;

// The plot widget of the program: overlay buttons ("tools") that switch dragging, wheel zooming,
// logarithmic y and rubber-band zooming on and off; a context menu that rescales, saves and copies
// the figure, saves the plotted numbers and opens a free-standing copy; signals naming the graph,
// plottable and item under the cursor; draggable items; an in-place axis range editor; and a plot
// state map that describes the whole plot and can be applied to another.
class OSTREL_UI_COMMON_EXPORT OstrelCustomPlot : public QCustomPlot
{
    Q_OBJECT
public:
    enum Tool { XDrag = 1, YDrag = 2, XZoom = 4, YZoom = 8, Log = 16, ZoomRect = 32 };
    Q_DECLARE_FLAGS(Tools, Tool)
    Q_FLAG(Tools)
    Q_ENUM(Tool)

    enum IOFeature { Graphs = 1, Items = 2, Labels = 4, Styles = 8, Size = 16, Ranges = 32, GraphData = 64,
                     Curves = 128 };
    Q_DECLARE_FLAGS(IOFeatures, IOFeature)
    Q_FLAG(IOFeatures)
    Q_ENUM(IOFeature)

    explicit OstrelCustomPlot(QWidget* parent = nullptr, Tools tools = Tools());
    ~OstrelCustomPlot() override;

    // The offered tools: a button is shown exactly for each offered tool. Switch-on states and the
    // axes the tools act on stay as they are.
    void setTools(Tools tools);
    Tools tools() const { return m_tools; }
    void setToolsVisible(bool visible);
    // Clicks the tool's button (also when hidden); other values do nothing.
    void toggleTool(Tool tool);
    OverlayButton* buttonForTool(Tool tool) const;
    bool zoomRectEnabled() const { return m_zoomRectEnabled; }
    bool toolEnabled(Tool tool) const;

    void setItemsDraggable(bool draggable) { m_itemsDraggable = draggable; }
    bool itemsDraggable() const { return m_itemsDraggable; }
    int draggedItemIndex() const { return m_draggedItemIndex; }

    // Not owned, unless the plot made it itself while restoring a state (then it is freed with it).
    void setDataProvider(DataProvider* provider);
    DataProvider* dataProvider() const { return m_dataProvider; }
    // The plot's provider, made (a channel provider populated from the session) when it has none.
    DataProvider* ensureDataProvider();

    // The value axes on which YDrag, YZoom and Log act ([yAxis] at first); recomputes the drag and
    // zoom axes from the current switch-on states.
    void setYAxesForTools(const QList<QCPAxis*>& axes);
    QList<QCPAxis*> yAxesForTools() const;

    Q_INVOKABLE QMenu* contextMenu() const { return m_menu; }
    // Creates the "Settings" entry on first use and shows or hides it.
    Q_INVOKABLE void setContextMenuSettingsVisible(bool b);

    // Makes the plot blend into its parent's background (nothing without a parent).
    void blendBackground();

    // The plot state (see plotstate.h): what the features select, as one map; and applying one.
    QVariantMap toVariantMap(IOFeatures features) const;
    void restoreFromMap(const QVariantMap& map);

    // Writes the figure by the name's suffix (".pdf" is appended to a name without a known one);
    // false, with one error entry in the log naming the file, when it could not be written.
    bool saveFigureTo(const QString& fileName);
    // Writes the plotted numbers as a workbook (".xlsx" appended when missing); false with one error
    // entry naming the file when nothing could be written. No partial file is left behind.
    bool exportPlotDataTo(const QString& fileName);

    // The drag of the figure out of the window (Alt + press). Replaceable, since QDrag::exec blocks.
    using DragExecutor = std::function<void(QMimeData* mime, const QPixmap& cursor)>;
    void setDragExecutor(DragExecutor executor) { m_dragExecutor = std::move(executor); }
    // The "Settings" entry's dialog; none is built in here (the settings dialog lives elsewhere).
    using SettingsDialogRunner = std::function<void(OstrelCustomPlot* plot, DataProvider* provider)>;
    static void setSettingsDialogRunner(SettingsDialogRunner runner);

    // Graph creation that gives every graph its "GraphID", and the exports, callable by name.
    Q_INVOKABLE QCPGraph* addGraph(QCPAxis* keyAxis = nullptr, QCPAxis* valueAxis = nullptr);
    Q_INVOKABLE bool savePdf(const QString& fileName, int width = 0, int height = 0,
                             QCP::ExportPen exportPen = QCP::epAllowCosmetic, const QString& pdfCreator = QString(),
                             const QString& pdfTitle = QString());
    Q_INVOKABLE bool saveSvg(const QString& fileName, int width = 0, int height = 0,
                             QCP::ExportPen exportPen = QCP::epAllowCosmetic, const QString& svgCreator = QString(),
                             const QString& svgTitle = QString());
    Q_INVOKABLE bool savePng(const QString& fileName, int width = 0, int height = 0, double scale = 1.0,
                             int quality = -1, int resolution = 96,
                             QCP::ResolutionUnit resolutionUnit = QCP::ruDotsPerInch);
    Q_INVOKABLE bool saveJpg(const QString& fileName, int width = 0, int height = 0, double scale = 1.0,
                             int quality = -1, int resolution = 96,
                             QCP::ResolutionUnit resolutionUnit = QCP::ruDotsPerInch);
    Q_INVOKABLE bool saveBmp(const QString& fileName, int width = 0, int height = 0, double scale = 1.0,
                             int resolution = 96, QCP::ResolutionUnit resolutionUnit = QCP::ruDotsPerInch);
    Q_INVOKABLE bool saveRastered(const QString& fileName, int width, int height, double scale, const char* format,
                                  int quality = -1, int resolution = 96,
                                  QCP::ResolutionUnit resolutionUnit = QCP::ruDotsPerInch);
    Q_INVOKABLE QPixmap toPixmap(int width = 0, int height = 0, double scale = 1.0);

signals:
    void closestGraph(int index);
    void closestPlottable(int index);
    void closestItem(int index);

public slots:
    void showContextMenu(QPoint pos);
    void processAxisDoubleClick(QCPAxis* axis, QCPAxis::SelectablePart part, QMouseEvent* event);
    // The range editor of an axis of any plot, opened by a double click on its tick labels: date-time
    // editors for a date-time axis, number fields otherwise.
    static void showAxisRangePopup(QCustomPlot* plot, QCPAxis* axis, QCPAxis::SelectablePart part, QMouseEvent* event);
    // A value axis on a base-10 log scale ("ebc" labels, no decimals) or back on a linear one
    // (`linearFormat` labels, six significant digits).
    static void setLogScale(QCPAxis* axis, bool logScale, const QString& linearFormat = QStringLiteral("gbc"));
    void processMouseMove(QMouseEvent* event);
    void updateToolsPosition();
    // The menu's entries.
    void rescale();
    void copyFigure();
    void saveFigure();
    void exportPlotData();
    void openCustomPlot();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setToolEnabled(Tool tool, bool on);
    void updateDragAxes();
    void updateZoomAxes();
    void applyLogScale();
    void applyZoomRect();
    void runSettings();

    OverlayButton* m_toolButtons[6] = {};
    QMenu* m_menu = nullptr;
    bool m_xDragEnabled = false;
    bool m_xZoomEnabled = false;
    bool m_yDragEnabled = false;
    bool m_yZoomEnabled = false;
    bool m_logEnabled = false;
    bool m_zoomRectEnabled = false;
    bool m_itemsDraggable = false;
    int m_closestItemIndex = -1;
    int m_draggedItemIndex = -1;
    QPoint m_lastDragPos;
    QList<QPointer<QCPAxis>> m_yAxesForTools;
    Tools m_tools;
    DataProvider* m_dataProvider = nullptr;
    std::unique_ptr<DataProvider> m_ownedProvider;
    DragExecutor m_dragExecutor;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(OstrelCustomPlot::Tools)
Q_DECLARE_OPERATORS_FOR_FLAGS(OstrelCustomPlot::IOFeatures)
