/*
 * Builds a main window and keeps it in step with the session, the log and the UI plug-ins. The
 * constructor creates the pages first, then the menus, then the side-bar actions that switch
 * between pages, because each step looks up what the one before it made. Menu entries that replace
 * or end the session first ask about unsaved work and store the window's layout. Plug-in elements
 * are rebuilt for every listed window at once, so a window has to be in the CUI() list before
 * refreshPlugins runs. Several windows share one undo stack, one settings group and one session.
 */
#include "ostrelwindow.h"

#include "commonui/frontdialogs.h"
#include "datamanager/datamanager.h"
#include "sessionmanager.h"
#include "timeseries/timeserieswidget.h"
#include "widgets/databrowser/databrowser.h"

#include "aboutwindow.h"
#include "appinfo.h"
#include "page/templatewidget.h"
#include "commonui/commonui.h"
#include "commonui/importchain.h"
#include "datareductionscheme/datareductionscheme.h"
#include "log/log.h"
#include "mainwindowfactory.h"
#include "pagefactory.h"
#include "preferenceswindow.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "python/ostrelpython.h"
#include "python/pythonscriptrun.h"
#include "sessionmanager.h"
#include "uifoundation.h"
#include "widgets/desktopservices.h"
#include "widgets/drswidget.h"
#include "widgets/ostrelbars.h"
#include "widgets/logwidget.h"
#include "widgets/ostrelnotes.h"
#include "widgets/pluginmanagerwidget.h"
#include "widgets/taskprogress.h"
#include "system/installlayout.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// One built-in side-bar entry. The title is both the text handed to tr() and, untranslated, the
// start of the action's object name, so the blanks in " Templates " are part of that name too.
struct PageButton
{
    const char* title;
    int glyph;
    PageKind kind;
};
// The position in this table is the button number: it selects the entry of kPageIndex and the
// shortcut, and the code below addresses Results as 5 and Messages as 7. Moving an entry means
// changing those numbers as well.
const PageButton kPageButtons[] = {
    {" Templates ", 0xF1D8, PageKind::Templates}, {"Data", 0xF1C0, PageKind::Data},
    {"Time Series", 0xF1FE, PageKind::TimeSeries}, {"DRS", 0xF013, PageKind::DRS},
    {"QA/QC", 0xF164, PageKind::QAQC},           {"Results", 0xF080, PageKind::Results},
    {"Export", 0xF0EC, PageKind::Export},         {"Messages", 0xF022, PageKind::Messages},
};
// Page-area index of each button: index 6 is the analyze page, which has no button.
const int kPageIndex[] = {0, 1, 2, 3, 4, 5, 7, 8};
// Tint of the Messages icon from the arrival of a log entry until resetMessagesIndicator puts the
// theme's colour back.
const QColor kNewMessageColour(60, 110, 191);

// Every side-bar icon takes the theme's side-bar colour, looked up when it is drawn, so a theme chosen
// in the preferences recolours the side bar at once. Templates and Messages do not take the themes'
// accent colours: the green stands out too little from the light side bar and the blue from the dark
// one, and a blue Messages icon at rest would look like the blue of new messages.
QVariantMap pageIconOptions()
{
    return {{QStringLiteral("theme-color"), QStringLiteral("sidebar")}};
}

// The folder where the session file dialogs start: the one last used for opening or saving, or the
// home folder while none is recorded. OstrelApplication's save after an escaped exception uses the
// same settings key.
QString startFolder()
{
    return QSettings().value(QStringLiteral("paths/lastopensessionpath"), QDir::home().absolutePath()).toString();
}

} // namespace

OstrelWindow::OstrelWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    // Closing the window deletes it, so a main window has to be created with new, and no plain
    // pointer to it may be used after it was closed.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(726, 552);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
    setWindowTitle(QStringLiteral("ostrel 4"));
    appinfo::registerGeneratedResources();
    setWindowIcon(QIcon(QStringLiteral(":/images/ostrel4.icns")));

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setSpacing(0);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(central);
    m_pages->setObjectName(QStringLiteral("stackedWidget"));
    centralLayout->addWidget(m_pages);
    setCentralWidget(central);

    // The two arrays run in parallel, and their position is the page index that showPage,
    // kPageIndex and m_pageWidgets use: 1 is Data, 2 Time Series, 8 Messages.
    const char* pageNames[] = {"templatePage", "dataPage",    "timeSeriesPage", "drsPage",     "qaqcPage",
                               "resultsPage",  "analyzePage", "exportPage",     "messagesPage"};
    const PageKind kinds[] = {PageKind::Templates, PageKind::Data,    PageKind::TimeSeries,
                              PageKind::DRS,       PageKind::QAQC,    PageKind::Results,
                              PageKind::Results,   PageKind::Export,  PageKind::Messages};
    for (int i = 0; i < 9; ++i) {
        auto* holder = new QWidget(m_pages);
        holder->setObjectName(QString::fromLatin1(pageNames[i]));
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        // The analyze page stays an empty holder. It keeps its slot so that Export remains index 7
        // and Messages index 8; its entry in kinds is not read.
        if (i != 6)
            layout->addWidget(createPage(kinds[i], holder));
        m_pages->addWidget(holder);
        // Pages are looked up in this list and not by their position in the stack, since plug-in
        // pages are inserted ahead of Messages. With one such page Messages sits at stack position
        // 9 but is still m_pageWidgets[8].
        m_pageWidgets << holder;
    }

    // Has to run before the side bar is filled: the loop below places the page actions in
    // menuWindow, directly ahead of actionSidebar, and finds both by name.
    buildMenus();

    m_sideBar = new OstrelSideBar(this);
    // saveState and restoreState recognise tool bars and docks by object name, so changing this
    // name loses the stored position.
    m_sideBar->setObjectName(QStringLiteral("Sidebar"));
    m_sideBar->setWindowTitle(QStringLiteral("Sidebar"));
    m_sideBar->setMovable(false);
    addToolBar(Qt::LeftToolBarArea, m_sideBar);
    m_pageGroup = m_sideBar->actionGroup();
    // Checking one page action unchecks the others. Plug-in pages join the same group in
    // appendSidebarItem, so a single entry is marked across both kinds.
    m_pageGroup->setExclusive(true);

    QMenu* windowMenu = m_menus.value(QStringLiteral("menuWindow"));
    QAction* sidebarAction = findChild<QAction*>(QStringLiteral("actionSidebar"));
    for (int i = 0; i < 8; ++i) {
        const PageButton& b = kPageButtons[i];
        auto* action = new QAction(CUI().icon(b.glyph, pageIconOptions()), tr(b.title), this);
        action->setObjectName(QString::fromLatin1(b.title) + QStringLiteral("_Action"));
        action->setProperty("englishTitle", QString::fromLatin1(b.title));
        action->setCheckable(true);
        // The digit keys have consecutive codes, so i = 0 gives Ctrl+1 and i = 7 gives Ctrl+8. The
        // shortcut follows the button number and not the page index: Export is button 6, has
        // Ctrl+7 and shows page 7.
        action->setShortcut(QKeySequence(Qt::CTRL | (Qt::Key_1 + i)));
        m_pageGroup->addAction(action);
        const int index = kPageIndex[i];
        connect(action, &QAction::triggered, this, [this, index]() { showPage(index, true); });
        m_pageActions << action;
        if (windowMenu)
            windowMenu->insertAction(sidebarAction, action);
    }
    if (windowMenu)
        windowMenu->insertSeparator(sidebarAction);
    // A second connection on the Results action. Slots run in the order they were connected, so
    // the Results page is already in front when the question about the calibration appears.
    connect(m_pageActions[5], &QAction::triggered, this, &OstrelWindow::offerCalibrationRerun);
    connect(sidebarAction, &QAction::toggled, m_sideBar, &QToolBar::setVisible);

    // Two of these stretch equally and share the free height, which puts Templates at the top,
    // Messages at the bottom and the other pages between them.
    auto spacer = [this]() {
        auto* w = new QWidget(m_sideBar);
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        return w;
    };
    m_sideBar->addAction(m_pageActions[0]);
    m_sideBar->addWidget(spacer());
    for (int i = 1; i < 7; ++i)
        m_sideBar->addAction(m_pageActions[i]);
    m_sideBar->addSeparator();
    // The number of entries ahead of the second spacer. For a bar that started empty this is 9:
    // Templates, a spacer, the six pages from Data to Export, and the separator.
    m_sideBar->setProperty("pluginPagesAfter", QVariant::fromValue(m_sideBar->actions().size()));
    m_sideBar->addWidget(spacer());
    m_sideBar->addAction(m_pageActions[7]);
    if (QWidget* button = m_sideBar->widgetForAction(m_pageActions[7]))
        button->setObjectName(QStringLiteral("MessagesButton"));

    // Created stopped. updateMessagesIndicator starts it for an unseen error and
    // resetMessagesIndicator stops it, so pulsing() can read the state from the timer itself.
    m_pulseTimer = new QTimer(this);
    connect(m_pulseTimer, &QTimer::timeout, this, &OstrelWindow::pulseMessagesButton);
    // Null when the messages page holds no LogWidget, which is why the later uses of m_log test it
    // first.
    m_log = m_pageWidgets[8]->findChild<LogWidget*>();
    if (m_log)
        connect(m_log, &LogWidget::newMessage, this, &OstrelWindow::updateMessagesIndicator, Qt::QueuedConnection);
    // Bound to triggered, so a click or the shortcut marks the messages as seen. Showing the page
    // through showPage only checks the action, which emits toggled and not triggered, and leaves
    // the indicator as it is.
    connect(m_pageActions[7], &QAction::triggered, this, &OstrelWindow::resetMessagesIndicator);

    m_notes = new OstrelNotes(this);
    addDockWidget(Qt::RightDockWidgetArea, m_notes, Qt::Vertical);
    m_notes->hide();
    m_notes->toggleViewAction()->setShortcut(QKeySequence(QStringLiteral("Ctrl+'")));
    if (windowMenu)
        windowMenu->addAction(m_notes->toggleViewAction());

    // Every task of the session shows its progress at the bottom right of the page area.
    m_progress = new OstrelProgressManager(central);
    m_progress->setParent(this);

    connect(&Session(), &SessionManager::sessionFileNameChanged, this, &OstrelWindow::updateTitle);
    connect(&Session(), &SessionManager::sessionFileNameChanged, this, &OstrelWindow::updateSessionFolderAction);
    buildRecentSessions();
    connectDataAndTimeSeriesPages();
    // Needs the pages and the page actions, so it comes after both loops. Data is the page a new
    // window starts with.
    showPage(1, false);
    updateSessionFolderAction();
    // The window stays off the screen until show() is called, which also restores the stored
    // layout.
    hide();
}

OstrelWindow::~OstrelWindow()
{
    qDebug().noquote() << Q_FUNC_INFO;
}

// The window and not the menu is the action's parent, so the action outlives its menu and
// findChild on the window finds it by object name. A null menu gives an action that is in no menu,
// and an empty shortcut sets none.
QAction* OstrelWindow::addAction(QMenu* menu, const char* objectName, const QString& text, const QKeySequence& shortcut)
{
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(objectName));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    if (menu)
        menu->addAction(action);
    return action;
}

void OstrelWindow::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menubar"));
    // The object names matter to plug-ins: placeMenuAction searches for "menu" plus the first
    // entry of the plug-in's path, whatever the translated title is. The path "File" therefore
    // reaches the menu titled Session, because that one is named menuFile.
    auto menu = [this, bar](const char* name, const QString& title) {
        QMenu* m = bar->addMenu(title);
        m->setObjectName(QString::fromLatin1(name));
        m_menus.insert(QString::fromLatin1(name), m);
        return m;
    };
    QMenu* file = menu("menuFile", tr("Session"));
    connect(addAction(file, "actionNew", tr("&New Session"), QKeySequence(QStringLiteral("Ctrl+N"))), &QAction::triggered,
            this, &OstrelWindow::newSessionTriggered);
    QAction* open = addAction(file, "actionOpen", tr("&Open Session"), QKeySequence(QStringLiteral("Ctrl+O")));
    open->setToolTip(tr("Open new analytical session"));
    // The lambda drops the bool that triggered carries, so openSession is called without a path.
    connect(open, &QAction::triggered, this, [this]() { openSession(); });
    m_recent = new QMenu(QStringLiteral("Recent Sessions"), this);
    m_recent->setObjectName(QStringLiteral("menuRecentSessions"));
    m_recent->setToolTipsVisible(true);
    // Stays in the Session menu also while it lists nothing.
    m_recent->setProperty("neverPruned", true);
    file->addMenu(m_recent);
    connect(addAction(file, "actionSave", tr("&Save Session"), QKeySequence(QStringLiteral("Ctrl+S"))), &QAction::triggered,
            this, &OstrelWindow::saveSession);
    QAction* saveAs = addAction(file, "actionSave_As", tr("Sa&ve Session As..."), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    saveAs->setToolTip(tr("Save This Session As A New File"));
    connect(saveAs, &QAction::triggered, this, &OstrelWindow::saveSessionAs);
    // Has no slot yet. updateSessionFolderAction enables and connects it according to the
    // session's file, at the end of the constructor and after each change of the file name.
    m_sessionFolder = addAction(file, "actionOpen_Session_Folder", tr("Open Session Folder"));
    file->addSeparator();
    // Offered only while the previous generation's importer is installed (see refreshPlugins).
    QAction* importExperiment = addAction(file, "actionImport_Experiment", tr("Import ostrel &3 Experiment"));
    connect(importExperiment, &QAction::triggered, this, []() { CommonUI::importExperiment(); });
    importExperiment->setVisible(false);
    file->addSeparator();
    connect(addAction(file, "actionPreferences", tr("&Preferences")), &QAction::triggered, this, [this]() {
        // Created without a parent, so it is a window of its own that deletes itself when it is
        // closed.
        auto* preferences = new OstrelPreferences();
        CommonUI::putInFront(preferences, this);
        preferences->setAttribute(Qt::WA_DeleteOnClose);
        preferences->show();
    });
    connect(addAction(file, "actionQuit", tr("&Quit")), &QAction::triggered, this, &OstrelWindow::quit);

    QMenu* edit = menu("menuEdit", tr("Edit"));
    edit->addSeparator();
    // The undo stack belongs to CUI() and not to the window, so Undo and Redo in each main window
    // act on the same history. The actions take their text and enabled state from the stack.
    QAction* undo = CUI().undoStack()->createUndoAction(this, tr("&Undo"));
    undo->setShortcuts(QKeySequence::Undo);
    QAction* redo = CUI().undoStack()->createRedoAction(this, tr("&Redo"));
    redo->setShortcuts(QKeySequence::Redo);
    edit->addAction(undo);
    edit->addAction(redo);
    edit->addSeparator();
    // Whatever has the focus in the window (a search box, a table, a console), Ctrl+. stops the
    // running work: Python code, the import and the scheme run.
    QAction* stop = addAction(edit, "actionStop_Running_Work", tr("S&top Running Work"), QKeySequence(QStringLiteral("Ctrl+.")));
    stop->setShortcutContext(Qt::WindowShortcut);
    connect(stop, &QAction::triggered, this, &OstrelWindow::stopRunningWork);

    // The tool plug-ins' menus: hidden while no plug-in has placed an entry in them.
    for (const auto& [name, title] : {std::pair<const char*, QString>{"menuChannels", tr("Channels")},
                                      {"menuSelections", tr("Selections")},
                                      {"menuVisualization", tr("Visualization")}}) {
        QMenu* m = menu(name, title);
        // Tells pruneEmptyMenus to hide this menu instead of deleting it. placeMenuAction makes it
        // visible again once a plug-in adds an entry.
        m->setProperty("keptWhenEmpty", true);
        m->menuAction()->setVisible(false);
    }

    QMenu* tools = menu("menuTools", tr("Tools"));
    QMenu* plugins = tools->addMenu(tr("&Plugins"));
    plugins->setObjectName(QStringLiteral("menuPlugins"));
    // This menu sits inside Tools and not in the menu bar, so the lambda above cannot create it
    // and it is registered by hand.
    m_menus.insert(QStringLiteral("menuPlugins"), plugins);
    connect(addAction(plugins, "actionPlugin_Manager", tr("&Manage")), &QAction::triggered, this, [this]() {
        // Lives on the stack: exec() blocks until the dialog is closed, so it needs no deletion
        // flag, unlike the windows opened with show().
        PluginManagerWidget manager;
        CommonUI::putInFront(&manager, this);
        manager.exec();
    });
    connect(addAction(plugins, "actionRefresh_Plugins", tr("&Refresh"), QKeySequence(QStringLiteral("Ctrl+Shift+R"))),
            &QAction::triggered, this, &OstrelWindow::refreshPlugins);
    connect(addAction(plugins, "actionCreate_Plugin", tr("&Create")), &QAction::triggered, this,
            []() { CUI().createPlugin(false, OstrelPlugin::UI); });
    connect(addAction(plugins, "actionImport_Plugin", tr("&Import")), &QAction::triggered, this,
            []() { CUI().importPlugin(true, OstrelPlugin::UI); });
    tools->addSeparator();

    QMenu* window = menu("menuWindow", tr("Wi&ndow"));
    connect(addAction(window, "actionNew_Ostrel_Window", tr("&New Ostrel Window"), QKeySequence(QStringLiteral("Ctrl+="))),
            &QAction::triggered, this, &OstrelWindow::openNewWindow);
    window->addSeparator();
    window->addSeparator();
    QAction* sidebar = addAction(window, "actionSidebar", tr("&Sidebar"), QKeySequence(QStringLiteral("Ctrl+/")));
    sidebar->setCheckable(true);
    // Matches the side bar's state at the start. The toggled signal is connected only later in the
    // constructor, so checking the entry here changes nothing on screen.
    sidebar->setChecked(true);

    QMenu* help = menu("menuHelp", tr("He&lp"));
    // The entries' tool tips say where a document is, or why an entry is off.
    help->setToolTipsVisible(true);
    // The manual, the Python reference and the example scripts lie among the shipped resources (the
    // build writes them beside the program, an installation into share/ostrel4); each opens in the
    // desktop's own program. An entry whose document is missing is switched off and says where it
    // looked.
    const QString documents = installlayout::dataFolder();
    // Presence is tested once, while the menu is being built, so a document added later is noticed
    // only by a window created after that. The path may also be a folder, as it is for the Python
    // examples.
    const auto document = [this, help](const char* objectName, const QString& text, const QString& path) {
        QAction* action = addAction(help, objectName, text);
        const bool present = QFileInfo::exists(path);
        action->setEnabled(present);
        action->setToolTip(present ? QDir::toNativeSeparators(path)
                                   : tr("Not installed with this program: %1").arg(QDir::toNativeSeparators(path)));
        // Where nothing can show it, a message names the path to open by hand.
        connect(action, &QAction::triggered, this, [this, path]() { desktop::showUrl(QUrl::fromLocalFile(path), this); });
    };
    document("actionManual", tr("&Manual"), documents + QStringLiteral("/manual/index.html"));
    connect(addAction(help, "actionRelease_Notes", tr("Release Notes")), &QAction::triggered, this,
            &OstrelWindow::showReleaseNotes);
    // The project has no support address and no update service for these entries to reach.
    QAction* support = addAction(help, "actionTechnical_Support", tr("&Technical Support"));
    support->setEnabled(false);
    support->setToolTip(tr("This program has no support address to write to; the manual is in the Help menu."));
    help->addSeparator();
    document("actionPython_Examples", tr("Python Examples"), documents + QStringLiteral("/python-examples"));
    document("actionPython_API", tr("Python API"), documents + QStringLiteral("/python-api/index.html"));
    help->addSeparator();
    connect(addAction(help, "actionAbout", tr("&About")), &QAction::triggered, this, [this]() {
        auto* about = new OstrelAboutWindow();
        CommonUI::putInFront(about, this);
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->show();
    });
    QAction* updates = addAction(help, "actionCheck_For_Updates", tr("&Check For Updates"));
    updates->setEnabled(false);
    updates->setToolTip(tr("This program has no update service to ask; new versions come as new builds or packages."));
    help->addSeparator();
}

// Rebuilds the whole list. An entry shows only the file name, so the tool tip with the full path
// tells apart two sessions of the same name in different folders.
void OstrelWindow::buildRecentSessions()
{
    m_recent->clear();
    for (const QString& path : CommonUI::recentSessions()) {
        QAction* action = m_recent->addAction(QFileInfo(path).fileName());
        action->setToolTip(path);
        // The path is captured by value, since the list it came from is gone when the entry is
        // chosen. If the file has disappeared by then, openSession shows the file dialog.
        connect(action, &QAction::triggered, this, [this, path]() { openSession(path); });
    }
}

// Takes a page index, not a button number. An index outside the list shows the Data page. An index
// without a button, such as 6, leaves the check mark where it was. Checking an action here does
// not emit triggered, so showPage is not entered again and no calibration question is asked.
void OstrelWindow::showPage(int index, bool slide)
{
    Q_UNUSED(slide);
    m_pages->setCurrentWidget(m_pageWidgets.value(index, m_pageWidgets[1]));
    for (int i = 0; i < 8; ++i) {
        if (kPageIndex[i] == index)
            m_pageActions[i]->setChecked(true);
    }
}

bool OstrelWindow::pulsing() const
{
    return m_pulseTimer->isActive();
}

QWidget* OstrelWindow::messagesButton() const
{
    return m_sideBar->widgetForAction(m_pageActions[7]);
}

// An entry of any type colours the icon, but only an error starts the pulse. The flag stays set
// until the messages are looked at, so an information entry that follows an unseen error starts
// the timer again.
void OstrelWindow::updateMessagesIndicator(LogEntry entry)
{
    if (entry.type() == LogEntry::Error) {
        m_unseenError = true;
        if (m_log)
            m_log->setUnseenError(true);
    }
    if (m_unseenError)
        m_pulseTimer->start(50);
    m_pageActions[7]->setIcon(CUI().icon(0xF022, {{QStringLiteral("color"), kNewMessageColour}}));
}

// Moves the red part of the button's background up and down by 7 every 50 ms. From 44 it reaches
// 254 after 30 steps; the 31st would give 261 and is cut to 255, where the direction turns.
// Downwards it reaches 45 after 30 steps, and the 31st sets 44. A full cycle is 62 steps, about
// 3.1 seconds.
void OstrelWindow::pulseMessagesButton()
{
    m_pulseValue += m_rising ? 7 : -7;
    if (m_pulseValue > 254) {
        m_pulseValue = 255;
        m_rising = false;
    } else if (m_pulseValue < 45) {
        m_pulseValue = 44;
        m_rising = true;
    }
    if (QWidget* button = messagesButton())
        button->setStyleSheet(tr("background: rgb(%1,46,48);").arg(m_pulseValue));
}

void OstrelWindow::resetMessagesIndicator()
{
    // If this flag stayed set, the next entry of any type would start the pulse again.
    m_unseenError = false;
    if (m_log) {
        m_log->clearUnread();
        m_log->clearError();
    }
    m_pulseTimer->stop();
    // An empty style sheet gives the button its normal look back; stopping the timer alone would
    // leave the last pulse colour on it.
    if (QWidget* button = messagesButton())
        button->setStyleSheet(QString());
    m_pageActions[7]->setIcon(CUI().icon(0xF022, pageIconOptions()));
}

// QWidget::show is not virtual, so the layout is restored only when the call is made through an
// OstrelWindow. Each call applies the stored layout again, also for a window that is already
// visible.
void OstrelWindow::show()
{
    QMainWindow::show();
    readSettings();
}

// A missing key leaves the constructor's size and arrangement in place. The 0 given to
// restoreState is a version number that has to equal the one in writeSettings; with a different
// number Qt rejects the stored state.
void OstrelWindow::readSettings()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("OstrelWindow"));
    if (settings.contains(QStringLiteral("geometry")))
        restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
    if (settings.contains(QStringLiteral("windowState")))
        restoreState(settings.value(QStringLiteral("windowState")).toByteArray(), 0);
}

// The main windows share this one group, so the window that writes last decides the layout the
// next one starts with.
void OstrelWindow::writeSettings()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("OstrelWindow"));
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("windowState"), saveState(0));
}

// Each window makes these connections for itself. A page without the expected widget yields null,
// and the connections that need it are then left out.
void OstrelWindow::connectDataAndTimeSeriesPages()
{
    auto* dataPage = m_pageWidgets.value(1) ? m_pageWidgets.value(1)->findChild<DataBrowser*>() : nullptr;
    auto* timeSeriesPage = m_pageWidgets.value(2) ? m_pageWidgets.value(2)->findChild<TimeSeriesWidget*>() : nullptr;
    // A browser's time range brings the time-series page forward; the view itself shows the range.
    connect(Session().data(), &DataManager::requestTimeRange, this, [this] { showPage(2, false); });
    if (!dataPage) return;
    dataPage->selectTab(0);
    if (timeSeriesPage)
        connect(timeSeriesPage, &TimeSeriesWidget::channelPropertiesRequested, this,
                [this, dataPage](QSharedPointer<TimeSeriesData> channel) {
                    showPage(1, false);
                    dataPage->showChannelProperties(channel);
                });
}

void OstrelWindow::showDataBrowser()
{
    // The test avoids a second show(), which would put a visible window back to its stored layout.
    if (!isVisible())
        show();
    showPage(1, false);
}

// An empty path only brings the Templates page forward. Otherwise the template is loaded by the
// TemplateWidget found in this window.
void OstrelWindow::showProcessingTemplates(const QString& templatePath)
{
    show();
    showPage(0, false);
    if (templatePath.isEmpty()) return;
    if (auto* page = findChild<TemplateWidget*>())
        page->loadTemplate(templatePath);
    else
        OvLog().warning(tr("The processing template %1 cannot be opened: this window has no Templates page.").arg(templatePath));
}

// Ends here, with nothing written, when the dialog returns false.
void OstrelWindow::quit()
{
    if (!maybeSaveDialog(this))
        return;
    writeSettings();
    QCoreApplication::quit();
}

namespace {

// Deletes a menu that holds no visible action; otherwise looks into its submenus. A menu emptied only
// by this pass stays until the next one.
void pruneEmptyMenus(QAction* action)
{
    QMenu* menu = action->menu();
    if (!menu || menu->property("neverPruned").toBool())
        return;
    if (menu->isEmpty()) {
        // The window's own plug-in menus keep their place in the menu bar: they only hide.
        if (menu->property("keptWhenEmpty").toBool())
            action->setVisible(false);
        else
            delete menu;
        return;
    }
    // actions() returns a copy of the list, so deleting a submenu, which also removes its action,
    // does not disturb this loop.
    for (QAction* child : menu->actions())
        if (child->menu())
            pruneEmptyMenus(child);
}

const QString kWindowGroup = QStringLiteral("OstrelWindow");
const QString kDockAreas = QStringLiteral("DockAreas");

// Reads the whole map, changes one entry and writes it back, so the places of other docks are
// kept. An entry also means that the dock has been placed before, which placePluginDock uses to
// decide whether to show it.
void storeDockArea(const QString& dockName, Qt::DockWidgetArea area)
{
    QSettings settings;
    settings.beginGroup(kWindowGroup);
    QVariantMap areas = settings.value(kDockAreas).toMap();
    areas.insert(dockName, int(area));
    settings.setValue(kDockAreas, areas);
}

} // namespace

// Works on every main window in the CUI() list and not only on this one; windows of other types in
// the list are skipped by the cast.
void OstrelWindow::refreshPlugins()
{
    // The experiment import needs the previous generation's importer.
    const bool experiments = Plugins().importerMetaData().contains(QStringLiteral("Ostrel 3 Importer"));
    for (int i = 0; i < CUI().windowCount(); ++i)
        if (auto* window = qobject_cast<OstrelWindow*>(CUI().window(i)))
            if (auto* action = window->findChild<QAction*>(QStringLiteral("actionImport_Experiment")))
                action->setVisible(experiments);
    rebuildPluginElements(Plugins().uiMetaData().keys(), Plugins().uiPluginInstances());
}

void OstrelWindow::showReleaseNotes()
{
    QFile file(QStringLiteral(":/release_notes.html"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // Has no parent and deletes itself when closed. If the resource cannot be opened, the method
    // has already returned and no window appears.
    auto* browser = new QTextBrowser();
    browser->setObjectName(QStringLiteral("releaseNotesBrowser"));
    browser->setWindowTitle(tr("Release Notes"));
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->setOpenExternalLinks(true);
    browser->setHtml(QString::fromUtf8(file.readAll()));
    CommonUI::putInFront(browser, this);
    browser->resize(800, 800);
    browser->show();
}

// Takes down before it builds: the plug-ins withdraw their hooks, then the menus left empty are
// pruned in each window, then new elements are created. Pruning after the creation step would
// judge the menus by their new entries.
void OstrelWindow::rebuildPluginElements(const QStringList& enabled, const QMap<QString, UIPlugin*>& instances)
{
    for (const QString& name : enabled)
        if (UIPlugin* plugin = instances.value(name))
            plugin->uninstallUIHooks();
    QList<OstrelWindow*> windows;
    for (int i = 0; i < CUI().windowCount(); ++i)
        if (auto* window = qobject_cast<OstrelWindow*>(CUI().window(i)))
            windows << window;
    for (OstrelWindow* window : windows) {
        for (QAction* action : window->menuBar()->actions())
            pruneEmptyMenus(action);
        // Menus deleted above leave their actions behind: forget them by name.
        for (auto it = window->m_menus.begin(); it != window->m_menus.end();)
            it = it.value() ? std::next(it) : window->m_menus.erase(it);
    }
    if (!enabled.isEmpty())
        if (auto* tools = menuBar()->findChild<QMenu*>(QStringLiteral("menuTools")))
            tools->addSeparator();
    QStringList names = instances.keys();
    // The map's keys are sorted with capitals first, which would put "Beta" ahead of "alpha".
    // Comparing in lower case gives "alpha", "Beta", and this is the order in which the elements
    // are added.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    const int n = names.size();
    int d = 100;
    for (const QString& name : names) {
        // The percentage is sent before a plug-in is handled: four plug-ins give 25, 50, 75, 100
        // and three give 33, 66, 100. The loop body runs only when there is a name, so n is not 0
        // here.
        emit initProgress(d / n);
        UIPlugin* plugin = instances.value(name);
        for (OstrelWindow* window : windows) {
            if (!plugin)
                continue;
            // Called once for each window and plug-in, since a dock, page or action is handed to
            // one particular window.
            const UIElements elements = plugin->createUIElements();
            // The first match decides. A plug-in with a dock gets the dock and its menu entry,
            // even if it also offers a widget; a widget without a dock becomes a side-bar page; a
            // lone action goes into a menu.
            if (elements.hasDock()) {
                window->placePluginDock(elements);
                window->placeMenuAction(elements);
            } else if (elements.hasWidget()) {
                window->appendSidebarItem(elements);
            } else if (elements.hasAction()) {
                window->placeMenuAction(elements);
            }
        }
        d += 100;
    }
}

// Puts the action at the end of its menu path and creates the menus that are missing. The path
// {"Visualization", "Maps"} finds menuVisualization, finds or creates the submenu "Maps", adds the
// action there and makes the top menu visible. An empty path means Tools.
void OstrelWindow::placeMenuAction(UIElements elements)
{
    if (!elements.action)
        return;
    const QStringList path = elements.menuPath.isEmpty() ? QStringList{QStringLiteral("Tools")} : elements.menuPath;
    QMenuBar* bar = menuBar();
    // The search covers submenus as well, so a path beginning with "Plugins" reaches the Plugins
    // menu inside Tools.
    QMenu* menu = bar->findChild<QMenu*>(QStringLiteral("menu") + path.first());
    if (menu) {
        const QList<QAction*> actions = menu->actions();
        if (actions.size() == 1 && actions.first()->objectName().startsWith(QLatin1String("actionPlaceholder")))
            menu->removeAction(actions.first());
    } else {
        menu = new QMenu(path.first(), bar);
        menu->setObjectName(QStringLiteral("menu") + path.first());
        // A new top-level menu goes ahead of the last one, so Help, which buildMenus adds last,
        // stays at the end of the bar.
        const QList<QAction*> top = bar->actions();
        if (top.isEmpty())
            bar->addMenu(menu);
        else
            bar->insertMenu(top.last(), menu);
    }
    // Starts at 1 because the first entry was resolved above. Submenus are compared by their exact
    // text, including any "&" in it.
    for (int i = 1; i < path.size(); ++i) {
        QMenu* next = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == path[i] && action->menu()) {
                next = action->menu();
                break;
            }
        }
        if (!next) {
            // The window flags are passed on when the parent is set, because setParent without
            // them would clear the popup flag and turn the menu into an embedded child widget.
            next = new QMenu(path[i]);
            next->setObjectName(QStringLiteral("menu") + path[i]);
            // Owned by the menu it sits in, so pruning the parent takes it along.
            next->setParent(menu, next->windowFlags());
            menu->addMenu(next);
        }
        menu = next;
    }
    // Adding an action to a menu does not transfer ownership; the window becomes the parent and
    // deletes the action with itself.
    elements.action->setParent(this);
    menu->addAction(elements.action);
    if (QMenu* top = bar->findChild<QMenu*>(QStringLiteral("menu") + path.first()))
        top->menuAction()->setVisible(true);
}

void OstrelWindow::placePluginDock(UIElements elements)
{
    QDockWidget* dock = elements.dock;
    // The same value that storeDockArea writes, addressed as "OstrelWindow/DockAreas" instead of
    // through beginGroup.
    const QVariantMap areas = QSettings().value(kWindowGroup + QLatin1Char('/') + kDockAreas).toMap();
    Qt::DockWidgetArea area = Qt::BottomDockWidgetArea;
    const bool remembered = areas.contains(dock->objectName());
    if (remembered) {
        bool ok = false;
        const int stored = areas.value(dock->objectName()).toInt(&ok);
        area = Qt::DockWidgetArea(ok ? stored : 0);
    }
    addDockWidget(area, dock);
    // Gives the dock the place from the stored window state if it was created after restoreState
    // ran. That is the case in openNewMainWindow, which shows the window before it builds the
    // plug-in elements.
    restoreDockWidget(dock);
    // Only a dock the user once placed is shown (also when the window is already on screen).
    dock->setVisible(remembered);
    // Connected after the dock was added, so that addDockWidget's own placement is not recorded as
    // a choice. The name is captured instead of the dock, so the lambda does not depend on the
    // pointer.
    connect(dock, &QDockWidget::dockLocationChanged, this,
            [name = dock->objectName()](Qt::DockWidgetArea where) { storeDockArea(name, where); });
}

// Adds a plug-in's page to the stack and its button to the side bar. Both an action and a widget
// are needed; without either, nothing is added.
void OstrelWindow::appendSidebarItem(UIElements elements)
{
    QAction* action = elements.action;
    if (!action || !elements.widget)
        return;
    // The group also holds the built-in pages, so a plug-in whose text equals one of their titles
    // is refused too. The check comes before any change, so a refused item leaves no page behind.
    for (QAction* existing : m_pageGroup->actions()) {
        if (existing->text() == action->text()) {
            OvLog().debugWithOrigin(QStringLiteral("Tried to add a sidebar item more than once: %1").arg(action->text()),
                                    QStringLiteral("%1:%2 %3")
                                        .arg(QStringLiteral(__FILE__))
                                        .arg(__LINE__)
                                        .arg(QStringLiteral("OstrelWindow::appendSidebarItem")));
            return;
        }
    }
    QWidget* page = elements.widget;
    // The page is shown through its widget and not through a number, because further plug-in pages
    // may shift positions in the stack.
    connect(action, &QAction::triggered, this, [this, page]() { m_pages->setCurrentWidget(page); });
    m_pageGroup->addAction(action);
    action->setCheckable(true);
    const QList<QAction*> bar = m_sideBar->actions();
    // The bar ends with the spacer and Messages, so size - 2 is the spacer. With 11 entries that
    // is position 9, and the new button lands between the separator and the spacer, after plug-in
    // buttons added earlier.
    m_sideBar->insertAction(bar.at(bar.size() - 2), action);
    m_pages->insertWidget(m_pages->indexOf(m_pageWidgets[8]), page);
}

void OstrelWindow::updateTitle(const QString& name)
{
    QString shown = name;
    if (shown.endsWith(QStringLiteral(".ovz")))
        shown.chop(4);
    setWindowTitle(QStringLiteral("ostrel 4: %1").arg(shown));
}

void OstrelWindow::keyPressEvent(QKeyEvent* event)
{
    // The key reaches the window itself when no shortcut took it (sent to the window directly).
    if (event->key() == Qt::Key_Period && event->modifiers() == Qt::ControlModifier) stopRunningWork();
}

// Python is asked to stop only if it has been started, while the import chain is asked in any
// case. The information entry is written only if stopChain reports true.
void OstrelWindow::stopRunningWork()
{
    qDebug().noquote() << "Attempting to interrupt python...";
    emit interruptRequested();
    // Nothing to interrupt before Python has been started; asking would start it. The scripts of
    // Python importers and schemes run on threads of their own: they are asked to stop too.
    if (OstrelPython::isStarted()) {
        OvPy().interruptPython(QStringLiteral("Interrupted by user."));
        PythonScriptRun::stopAll();
    }
    if (importchain::stopChain()) OvLog().information(tr("Stopping the import at the user's request."));
    // The scheme runs of every window's page: only the page that started a run has one to stop.
    for (DRSWidget* page : findChildren<DRSWidget*>()) page->abortRun();
}

void OstrelWindow::closeEvent(QCloseEvent* event)
{
    // Worked out while this window still counts. With other main windows open the session lives on
    // and nothing is asked. During a session reset OstrelApplication has switched
    // quitOnLastWindowClosed off, so closing the windows then neither asks nor closes the tool
    // windows.
    const bool programEnds = CUI().windowCount() == 1 && QGuiApplication::quitOnLastWindowClosed();
    if (programEnds && !maybeSaveDialog(this)) {
        // Ignoring the event keeps the window open when the dialog returned false.
        event->ignore();
        return;
    }
    writeSettings();
    emit windowClosed();
    event->accept();
    // The program ends with its last main window: the tool windows and the other windows opened
    // from it close with it, so that none is left alone on screen with the process still running.
    if (programEnds)
        closeOtherTopLevelWindows(this);
}

// The layout is written before newSession(), because a session reset closes the main windows and
// this one deletes itself on closing.
void OstrelWindow::newSessionTriggered()
{
    if (!maybeSaveDialog(this))
        return;
    writeSettings();
    Session().newSession();
}

// An empty path, or one whose file no longer exists, leads to the file dialog. The question about
// unsaved work comes first, so declining it leaves the session and the settings unchanged.
void OstrelWindow::openSession(QString sessionFilename)
{
    if (!maybeSaveDialog(this))
        return;
    QString file = sessionFilename;
    if (file.isEmpty() || !QFileInfo::exists(file))
        file = frontdialogs::getOpenFileName(nullptr, tr("Specify an existing session file"), startFolder());
    if (file.isEmpty())
        return;
    QSettings().setValue(QStringLiteral("paths/lastopensessionpath"), QFileInfo(file).absolutePath());
    CommonUI::updateRecentSession(file);
    writeSettings();
    if (!Session().newSession())
        return;
    // Queued, so loading starts only once control is back in the event loop. If endSessionReset
    // was emitted during newSession(), its queued slot, which opens the fresh window, was posted
    // earlier and runs first. The call targets Session() and not this window, which the reset may
    // have closed.
    QMetaObject::invokeMethod(&Session(), "loadSession", Qt::QueuedConnection, Q_ARG(QString, file));
}

void OstrelWindow::saveSession()
{
    // A save is not started while another read or write of the session is running.
    if (Session().ioInProgress()) {
        frontdialogs::information(this, QStringLiteral("ostrel"), tr("Please wait for the current operation to finish"),
                                 QMessageBox::Ok);
        return;
    }
    QString name = Session().sessionFileName();
    // A session whose file still exists is written to the same file without a dialog. A new
    // session, or one whose file has been moved away, asks for a name.
    if (name.isEmpty() || !QFileInfo::exists(name)) {
        name = frontdialogs::getSaveFileName(nullptr, tr("Specify a save file"), startFolder());
        if (name.isEmpty())
            return;
        // The suffix is added to names from the dialog only: "run" becomes "run.ov4", and
        // "run.ovz" becomes "run.ovz.ov4".
        if (!name.endsWith(QStringLiteral(".ov4")))
            name += QStringLiteral(".ov4");
    }
    QSettings().setValue(QStringLiteral("paths/lastopensessionpath"), QFileInfo(name).absolutePath());
    // Recorded and reported only once the file was written without failure.
    saveSessionThen(name, [name]() {
        CommonUI::updateRecentSession(name);
        OvLog().information(tr("Saved session to %1").arg(name), QDateTime::currentDateTime());
    });
}

// Differs from saveSession in that it asks for a name each time, also when the session already has
// a file.
void OstrelWindow::saveSessionAs()
{
    if (Session().ioInProgress()) {
        frontdialogs::information(this, QStringLiteral("ostrel"), tr("Please wait for the current operation to finish"),
                                 QMessageBox::Ok);
        return;
    }
    QString name = frontdialogs::getSaveFileName(nullptr, tr("Specify a save file"), startFolder());
    if (name.isEmpty())
        return;
    if (!name.endsWith(QStringLiteral(".ov4")))
        name += QStringLiteral(".ov4");
    QSettings().setValue(QStringLiteral("paths/lastopensessionpath"), QFileInfo(name).absolutePath());
    saveSessionThen(name, [name]() {
        CommonUI::updateRecentSession(name);
        OvLog().information(tr("Saved experiment as %1").arg(name), QDateTime::currentDateTime());
    });
}

// The window joins the CUI() list before refreshPlugins, which visits only listed windows; in the
// other order it would have no plug-in elements.
void OstrelWindow::openNewWindow()
{
    qDebug().noquote() << "Making a new ostrel window...";
    auto* window = new OstrelWindow();
    window->move(window->pos() + QPoint(20, 20));
    CUI().appendWindow(window);
    refreshPlugins();
    // A plug-in page is not in m_pageWidgets, so indexOf gives -1 and the new window opens on Data
    // instead.
    const int shown = m_pageWidgets.indexOf(m_pages->currentWidget());
    window->showPage(shown >= 0 ? shown : 1, false);
    window->show();
}

void OstrelWindow::updateSessionFolderAction()
{
    // This runs after each change of the file name. Without the disconnect the earlier connections
    // would remain, and one click would open a folder for each of them.
    disconnect(m_sessionFolder, nullptr, nullptr, nullptr);
    const QString file = Session().sessionFileName();
    const QString folder = QFileInfo(file).absolutePath();
    // The entry is off while the session has no file, and also when the file's folder no longer
    // exists.
    const bool usable = !file.isEmpty() && QFileInfo(folder).isDir();
    m_sessionFolder->setEnabled(usable);
    if (usable)
        connect(m_sessionFolder, &QAction::triggered, this,
                [this, folder]() { desktop::showUrl(QUrl::fromLocalFile(folder), this); });
}

// Runs each time the Results button is used. It asks only if the calibration was modified and the
// question has not been switched off; a missing setting counts as switched on.
void OstrelWindow::offerCalibrationRerun()
{
    const QString key = QStringLiteral("ostrelwarnings/Re-run data reduction scheme when calibration changed");
    QSettings settings;
    if (!Session().calibrationModified() || !settings.value(key, true).toBool())
        return;
    QMessageBox box;
    box.setObjectName(QStringLiteral("calibrationBox"));
    // A question about this window's session, in front of the tool windows that stay on top.
    CommonUI::putInFront(&box, this);
    box.setWindowTitle(tr("Calibration modified"));
    box.setText(tr("Would you like to re-run your data reduction scheme?"));
    box.setInformativeText(
        tr("Your baseline or reference material selections have changed potentially invalidating any calculated data."));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    auto* ask = new QCheckBox(tr("Ask me every time"), &box);
    ask->setChecked(true);
    box.setCheckBox(ask);
    const int answer = box.exec();
    // Stored for either answer, so clearing the box and choosing Yes re-runs the scheme this once
    // and suppresses the question from then on.
    settings.setValue(key, ask->isChecked());
    if (answer != QMessageBox::Yes)
        return;
    DRSWidget* page = findChild<DRSWidget*>();
    DataReductionScheme* scheme = Session().currentDRS();
    if (!page || !scheme) {
        OvLog().warning(tr("There is no data reduction scheme to re-run: choose one on the scheme page."));
        return;
    }
    // The page may have another scheme selected, so the session's current one is selected before
    // the run.
    page->selectDRSByName(scheme->drsName());
    page->runDRS();
}

// The windows are collected before the first one is closed, and held through QPointer, because
// closing one may delete it or others in the list; entries that became null are skipped.
void closeOtherTopLevelWindows(QWidget* keep)
{
    QList<QPointer<QWidget>> others;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != keep && w->isWindow() && w->isVisible() && !w->parentWidget()) others.append(w);
    for (const QPointer<QWidget>& w : others)
        if (w) w->close();
}

// The caller must not delete the returned window, which deletes itself on closing. It is listed
// before refreshPlugins so that it receives its plug-in elements.
OstrelWindow* openNewMainWindow()
{
    auto* window = new OstrelWindow();
    CUI().appendWindow(window);
    window->show();
    window->refreshPlugins();
    return window;
}

// On a session reset OstrelApplication first switches off quitting with the last window and then
// calls this, so the program keeps running without a main window.
void closeAllMainWindows()
{
    CUI().closeAllWindows();
}
