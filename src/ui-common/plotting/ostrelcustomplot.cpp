/*
 * Adds overlay tool buttons, a context menu, draggable items, an axis range popup and file export
 * to QCustomPlot. A toggled button reaches setToolEnabled(), which stores the state and then
 * rebuilds the drag axes, the zoom axes, the log scale or the rubber band from it. Dragging,
 * zooming, log scale and rescaling share one list of y axes. Mouse moves report the nearest graph,
 * plottable and item, and the item index remembered from them is what the next press starts to
 * drag. The save methods draw through drawThenPlace().
 */
#include "plotting/ostrelcustomplot.h"

#include "commonui/commonui.h"
#include "datamanager/dataprovider.h"
#include "plotting/qcpadditions.h"
#include "records/epochtime.h"
#include "widgets/overlaybutton.h"
#include "widgets/popupwidget.h"
#include "writers/outputfile.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QDrag>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

#include <cmath>
#include <exception>
#include <limits>

namespace {

// Button order of the members: XDrag, YDrag, XZoom, YZoom, Log, ZoomRect.
int toolSlot(OstrelCustomPlot::Tool tool)
{
    switch (tool) {
    case OstrelCustomPlot::XDrag: return 0;
    case OstrelCustomPlot::YDrag: return 1;
    case OstrelCustomPlot::XZoom: return 2;
    case OstrelCustomPlot::YZoom: return 3;
    case OstrelCustomPlot::Log: return 4;
    case OstrelCustomPlot::ZoomRect: return 5;
    }
    // Reached for a value that is none of the six tools; buttonForTool() turns it into a null
    // pointer.
    return -1;
}

// setTools() uses toolSlot() of these entries as an array index without a check, so a tool added
// here also needs a case there and a button in the constructor.
const OstrelCustomPlot::Tool allTools[6] = {OstrelCustomPlot::XDrag, OstrelCustomPlot::YDrag,
                                            OstrelCustomPlot::XZoom, OstrelCustomPlot::YZoom,
                                            OstrelCustomPlot::Log,   OstrelCustomPlot::ZoomRect};

// One runner serves all plots of the program. It is created empty on first use, and runSettings()
// does nothing until one is set.
OstrelCustomPlot::SettingsDialogRunner& settingsRunner()
{
    static OstrelCustomPlot::SettingsDialogRunner runner;
    return runner;
}

} // namespace

OstrelCustomPlot::OstrelCustomPlot(QWidget* parent, Tools tools) : QCustomPlot(parent), m_tools(tools)
{
    m_yAxesForTools.append(yAxis);

    // With this policy Qt emits customContextMenuRequested instead of calling the widget's own
    // context menu handler.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &OstrelCustomPlot::showContextMenu);

    setPlottingHint(QCP::phFastPolylines, true);
    setPlottingHint(QCP::phCacheLabels, true);

    // Both interactions are on from the start, so the axis lists decide what moves. Later
    // applyZoomRect() switches the drag interaction off and on.
    setInteraction(QCP::iRangeDrag, true);
    setInteraction(QCP::iRangeZoom, true);
    // Nothing pans or zooms until a tool is switched on.
    axisRect(0)->setRangeDragAxes(QList<QCPAxis*>());
    axisRect(0)->setRangeZoomAxes(QList<QCPAxis*>());

    QVariantMap iconOptions;
    // The theme's overlay colour, looked up when the icon is drawn (it follows a change of theme).
    iconOptions.insert(QStringLiteral("theme-color"), QStringLiteral("overlay"));

    struct ToolButtonFace
    {
        Tool tool;
        int x;
        int y;
        // 0 marks a button that shows its text instead of an icon.
        int icon;
        const char* text;
        const char* toolTip;
    };
    // The order is free, since each button is stored by its tool's slot. Each tool needs an entry,
    // because setTools() and applyZoomRect() use the buttons without a null check.
    const ToolButtonFace faces[] = {
        {XDrag, 55, 20, 0xF255, nullptr, QT_TR_NOOP("Check to allow dragging in the x axis")},
        {XZoom, 90, 20, 0xF002, nullptr, QT_TR_NOOP("Check to allow zooming with the mouse-wheel in the x axis")},
        {YDrag, 20, 55, 0xF255, nullptr, QT_TR_NOOP("Check to allow dragging in the y axis")},
        {YZoom, 20, 90, 0xF002, nullptr, QT_TR_NOOP("Check to allow zooming with the mouse-wheel in the y axis")},
        {Log, 20, 20, 0, "10\u207F", nullptr},
        {ZoomRect, 55, 55, 0xF0C8, nullptr, nullptr},
    };
    for (const ToolButtonFace& face : faces) {
        auto* button = new OverlayButton(this, OverlayButton::TopRight, face.x, face.y);
        button->setCheckable(true);
        button->setChecked(false);
        button->setFixedSize(30, 30);
        button->setProperty("ostrel_type", QStringLiteral("OverlayButton"));
        if (face.icon)
            button->setIcon(CUI().icon(face.icon, iconOptions));
        else
            button->setText(QString::fromUtf8(face.text));
        // QT_TR_NOOP only marks the strings for translation; tr() looks them up here, once, in the
        // language active at construction.
        if (face.toolTip) button->setToolTip(tr(face.toolTip));
        // Copied by value into the lambda, which lives on after the faces array is gone.
        const Tool tool = face.tool;
        connect(button, &QAbstractButton::toggled, this, [this, tool](bool on) { setToolEnabled(tool, on); });
        m_toolButtons[toolSlot(tool)] = button;
    }

    // Has to follow the loop, as it shows or hides the buttons created there.
    setTools(tools);

    connect(this, &QCustomPlot::axisDoubleClick, this, &OstrelCustomPlot::processAxisDoubleClick);
    connect(this, &QCustomPlot::mouseMove, this, &OstrelCustomPlot::processMouseMove);
    // A replot can move the axis rect, for instance when tick labels get wider, and the buttons
    // are placed by it.
    connect(this, &QCustomPlot::afterReplot, this, &OstrelCustomPlot::updateToolsPosition);

    m_menu = new QMenu(this);
    auto addEntry = [this](const char* text, void (OstrelCustomPlot::*slot)()) {
        QAction* action = m_menu->addAction(QString::fromLatin1(text));
        action->setShortcut(QKeySequence());
        connect(action, &QAction::triggered, this, slot);
    };
    addEntry("Rescale", &OstrelCustomPlot::rescale);
    addEntry("Save figure", &OstrelCustomPlot::saveFigure);
    addEntry("Copy figure", &OstrelCustomPlot::copyFigure);
    addEntry("Save data", &OstrelCustomPlot::exportPlotData);
    addEntry("Custom plot", &OstrelCustomPlot::openCustomPlot);

    // Remembers the result of the last mouse move; mousePressEvent() reads it to choose the item
    // to drag.
    connect(this, &OstrelCustomPlot::closestItem, this, [this](int index) { m_closestItemIndex = index; });

    // The QDrag takes ownership of the mime data. An executor put in its place has to take it over
    // too, since mousePressEvent() deletes the data only when there is no executor.
    m_dragExecutor = [this](QMimeData* mime, const QPixmap& cursor) {
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->setPixmap(cursor);
        drag->exec(Qt::CopyAction);
    };
}

OstrelCustomPlot::~OstrelCustomPlot() = default;

void OstrelCustomPlot::setTools(Tools tools)
{
    m_tools = tools;
    for (Tool tool : allTools) {
        bool visible = m_tools.testFlag(tool);
        // Dragging buttons stay hidden while the rubber band is on.
        if ((tool == XDrag || tool == YDrag) && m_zoomRectEnabled) visible = false;
        m_toolButtons[toolSlot(tool)]->setVisible(visible);
    }
}

void OstrelCustomPlot::setToolsVisible(bool visible)
{
    // Hiding leaves m_tools alone, so showing again brings back the same set of buttons.
    if (visible) {
        setTools(m_tools);
        return;
    }
    for (OverlayButton* button : m_toolButtons) button->setVisible(false);
}

void OstrelCustomPlot::toggleTool(Tool tool)
{
    // click() flips the check mark and emits toggled, so the change takes the same path as a
    // user's click.
    if (OverlayButton* button = buttonForTool(tool)) button->click();
}

OverlayButton* OstrelCustomPlot::buttonForTool(Tool tool) const
{
    const int slot = toolSlot(tool);
    return slot < 0 ? nullptr : m_toolButtons[slot];
}

bool OstrelCustomPlot::toolEnabled(Tool tool) const
{
    switch (tool) {
    case XDrag: return m_xDragEnabled;
    case YDrag: return m_yDragEnabled;
    case XZoom: return m_xZoomEnabled;
    case YZoom: return m_yZoomEnabled;
    case Log: return m_logEnabled;
    case ZoomRect: return m_zoomRectEnabled;
    }
    return false;
}

// Target of the buttons' toggled signal. Called directly it changes the state but not the check
// mark; toggleTool() changes both.
void OstrelCustomPlot::setToolEnabled(Tool tool, bool on)
{
    switch (tool) {
    case XDrag:
        m_xDragEnabled = on;
        updateDragAxes();
        break;
    case YDrag:
        m_yDragEnabled = on;
        updateDragAxes();
        break;
    case XZoom:
        m_xZoomEnabled = on;
        updateZoomAxes();
        break;
    case YZoom:
        m_yZoomEnabled = on;
        updateZoomAxes();
        break;
    case Log:
        m_logEnabled = on;
        applyLogScale();
        break;
    case ZoomRect:
        m_zoomRectEnabled = on;
        applyZoomRect();
        break;
    }
}

QList<QCPAxis*> OstrelCustomPlot::yAxesForTools() const
{
    QList<QCPAxis*> axes;
    // The guarded pointers turn null when an axis is deleted, so removed axes drop out here.
    for (const QPointer<QCPAxis>& axis : m_yAxesForTools)
        if (axis) axes.append(axis.data());
    return axes;
}

void OstrelCustomPlot::setYAxesForTools(const QList<QCPAxis*>& axes)
{
    m_yAxesForTools.clear();
    for (QCPAxis* axis : axes)
        if (axis) m_yAxesForTools.append(axis);
    // The lists held by the axis rect are copies and would still name the former axes.
    updateDragAxes();
    updateZoomAxes();
}

void OstrelCustomPlot::updateDragAxes()
{
    if (!axisRect(0)) return;
    // The list is built anew from both flags: with XDrag on and YDrag off it holds xAxis alone,
    // and a drag moves the plot sideways only.
    QList<QCPAxis*> axes;
    if (m_xDragEnabled) axes.append(xAxis);
    if (m_yDragEnabled) axes += yAxesForTools();
    axisRect(0)->setRangeDragAxes(axes);
}

void OstrelCustomPlot::updateZoomAxes()
{
    if (!axisRect(0)) return;
    QList<QCPAxis*> axes;
    if (m_xZoomEnabled) axes.append(xAxis);
    if (m_yZoomEnabled) axes += yAxesForTools();
    axisRect(0)->setRangeZoomAxes(axes);
}

void OstrelCustomPlot::setLogScale(QCPAxis* axis, bool logScale, const QString& linearFormat)
{
    if (!axis) return;
    if (logScale) {
        // The library also trims a range that spans zero to one sign here, as a logarithmic axis
        // cannot show zero.
        axis->setScaleType(QCPAxis::stLogarithmic);
        QSharedPointer<QCPAxisTickerLog> ticker(new QCPAxisTickerLog);
        ticker->setLogBase(10);
        axis->setTicker(ticker);
        // Powers of ten with a raised exponent; at precision 0, 1000 is labelled as 10 with a
        // small 3.
        axis->setNumberFormat(QStringLiteral("ebc"));
        axis->setNumberPrecision(0);
    } else {
        axis->setScaleType(QCPAxis::stLinear);
        // A plain ticker replaces whatever the axis had before, so a special one, such as a date
        // ticker, has to be set again by the caller.
        axis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
        axis->setNumberFormat(linearFormat);
        axis->setNumberPrecision(6);
    }
}

void OstrelCustomPlot::applyLogScale()
{
    for (QCPAxis* axis : yAxesForTools()) setLogScale(axis, m_logEnabled);
    replot();
}

void OstrelCustomPlot::applyZoomRect()
{
    if (m_zoomRectEnabled) {
        setSelectionRectMode(QCP::srmZoom);
        // Rubber band and range drag both start with a mouse press and movement, so dragging is
        // switched off while the band is on. The drag flags and axis lists stay as they are and
        // take effect again afterwards.
        buttonForTool(XDrag)->setVisible(false);
        buttonForTool(YDrag)->setVisible(false);
        setInteraction(QCP::iRangeDrag, false);
    } else {
        setSelectionRectMode(QCP::srmNone);
        // Shows a button again only if it belongs to the chosen tools.
        buttonForTool(XDrag)->setVisible(m_tools.testFlag(XDrag));
        buttonForTool(YDrag)->setVisible(m_tools.testFlag(YDrag));
        setInteraction(QCP::iRangeDrag, true);
    }
}

void OstrelCustomPlot::setDataProvider(DataProvider* provider)
{
    if (provider == m_dataProvider) return;
    m_dataProvider = provider;
    // Frees the plot's own provider once another one, or null, takes its place. A provider passed
    // in from outside is not owned here and must outlive its use.
    if (m_ownedProvider && m_ownedProvider.get() != provider) m_ownedProvider.reset();
}

DataProvider* OstrelCustomPlot::ensureDataProvider()
{
    // The plot creates and owns a provider only when none is set; later calls return the same one
    // until setDataProvider() replaces it.
    if (!m_dataProvider) {
        auto provider = std::make_unique<ChannelDataProvider>();
        provider->populate(nullptr);
        m_ownedProvider = std::move(provider);
        m_dataProvider = m_ownedProvider.get();
    }
    return m_dataProvider;
}

void OstrelCustomPlot::setContextMenuSettingsVisible(bool b)
{
    QAction* settings = nullptr;
    // The entry is found by its object name, so repeated calls reuse one action and just change
    // its visibility.
    for (QAction* action : m_menu->findChildren<QAction*>())
        if (action->objectName() == QLatin1String("SettingsAction")) settings = action;
    if (!settings) {
        settings = new QAction(QStringLiteral("Settings"), m_menu);
        settings->setObjectName(QStringLiteral("SettingsAction"));
        connect(settings, &QAction::triggered, this, &OstrelCustomPlot::runSettings);
        m_menu->addAction(settings);
    }
    settings->setVisible(b);
}

void OstrelCustomPlot::setSettingsDialogRunner(SettingsDialogRunner runner)
{
    settingsRunner() = std::move(runner);
}

void OstrelCustomPlot::runSettings()
{
    // The provider is passed on as it is, possibly null; none is created for the dialog.
    if (settingsRunner()) settingsRunner()(this, m_dataProvider);
}

void OstrelCustomPlot::blendBackground()
{
    QWidget* parent = parentWidget();
    // Without a parent there is no colour to blend into, and the plot keeps its look. Nothing is
    // replotted here, so new colours show at the next replot.
    if (!parent) return;
    setBackground(QBrush(parent->palette().color(QPalette::Window)));
    const QColor text = CUI().palette().color(QPalette::Active, QPalette::WindowText);
    for (QCPAxis* axis : {xAxis, yAxis, xAxis2, yAxis2}) {
        if (!axis) continue;
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
    }
    if (axisRect(0)) axisRect(0)->setBackground(QBrush(Qt::white));
}

void OstrelCustomPlot::showContextMenu(QPoint pos)
{
    // The signal gives the position in widget coordinates, while exec() expects screen
    // coordinates.
    m_menu->exec(mapToGlobal(pos));
}

void OstrelCustomPlot::updateToolsPosition()
{
    QRect reference = rect();
    // Ties the buttons to the plot area rather than to the widget's edge: with an axis rect ending
    // at 480 in a widget 600 wide, the reference ends at 495.
    if (axisRectCount() > 0) reference.setRight(axisRect(0)->rect().right() + 15);
    for (OverlayButton* button : m_toolButtons)
        if (button) button->updatePosition(reference);
}

void OstrelCustomPlot::resizeEvent(QResizeEvent* event)
{
    // The base class lays out the axis rect for the new size first; the buttons are then placed by
    // the new rect.
    QCustomPlot::resizeEvent(event);
    updateToolsPosition();
}

void OstrelCustomPlot::rescale()
{
    // false counts hidden plottables too, so showing one later does not push it out of view.
    rescaleAxes(false);
    for (QCPAxis* axis : yAxesForTools()) axis->rescale(false);
    replot();
}

void OstrelCustomPlot::copyFigure()
{
    // At scale 0.5 a plot of 800 by 600 is copied as an image of 400 by 300.
    QApplication::clipboard()->setImage(toPixmap(width(), height(), 0.5).toImage(), QClipboard::Clipboard);
}

void OstrelCustomPlot::openCustomPlot()
{
    auto* copy = new OstrelCustomPlot(nullptr, Tools());
    copy->setTools(tools());
    // The copy has no parent to delete it, so closing its window does.
    copy->setAttribute(Qt::WA_DeleteOnClose);
    // The content travels as a variant map, so the new plot receives what toVariantMap() writes
    // and shares no graphs or axes with this one.
    copy->restoreFromMap(toVariantMap(IOFeatures(255)));
    copy->setContextMenuSettingsVisible(true);
    copy->show();
}

// Mouse services ---------------------------------------------------------------------------------

void OstrelCustomPlot::mousePressEvent(QMouseEvent* event)
{
    // Alt must be the only modifier. The plot itself is then dragged out as an image at twice its
    // size, with a small picture of it at the cursor.
    if (event->modifiers() == Qt::AltModifier) {
        auto* mime = new QMimeData;
        mime->setImageData(toPixmap(width(), height(), 2.0).toImage());
        const QPixmap cursor = toPixmap(0, 0, 0.05);
        if (m_dragExecutor) m_dragExecutor(mime, cursor);
        else delete mime;
    } else if (m_itemsDraggable && event->button() == Qt::LeftButton) {
        // -1 when no item was near at the last move, which mouseMoveEvent() takes as nothing to
        // drag. The index is kept apart from m_closestItemIndex, so passing close to another item
        // does not swap the dragged one.
        m_draggedItemIndex = m_closestItemIndex;
        m_lastDragPos = event->pos();
    }
    QCustomPlot::mousePressEvent(event);
}

void OstrelCustomPlot::mouseMoveEvent(QMouseEvent* event)
{
    // The count is checked on each move because items may have been removed since the press.
    if (m_itemsDraggable && m_draggedItemIndex >= 0 && m_draggedItemIndex < itemCount()) {
        const QPointF delta = event->pos() - m_lastDragPos;
        // Shifting in pixels also suits positions given in axis coordinates, as the library
        // converts the result back.
        for (QCPItemPosition* position : item(m_draggedItemIndex)->positions())
            position->setPixelPosition(position->pixelPosition() + delta);
        // The next move then adds only its own distance.
        m_lastDragPos = event->pos();
    }
    QCustomPlot::mouseMoveEvent(event);
}

void OstrelCustomPlot::mouseReleaseEvent(QMouseEvent* event)
{
    m_draggedItemIndex = -1;
    m_lastDragPos = QPoint(0, 0);
    QCustomPlot::mouseReleaseEvent(event);
}

void OstrelCustomPlot::processMouseMove(QMouseEvent* event)
{
    const QPointF p = event->localPos();
    constexpr double limit = 10.0;
    const double infinity = std::numeric_limits<double>::infinity();

    // A plottable counts only when it found a nearest data point.
    auto closestPlottableIndex = [&](int count, auto plottableAt) {
        int best = -1;
        double bestDistance = infinity;
        for (int i = 0; i < count; ++i) {
            QVariant details;
            const double d = std::abs(plottableAt(i)->selectTest(p, false, &details));
            const QCPDataSelection hit = details.value<QCPDataSelection>();
            // Needed besides the distance: selectTest() returns -1 for a miss, which std::abs()
            // turns into 1, well within the limit.
            if (hit.dataRangeCount() == 0) continue;
            // The strict comparison keeps the lower index when two are equally near.
            if (d <= limit && d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        return best;
    };
    // The two signals count differently: with bars added first and a graph second, the same graph
    // is reported as graph 0 and plottable 1. Both send -1 when nothing is within 10 pixels.
    emit closestGraph(closestPlottableIndex(graphCount(), [this](int i) { return graph(i); }));
    emit closestPlottable(closestPlottableIndex(plottableCount(), [this](int i) { return plottable(i); }));

    int bestItem = -1;
    double bestDistance = infinity;
    for (int k = 0; k < itemCount(); ++k) {
        QVariant details;
        const double d = std::abs(item(k)->selectTest(p, false, &details));
        if (d <= limit && d < bestDistance) {
            bestItem = k;
            bestDistance = d;
        }
    }
    emit closestItem(bestItem);
}

void OstrelCustomPlot::processAxisDoubleClick(QCPAxis* axis, QCPAxis::SelectablePart part, QMouseEvent* event)
{
    showAxisRangePopup(this, axis, part, event);
}

void OstrelCustomPlot::showAxisRangePopup(QCustomPlot* owner, QCPAxis* axis, QCPAxis::SelectablePart part,
                                          QMouseEvent* event)
{
    // Double clicks on the axis line or its label are ignored.
    if (!owner || !axis || part != QCPAxis::spTickLabels) return;
    auto* popup = new PopupWidget(nullptr, 200, 100, PopupWidget::VerticalArrow);
    popup->setDeleteOnDismissed(true);
    auto* content = new QWidget;
    auto* form = new QFormLayout(content);
    // The popup can outlive the axis or the plot; the guarded pointers become null then, and the
    // apply functions do nothing.
    QPointer<QCPAxis> target(axis);
    QPointer<QCustomPlot> plot(owner);
    QWidget* first = nullptr;

    // The ticker decides the kind of editor: a date ticker means that the range holds seconds
    // since the epoch.
    if (axis->ticker().dynamicCast<QCPAxisTickerDateTime>()) {
        popup->resize(300, 120);
        auto* minimum = new QDateTimeEdit(epochtime::toDateTime(axis->range().lower));
        auto* maximum = new QDateTimeEdit(epochtime::toDateTime(axis->range().upper));
        for (QDateTimeEdit* edit : {minimum, maximum})
            edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        form->addRow(QStringLiteral("Minimum:"), minimum);
        form->addRow(QStringLiteral("Maximum:"), maximum);
        auto apply = [target, plot, minimum, maximum] {
            if (!target || !plot) return;
            // Milliseconds divided by 1000.0 keep the fraction: 1500 ms become 1.5 s.
            target->setRange(minimum->dateTime().toMSecsSinceEpoch() / 1000.0,
                             maximum->dateTime().toMSecsSinceEpoch() / 1000.0);
            plot->replot();
        };
        // Connected after the start values are in place, so opening the popup does not touch the
        // axis. With the popup as context, the connections end with it.
        connect(minimum, &QDateTimeEdit::dateTimeChanged, popup, apply);
        connect(maximum, &QDateTimeEdit::dateTimeChanged, popup, apply);
        first = minimum;
    } else {
        // Six significant digits, so 1234567 is shown as 1.23457e+06.
        auto* minimum = new QLineEdit(QString::number(axis->range().lower, 'g', 6));
        auto* maximum = new QLineEdit(QString::number(axis->range().upper, 'g', 6));
        form->addRow(QStringLiteral("Minimum:"), minimum);
        form->addRow(QStringLiteral("Maximum:"), maximum);
        auto apply = [target, plot, minimum, maximum] {
            if (!target || !plot) return;
            // Runs at each keystroke and reads both fields. Text that is no number yet, such as a
            // lone minus sign, counts as 0, and the library ignores a range without width.
            target->setRange(minimum->text().toDouble(), maximum->text().toDouble());
            plot->replot();
        };
        connect(minimum, &QLineEdit::textChanged, popup, apply);
        connect(maximum, &QLineEdit::textChanged, popup, apply);
        first = minimum;
    }
    popup->setWidget(content);
    first->setFocus(Qt::OtherFocusReason);
    // Without a mouse event the popup points to the middle of the plot.
    popup->pointTo(event ? event->globalPos() : owner->mapToGlobal(owner->rect().center()));
}

// Graph creation and the invokable exports -------------------------------------------------------

QCPGraph* OstrelCustomPlot::addGraph(QCPAxis* keyAxis, QCPAxis* valueAxis)
{
    return addIdentifiedGraph(this, keyAxis, valueAxis);
}

namespace {

// A figure is drawn into a file of its own and then takes its target's place (a device or a pipe
// gets its bytes, a link is written through): a failed drawing leaves an earlier file as it was.
template <typename Draw>
bool drawThenPlace(const QString& fileName, Draw draw)
{
    ReplacementFile target(fileName);
    try {
        // commit() is reached only after the drawing reported success, so a false result leaves
        // the target alone.
        if (!draw(target.create())) return false;
        target.commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool OstrelCustomPlot::savePdf(const QString& fileName, int width, int height, QCP::ExportPen exportPen,
                               const QString& pdfCreator, const QString& pdfTitle)
{
    return drawThenPlace(fileName, [&](const QString& file) {
        // The qualified name selects the library's method; the plain name would call this one
        // again without end.
        return QCustomPlot::savePdf(file, width, height, exportPen, pdfCreator, pdfTitle);
    });
}

bool OstrelCustomPlot::saveSvg(const QString& fileName, int width, int height, QCP::ExportPen exportPen,
                               const QString& svgCreator, const QString& svgTitle)
{
    return drawThenPlace(fileName,
                      [&](const QString& file) { return ::saveSvg(this, file, width, height, exportPen, svgCreator, svgTitle); });
}

bool OstrelCustomPlot::savePng(const QString& fileName, int width, int height, double scale, int quality,
                               int resolution, QCP::ResolutionUnit resolutionUnit)
{
    return drawThenPlace(fileName, [&](const QString& file) {
        // The library's version goes on to its own saveRastered(), not to the one below, so the
        // file is replaced just once.
        return QCustomPlot::savePng(file, width, height, scale, quality, resolution, resolutionUnit);
    });
}

bool OstrelCustomPlot::saveJpg(const QString& fileName, int width, int height, double scale, int quality,
                               int resolution, QCP::ResolutionUnit resolutionUnit)
{
    return drawThenPlace(fileName, [&](const QString& file) {
        return QCustomPlot::saveJpg(file, width, height, scale, quality, resolution, resolutionUnit);
    });
}

bool OstrelCustomPlot::saveBmp(const QString& fileName, int width, int height, double scale, int resolution,
                               QCP::ResolutionUnit resolutionUnit)
{
    return drawThenPlace(fileName, [&](const QString& file) {
        return QCustomPlot::saveBmp(file, width, height, scale, resolution, resolutionUnit);
    });
}

bool OstrelCustomPlot::saveRastered(const QString& fileName, int width, int height, double scale,
                                    const char* format, int quality, int resolution,
                                    QCP::ResolutionUnit resolutionUnit)
{
    return drawThenPlace(fileName, [&](const QString& file) {
        // The image type follows from format, not from the extension of the file drawn into.
        return QCustomPlot::saveRastered(file, width, height, scale, format, quality, resolution, resolutionUnit);
    });
}

QPixmap OstrelCustomPlot::toPixmap(int width, int height, double scale)
{
    // With a width or height of 0 the library takes the widget's current size and then scales it:
    // 800 by 600 at 0.05 gives 40 by 30.
    return QCustomPlot::toPixmap(width, height, scale);
}
