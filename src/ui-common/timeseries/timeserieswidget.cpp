/*
 * Builds the time-series page: a main plot over a navigation strip, with a hideable side panel
 * holding panes for channels, selection groups and selections. The constructor makes the models
 * first, then the widgets, then the menus and proxies, and connects signals last, because the
 * connections need the plots, the buttons and the views' selection models to exist. After that,
 * data manager signals lead to redraws, while list clicks, buttons, shortcuts and axis changes
 * lead to handlers. Those that alter the view end in stateChanged, whose one handler here hands
 * state() to the session. The channel configuration map is shared by pointer with the channel
 * model and its proxy, so teardown detaches them before the map goes.
 */
#include "timeseries/timeserieswidget.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "delegates/channeldelegatev2.h"
#include "delegates/itemdelegates.h"
#include "interpolators/interpolator.h"
#include "models/channellistmodel.h"
#include "models/selectiongrouptablemodel.h"
#include "models/selectionlistmodel.h"
#include "plotting/ostrelcustomplot.h"
#include "proxies/channellistproxymodel.h"
#include "proxies/filterproxymodels.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "timeseries/channelgraph.h"
#include "widgets/overlaybutton.h"
#include "widgets/popupwidget.h"
#include "widgets/presetsmanager.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMetaEnum>
#include <QPainter>
#include <QSettings>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSpacerItem>
#include <QSplitter>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// The parent owns the frame, so callers keep the pointer without having to delete it.
QFrame* frame(const QString& name, QWidget* parent, QFrame::Shape shape = QFrame::NoFrame)
{
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(shape);
    return f;
}

// An empty tool tip is left unset, so the caller can add one later, as buildMenusAndButtons does
// for the visible-channels button.
QToolButton* toolButton(const QString& name, const QString& text, const QString& toolTip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    if (!toolTip.isEmpty()) b->setToolTip(toolTip);
    return b;
}

QLineEdit* searchEdit(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setClearButtonEnabled(true);
    e->setPlaceholderText(TimeSeriesWidget::tr("Search..."));
    return e;
}

// Installs the layout on the given widget. A negative margin, the default, keeps the margins the
// style supplies, while 0 is a real value and removes them, so callers that want a flush layout
// have to pass 0.
QVBoxLayout* vbox(const QString& name, QWidget* on, int spacing, int margins = -1)
{
    auto* l = new QVBoxLayout(on);
    l->setObjectName(name);
    l->setSpacing(spacing);
    if (margins >= 0) l->setContentsMargins(margins, margins, margins, margins);
    return l;
}

// Made without a parent, so the caller has to put it into another layout with addLayout, which
// takes ownership and places its widgets.
QHBoxLayout* hbox(const QString& name, int spacing, QMargins margins)
{
    auto* l = new QHBoxLayout;
    l->setObjectName(name);
    l->setSpacing(spacing);
    l->setContentsMargins(margins);
    return l;
}

// A tool button of a row: the member it is kept in, its object name, text and tool tip.
struct BoxButton
{
    // Address of the caller's pointer, usually a class member. addButtons writes the new button
    // through it, so it has to be valid for the length of that call.
    QToolButton** button;
    const char* name;
    QString text;
    QString toolTip;
};

// Adds the buttons in the order listed, left to right, and fills in the caller's pointers before
// it returns. This lets buildForm call setCheckable or setIconSize on the members straight after
// building a pane or box.
void addButtons(QHBoxLayout* row, QWidget* parent, std::initializer_list<BoxButton> buttons)
{
    for (const BoxButton& b : buttons) {
        *b.button = toolButton(QString::fromLatin1(b.name), b.text, b.toolTip, parent);
        row->addWidget(*b.button);
    }
}

// A titled box holding its tool buttons in one row.
QGroupBox* buttonBox(const QString& name, const QString& title, const QString& layoutName, QWidget* parent,
                     std::initializer_list<BoxButton> buttons)
{
    auto* g = new QGroupBox(title, parent);
    g->setObjectName(name);
    auto* l = new QHBoxLayout(g);
    l->setObjectName(layoutName);
    l->setSpacing(3);
    l->setContentsMargins(3, 3, 3, 3);
    addButtons(l, g, buttons);
    return g;
}

// One pane of the side panel: its frame in the splitter, a title and a row of a search field and
// tool buttons on top, and the frame's layout, into which the pane's view goes below them.
struct SidePane
{
    // These are plain pointers to objects owned by their Qt parents, so the struct can be dropped
    // once buildForm has copied what it needs into members.
    QFrame* frame = nullptr;
    QVBoxLayout* layout = nullptr;
    QFrame* header = nullptr;
    QHBoxLayout* row = nullptr;
    QLineEdit* search = nullptr;
};

// `kind` names the pane's widgets ("groups": groupsMainFrame, groupsFrame, groupsLabel,
// filterGroupsLineEdit); the layouts keep the names given.
SidePane sidePane(QSplitter* splitter, const QString& kind, const QString& title, const QString& layoutName,
                  const QString& headerLayoutName, const QString& rowName, std::initializer_list<BoxButton> buttons)
{
    SidePane pane;
    pane.frame = frame(kind + QStringLiteral("MainFrame"), splitter);
    pane.frame->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    splitter->addWidget(pane.frame);
    pane.layout = vbox(layoutName, pane.frame, 0);
    pane.header = frame(kind + QStringLiteral("Frame"), pane.frame);
    pane.layout->addWidget(pane.header);
    // No margins are passed for this layout or the pane's own, so both keep the style's default
    // margins. The spacing of 0 applies between the items inside them.
    auto* headerLayout = vbox(headerLayoutName, pane.header, 0);
    auto* label = new QLabel(title, pane.header);
    label->setObjectName(kind + QStringLiteral("Label"));
    label->setProperty("ostrel_type", QStringLiteral("PanelTitle"));
    headerLayout->addWidget(label);
    pane.row = hbox(rowName, 6, QMargins(6, 3, 6, 3));
    headerLayout->addLayout(pane.row);
    // Upper-cases the first letter so the name reads as camel case after the prefix: "channels"
    // splits into "C" and "hannels", giving filterChannelsLineEdit.
    const QString capitalised = kind.left(1).toUpper() + kind.mid(1);
    pane.search = searchEdit(QStringLiteral("filter") + capitalised + QStringLiteral("LineEdit"), pane.header);
    pane.row->addWidget(pane.search);
    addButtons(pane.row, pane.header, buttons);
    return pane;
}

// The pane's list or table, frameless, below its header.
template <typename View> View* paneView(const QString& name, const SidePane& pane)
{
    // The view is appended to the pane's layout, so call order sets the position: sidePane has
    // already added the header above it, and whatever is added afterwards lands below it.
    auto* view = new View(pane.frame);
    view->setObjectName(name);
    view->setFrameShape(QFrame::NoFrame);
    pane.layout->addWidget(view);
    return view;
}

} // namespace

// Draws a sample stroke for menus on a transparent 80 by 30 pixmap, in the palette's active text
// colour so that it stays readable on the current theme. The colour is fixed when the icon is
// made, so a later palette change needs a new icon.
QIcon timeSeriesLineIcon(Qt::PenStyle style, double width)
{
    QPixmap pixmap(80, 30);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QBrush(CUI().palette().color(QPalette::Active, QPalette::WindowText)), width, style,
                        Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(2, 7, 78, 7);
    // Ends painting before the pixmap is handed to the icon, since a pixmap should not be copied
    // while a painter is still active on it.
    painter.end();
    return QIcon(pixmap);
}

// A named icon of the icon service, or a drawn line of that weight when the font has no such name.
QIcon timeSeriesWeightIcon(int weight, const QVariantMap& options)
{
    // A weight of 3 asks for "weight3line". If that comes back null, the same number becomes the
    // pen width of the drawn line.
    const QIcon named = CUI().icon(QStringLiteral("weight%1line").arg(weight), options);
    return named.isNull() ? timeSeriesLineIcon(Qt::SolidLine, weight) : named;
}

QIcon timeSeriesStyleIcon(Qt::PenStyle style)
{
    // Styles other than the three tested, including NoPen, fall through to the solid line name.
    const QString name = style == Qt::DashLine      ? QStringLiteral("dashedline")
                         : style == Qt::DotLine     ? QStringLiteral("dottedline")
                         : style == Qt::DashDotLine ? QStringLiteral("dashdottedline")
                                                    : QStringLiteral("solidline");
    const QIcon named = CUI().icon(name, {{QStringLiteral("color"),
                                           CUI().palette().color(QPalette::Active, QPalette::WindowText)}});
    // NoPen would draw nothing and leave a blank icon, so the fallback drawing replaces it with a
    // solid line. The width of 3.0 is fixed, because this icon shows the style and not the weight.
    return named.isNull() ? timeSeriesLineIcon(style == Qt::NoPen ? Qt::SolidLine : style, 3.0) : named;
}

// The order of the steps matters. Models come before buildForm, buildForm before anything that
// touches a widget, and both before buildMenusAndButtons, which puts proxies and models into the
// views. connectSignals follows, because setting a model on a view gives it a new selection model.
// Changes made before the connections exist do not reach the page's handlers.
TimeSeriesWidget::TimeSeriesWidget(QWidget* parent) : QWidget(parent)
{
    registerChannelConfigTypes();
    m_dataManager = Session().data();

    // The proxy is given the address of the member map, not a copy, so it sees configuration
    // changes directly. The map has to stay at that address until the destructor passes nullptr to
    // setConfigs.
    m_channelProxyModel = new ChannelListProxyModel(&m_channelConfigs, this);
    m_channelModel = new ChannelListModel(m_dataManager, this);
    m_channelDelegate = new ChannelDelegateV2(this);
    m_groupModel = new SelectionGroupTableModel(this);
    m_selectionListModel = new SelectionListModel(this);

    buildForm();

    // Main plot and strip.
    m_mainPlot->setTools(OstrelCustomPlot::Tools(47));
    m_navPlot->setPlottingHint(QCP::phFastPolylines, true);
    // Channel traces of thousands of segments: drawn segment by segment, not stroked as one path.
    m_mainPlot->setPlottingHint(QCP::phFastPolylines, true);
    // Replaces the name "mainPlot" given in buildForm, so a lookup by object name after
    // construction has to use this one.
    m_mainPlot->setObjectName(QStringLiteral("TSW Main Plot"));
    m_mainPlot->xAxis2->setVisible(true);
    m_mainPlot->yAxis2->setVisible(true);
    for (QCPAxis* axis : m_mainPlot->axisRect()->axes()) axis->setTicks(false);
    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    // The line break puts the date under the time. connectSignals swaps this format only when the
    // visible range crosses 5 seconds, so the starting format has to be the one for ranges of 5
    // seconds or more.
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss\ndd/MM/yyyy"));
    m_mainPlot->xAxis->setTicker(ticker);
    // With no reference layer given, a new layer goes on top of the current highest one. The list
    // therefore reads from bottom to top: channels are drawn first, and labels end up above
    // traces, splines, selections and links.
    for (const char* layer : {"channels", "splines", "selections", "links", "labels"})
        m_mainPlot->addLayer(QString::fromLatin1(layer), nullptr, QCustomPlot::limAbove);

    // This is the plot's own menu, extended here and again near the end of the constructor with
    // the selection actions, so entries appear in the order these calls run.
    QMenu* menu = m_mainPlot->contextMenu();
    menu->addSeparator();
    // A checkable entry: its choice is applied, then stored with the view state.
    auto addCheck = [&](const QString& text, const QString& name, std::function<void(bool)> apply) {
        QAction* a = new QAction(text, menu);
        a->setObjectName(name);
        a->setCheckable(true);
        menu->addAction(a);
        // Connected to triggered, which setChecked does not emit. Code can therefore set the check
        // mark to match a restored state without applying the choice again or reporting a change.
        // The apply function is captured by value, because addCheck's parameter is gone by the
        // time the user clicks.
        connect(a, &QAction::triggered, this, [this, apply](bool on) {
            apply(on);
            emit stateChanged();
        });
        return a;
    };
    // A label entry: the flag it sets, and the drawing that reads it.
    auto labelFlag = [this](bool& flag, void (TimeSeriesWidget::*redrawLabels)()) {
        // The flag is captured by reference and refers to the widget's member, so the entry writes
        // the real setting. The drawing method is copied, since the parameter holding it does not
        // outlive this call. The flag is set first because the drawing reads it.
        return [this, &flag, redrawLabels](bool on) {
            flag = on;
            (this->*redrawLabels)();
        };
    };
    addCheck(tr("Show file labels"), QStringLiteral("FileLabelsAction"),
             labelFlag(m_showFileLabels, &TimeSeriesWidget::replotLabels));
    addCheck(tr("Show data sample labels"), QStringLiteral("FileSampleLabelsAction"),
             labelFlag(m_showFileSampleLabels, &TimeSeriesWidget::replotLabels));
    addCheck(tr("Show log sample labels"), QStringLiteral("LogSampleLabelsAction"),
             labelFlag(m_showLogSampleLabels, &TimeSeriesWidget::replotLabels));
    addCheck(tr("Show selection names"), QStringLiteral("SelectionNamesAction"),
             labelFlag(m_showSelectionNames, &TimeSeriesWidget::replotSelections));
    menu->addSeparator();
    // Kept in a member so that the Ctrl+Alt+L shortcut can trigger the same action. The legend
    // then changes, the check mark follows and the state is reported, just as from the menu.
    m_legendAction = addCheck(tr("Show legend"), QStringLiteral("LegendAction"), [this](bool on) {
        m_mainPlot->legend->setVisible(on);
        m_mainPlot->replot(QCustomPlot::rpRefreshHint);
    });
    addCheck(tr("Unified y-axis"), QStringLiteral("UnifiedYAction"), [this](bool on) {
        m_unifiedY = on;
        replotChannels();
    });

    // Legend at the top centre, filled column by column, four to a row.
    m_mainPlot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignHCenter);
    m_mainPlot->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
    // The fifth entry starts a second row, so six channels show as a row of four and a row of two.
    m_mainPlot->legend->setWrap(4);

    m_navPlot->xAxis2->setVisible(true);
    m_navPlot->yAxis2->setVisible(true);
    for (QCPAxis* axis : m_navPlot->axisRect()->axes()) {
        axis->setTicks(false);
        axis->grid()->setPen(Qt::NoPen);
    }
    // The plot takes ownership of an item created on it, so the rectangle is not deleted by hand.
    // Its brush is partly transparent, which leaves whatever lies beneath it visible, and it
    // starts hidden.
    m_navRect = new QCPItemRect(m_navPlot);
    m_navRect->setBrush(QBrush(QColor(191, 207, 255, 150)));
    m_navRect->setPen(QPen(QBrush(QColor(191, 207, 255, 100)), 1));
    m_navRect->setVisible(false);
    m_navPlot->resize(width(), 100);
    // A splitter treats these numbers as shares of the height it really has, so the main plot gets
    // about seven eighths and the strip one eighth, subject to their minimum sizes.
    m_plotSplitter->setSizes({700, 100});
    m_plotSplitter->setHandleWidth(0);
    m_plotSplitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_setupFrame->setMinimumWidth(100);
    // Hidden to match the setup button, which starts unchecked and later drives this frame's
    // visibility through its toggled signal.
    m_setupFrame->hide();
    // Lets eventFilter see the frame's show and layout events, which is how the panel's minimum
    // width is kept up to date.
    m_setupFrame->installEventFilter(this);
    // Index 0 is the side panel, because buildForm adds it to the splitter first. It cannot be
    // dragged down to nothing, so hiding it is left to the setup button.
    m_mainSplitter->setCollapsible(0, false);
    m_mainSplitter->setHandleWidth(2);
    m_mainSplitter->setProperty("ostrel_type", QStringLiteral("PanelSplitter"));
    m_settings = new QSettings(this);
    const int splitterPos = m_settings->value(QStringLiteral("TimeSeriesWidget/SplitterPos"), 175).toInt();
    const int storedWidth = m_settings->value(QStringLiteral("TimeSeriesWidget/Width"), 800).toInt();
    // The stored position is the panel's width and the rest of the stored total goes to the plots:
    // the defaults give 175 and 800 - 175 = 625. The splitter scales both to its real width, so
    // they act as a ratio.
    m_mainSplitter->setSizes({splitterPos, storedWidth - splitterPos});
    // Position and total width are written together. Storing one without the other would break the
    // subtraction above and restore the wrong proportions in a window of another size.
    connect(m_mainSplitter, &QSplitter::splitterMoved, this, [this](int pos, int) {
        m_settings->setValue(QStringLiteral("TimeSeriesWidget/SplitterPos"), pos);
        m_settings->setValue(QStringLiteral("TimeSeriesWidget/Width"), width());
    });

    m_setupButton = new OverlayButton(m_mainPlot, OverlayButton::TopLeft, 5, 5);
    m_setupButton->setFixedSize(30, 30);
    m_setupButton->setCheckable(true);
    m_setupButton->setText(tr("Setup"));
    m_setupButton->setObjectName(QStringLiteral("TimeSeriesOverlayButton"));
    m_setupButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_setupButton->setIcon(CUI().icon(0xf013, {{QStringLiteral("theme-color"), QStringLiteral("overlay")}}));
    m_setupButton->setProperty("ostrel_type", QStringLiteral("OverlayButton"));
    m_setupButton->setToolTip(tr("Show/Hide plot settings"));
    // A replot can move the axis rectangle, for instance when longer tick labels widen the margin,
    // so the button is placed again after each one.
    connect(m_mainPlot, &QCustomPlot::afterReplot, this, &TimeSeriesWidget::placeSetupButton);

    m_toggleChannelsButton->setProperty("ostrel_type", QStringLiteral("ButtonGroup"));
    m_toggleChannelsButton->setProperty("ostrel_position", QStringLiteral("Left"));
    m_toggleGroupsButton->setProperty("ostrel_type", QStringLiteral("ButtonGroup"));
    m_toggleSelectionsButton->setProperty("ostrel_type", QStringLiteral("ButtonGroup"));
    m_toggleSelectionsButton->setProperty("ostrel_position", QStringLiteral("Right"));
    // The pane starts closed although buildForm checks its toggle. The toggled signal is not
    // connected yet, so the frame and the button have to be set separately and kept in agreement
    // here.
    m_selectionsMainFrame->hide();
    m_toggleSelectionsButton->setChecked(false);

    m_selectionsList->setDragEnabled(true);
    m_selectionsList->setIconSize(QSize(16, 16));
    m_groupsTable->setAcceptDrops(true);
    m_groupsTable->setDropIndicatorShown(true);
    m_groupsTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_groupsTable, &QWidget::customContextMenuRequested, this, &TimeSeriesWidget::groupsTableContextMenu);

    updateNavPlot();

    m_channelProxyModel->setSourceModel(m_channelModel);
    // Gives the channel model the same map the proxy uses, again as a plain pointer, stored in a
    // dynamic property. The destructor clears it by this exact property name, so the two strings
    // must stay identical.
    m_channelModel->setProperty("TimeSeriesWidgetConfig", QVariant::fromValue(ConfigPtr(&m_channelConfigs)));
    m_channelList->setItemDelegate(m_channelDelegate);
    m_channelList->setModel(m_channelProxyModel);
    m_channelList->setContextMenuPolicy(Qt::CustomContextMenu);

    buildMenusAndButtons();

    // Placed by coordinates and not tied to a corner. It stays hidden for now, and its click is
    // connected to linkOrUnlink in connectSignals.
    m_linkButton = new OverlayButton(m_mainPlot, OverlayButton::Coords, 0, 0);
    m_linkButton->setObjectName(QStringLiteral("TimeSeriesLinkButton"));
    m_linkButton->setFixedSize(30, 30);
    m_linkButton->hide();
    m_minimumAdjustableDuration = m_settings->value(QStringLiteral("MinimumAdjustableSelectionDuration_s"), 1.0).toDouble();

    connectSignals();
    buildShortcuts();
    buildSelectionEditor();

    connect(&Session(), &SessionManager::timeSeriesStateRestored, this, &TimeSeriesWidget::restoreState);
    // The one place here where a reported change is passed on to the session. Code that alters the
    // view just emits stateChanged, after the change is complete, since state() is read at that
    // moment. The check covers a page that has outlived its data manager.
    connect(this, &TimeSeriesWidget::stateChanged, this, [this] {
        if (m_dataManager) Session().setTimeSeriesState(state());
    });

    // These three act on the active selection, so they start hidden and are shown or hidden as
    // activeSelectionChanged arrives.
    m_moveSelectionAction = menu->addAction(tr("Move selection"));
    m_copySelectionAction = menu->addAction(tr("Copy selection"));
    m_deleteSelectionAction = menu->addAction(tr("Delete selection"));
    for (QAction* a : {m_moveSelectionAction, m_copySelectionAction, m_deleteSelectionAction}) a->setVisible(false);
    connect(m_moveSelectionAction, &QAction::triggered, this, [this] { moveOrCopySelection(false); });
    connect(m_copySelectionAction, &QAction::triggered, this, [this] { moveOrCopySelection(true); });
    connect(m_deleteSelectionAction, &QAction::triggered, this, &TimeSeriesWidget::deleteActiveSelection);
    connect(m_dataManager, &DataManager::activeSelectionChanged, this, [this] {
        const bool active = !m_dataManager->activeSelectionIsNull();
        for (QAction* a : {m_moveSelectionAction, m_copySelectionAction, m_deleteSelectionAction}) a->setVisible(active);
    });

    // A page kept past a session reset has lost the data manager it reads everywhere: from then on
    // it takes no input (keys, mouse, shortcuts) instead of reaching through a null pointer, and
    // neither takes nor gives the new session's view state.
    connect(m_dataManager.data(), &QObject::destroyed, this, [this] {
        // Ends both directions at once: restoreState is no longer called, and the stateChanged
        // handler above does nothing once the data manager pointer is null.
        disconnect(&Session(), nullptr, this, nullptr);
        // The editor's handlers go straight to the data manager for the active selection, so the
        // editor must not stay open for input.
        if (m_selectionEditor) m_selectionEditor->hide();
        setEnabled(false);
    });

    // Runs the afterReplot handlers once by hand, which puts the setup button in place without
    // waiting for the first real replot.
    emit m_mainPlot->afterReplot();
}

TimeSeriesWidget::~TimeSeriesWidget()
{
    // The channel model and proxy read the configuration map through plain pointers; detach them
    // before the map goes, so nothing they do while the widgets are torn down reads freed memory.
    m_channelProxyModel->setConfigs(nullptr);
    m_channelModel->setProperty("TimeSeriesWidgetConfig", QVariant());
    // The base class would drop these connections too, but only after this class's members are
    // destroyed. Cutting them here keeps a late signal from running a handler on a half-destroyed
    // widget. The pointer is tested because the data manager may have gone first.
    if (m_dataManager) disconnect(m_dataManager, nullptr, this, nullptr);
    disconnect(&Session(), nullptr, this, nullptr);
    // Takes the proxy out of the view, so the list asks it for nothing more during the rest of the
    // teardown.
    m_channelList->setModel(nullptr);
}

// Creates the child widgets that the rest of the constructor uses without checking, so it has to
// run before the other build steps. Object names are set along the way, because connectSlotsByName
// at the end looks widgets up by them.
void TimeSeriesWidget::buildForm()
{
    setObjectName(QStringLiteral("TimeSeriesWidget"));
    setWindowTitle(tr("Form"));
    resize(1417, 1033);
    auto* outer = vbox(QStringLiteral("verticalLayout_9"), this, 0, 0);
    m_mainSplitter = new QSplitter(Qt::Horizontal, this);
    m_mainSplitter->setObjectName(QStringLiteral("mainSplitter"));
    outer->addWidget(m_mainSplitter);

    // Has to be the first widget in the main splitter. The constructor refers to it as index 0 in
    // setCollapsible and as the first of the two sizes.
    m_setupFrame = frame(QStringLiteral("setupFrame"), m_mainSplitter, QFrame::StyledPanel);
    m_setupFrame->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_mainSplitter->addWidget(m_setupFrame);
    auto* setupLayout = vbox(QStringLiteral("verticalLayout_3"), m_setupFrame, 0, 0);
    m_setupSplitter = new QSplitter(Qt::Vertical, m_setupFrame);
    m_setupSplitter->setObjectName(QStringLiteral("setupSplitter"));
    setupLayout->addWidget(m_setupSplitter);

    // Channels pane.
    const SidePane channels = sidePane(m_setupSplitter, QStringLiteral("channels"), tr("Channels"),
                                       QStringLiteral("verticalLayout"), QStringLiteral("verticalLayout_5"),
                                       QStringLiteral("horizontalLayout"),
                                       {{&m_visibleChannelsButton, "visibleChannelsButton", tr("visible"), QString()},
                                        {&m_channelsButton, "channelsButton", tr("..."), QString()}});
    m_channelsMainFrame = channels.frame;
    m_filterChannelsLineEdit = channels.search;
    m_visibleChannelsButton->setCheckable(true);
    m_channelsButton->setIconSize(QSize(16, 16));
    m_channelList = paneView<QListView>(QStringLiteral("channelList"), channels);
    m_channelList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_channelList->setMouseTracking(false);
    m_channelList->setAttribute(Qt::WA_MacShowFocusRect, false);
    QFrame* controls = frame(QStringLiteral("frame"), m_channelsMainFrame);
    controls->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Added after the list, so the axis, style and scale boxes sit beneath it in the pane.
    channels.layout->addWidget(controls);
    auto* controlsLayout = new QVBoxLayout(controls);
    controlsLayout->setObjectName(QStringLiteral("verticalLayout_8"));
    auto* axisStyleRow = new QHBoxLayout;
    axisStyleRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    controlsLayout->addLayout(axisStyleRow);
    QGroupBox* axisBox = buttonBox(QStringLiteral("axisGroupBox"), tr("Axis"), QStringLiteral("horizontalLayout_5"), controls,
                                   {{&m_leftAxisButton, "leftAxisButton", tr("Left"), tr("Plot channel on graph using left axis")},
                                    {&m_noAxisButton, "noAxisButton", tr("None"), tr("Remove channel from graph")},
                                    {&m_rightAxisButton, "rightAxisButton", tr("Right"), tr("Append channel to graph")}});
    axisBox->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    axisStyleRow->addWidget(axisBox);
    axisStyleRow->addWidget(buttonBox(QStringLiteral("styleGroupBox"), tr("Style"), QStringLiteral("horizontalLayout_8"), controls,
                                      {{&m_colorButton, "colorButton", tr("Colour"), tr("Set channel colour")},
                                       {&m_styleButton, "styleButton", tr("Style"), tr("Set trace line style")},
                                       {&m_weightButton, "weightButton", tr("Weight"), tr("Set trace line weight")}}));
    controlsLayout->addWidget(buttonBox(
        QStringLiteral("scaleGroupBox"), tr("Scale"), QStringLiteral("horizontalLayout_4"), controls,
        {{&m_scaleSmartButton, "scaleSmartButton", tr("Visible"), tr("Scale vertical axis to min and max of data currently visible")},
         {&m_scaleAutoButton, "scaleAutoButton", tr("Auto"), tr("Set vertical axis extents to min and max of channel data")},
         {&m_scaleManualButton, "scaleManualButton", tr("Manual"), tr("Manually set the vertical axis min and max")},
         {&m_scaleLogButton, "scaleLogButton", tr("Log"), tr("Switch between log and linear verical axis scaling")},
         {&m_scaleOutButton, "scaleOutButton", tr("Out"), tr("Zoom out")},
         {&m_scaleInButton, "scaleInButton", tr("In"), tr("Zoom in")}}));
    m_scaleLogButton->setCheckable(true);

    // Groups pane.
    const SidePane groups = sidePane(m_setupSplitter, QStringLiteral("groups"), tr("Groups"),
                                     QStringLiteral("verticalLayout_4"), QStringLiteral("verticalLayout_6"),
                                     QStringLiteral("horizontalLayout_2"),
                                     {{&m_groupsButton, "groupsButton", tr("..."), QString()}});
    m_groupsMainFrame = groups.frame;
    m_filterGroupsLineEdit = groups.search;
    m_groupsTable = paneView<QTableView>(QStringLiteral("groupsTable"), groups);

    // Selections pane.
    const SidePane selections = sidePane(m_setupSplitter, QStringLiteral("selections"), tr("Selections"),
                                         QStringLiteral("verticalLayout_2"), QStringLiteral("verticalLayout_7"),
                                         QStringLiteral("horizontalLayout_6"),
                                         {{&m_selectionsToolButton, "selectionsToolButton", tr("..."), QString()}});
    m_selectionsMainFrame = selections.frame;
    m_filterSelectionsLineEdit = selections.search;
    m_selectionsList = paneView<QListView>(QStringLiteral("selectionsList"), selections);
    m_selectionsList->setAttribute(Qt::WA_MacShowFocusRect, false);

    // Pane toggles under the panes.
    QFrame* buttonsFrame = frame(QStringLiteral("buttonsFrame"), m_setupFrame);
    buttonsFrame->setFrameShadow(QFrame::Raised);
    buttonsFrame->setLineWidth(0);
    buttonsFrame->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    auto* buttonsLayout = new QHBoxLayout(buttonsFrame);
    buttonsLayout->setObjectName(QStringLiteral("horizontalLayout_7"));
    buttonsLayout->setSpacing(0);
    buttonsLayout->setContentsMargins(0, 3, 0, 3);
    // This spacer and its twin after the buttons both expand, which keeps the three toggles
    // centred as the panel changes width.
    buttonsLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_toggleChannelsButton = toolButton(QStringLiteral("toggleChannelsButton"), tr("Channels"), tr("Show/Hide channel settings "), buttonsFrame);
    m_toggleGroupsButton = toolButton(QStringLiteral("toggleGroupsButton"), tr("Groups"), tr("Show/Hide selection groups"), buttonsFrame);
    m_toggleSelectionsButton = toolButton(QStringLiteral("toggleSelectionsButton"), tr("Selections"),
                                          tr("Show/Hide selection list for the currently highlighted selection group"), buttonsFrame);
    for (QToolButton* b : {m_toggleChannelsButton, m_toggleGroupsButton, m_toggleSelectionsButton}) {
        b->setCheckable(true);
        // Checked to match the panes, which are visible by default. Nothing listens to these
        // buttons yet, so this changes no visibility.
        b->setChecked(true);
        buttonsLayout->addWidget(b);
    }
    buttonsLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    setupLayout->addWidget(buttonsFrame);

    // Plots.
    m_plotSplitter = new QSplitter(Qt::Vertical, m_mainSplitter);
    m_plotSplitter->setObjectName(QStringLiteral("plotSplitter"));
    // Becomes index 1 of the main splitter, to the right of the side panel.
    m_mainSplitter->addWidget(m_plotSplitter);
    m_mainPlot = new OstrelCustomPlot(m_plotSplitter);
    m_mainPlot->setObjectName(QStringLiteral("mainPlot"));
    m_mainPlot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_mainPlot->setMinimumSize(500, 500);
    m_plotSplitter->addWidget(m_mainPlot);
    m_navPlot = new QCustomPlot(m_plotSplitter);
    m_navPlot->setObjectName(QStringLiteral("navPlot"));
    m_navPlot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_navPlot->setMinimumSize(500, 100);
    m_plotSplitter->addWidget(m_navPlot);
    // Connects slots named on_<object>_<signal> to children with a matching object name, so it has
    // to follow the creation and naming of the widgets above.
    QMetaObject::connectSlotsByName(this);
}

// Fills in what buildForm left bare: menus, icons, proxies and search fields. It needs the models
// from the constructor as well as the widgets, and it has to run before connectSignals, which uses
// the selection models that setModel creates here.
void TimeSeriesWidget::buildMenusAndButtons()
{
    // Presets.
    m_presetsMenu = new QMenu(this);
    QAction* save = new QAction(tr("Save preset"), this);
    m_presetsMenu->addAction(save);
    connect(save, &QAction::triggered, this, &TimeSeriesWidget::savePlotSettings);
    QAction* manage = m_presetsMenu->addAction(tr("Manage presets"));
    connect(manage, &QAction::triggered, this, [] {
        // The manager has no parent, so it opens as a window of its own. WA_DeleteOnClose is what
        // frees it, since nothing here keeps the pointer.
        auto* manager = new PresetsManager(nullptr);
        manager->setPrefix(QStringLiteral("TimeSeriesWidget/Presets"));
        manager->setAttribute(Qt::WA_DeleteOnClose);
        manager->show();
    });
    m_presetsMenu->addSeparator();
    // Connected to aboutToShow, so the menu is refreshed each time it is about to open and can
    // pick up presets changed in the meantime.
    connect(m_presetsMenu, &QMenu::aboutToShow, this, &TimeSeriesWidget::refreshPresetsMenu);
    m_channelsButton->setMenu(m_presetsMenu);
    m_channelsButton->setPopupMode(QToolButton::InstantPopup);
    m_channelsButton->setIcon(CUI().icon(0xf02d));
    m_visibleChannelsButton->setIcon(CUI().icon(0xf06e));
    m_visibleChannelsButton->setToolTip(tr("Limit to channels currently plotted..."));

    // Axis buttons.
    m_axisButtons = new QButtonGroup(this);
    // Checking one axis button unchecks the others, so the three show one choice at a time.
    m_axisButtons->setExclusive(true);
    for (QToolButton* b : {m_leftAxisButton, m_rightAxisButton, m_noAxisButton}) {
        b->setCheckable(true);
        m_axisButtons->addButton(b);
    }
    m_styleMenu = new QMenu(this);
    const QMetaEnum penStyles = QMetaEnum::fromType<Qt::PenStyle>();
    for (Qt::PenStyle style : {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine}) {
        // The enum's own key, such as "DashLine", serves as the entry's text and is not
        // translated.
        QAction* a = new QAction(timeSeriesLineIcon(style, 5.0), QString::fromLatin1(penStyles.valueToKey(style)), this);
        // The style travels with the action. QMenu::triggered passes on the chosen action, so the
        // style need not be worked out from its text or position. The weight entries below do the
        // same with their number.
        a->setData(QVariant::fromValue(style));
        m_styleMenu->addAction(a);
    }
    m_styleButton->setMenu(m_styleMenu);
    m_styleButton->setPopupMode(QToolButton::InstantPopup);
    m_weightMenu = new QMenu(this);
    const QVariantMap colour{{QStringLiteral("color"), CUI().palette().color(QPalette::Active, QPalette::WindowText)}};
    for (int w : {1, 2, 3, 4, 5, 10}) {
        QAction* a = new QAction(timeSeriesWeightIcon(w, colour), QStringLiteral("%1").arg(w), this);
        a->setData(w);
        m_weightMenu->addAction(a);
    }
    m_weightButton->setMenu(m_weightMenu);
    m_weightButton->setPopupMode(QToolButton::InstantPopup);
    m_leftAxisButton->setIcon(CUI().icon(0xf100));
    m_rightAxisButton->setIcon(CUI().icon(0xf101));
    m_noAxisButton->setIcon(CUI().icon(0xf00d));
    m_colorButton->setIcon(CUI().icon(0xf14b));

    // Groups.
    m_groupProxyModel = new QSortFilterProxyModel(this);
    // The table shows the proxy's rows, not the model's. When the filter hides rows the two
    // numberings differ, so an index taken from the table has to be mapped to the source before it
    // is used with m_groupModel.
    m_groupProxyModel->setSourceModel(m_groupModel);
    m_groupsTable->setModel(m_groupProxyModel);
    m_groupsTable->setItemDelegateForColumn(
        1, new EnumDelegate(Interpolator::staticMetaObject.enumerator(Interpolator::staticMetaObject.indexOfEnumerator("InterpolatorType")),
                            m_groupsTable));
    m_groupsTable->setShowGrid(false);
    m_groupsTable->horizontalHeader()->hide();
    m_groupsTable->verticalHeader()->hide();
    m_groupsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // This call and the column width below refer to existing columns, so they have to come after
    // setModel. Column 0 takes the spare width and column 1 starts at 150 pixels.
    m_groupsTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_groupsTable->setColumnWidth(1, 150);
    m_groupsTable->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_groupsButton->setIcon(CUI().icon(0xf067));
    m_groupsButton->setToolTip(tr("Add new selection group..."));

    // Selections.
    m_selectionProxyModel = new SelectionListProxyModel(this);
    m_selectionProxyModel->setSourceModel(m_selectionListModel);
    m_selectionsList->setModel(m_selectionProxyModel);
    m_selectionsToolButton->setIcon(CUI().icon(0xf0ad));
    m_selectionsMenu = new QMenu(this);
    m_typeMenu = new QMenu(tr("Type"), this);
    m_typeGroup = new QActionGroup(this);
    m_typeGroup->setExclusive(true);
    // Each label is paired with the value passed to setSelectionType, so choosing "Has Error"
    // passes 2. The order here is just the menu order and is independent of the values.
    const QList<QPair<QString, int>> types{{tr("All"), 4}, {tr("Has Error"), 2}, {tr("Has Warning"), 3}, {tr("Normal"), 0}, {tr("Linked"), 1}};
    for (const auto& type : types) {
        QAction* a = m_typeMenu->addAction(type.first);
        a->setCheckable(true);
        // Marks "All" as the starting choice. setChecked does not emit triggered, so
        // setSelectionType is not called here and the list's initial filter has to agree with this
        // mark by itself.
        a->setChecked(type.second == 4);
        a->setData(type.second);
        m_typeGroup->addAction(a);
        // Copied out of the list so the handler holds its own number. The list is local and gone
        // by the time an entry is clicked.
        const int value = type.second;
        connect(a, &QAction::triggered, this, [this, value] { setSelectionType(value); });
    }
    m_selectionsMenu->addMenu(m_typeMenu);
    m_zoomToOriginalAction = new QAction(tr("Zoom to original extent"), m_selectionsMenu);
    m_zoomToOriginalAction->setCheckable(true);
    // Read before the toggled handler is connected, so loading the stored choice does not write it
    // straight back. With nothing stored, the option is on.
    m_zoomToOriginalAction->setChecked(QSettings().value(QStringLiteral("TimeSeriesWidget/ZoomToOriginalExtent"), true).toBool());
    connect(m_zoomToOriginalAction, &QAction::toggled, this,
            [](bool on) { QSettings().setValue(QStringLiteral("TimeSeriesWidget/ZoomToOriginalExtent"), on); });
    m_selectionsMenu->addAction(m_zoomToOriginalAction);
    m_selectionsToolButton->setMenu(m_selectionsMenu);
    m_selectionsToolButton->setPopupMode(QToolButton::InstantPopup);

    // The text is set as a fixed string, so characters such as "*" or "." are taken literally and
    // not as a pattern. Clearing the field sets an empty filter.
    connect(m_filterChannelsLineEdit, &QLineEdit::textChanged, m_channelProxyModel, &QSortFilterProxyModel::setFilterFixedString);
    connect(m_filterGroupsLineEdit, &QLineEdit::textChanged, m_groupProxyModel, &QSortFilterProxyModel::setFilterFixedString);
    connect(m_filterSelectionsLineEdit, &QLineEdit::textChanged, m_selectionProxyModel, &QSortFilterProxyModel::setFilterFixedString);
}

// Has to run once, after the views have their models. A second call would connect the handlers
// again and run them twice for one signal.
void TimeSeriesWidget::connectSignals()
{
    DataManager* dm = m_dataManager.data();
    // The queued connections in this block run from the event loop, after the code that emitted
    // the signal has returned. The handlers then work on data whose change is finished, and do not
    // redraw in the middle of it.
    connect(dm, &DataManager::dataChanged, this, &TimeSeriesWidget::resetChannelReferences, Qt::QueuedConnection);
    connect(dm, &DataManager::channelCreated, m_channelModel, &ChannelListModel::resetModel, Qt::QueuedConnection);
    connect(dm, &DataManager::channelDeleted, this, &TimeSeriesWidget::dropChannel, Qt::QueuedConnection);
    connect(dm, &DataManager::selectionsChanged, this, &TimeSeriesWidget::replotSelections);
    connect(dm, &DataManager::selectionGroupChanged, this, &TimeSeriesWidget::replotSelections, Qt::QueuedConnection);
    connect(dm, &DataManager::selectionGroupsChanged, this, &TimeSeriesWidget::refillGroupCombo);
    connect(dm, &DataManager::selectionChanged, this, [this](QSharedPointer<Selection> s) {
        // A changed selection causes a redraw only if it belongs to a group, a left-axis channel
        // is set and the group is not of the sample type. A null selection is ignored.
        if (!s) return;
        const auto group = s->group();
        if (group && m_leftAxisChannel && group->type() != SelectionGroup::sgSample) replotSelections();
    });
    // The group is followed first and the selections are drawn afterwards, so the drawing works
    // with the new group.
    connect(dm, &DataManager::activeSelectionGroupChanged, this, [this] {
        followActiveGroup(true);
        replotSelections();
    });
    connect(dm, &DataManager::activeSelectionChanged, this, &TimeSeriesWidget::followActiveSelection);
    connect(dm, &DataManager::requestTimeRange, this, &TimeSeriesWidget::showTimeRange);
    connect(dm, &DataManager::requestTimeSeriesChannel, this, &TimeSeriesWidget::showNamedChannel);

    // A reset clears the table's row selection, so the active group has to be followed again. The
    // proxy was attached to this model earlier and handles the reset first, so the table is
    // already up to date when this runs.
    connect(m_groupModel, &QAbstractItemModel::modelReset, this, [this] {
        followActiveGroup(false);
        // Groups made while the page is on screen show at once too (once the reset is over).
        QTimer::singleShot(0, this, [this] {
            if (isVisible()) activateFirstGroupWhenNoneIs();
        });
    });
    connect(m_selectionListModel, &QAbstractItemModel::modelReset, this, &TimeSeriesWidget::followActiveSelection);
    // Connected to the selection model the table has now. Calling setModel again would give the
    // table a new one and leave this connection on the old, so the model must not be swapped later
    // without reconnecting. The same holds for the two lists below.
    connect(m_groupsTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TimeSeriesWidget::activateGroupFromTable);
    connect(m_selectionsList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TimeSeriesWidget::activateSelectionFromList);
    // The selection is tracked first, so the state reported next already includes it.
    connect(m_channelList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        trackChannelSelection();
        emit stateChanged();
    });
    connect(m_channelList, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        toggleChannel(index);
        emit stateChanged();
    });
    connect(m_channelList, &QWidget::customContextMenuRequested, this, &TimeSeriesWidget::channelContextMenu);

    // Catches range changes from whatever source, be it a drag, a zoom, a shortcut or code. The
    // strip's marker and the stored state therefore follow without the callers having to do it.
    connect(m_mainPlot->xAxis, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), this, [this](const QCPRange& r) {
        setNavRange(r);
        emit stateChanged();
    });
    connect(m_mainPlot->xAxis, QOverload<const QCPRange&, const QCPRange&>::of(&QCPAxis::rangeChanged), this,
            [this](const QCPRange& now, const QCPRange& before) {
                const char* format = nullptr;
                // Milliseconds are shown below 5 seconds, whole seconds from exactly 5 up.
                // Comparing old and new size limits the work to a crossing: 6 to 4 switches to
                // milliseconds, 4 to 3 leaves the format null and returns. Without this, a drag
                // would build a new ticker at each step.
                if (now.size() < 5 && before.size() >= 5) format = "HH:mm:ss.zzz\ndd/MM/yyyy";
                else if (now.size() >= 5 && before.size() < 5) format = "HH:mm:ss\ndd/MM/yyyy";
                if (!format) return;
                QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
                ticker->setDateTimeFormat(QString::fromLatin1(format));
                m_mainPlot->xAxis->setTicker(ticker);
            });
    // Each value axis passes its range change straight on as stateChanged. The scale buttons
    // further down have no such connection of their own, because a new y range is reported from
    // here.
    connect(m_mainPlot->yAxis, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), this, &TimeSeriesWidget::stateChanged);
    connect(m_mainPlot->yAxis2, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), this, &TimeSeriesWidget::stateChanged);
    connect(m_mainPlot, &QCustomPlot::mousePress, this, &TimeSeriesWidget::mainMousePress);
    connect(m_mainPlot, &QCustomPlot::mouseRelease, this, &TimeSeriesWidget::mainMouseRelease);
    connect(m_mainPlot, &QCustomPlot::mouseMove, this, &TimeSeriesWidget::mainMouseMove);
    connect(m_mainPlot, &QCustomPlot::mouseDoubleClick, this, &TimeSeriesWidget::mainMouseDoubleClick);
    connect(m_mainPlot, &QCustomPlot::mouseWheel, this, &TimeSeriesWidget::mainMouseWheel);
    connect(m_navPlot, &QCustomPlot::mousePress, this, &TimeSeriesWidget::navMousePress);
    connect(m_navPlot, &QCustomPlot::mouseRelease, this, &TimeSeriesWidget::navMouseRelease);
    connect(m_navPlot, &QCustomPlot::mouseMove, this, &TimeSeriesWidget::navMouseMove);
    connect(m_navPlot, &QCustomPlot::mouseDoubleClick, this, &TimeSeriesWidget::navMouseDoubleClick);
    connect(m_navPlot, &QCustomPlot::mouseWheel, this, &TimeSeriesWidget::navMouseWheel);

    // Buttons.
    connect(m_setupButton, &QToolButton::toggled, m_setupFrame, &QWidget::setVisible);
    connect(m_toggleChannelsButton, &QToolButton::toggled, m_channelsMainFrame, &QWidget::setVisible);
    connect(m_toggleGroupsButton, &QToolButton::toggled, m_groupsMainFrame, &QWidget::setVisible);
    connect(m_toggleSelectionsButton, &QToolButton::toggled, m_selectionsMainFrame, &QWidget::setVisible);
    connect(m_visibleChannelsButton, &QToolButton::toggled, this, [this](bool on) { m_channelProxyModel->setOnlyVisible(on); });
    // Uses clicked, which setChecked does not emit. The axis buttons can thus be checked from code
    // to show a channel's axis without moving the channel.
    connect(m_leftAxisButton, &QToolButton::clicked, this, [this] { putChannelsOnAxis(QCPAxis::atLeft); });
    connect(m_noAxisButton, &QToolButton::clicked, this, &TimeSeriesWidget::hideChannels);
    connect(m_rightAxisButton, &QToolButton::clicked, this, [this] { putChannelsOnAxis(QCPAxis::atRight); });
    connect(m_colorButton, &QToolButton::clicked, this, &TimeSeriesWidget::chooseColor);
    // Slots run in the order they were connected. These come after the buttons' own handlers, so
    // the state is stored with the change already made. The style and weight menus below depend on
    // the same order.
    for (QToolButton* b : {m_leftAxisButton, m_noAxisButton, m_rightAxisButton, m_colorButton})
        connect(b, &QToolButton::clicked, this, &TimeSeriesWidget::stateChanged);
    connect(m_styleMenu, &QMenu::triggered, this, &TimeSeriesWidget::chooseStyle);
    connect(m_styleMenu, &QMenu::triggered, this, &TimeSeriesWidget::stateChanged);
    connect(m_weightMenu, &QMenu::triggered, this, &TimeSeriesWidget::chooseWeight);
    connect(m_weightMenu, &QMenu::triggered, this, &TimeSeriesWidget::stateChanged);
    connect(m_scaleSmartButton, &QToolButton::clicked, this, &TimeSeriesWidget::smartScale);
    connect(m_scaleAutoButton, &QToolButton::clicked, this, &TimeSeriesWidget::autoScale);
    connect(m_scaleManualButton, &QToolButton::clicked, this, &TimeSeriesWidget::manualScale);
    connect(m_scaleLogButton, &QToolButton::clicked, this, &TimeSeriesWidget::toggleLog);
    connect(m_scaleOutButton, &QToolButton::clicked, this, [this] { zoomValueAxes(1.2); });
    connect(m_scaleInButton, &QToolButton::clicked, this, [this] { zoomValueAxes(0.8); });
    connect(m_groupsButton, &QToolButton::clicked, this, [] { CommonUI::createSelectionGroup(); });
    connect(m_linkButton, &QToolButton::clicked, this, &TimeSeriesWidget::linkOrUnlink);
}

// The shortcuts belong to the page but have window context, so they work while the page's window
// is active, wherever in it the focus is. A disabled page gets none of them, which the handling of
// a lost data manager relies on.
void TimeSeriesWidget::buildShortcuts()
{
    auto add = [this](const QKeySequence& keys, auto handler) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, handler);
        return s;
    };
    // Qt maps Meta to the Control key on macOS and to the Windows key elsewhere, while Ctrl means
    // Command on macOS.
    add(QKeySequence(QStringLiteral("Meta+x"), QKeySequence::NativeText), [this] { m_mainPlot->toggleTool(OstrelCustomPlot::XZoom); });
    add(QKeySequence(QStringLiteral("Meta+Shift+x"), QKeySequence::NativeText), [this] { m_mainPlot->toggleTool(OstrelCustomPlot::XDrag); });
    add(QKeySequence(QStringLiteral("Meta+y"), QKeySequence::NativeText), [this] { m_mainPlot->toggleTool(OstrelCustomPlot::YZoom); });
    add(QKeySequence(QStringLiteral("Meta+shift+y"), QKeySequence::NativeText), [this] { m_mainPlot->toggleTool(OstrelCustomPlot::YDrag); });
    // Clicks the button and leaves the pane to its toggled signal, so the check mark and the
    // pane's visibility cannot drift apart.
    add(QKeySequence(QStringLiteral("Ctrl+Meta+1"), QKeySequence::NativeText), [this] { m_toggleChannelsButton->click(); });
    add(QKeySequence(QStringLiteral("Ctrl+Meta+2"), QKeySequence::NativeText), [this] { m_toggleGroupsButton->click(); });
    add(QKeySequence(QStringLiteral("Ctrl+Meta+3"), QKeySequence::NativeText), [this] { m_toggleSelectionsButton->click(); });
    add(QKeySequence(QStringLiteral("Ctrl+Meta+") + QChar(0x60), QKeySequence::NativeText), [this] { m_setupButton->click(); });
    add(QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_Left), [this] {
        const QCPRange r = m_mainPlot->xAxis->range();
        // Lower minus upper is the negative width, so the view moves back by one full screen: 100
        // to 160 shifts by -60 and becomes 40 to 100. The right-hand shortcut adds the width and
        // would give 160 to 220. Moving the range does not redraw by itself, hence the replot.
        m_mainPlot->xAxis->moveRange(r.lower - r.upper);
        m_mainPlot->replot(QCustomPlot::rpRefreshHint);
    });
    add(QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_Right), [this] {
        const QCPRange r = m_mainPlot->xAxis->range();
        m_mainPlot->xAxis->moveRange(r.upper - r.lower);
        m_mainPlot->replot(QCustomPlot::rpRefreshHint);
    });
    // Uses trigger() because the entry's handler listens to triggered, so the legend is switched
    // and the new state reported.
    add(QKeySequence(Qt::CTRL + Qt::ALT + Qt::Key_L), [this] { m_legendAction->trigger(); });
    add(QKeySequence(Qt::Key_Right), [this] { stepSelection(1); });
    add(QKeySequence(Qt::Key_Left), [this] { stepSelection(-1); });
    add(QKeySequence(Qt::ALT + Qt::Key_Up), [this] { stepChannel(-1); });
    add(QKeySequence(Qt::ALT + Qt::Key_Down), [this] { stepChannel(1); });
}

// Builds the popup that edits the active selection. There is no confirm step: each field writes to
// the selection as it changes. Code that fills the fields has to hold m_fillingEditor true
// meanwhile, or the dates and the comment would be written back while being loaded.
void TimeSeriesWidget::buildSelectionEditor()
{
    m_selectionEditor = new PopupWidget(this, 400, 300, PopupWidget::VerticalArrow);
    m_selectionEditor->setObjectName(QStringLiteral("selectionEditor"));
    auto* content = new QWidget;
    auto* form = new QFormLayout(content);
    m_editorGroupCombo = new QComboBox(content);
    m_editorStartEdit = new QDateTimeEdit(content);
    m_editorEndEdit = new QDateTimeEdit(content);
    for (QDateTimeEdit* e : {m_editorStartEdit, m_editorEndEdit}) {
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        // Sections count from 0 in the display format: year, month, day, hour, minute, second.
        // Index 5 is therefore the seconds, and the arrow buttons step those until the user picks
        // another section.
        e->setCurrentSectionIndex(5);
    }
    m_editorNameEdit = new QLineEdit(content);
    m_editorCommentEdit = new QTextEdit(content);
    m_editorImageLabel = new QLabel(content);
    m_editorImageLabel->setObjectName(QStringLiteral("editorImageLabel"));
    m_editorImageLabel->hide();
    m_editorImageLabel->setAlignment(Qt::AlignCenter);
    m_editorImageLabel->setContextMenuPolicy(Qt::CustomContextMenu);
    form->addRow(tr("Group"), m_editorGroupCombo);
    form->addRow(tr("Start"), m_editorStartEdit);
    form->addRow(tr("End"), m_editorEndEdit);
    form->addRow(tr("Name"), m_editorNameEdit);
    form->addRow(tr("Comment"), m_editorCommentEdit);
    form->addRow(m_editorImageLabel);
    m_selectionEditor->setWidget(content);

    // textActivated is sent when the user picks an entry, not when the combo box is refilled or
    // set from code, so refilling the group list does not move the selection.
    connect(m_editorGroupCombo, &QComboBox::textActivated, this,
            &TimeSeriesWidget::moveSelectionByCombo);
    connect(m_editorStartEdit, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& dt) {
        const auto s = m_dataManager->activeSelection();
        // dateTimeChanged also fires when code sets the field, so the flag separates loading from
        // typing. With no active selection there is nothing to edit.
        if (!s || m_fillingEditor) return;
        // A start typed at or after the end would make an empty or reversed selection: refused.
        if (Selection::secondsFromDateTime(dt) >= s->endTimestamp()) return;
        // The setter may still refuse the value by throwing. The exception is caught here because
        // it must not travel out through Qt's signal and event code.
        try {
            s->setStartDateTime(dt);
        } catch (const std::exception& e) {
            qDebug() << "Refused start" << dt << e.what();
        }
    });
    connect(m_editorEndEdit, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& dt) {
        const auto s = m_dataManager->activeSelection();
        if (!s || m_fillingEditor) return;
        // Mirrors the start field. With a start at 1000 s, an end of 1000 is ignored and 1000.001
        // is accepted, so a selection edited here keeps a length above zero.
        if (Selection::secondsFromDateTime(dt) <= s->startTimestamp()) return;
        try {
            s->setEndDateTime(dt);
        } catch (const std::exception& e) {
            qDebug() << "Refused end" << dt << e.what();
        }
    });
    // textEdited comes from typing and not from setText, so this handler needs no m_fillingEditor
    // check.
    connect(m_editorNameEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const auto s = m_dataManager->activeSelection()) s->setName(text);
    });
    connect(m_editorCommentEdit, &QTextEdit::textChanged, this, [this] {
        // QTextEdit has no signal limited to typing. textChanged also fires when the comment is
        // loaded, so the flag is what stops the loaded text from being written back.
        if (m_fillingEditor) return;
        if (const auto s = m_dataManager->activeSelection()) s->setComment(m_editorCommentEdit->toPlainText());
    });
    connect(m_editorImageLabel, &QWidget::customContextMenuRequested, this, &TimeSeriesWidget::showImageZoomMenu);
}

// Takes the plot's rectangle and pulls its left and top edges in to the axis rectangle, so the
// button sits inside the axes instead of over the tick labels. If the axes start at (60, 20), that
// point becomes the corner the button is placed from, while the right and bottom edges stay the
// plot's.
void TimeSeriesWidget::placeSetupButton()
{
    if (!m_setupButton || !m_mainPlot->axisRect()) return;
    QRect r = m_mainPlot->rect();
    const QRect area = m_mainPlot->axisRect()->rect();
    r.setLeft(area.left());
    r.setTop(area.top());
    m_setupButton->updatePosition(r);
}

bool TimeSeriesWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Show covers the opening of the panel, and LayoutRequest covers changes to what its contents
    // need while it is open. The event is then passed on as usual, so the frame still handles it.
    if (watched == m_setupFrame && (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest))
        fitPanelToButtons();
    return QWidget::eventFilter(watched, event);
}

void TimeSeriesWidget::fitPanelToButtons()
{
    // As its Minimum size policy asks, the panel is never narrower than its rows of buttons need, so
    // the splitter cannot cut their texts at its default width; 100 px stays the floor. Followed as
    // the panes, fonts or icons change what the rows need.
    const int needed = qMax(100, m_setupFrame->minimumSizeHint().width());
    // Setting a new minimum makes the parent lay out again, and this method itself runs on layout
    // requests, so an unchanged width is left alone.
    if (m_setupFrame->minimumWidth() != needed) m_setupFrame->setMinimumWidth(needed);
}

void TimeSeriesWidget::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, then the button is placed for the current geometry. If the plot
    // replots later, afterReplot places it once more.
    QWidget::resizeEvent(event);
    placeSetupButton();
}

void TimeSeriesWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeSetupButton();
    m_mainPlot->updateToolsPosition();
    // Counterpart of the visibility test in connectSignals: groups that arrive while the page is
    // hidden are not activated there, so it is done when the page is shown.
    activateFirstGroupWhenNoneIs();
}
