/*
 * Shows one or more channels over a short stretch of time in a pop-up and lets the user adjust the
 * selection drawn there. A setupPlot call first replaces channels, group and button target through
 * setupCommon, then has updatePlot rebuild the graphs and the band, and only then sets the visible
 * time range. m_selection decides the mode: while it is null the form is hidden and the mouse
 * handlers change nothing but the panning. During a drag, the press, move and release handlers
 * share m_dragMode and the values stored at the press, and the plot is redrawn from the selection
 * itself. Copy, move and delete go through the undo stack as commands.
 */
#include "plotting/popupplot.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "datamanager/datamanager.h"
#include "delegates/itemdelegates.h"
#include "plotting/qcpadditions.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "records/timeseriesstatistics.h"
#include "sessionmanager.h"
#include "undo/copyselectioncommand.h"
#include "undo/deleteselectioncommand.h"
#include "undo/moveselectioncommand.h"
#include "widgets/overlaybutton.h"

#include <qcustomplot.h>

#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSpacerItem>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace {
constexpr int edgeZone = 4; // pixels either side of an edge that grab it
}

PopupPlot::PopupPlot(QWidget* parent) : PopupWidget(parent, 400, 300, PopupWidget::VerticalArrow)
{
    auto* content = new QWidget(this);
    m_plot = new QCustomPlot(content);

    // The top and right axes carry no ticks or labels; they only close the frame around the plot.
    m_plot->xAxis2->setVisible(true);
    m_plot->xAxis2->setTicks(false);
    m_plot->xAxis2->setTickLabels(false);
    m_plot->yAxis2->setVisible(true);
    m_plot->yAxis2->setTicks(false);
    m_plot->yAxis2->setTickLabels(false);
    // The date ticker reads axis keys as seconds since the epoch, so every key range set on this
    // plot has to be in that unit.
    auto dateTicker = QSharedPointer<QCPAxisTickerDateTime>::create();
    dateTicker->setDateTimeFormat(QStringLiteral("HH:mm:ss"));
    m_plot->xAxis->setTicker(dateTicker);

    m_plot->setInteraction(QCP::iRangeZoom, true);
    // The wheel zooms values only. The time range stays as setupPlot chose it until the user pans.
    m_plot->axisRect()->setRangeZoomAxes(QList<QCPAxis*>{m_plot->yAxis, m_plot->yAxis2});
    m_plot->setInteraction(QCP::iRangeDrag, true);

    content->setAutoFillBackground(true);
    m_plot->setBackground(QBrush(content->palette().color(QPalette::Window)));
    m_plot->xAxis->setTickLabelColor(content->palette().color(QPalette::Text));
    m_plot->yAxis->setTickLabelColor(content->palette().color(QPalette::Text));
    m_plot->axisRect()->setBackground(QBrush(Qt::white));
    m_plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* layout = new QVBoxLayout(content);
    layout->addWidget(m_plot);
    connect(m_plot, &QCustomPlot::mousePress, this, &PopupPlot::mainMousePress);
    connect(m_plot, &QCustomPlot::mouseRelease, this, &PopupPlot::mainMouseRelease);
    connect(m_plot, &QCustomPlot::mouseMove, this, &PopupPlot::mainMouseMove);

    m_showButton = new OverlayButton(m_plot, OverlayButton::TopRight, 20, 20);
    m_showButton->setIcon(CUI().icon(0xF061, QVariantMap()));
    m_showButton->setToolTip(QStringLiteral("Show in time series view"));
    m_logButton = new OverlayButton(m_plot, OverlayButton::TopRight, 20, 50);
    m_logButton->setText(QString::fromUtf8("10\u207F"));
    m_logButton->setToolTip(QStringLiteral("Toggle logarithmic scaling"));
    m_logButton->setCheckable(true);
    m_logButton->setChecked(false);
    connect(m_logButton, &QAbstractButton::toggled, this, &PopupPlot::toggleLog);
    m_nextChannelButton = new OverlayButton(m_plot, OverlayButton::TopRight, 20, 80);
    m_nextChannelButton->setIcon(CUI().icon(0xF04E, QVariantMap()));
    m_nextChannelButton->setToolTip(QStringLiteral("Select next channel as primary"));
    m_nextChannelButton->hide();
    connect(m_nextChannelButton, &QAbstractButton::clicked, this, &PopupPlot::selectNextChannel);

    m_actionsWidget = new QWidget(content);
    auto* actions = new QHBoxLayout(m_actionsWidget);
    actions->setContentsMargins(0, 0, 0, 0);
    // Takes a pointer to a member function, so each action must be a PopupPlot method without
    // parameters.
    auto addAction = [&](const char* text, int icon, void (PopupPlot::*slot)()) {
        auto* button = new QToolButton(m_actionsWidget);
        button->setText(QString::fromLatin1(text));
        button->setIcon(CUI().icon(icon, QVariantMap()));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        connect(button, &QToolButton::clicked, this, slot);
        actions->addWidget(button);
    };
    addAction("Move", 0xF0DA, &PopupPlot::moveSelection);
    addAction("Copy", 0xF0C5, &PopupPlot::copySelection);
    addAction("Delete", 0xF00D, &PopupPlot::deleteSelection);
    actions->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_formWidget = new QWidget(content);
    auto* form = new QFormLayout(m_formWidget);
    form->setContentsMargins(0, 0, 0, 0);
    m_nameEdit = new QLineEdit(m_formWidget);
    m_commentEdit = new QLineEdit(m_formWidget);
    form->addRow(QStringLiteral("Name"), m_nameEdit);
    form->addRow(QStringLiteral("Comment"), m_commentEdit);
    form->addRow(QStringLiteral("Actions"), m_actionsWidget);
    layout->addWidget(m_formWidget);
    // Hidden explicitly, because setupPlot uses isHidden() to tell whether the pop-up must still
    // grow to make room for the form.
    m_formWidget->hide();

    // textEdited fires for typing but not for setText, so filling the fields in setupPlot does not
    // write back into the selection. The handler looks up m_selection at each edit and therefore
    // follows the pop-up when it is given another selection.
    connect(m_nameEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_selection) m_selection->setName(text);
    });
    connect(m_commentEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_selection) m_selection->setComment(text);
    });

    layout->setContentsMargins(6, 6, 6, 6);
    setWidget(content);
}

PopupPlot::~PopupPlot() = default;

void PopupPlot::setupCommon(DataManager* dataManager, const QList<QSharedPointer<TimeSeriesData>>& channels,
                            QSharedPointer<SelectionGroup> group, bool several)
{
    m_dataManager = dataManager;
    m_channels.clear();
    // Null channels are dropped here because updatePlot dereferences every entry of m_channels
    // without a check.
    for (const auto& c : channels)
        if (c) m_channels.append(c);
    // The primary channel is the one whose statistics place the band; with no channels it is null
    // and updatePlot computes none.
    m_primaryChannel = m_channels.isEmpty() ? QSharedPointer<TimeSeriesData>() : m_channels.first();
    m_nextChannelButton->setVisible(several && m_channels.size() > 1);
    m_group = group;
    // One connection of the show button at a time: a new setup replaces the old target.
    disconnect(m_showConnection);
}

void PopupPlot::setupPlot(DataManager* dataManager, const QList<QSharedPointer<TimeSeriesData>>& channels,
                          QSharedPointer<SelectionGroup> group, QSharedPointer<Selection> selection)
{
    // Must run before updatePlot, which draws from the channels and the primary channel set here.
    setupCommon(dataManager, channels, group, true);
    m_selection = selection;
    QPointer<DataManager> manager(dataManager);
    QWeakPointer<Selection> weak = selection;
    m_showConnection = connect(m_showButton, &QAbstractButton::clicked, this, [manager, weak] {
        const QSharedPointer<Selection> s = weak.toStrongRef();
        if (!manager || !s) return;
        // The times are read at the click, so edges dragged since the setup are included. A
        // selection from 12:00:00 to 12:01:00 requests 11:59:45 to 12:01:15. If the manager or the
        // selection is gone by then, the click does nothing.
        emit manager->requestTimeRange(s->startDateTime().addSecs(-15), s->endDateTime().addSecs(15), s);
    });
    updatePlot();
    if (m_selection) {
        // Set after updatePlot, because the first update rescales all axes and would overwrite
        // this range. The margin of 15 seconds leaves both edges visible and within reach of the
        // mouse.
        m_plot->xAxis->setRange(m_selection->startTimestamp() - 15, m_selection->endTimestamp() + 15);
        // Room for the form, once: a pop-up re-pointed at another selection keeps its size.
        if (m_formWidget->isHidden()) {
            // isHidden() reports only the form's own state. isVisible() would also be false while
            // the pop-up itself is not yet shown, and repeated setups would then enlarge it each
            // time.
            m_formWidget->show();
            resize(width(), height() + m_formWidget->sizeHint().height() + 20);
        }
        m_nameEdit->setText(m_selection->name());
        m_commentEdit->setText(m_selection->comment());
    }
    m_plot->replot();
}

void PopupPlot::setupPlot(DataManager* dataManager, const QList<QSharedPointer<TimeSeriesData>>& channels,
                          QSharedPointer<SelectionGroup> group, const QDateTime& start, const QDateTime& end)
{
    setupCommon(dataManager, channels, group, true);
    // Without a selection the mouse handlers return early, so dragging pans the plot and no cursor
    // or edge handling takes place.
    m_selection.reset();
    QPointer<DataManager> manager(dataManager);
    // Unlike the selection variant, this request keeps the start and end given at setup and adds
    // no margin.
    m_showConnection = connect(m_showButton, &QAbstractButton::clicked, this, [manager, start, end] {
        if (manager) emit manager->requestTimeRange(start, end, QSharedPointer<Selection>());
    });
    updatePlot();
    m_plot->xAxis->setRange(double(start.toSecsSinceEpoch()), double(end.toSecsSinceEpoch()));
    m_formWidget->hide();
    m_plot->replot();
}

void PopupPlot::setupPlot(DataManager* dataManager, QSharedPointer<TimeSeriesData> channel,
                          QSharedPointer<SelectionGroup> group, QSharedPointer<Selection> selection)
{
    setupPlot(dataManager, QList<QSharedPointer<TimeSeriesData>>{channel}, group, selection);
    m_nextChannelButton->hide();
    // A null channel is dropped in setupCommon and leaves no graph, hence the count check before
    // graph(0).
    if (m_selection && m_plot->graphCount() > 0) {
        // Fits the value axis to the points inside the visible time range only, shrinking it if
        // needed. This relies on the list overload having set that range already.
        m_plot->graph(0)->rescaleValueAxis(false, true);
        m_plot->replot();
    }
}

void PopupPlot::setupPlot(DataManager* dataManager, QSharedPointer<TimeSeriesData> channel,
                          QSharedPointer<SelectionGroup> group, const QDateTime& start, const QDateTime& end)
{
    setupPlot(dataManager, QList<QSharedPointer<TimeSeriesData>>{channel}, group, start, end);
    m_nextChannelButton->hide();
    // Same value fit as for a selection, here over the given start and end; it is skipped when the
    // channel was null.
    if (m_plot->graphCount() > 0) {
        m_plot->graph(0)->rescaleValueAxis(false, true);
        m_plot->replot();
    }
}

void PopupPlot::updatePlot()
{
    // Graphs and items are deleted and built again on every update, so no pointer to a graph or to
    // the band may be kept across a call.
    m_plot->clearGraphs();
    m_plot->clearItems();
    QList<QColor> colours = defaultColors();
    for (const auto& channel : m_channels) {
        QCPGraph* graph = addIdentifiedGraph(m_plot, m_plot->xAxis, m_plot->yAxis);
        setGraphData(graph, *channel, false, false);
        QColor colour;
        // Colours are taken from a local copy of the list, so a channel keeps its colour across
        // updates as long as the list lasts. Channels beyond its end get a random colour that
        // changes with each rebuild.
        if (!colours.isEmpty()) colour = colours.takeFirst();
        else colour = QColor::fromHsl(std::rand() % 359, std::rand() % 150 + 50, std::rand() % 150 + 50);
        graph->setPen(QPen(colour));
    }

    auto* band = new QCPItemRect(m_plot);
    if (m_selection && m_primaryChannel) {
        // A selection outside the channel's time has no points: the channel refuses it.
        TimeSeriesStats s;
        try {
            // The exception is caught here because a selection can easily be dragged to where the
            // channel has no data; the graphs must still be drawn then.
            s = m_primaryChannel->stats(m_selection, TimeSeriesData::Default);
        } catch (const std::exception& e) {
            qDebug() << "No statistics for the pop-up's band:" << e.what();
        }
        if (s.numberOfPoints > 0) {
            // The band spans the mean plus and minus the uncertainty divided by the root of the
            // point count. With mean 10, uncertainty 2 and 16 points, half is 2 / 4 = 0.5 and the
            // band runs from 9.5 to 10.5. The count check above also keeps the division away from
            // zero.
            const double half = s.uncertainty / std::sqrt(double(s.numberOfPoints));
            band->topLeft->setCoords(m_selection->startTimestamp(), s.mean + half);
            band->bottomRight->setCoords(m_selection->endTimestamp(), s.mean - half);
            band->setVisible(true);
        } else {
            band->setVisible(false);
        }
        band->setPen(QPen(QColor(255, 0, 0, 255), 1, Qt::DashLine));
        band->setBrush(QBrush(QColor(255, 0, 0, 20)));
    }
    if (m_firstUpdate) {
        // Only the first update fits the axes. Later ones, including those during a drag, keep the
        // zoom and pan the user has set.
        m_plot->rescaleAxes(false);
        m_firstUpdate = false;
    }
    m_plot->replot();
}

void PopupPlot::toggleLog(bool on)
{
    QCPAxis* axis = m_plot->yAxis;
    if (on) {
        // Scale type, ticker and number format change together: a linear ticker on a logarithmic
        // axis would crowd its ticks into the upper decades.
        axis->setScaleType(QCPAxis::stLogarithmic);
        auto ticker = QSharedPointer<QCPAxisTickerLog>::create();
        ticker->setLogBase(10);
        axis->setTicker(ticker);
        // Exponent format with typeset powers and precision 0 labels the decades as plain powers,
        // so 1000 reads as ten to the third.
        axis->setNumberFormat(QStringLiteral("ebc"));
        axis->setNumberPrecision(0);
    } else {
        axis->setScaleType(QCPAxis::stLinear);
        axis->setTicker(QSharedPointer<QCPAxisTicker>::create());
        axis->setNumberFormat(QStringLiteral("gbc"));
        axis->setNumberPrecision(6);
    }
    updatePlot();
}

void PopupPlot::selectNextChannel()
{
    if (m_channels.isEmpty()) return;
    int i = -1;
    // Finds the position of the primary channel; i stays -1 if it is not in the list.
    for (int k = 0; k < m_channels.size(); ++k)
        if (m_channels[k] == m_primaryChannel) i = k;
    // Steps forward and wraps round: with channels A, B and C, B is followed by C and C by A. An
    // unknown primary channel restarts at the first. Only the band changes, since all channels are
    // drawn either way.
    m_primaryChannel = (i < 0 || i == m_channels.size() - 1) ? m_channels.first() : m_channels[i + 1];
    updatePlot();
}

void PopupPlot::mainMousePress(QMouseEvent* event)
{
    const double x = event->localPos().x();
    m_pressKey = m_plot->xAxis->pixelToCoord(x);
    if (!m_selection) return;
    // The interval at the press is kept so that a move can be computed from the total mouse offset
    // instead of being summed up step by step.
    m_pressStart = m_selection->startTimestamp();
    m_pressEnd = m_selection->endTimestamp();
    const double a = m_plot->xAxis->coordToPixel(m_pressStart);
    const double b = m_plot->xAxis->coordToPixel(m_pressEnd);
    // Drag modes are 1 for the start edge, 2 for the whole selection, 3 for the end edge and 0 for
    // none. With edges at pixels 100 and 200, x = 97 gives 1, 150 gives 2 and 203 gives 3, while
    // exactly 104 gives 0 because all comparisons are strict. On a very narrow selection the start
    // edge wins.
    if (std::abs(x - a) < edgeZone) m_dragMode = 1;
    else if (std::abs(x - b) < edgeZone) m_dragMode = 3;
    else if (a + edgeZone < x && x < b - edgeZone) m_dragMode = 2;
    else m_dragMode = 0;
    // Otherwise the plot would pan under the mouse while the selection is being dragged.
    if (m_dragMode != 0) m_plot->setInteraction(QCP::iRangeDrag, false);
}

void PopupPlot::mainMouseMove(QMouseEvent* event)
{
    if (!m_selection) return;
    const double x = event->localPos().x();
    const double a = m_plot->xAxis->coordToPixel(m_selection->startTimestamp());
    const double b = m_plot->xAxis->coordToPixel(m_selection->endTimestamp());
    // The cursor uses the same zones as the press handler, so it shows beforehand what a press
    // would grab. Keep both in step when changing either.
    if (std::abs(x - a) < edgeZone || std::abs(x - b) < edgeZone) setCursor(Qt::SizeHorCursor);
    else if (a + edgeZone < x && x < b - edgeZone) setCursor(Qt::OpenHandCursor);
    else setCursor(Qt::ArrowCursor);
    if (m_dragMode == 0) return;

    const double k = m_plot->xAxis->pixelToCoord(x);
    try {
        if (m_dragMode == 1) {
            // Keeps the start more than one second before the end: with the end at 1000, 998.5 is
            // accepted and 999 is ignored. The edge then stays at its last accepted place.
            if (!(k >= m_selection->endTimestamp() - 1)) m_selection->setStartTimestamp(k);
        } else if (m_dragMode == 2) {
            // For a press at 105 on a selection from 100 to 110, a mouse at 125 gives 120 to 130.
            // Setting the start first would briefly make it 120 to 110.
            const double start = m_pressStart + (k - m_pressKey);
            const double end = m_pressEnd + (k - m_pressKey);
            // The leading edge moves first, so the interval never turns inside out on the way.
            if (start > m_selection->startTimestamp()) {
                m_selection->setEndTimestamp(end);
                m_selection->setStartTimestamp(start);
            } else {
                m_selection->setStartTimestamp(start);
                m_selection->setEndTimestamp(end);
            }
        } else if (m_dragMode == 3) {
            // Mirrors the rule for the start edge: the end stays more than one second after the
            // start.
            if (!(k <= m_selection->startTimestamp() + 1)) m_selection->setEndTimestamp(k);
        }
    } catch (const std::exception& e) {
        // Exceptions must not leave a Qt event handler, so a refused change is only logged. The
        // drag goes on, and the next mouse move tries again.
        const char* what = m_dragMode == 1 ? "Problem when changing left handle!"
                           : m_dragMode == 3 ? "Problem when changing right handle!"
                                             : "Problem when moving the selection!";
        qDebug() << what << m_selection->startDateTime() << m_selection->endDateTime() << k << e.what();
    }
    try {
        // Reached only while dragging, and also after a refused change, so the plot shows the
        // times the selection really has.
        updatePlot();
    } catch (const std::logic_error& e) {
        qDebug() << e.what() << m_selection->startDateTime() << m_selection->endDateTime();
    }
}

void PopupPlot::mainMouseRelease(QMouseEvent*)
{
    // Done for every release, whatever the press started, so that panning cannot stay switched off
    // after a drag.
    m_dragMode = 0;
    m_plot->setInteraction(QCP::iRangeDrag, true);
}

QSharedPointer<SelectionGroup> PopupPlot::askForGroup(const QString& title, const QString& label)
{
    DataManager* data = Session().data();
    if (!data) return QSharedPointer<SelectionGroup>();
    bool ok = false;
    const QString name = frontdialogs::getItem(this, title, label, data->selectionGroupNames(), 0, true, &ok);
    // A cancelled dialog and an empty name both give a null group, on which the callers push no
    // command.
    if (!ok || name.isEmpty()) return QSharedPointer<SelectionGroup>();
    QSharedPointer<SelectionGroup> target;
    try {
        // A name without a group may show up as an exception or as a null result; both lead to a
        // new group of that name being created below.
        target = data->selectionGroup(name);
    } catch (const std::exception&) {
        target.reset();
    }
    if (!target) target = data->createSelectionGroup(name, SelectionGroup::sgSample);
    return target;
}

void PopupPlot::copySelection()
{
    if (!m_selection) return;
    // Holds on to the selection shown when the action began, in case the pop-up is given another
    // one while the dialog is open.
    const QSharedPointer<Selection> selection = m_selection;
    const QSharedPointer<SelectionGroup> target = askForGroup(QStringLiteral("Copy Selection"),
                                                              QStringLiteral("Group to copy to"));
    // push() runs the command at once and hands its ownership to the undo stack.
    if (target) CUI().undoStack()->push(new CopySelectionCommand(selection, target, 0, 0));
}

void PopupPlot::moveSelection()
{
    if (!m_selection) return;
    const QSharedPointer<Selection> selection = m_selection;
    const QSharedPointer<SelectionGroup> target = askForGroup(QStringLiteral("Move Selection"),
                                                              QStringLiteral("Group to move to"));
    // The pop-up stays open after a move, unlike after a delete, and continues to show the same
    // selection.
    if (target) CUI().undoStack()->push(new MoveSelectionCommand(selection, target, 0, 0));
}

void PopupPlot::deleteSelection()
{
    if (!m_selection) return;
    // A selection that lost its group is removed from the group the pop-up was given.
    QSharedPointer<SelectionGroup> owner = m_selection->group();
    if (!owner) owner = m_group;
    if (!owner) return;
    // Without any group the method has already returned, leaving the pop-up open; it closes only
    // once the delete command has been pushed.
    CUI().undoStack()->push(new DeleteSelectionCommand(owner, m_selection));
    close();
}
