// Main windows: a session file opened from the command line, page buttons and shortcuts, the
// interrupt key, the messages indicator, the menu table and the session title.
#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "guitest.h"
#include "importer/abstractimporter.h"
#include "ostrelwindow.h"
#include "plugins/pluginmanager.h"
#include "python/ostrelpython.h"
#include "python/pythonscriptrun.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "startup.h"
#include "testenv.h"
#include "timeseries/timeserieswidget.h"
#include "widgets/databrowser/channelbrowser.h"
#include "widgets/databrowser/channelinfowidget.h"
#include "widgets/databrowser/databrowser.h"
#include "widgets/databrowser/filesbrowser.h"
#include "widgets/databrowser/samplesbrowser.h"
#include "widgets/logwidget.h"
#include "models/logtablemodel.h"
#include "widgets/taskprogress.h"
#include "widgets/welcomewidget.h"
#include "log/log.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTimer>
#include <QTemporaryDir>
#include <QDialog>
#include <QIcon>
#include <QMessageBox>
#include <QTextBrowser>
#include <QToolButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QListWidget>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

void applyTheme(const QString& name)
{
    CUI().parseStyle(QStringLiteral(":/themes/") + name + QStringLiteral(".css"), true);
    CUI().applyStyleToApp();
}

OstrelWindow* onlyWindow()
{
    return CUI().windowCount() == 1 ? qobject_cast<OstrelWindow*>(CUI().window(0)) : nullptr;
}

// A session with the channels of STD-1.csv and three selection groups, saved as <home>/<name>.
QString savedSession(const QString& name)
{
    QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
    Plugins().findPlugins();
    std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
    EXPECT_TRUE(importer);
    if (!importer)
        return QString();
    importer->setFileName(guitest::outsideData() + QStringLiteral("/agilent/csv-2015/STD-1.csv"));
    importer->importData();
    Session().data()->calculateTotalBeam();
    for (const char* group : {"G_one", "G_two", "G_three"})
        Session().data()->createSelectionGroup(QString::fromLatin1(group), SelectionGroup::sgSample);
    const QString path = ostreltest::homeDir() + QLatin1Char('/') + name;
    QSignalSpy saved(&Session(), &SessionManager::finishedSessionExport);
    Session().saveSession(path);
    EXPECT_TRUE(ostreltest::waitFor([&] { return saved.count() > 0; }, 20000));
    return path;
}

} // namespace

TEST(MainWindow, SessionOnTheCommandLineOpensInOneWindow)
{
    if (!QFileInfo::exists(guitest::outsideData() + QStringLiteral("/agilent/csv-2015/STD-1.csv")))
        GTEST_SKIP() << "no instrument exports";
    const QString path = savedSession(QStringLiteral("std1-groups.ov4"));
    ASSERT_TRUE(QFileInfo::exists(path));
    Session().setSessionModified(false);
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    ASSERT_TRUE(Session().data()->timeSeriesList(TimeSeriesData::tsInput).isEmpty());

    QSettings().remove(QStringLiteral("recentSessions"));
    QSignalSpy imported(&Session(), &SessionManager::finishedSessionImport);
    handleOpenFileRequest(path, nullptr);
    ASSERT_TRUE(ostreltest::waitFor([&] { return imported.count() > 0 && onlyWindow(); }, 20000));
    ostreltest::processEvents();
    OstrelWindow* window = onlyWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ostrel 4: std1-groups.ov4"));
    // A session the user opened from the command line or a file manager is a recent session.
    EXPECT_EQ(CommonUI::recentSessions(), QStringList{path});
    QStringList channels;
    for (const auto& channel : Session().data()->timeSeriesList(TimeSeriesData::tsInput))
        channels << channel->name();
    for (const char* name : {"Mg24", "Mg25", "Al27", "Ca43", "Ca44", "Mn55", "Sr88", "Ba137", "Ba138"})
        EXPECT_TRUE(channels.contains(QString::fromLatin1(name))) << channels.join(',').toStdString();
    // The nine channels of the file and the total beam, which the data manager keeps as an input
    // channel and the session reader computes again instead of reading it: once, not twice.
    EXPECT_EQ(channels.size(), 10) << channels.join(',').toStdString();
    EXPECT_EQ(channels.count(QStringLiteral("TotalBeam")), 1);
    const QStringList groups = Session().data()->selectionGroupNames();
    for (const char* group : {"G_one", "G_two", "G_three"})
        EXPECT_TRUE(groups.contains(QString::fromLatin1(group))) << groups.join(',').toStdString();
    guitest::screenshot(window, QStringLiteral("main_window_session"));
    // A theme takes full effect in windows built after it was applied (as after a restart).
    for (const char* theme : {"dark", "light"}) {
        applyTheme(QString::fromLatin1(theme));
        OstrelWindow themed;
        themed.setWindowTitle(window->windowTitle());
        themed.resize(1200, 800);
        themed.show();
        themed.showDataBrowser();
        ostreltest::processEvents();
        guitest::screenshot(&themed, QStringLiteral("main_window_session_%1").arg(QString::fromLatin1(theme)));
    }
    applyTheme(QStringLiteral("dark"));
    // The window the request opened is deleted while the application lives: left to the end of the
    // program, its pages' tables would be laid out again when the session's data manager goes.
    delete window;
    ostreltest::processEvents();
}

TEST(MainWindow, WelcomePageOffersTheFourStarts)
{
    applyTheme(QStringLiteral("dark"));
    // The page lists only recent sessions whose files still exist.
    const QString earlier = ostreltest::homeDir() + QStringLiteral("/earlier.ov4");
    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    CommonUI::updateRecentSession(earlier);
    WelcomeWidget welcome;
    welcome.show();
    ostreltest::processEvents();
    EXPECT_GE(welcome.sessionsView()->count(), 1);
    guitest::screenshot(&welcome, QStringLiteral("welcome_page_dark"));
    applyTheme(QStringLiteral("light"));
    ostreltest::processEvents();
    guitest::screenshot(&welcome, QStringLiteral("welcome_page_light"));
    applyTheme(QStringLiteral("dark"));
}

TEST(MainWindow, PageShortcutsMoveTheCheck)
{
    OstrelWindow window;
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const int expectedIndex[] = {0, 1, 2, 3, 4, 5, 7, 8};
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(&window, Qt::Key(Qt::Key_1 + i), Qt::ControlModifier);
        ostreltest::processEvents();
        EXPECT_EQ(window.pageArea()->currentIndex(), expectedIndex[i]) << "Ctrl+" << i + 1;
        EXPECT_TRUE(window.pageActions()[i]->isChecked()) << "Ctrl+" << i + 1;
        if (i == 0)
            guitest::screenshot(&window, QStringLiteral("main_window_templates_page"));
    }
}

TEST(MainWindow, TheWindowCarriesTheProgramsIconInEverySize)
{
    OstrelWindow window;
    const QIcon icon = window.windowIcon();
    ASSERT_FALSE(icon.isNull());
    // The six images of the icon file, read by the ICNS image plug-in.
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {64, 64}, {128, 128}, {256, 256}, {512, 512}}));
    // Its red square with the white trace: a corner of the square and the baseline of the trace.
    const QImage image = icon.pixmap(256, 256).toImage();
    EXPECT_GT(QColor(image.pixel(40, 128)).red(), 150);
    EXPECT_LT(QColor(image.pixel(40, 128)).green(), 80);
    EXPECT_GT(QColor(image.pixel(50, 180)).green(), 200);
    QLabel label;
    label.setPixmap(icon.pixmap(128, 128));
    guitest::screenshot(&label, QStringLiteral("program_icon"));
}

TEST(MainWindow, CtrlPeriodInterruptsOnlyWithCtrlAlone)
{
    OstrelWindow window;
    window.show();
    struct Case
    {
        Qt::KeyboardModifiers modifiers;
        int interrupts;
    };
    const QList<Case> cases = {{Qt::ControlModifier, 1},
                               {Qt::ControlModifier | Qt::ShiftModifier, 0},
                               {Qt::AltModifier, 0},
                               {Qt::NoModifier, 0}};
    for (const Case& c : cases) {
        QSignalSpy spy(&window, &OstrelWindow::interruptRequested);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Period, c.modifiers);
        QCoreApplication::sendEvent(&window, &press);
        EXPECT_EQ(spy.count(), c.interrupts) << int(c.modifiers);
    }
}

// Ctrl+. stops the running work whatever has the focus in the window (the Samples search box and
// table, where it once was lost), and the Edit menu's entry does the same.
TEST(MainWindow, StopRunningWorkIsAWindowWideShortcutAndAMenuEntry)
{
    OstrelWindow window;
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(ostreltest::waitFor([&window] { return QApplication::activeWindow() == &window; }, 2000));
    auto* samples = window.findChild<DataBrowser*>()->samplesBrowser();
    ASSERT_NE(samples, nullptr);
    QList<QWidget*> targets;
    if (auto* search = samples->findChild<QLineEdit*>()) targets << search;
    if (auto* table = samples->findChild<QTableView*>()) targets << table;
    ASSERT_EQ(targets.size(), 2);
    for (QWidget* target : targets) {
        SCOPED_TRACE(target->metaObject()->className());
        target->setFocus();
        QSignalSpy spy(&window, &OstrelWindow::interruptRequested);
        QTest::keyClick(target, Qt::Key_Period, Qt::ControlModifier);
        EXPECT_EQ(spy.count(), 1);
    }
    QSignalSpy spy(&window, &OstrelWindow::interruptRequested);
    auto* entry = window.findChild<QAction*>(QStringLiteral("actionStop_Running_Work"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->shortcutContext(), Qt::WindowShortcut);
    entry->trigger();
    EXPECT_EQ(spy.count(), 1);
}

// Ctrl+. reaches the scripts of Python importers and schemes too, which run on threads of their own:
// a script that loops is stopped (not timed out) while the window waits for it.
TEST(MainWindow, CtrlPeriodStopsAScriptRunningOnAThreadOfItsOwn)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("loop.py"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("def f():\n    while True:\n        pass\n");
    file.close();
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    OstrelWindow window;
    window.show();
    PythonScriptRun run(OvPy().createUniqueModule(), path, QStringLiteral("f"));
    // A limit far beyond the stop: a run that ends by it was not reached by the key.
    run.setTimeLimit(60000);
    QTimer::singleShot(200, &window, [&window] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Period, Qt::ControlModifier);
        QCoreApplication::sendEvent(&window, &press);
    });
    const PythonScriptRun::Result result = run.run();
    EXPECT_EQ(result.outcome, PythonScriptRun::Outcome::Stopped);
    EXPECT_FALSE(result.timedOut);
    QSettings().remove(QStringLiteral("PythonEnabled"));
}

TEST(MainWindow, ErrorPulsesUntilMessagesIsTriggered)
{
    OstrelWindow window;
    window.show();
    window.updateMessagesIndicator(LogEntry(QStringLiteral("note"), QString(), LogEntry::Info, QDateTime::currentDateTime()));
    EXPECT_FALSE(window.pulsing());
    window.updateMessagesIndicator(LogEntry(QStringLiteral("bad"), QString(), LogEntry::Error, QDateTime::currentDateTime()));
    EXPECT_TRUE(window.pulsing());
    // From 44 the red part rises by 7 per step: 51, 58, ... (hand count).
    ASSERT_TRUE(ostreltest::waitFor([&] { return window.pulseValue() >= 58; }, 3000));
    EXPECT_EQ((window.pulseValue() - 44) % 7, 0);
    EXPECT_TRUE(window.messagesButton()->styleSheet().startsWith(QStringLiteral("background: rgb(")));
    window.pageActions()[7]->trigger();
    EXPECT_FALSE(window.pulsing());
    EXPECT_TRUE(window.messagesButton()->styleSheet().isEmpty());
}

TEST(MainWindow, MenusInOrderWithTheirEntries)
{
    OstrelWindow window;
    QStringList names;
    QStringList titles;
    for (QAction* action : window.menuBar()->actions()) {
        names << action->menu()->objectName();
        titles << action->menu()->title();
    }
    EXPECT_EQ(names, (QStringList{"menuFile", "menuEdit", "menuChannels", "menuSelections", "menuVisualization",
                                  "menuTools", "menuWindow", "menuHelp"}));
    // The titles the menu bar is described with, word for word (the tool menus' too: the tools and
    // the manual name "Visualization").
    EXPECT_EQ(titles, (QStringList{"Session", "Edit", "Channels", "Selections", "Visualization", "Tools", "Wi&ndow",
                                   "He&lp"}));
    struct Entry
    {
        const char* action;
        const char* text;
        const char* shortcut;
    };
    const QList<Entry> entries = {
        {"actionNew", "&New Session", "Ctrl+N"},         {"actionOpen", "&Open Session", "Ctrl+O"},
        {"actionSave", "&Save Session", "Ctrl+S"},       {"actionSave_As", "Sa&ve Session As...", "Ctrl+Shift+S"},
        {"actionNew_Ostrel_Window", "&New Ostrel Window", "Ctrl+="}, {"actionSidebar", "&Sidebar", "Ctrl+/"},
        {"actionRefresh_Plugins", "&Refresh", "Ctrl+Shift+R"},       {"actionAbout", "&About", ""},
        {"actionStop_Running_Work", "S&top Running Work", "Ctrl+."},
    };
    for (const Entry& e : entries) {
        auto* action = window.findChild<QAction*>(QString::fromLatin1(e.action));
        ASSERT_NE(action, nullptr) << e.action;
        EXPECT_EQ(action->text(), QString::fromLatin1(e.text)) << e.action;
        EXPECT_EQ(action->shortcut().toString(), QString::fromLatin1(e.shortcut)) << e.action;
    }
    // Entries that need a maker's address are off when the build names none.
    EXPECT_FALSE(window.findChild<QAction*>(QStringLiteral("actionTechnical_Support"))->isEnabled());
    EXPECT_FALSE(window.findChild<QAction*>(QStringLiteral("actionCheck_For_Updates"))->isEnabled());
}

TEST(MainWindow, TitleFollowsTheSessionName)
{
    OstrelWindow window;
    const QList<QPair<QString, QString>> cases = {{"a.ovz", "ostrel 4: a"},
                                                  {"a.ov4", "ostrel 4: a.ov4"},
                                                  {"run1.OV4", "ostrel 4: run1.OV4"},
                                                  {"Unsaved", "ostrel 4: Unsaved"}};
    for (const auto& [name, title] : cases) {
        window.updateTitle(name);
        EXPECT_EQ(window.windowTitle(), title);
    }
}

TEST(MainWindow, DataAndTimeSeriesPagesSendEachOtherForward)
{
    QSharedPointer<TimeSeriesData> channel(new TimeSeriesData(
        QStringLiteral("Mg24"), TimeSeriesData::tsInput, QSharedPointer<OstrelArray>(new OstrelArray({1.0, 2.0})),
        QSharedPointer<OstrelArray>(new OstrelArray({3.0, 4.0}))));
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput, channel, true);
    OstrelWindow window;
    auto* data = window.findChild<DataBrowser*>();
    auto* timeSeries = window.findChild<TimeSeriesWidget*>();
    ASSERT_TRUE(data && timeSeries);
    EXPECT_EQ(data->stack()->currentWidget(), data->filesBrowser());

    emit Session().data()->requestTimeRange(QDateTime::currentDateTime().addSecs(-60), QDateTime::currentDateTime());
    ostreltest::processEvents();
    EXPECT_EQ(window.pageArea()->currentIndex(), 2);

    emit timeSeries->channelPropertiesRequested(channel);
    ostreltest::processEvents();
    EXPECT_EQ(window.pageArea()->currentIndex(), 1);
    EXPECT_EQ(data->stack()->currentWidget(), data->channelBrowser());
    ASSERT_EQ(data->channelBrowser()->infoWidget()->shownChannels().size(), 1);
    EXPECT_EQ(data->channelBrowser()->infoWidget()->shownChannels().first(), channel);
    data->channelBrowser()->infoWidget()->reset();
    Session().data()->removeTimeSeries(channel);
}

TEST(MainWindow, MessagesPageListsTheLogAndClearsTheIndicator)
{
    OstrelWindow window;
    window.resize(1000, 700);
    window.show();
    LogWidget* log = window.logPage();
    ASSERT_NE(log, nullptr) << "the Messages page is the log page";
    for (QLabel* label : window.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("not part of this build")));
    OvLog().warning(QStringLiteral("A warning the user must see"), QDateTime::currentDateTime());
    // The application shows a logged error in a box whose "session messages" are this page.
    QString boxText;
    guitest::onNextModal([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxText = box->informativeText();
            box->accept();
        }
    });
    OvLog().error(QStringLiteral("An error the user must see"), QDateTime::currentDateTime());
    ASSERT_TRUE(ostreltest::waitFor([&] { return !boxText.isEmpty(); }, 5000));
    ostreltest::processEvents();
    QStringList shown;
    for (int r = 0; r < log->proxy()->rowCount(); ++r)
        shown << log->proxy()->index(r, 3).data().toString();
    EXPECT_TRUE(shown.contains(QStringLiteral("A warning the user must see"))) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("An error the user must see")));
    EXPECT_GE(log->unreadCount(), 2);
    EXPECT_TRUE(window.pulsing());
    EXPECT_TRUE(log->hasUnseenError());
    // The error filter hides errors from the list.
    log->findChild<QToolButton*>(QStringLiteral("errorButton"))->click();
    shown.clear();
    for (int r = 0; r < log->proxy()->rowCount(); ++r)
        shown << log->proxy()->index(r, 3).data().toString();
    EXPECT_FALSE(shown.contains(QStringLiteral("An error the user must see")));
    log->findChild<QToolButton*>(QStringLiteral("errorButton"))->click();

    window.pageActions()[7]->trigger();
    ostreltest::processEvents();
    EXPECT_TRUE(window.pageArea()->currentWidget()->isAncestorOf(log));
    EXPECT_EQ(log->unreadCount(), 0);
    EXPECT_FALSE(log->hasUnseenError());
    EXPECT_FALSE(window.pulsing());
    guitest::screenshot(&window, QStringLiteral("main_window_messages"));
}

TEST(MainWindow, TasksShowTheirProgressOverThePages)
{
    OstrelWindow window;
    window.resize(1000, 700);
    window.show();
    ASSERT_NE(window.progressManager(), nullptr);
    window.progressManager()->setClearDelay(10);
    QObject task;
    task.setProperty("task_not_animated", true);
    Session().registerTask(&task);
    Session().updateTaskMessage(QStringLiteral("Crunching the numbers"), &task);
    Session().updateTaskProgress(50, &task);
    ostreltest::processEvents();
    TaskWidget* overlay = window.progressManager()->widgetFor(&task);
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->message(), QStringLiteral("Crunching the numbers"));
    EXPECT_DOUBLE_EQ(overlay->ring()->progress(), 50.0);
    // At the bottom right of the page area.
    const QRect area = window.centralWidget()->rect();
    EXPECT_EQ(overlay->geometry().right(), area.right());
    guitest::screenshot(&window, QStringLiteral("main_window_task_progress"));
    Session().clearTask(&task);
    EXPECT_TRUE(ostreltest::waitFor([&] { return window.progressManager()->overlayCount() == 0; }, 3000));
}

TEST(MainWindow, EveryMenuEntryLeadsSomewhereOrIsHidden)
{
    OstrelWindow window;
    window.show();
    // No "Placeholder" entries: the tool menus hide while no plug-in has put an entry in them.
    for (QAction* action : window.findChildren<QAction*>())
        EXPECT_NE(action->text(), QStringLiteral("Placeholder")) << action->objectName().toStdString();
    for (const char* name : {"menuChannels", "menuSelections", "menuVisualization"}) {
        auto* menu = window.menuBar()->findChild<QMenu*>(QString::fromLatin1(name));
        ASSERT_NE(menu, nullptr) << name;
        EXPECT_FALSE(menu->menuAction()->isVisible()) << name;
    }
    // The experiment import needs the previous generation's importer, which this build lacks.
    window.refreshPlugins();
    if (!Plugins().importerMetaData().contains(QStringLiteral("Ostrel 3 Importer"))) {
        EXPECT_FALSE(window.findChild<QAction*>(QStringLiteral("actionImport_Experiment"))->isVisible());
    }
    // The build writes the manual beside the program, so the entry is on (tests/gui/helpmenu checks
    // what it opens).
    EXPECT_TRUE(window.findChild<QAction*>(QStringLiteral("actionManual"))->isEnabled());
    // Recent Sessions is in the Session menu also while it is empty, and survives a refresh.
    auto* recent = window.findChild<QMenu*>(QStringLiteral("menuRecentSessions"));
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(window.findChild<QMenu*>(QStringLiteral("menuFile"))->actions().contains(recent->menuAction()));

    // Release Notes opens a browser on the shipped notes.
    window.findChild<QAction*>(QStringLiteral("actionRelease_Notes"))->trigger();
    ostreltest::processEvents();
    QTextBrowser* notes = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("releaseNotesBrowser") && w->isVisible())
            notes = qobject_cast<QTextBrowser*>(w);
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->toPlainText().contains(QStringLiteral("Release notes")));
    // A title of its own, not the program's name that a window without one shows.
    EXPECT_EQ(notes->windowTitle(), QStringLiteral("Release Notes"));
    guitest::screenshot(notes, QStringLiteral("release_notes"));
    notes->close();

    // Tools > Plugins > Manage opens the plug-in manager; Create asks for the new plug-in.
    QString managerTitle;
    guitest::onNextModal([&](QWidget* modal) {
        managerTitle = modal->windowTitle();
        guitest::screenshot(modal, QStringLiteral("plugin_manager"));
        qobject_cast<QDialog*>(modal)->reject();
    });
    window.findChild<QAction*>(QStringLiteral("actionPlugin_Manager"))->trigger();
    EXPECT_EQ(managerTitle, QStringLiteral("Plugin Manager"));
    QString createTitle;
    QStringList kinds;
    guitest::onNextModal([&](QWidget* modal) {
        createTitle = modal->windowTitle();
        // Every kind of plug-in the program has a template for is offered.
        if (auto* box = modal->findChild<QComboBox*>())
            for (int i = 0; i < box->count(); ++i)
                kinds << box->itemText(i);
        guitest::screenshot(modal, QStringLiteral("plugin_create"));
        qobject_cast<QDialog*>(modal)->reject();
    });
    window.findChild<QAction*>(QStringLiteral("actionCreate_Plugin"))->trigger();
    EXPECT_EQ(createTitle, QStringLiteral("New Plugin"));
    EXPECT_EQ(kinds, (QStringList{"Importer", "DRS", "QAQC", "UI"}));
    QString importTitle;
    guitest::onNextModal([&](QWidget* modal) {
        importTitle = modal->windowTitle();
        qobject_cast<QDialog*>(modal)->reject();
    });
    window.findChild<QAction*>(QStringLiteral("actionImport_Plugin"))->trigger();
    EXPECT_EQ(importTitle, QStringLiteral("Select a Python Plugin"));
}
