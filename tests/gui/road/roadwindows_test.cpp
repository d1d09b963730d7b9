// The second hour of a new user: every tool opens from its menu at a size that shows it, on screen and
// over its main window; closing the main window with any tool open ends the program; the save
// question comes to the front over its window; a template's run leaves nothing to ask about and the
// pages show what it did; a theme chosen in the preferences recolours the side bar at once. The
// RoadWindows cases also run on an X server (test_gui_road_xvfb), where windows have real places and
// the window system reads their hints.
#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "editors/ptdialogs.h"
#include "guitest.h"
#include "importer/abstractimporter.h"
#include "mainwindowfactory.h"
#include "ostrelwindow.h"
#include "page/templatewidget.h"
#include "plotting/ostrelcustomplot.h"
#include "plugins/pluginmanager.h"
#include "preferenceswindow.h"
#include "processingtemplate.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "testenv.h"
#include "timeseries/lasersyncwindow.h"
#include "timeseries/timeserieswidget.h"
#include "widgets/drswidget.h"
#include "widgets/overlaybutton.h"

#include <qcustomplot.h>
#include <xcb/xcb.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTableView>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

QString exports()
{
    return guitest::outsideData() + QStringLiteral("/agilent/csv-2015");
}

bool onXServer()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QString plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// The entry at the end of a menu path ("Visualization/Kronvia/Live Concordia"), found as a user
// reads the menus; the first element names the menu by the object name the tools use.
QAction* menuEntry(OstrelWindow* window, const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    QMenu* menu = window->menuBar()->findChild<QMenu*>(QStringLiteral("menu") + parts.first());
    for (int i = 1; menu && i < parts.size(); ++i) {
        QAction* found = nullptr;
        for (QAction* a : menu->actions())
            if (plain(a->text()) == parts.at(i)) found = a;
        if (!found || i + 1 == parts.size()) return found;
        menu = found->menu();
    }
    return nullptr;
}

void applyTheme(const QString& theme)
{
    CUI().parseStyle(QStringLiteral(":/themes/%1.css").arg(theme), true);
    CUI().applyStyleToApp();
    ostreltest::processEvents();
}

// One file of the Agilent day, read by the importer itself (no questions), with its total beam.
void importOneFile()
{
    QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
    std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
    ASSERT_TRUE(importer);
    importer->setFileName(exports() + QStringLiteral("/STD-1.csv"));
    importer->importData();
    Session().data()->calculateTotalBeam();
    ostreltest::processEvents();
}

OstrelWindow* onlyWindow()
{
    return CUI().windowCount() == 1 ? qobject_cast<OstrelWindow*>(CUI().window(0)) : nullptr;
}

// A fresh session holding one file, shown in one main window that fits the screen.
OstrelWindow* windowWithOneFile()
{
    Plugins().findPlugins();
    Session().setSessionModified(false);
    if (!Session().newSession()) return nullptr;
    if (!ostreltest::waitFor([] { return onlyWindow() != nullptr; }, 10000)) {
        // No application object reacts to resets in this program: build the window as it does.
        openNewMainWindow();
    }
    importOneFile();
    OstrelWindow* window = onlyWindow();
    if (!window) return nullptr;
    const QRect area = window->screen()->availableGeometry();
    window->resize(std::min(1000, area.width() - 40), std::min(700, area.height() - 60));
    window->move(area.topLeft() + QPoint(10, 30));
    window->show();
    ostreltest::processEvents();
    Session().setSessionModified(false);
    return window;
}

QWidget* newTopLevel(const QList<QWidget*>& before, const QString& objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!before.contains(w) && w->isVisible() && w->objectName() == objectName) return w;
    return nullptr;
}

// On screen with its frame (its title bar at least, where the window's least size is larger than the
// screen), at least its size hint (or the whole free area when that is smaller), and over the main
// window it was opened from. Dialogs of the toolkit (file choices) keep their own size.
void expectUsablePlace(QWidget* tool, QWidget* main, bool ownSize = true)
{
    ASSERT_TRUE(tool->isVisible());
    const QRect area = tool->screen()->availableGeometry();
    const QRect frame = tool->frameGeometry();
    // Room the placement leaves for a title bar and borders that the window system adds.
    const QSize room = area.size() - QSize(16, 40);
    const QSize least = tool->minimumSizeHint();
    const auto where = [&] {
        return QStringLiteral("frame %1,%2 %3x%4 on %5x%6, least size %7x%8")
            .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()).arg(area.width())
            .arg(area.height()).arg(least.width()).arg(least.height()).toStdString();
    };
    EXPECT_TRUE(area.contains(frame.topLeft())) << where();
    if (least.width() <= room.width() && least.height() <= room.height()) {
        EXPECT_TRUE(area.contains(frame)) << where();
    }
    if (ownSize) {
        const QSize hint = tool->sizeHint();
        EXPECT_GE(tool->width(), std::min(hint.width(), room.width())) << "hint " << hint.width();
        EXPECT_GE(tool->height(), std::min(hint.height(), room.height())) << "hint " << hint.height();
    }
    EXPECT_TRUE(main->frameGeometry().contains(frame.center())) << where();
    // A plot on show can be read: not a strip a few pixels high.
    for (QCustomPlot* plot : tool->findChildren<QCustomPlot*>()) {
        if (!plot->isVisible()) continue;
        EXPECT_GE(plot->width(), 200) << plot->objectName().toStdString();
        EXPECT_GE(plot->height(), 120) << plot->objectName().toStdString();
    }
}

struct ToolEntry
{
    const char* menuPath;
    const char* window; // the object name of the window it opens; empty for a modal dialog
};

// Every entry of the tools' menus that opens a window of its own. The laser-log combiner and the
// reference-material converter start with their file choice, Agebridge's settings are a dialog.
const ToolEntry kToolEntries[] = {
    {"Visualization/Kronvia/Live Concordia", "KronviaWidget"},
    {"Visualization/Kronvia/Show source", "KronviaSource"},
    {"Visualization/Reelens", "ReelensWidget"},
    {"Visualization/Stacked Plot", "LayerplotWidget"},
    {"Visualization/Hover Stats", "PeekstatsWidget"},
    {"Visualization/Agebridge/Settings", ""},
    {"Selections/Selections from criteria", "AutoselectFromBeamWidget"},
    {"Selections/K-Means Clustering", "SelectionKMWidget"},
    {"Selections/Heatmap Selector", "MappickWidget"},
    {"Tools/Dwell Times", "DwellspansWidget"},
    {"Tools/General Importer", "GeneralImportWidget"},
    {"Tools/Laser Log Combiner", ""},
    {"Tools/Import ostrel 3 RM File", ""},
};

QString shotName(const char* menuPath)
{
    return QString::fromLatin1(menuPath).section(QLatin1Char('/'), -1).toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
}

// Properties the X server holds for a window (read on a connection of the test's own).
class XProperties
{
public:
    XProperties() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~XProperties() { xcb_disconnect(m_connection); }

    xcb_atom_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return a;
    }

    QVector<quint32> values(quint32 window, xcb_atom_t property, xcb_atom_t type) const
    {
        QVector<quint32> out;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 32), nullptr);
        if (reply && reply->format == 32) {
            const auto* v = static_cast<const quint32*>(xcb_get_property_value(reply));
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) out << v[i];
        }
        free(reply);
        return out;
    }

    // The root window's children, bottom to top of the stacking order.
    QVector<quint32> children() const
    {
        QVector<quint32> out;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        xcb_query_tree_reply_t* reply =
            screen ? xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, screen->root), nullptr) : nullptr;
        if (reply) {
            const xcb_window_t* w = xcb_query_tree_children(reply);
            for (int i = 0; i < xcb_query_tree_children_length(reply); ++i) out << w[i];
        }
        free(reply);
        return out;
    }

private:
    xcb_connection_t* m_connection;
};

} // namespace

TEST(RoadWindows, EveryToolOpensFromItsMenuOnScreenOverItsWindowAndAtLeastItsSizeHint)
{
    if (!QDir(exports()).exists()) GTEST_SKIP() << "no instrument exports at " << exports().toStdString();
    // Windows open as on a first use: no size or place of the user's.
    for (const char* key : {"Reelens/Geometry", "Peekstats/geometry", "Layerplot/geometry", "Kronvia/geometry",
                            "Mappick/Size", "Mappick/Position"})
        QSettings().remove(QString::fromLatin1(key));
    OstrelWindow* window = windowWithOneFile();
    ASSERT_NE(window, nullptr);
    const QString platform = onXServer() ? QStringLiteral("x11") : QStringLiteral("offscreen");
    for (const char* theme : {"light", "dark"}) {
        applyTheme(QString::fromLatin1(theme));
        for (const ToolEntry& e : kToolEntries) {
            SCOPED_TRACE(std::string(e.menuPath) + " " + theme);
            QAction* action = menuEntry(window, QString::fromLatin1(e.menuPath));
            ASSERT_NE(action, nullptr);
            const QString shot = QStringLiteral("road_tool_%1_%2_%3").arg(shotName(e.menuPath), QString::fromLatin1(theme), platform);
            if (!*e.window) {
                bool seen = false;
                guitest::onNextModal([&](QWidget* modal) {
                    seen = true;
                    ostreltest::processEvents();
                    expectUsablePlace(modal, window, qobject_cast<QFileDialog*>(modal) == nullptr);
                    guitest::screenshot(modal, shot);
                    QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
                });
                action->trigger();
                EXPECT_TRUE(seen);
                ostreltest::processEvents();
                continue;
            }
            const QList<QWidget*> before = QApplication::topLevelWidgets();
            action->trigger();
            QWidget* tool = nullptr;
            ASSERT_TRUE(ostreltest::waitFor([&] { return (tool = newTopLevel(before, QString::fromLatin1(e.window))); }, 5000));
            ostreltest::processEvents();
            expectUsablePlace(tool, window);
            guitest::screenshot(tool, shot);
            tool->close();
            ostreltest::processEvents();
        }
    }
    applyTheme(QStringLiteral("dark"));
}

TEST(RoadWindows, TheSaveQuestionOpensOverItsWindowInFrontOfTheToolsThatStayOnTop)
{
    if (!QDir(exports()).exists()) GTEST_SKIP() << "no instrument exports";
    OstrelWindow* window = windowWithOneFile();
    ASSERT_NE(window, nullptr);
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    menuEntry(window, QStringLiteral("Visualization/Hover Stats"))->trigger();
    QWidget* stats = nullptr;
    ASSERT_TRUE(ostreltest::waitFor([&] { return (stats = newTopLevel(before, QStringLiteral("PeekstatsWidget"))); }, 5000));
    ASSERT_TRUE(stats->windowFlags() & Qt::WindowStaysOnTopHint);
    Session().setSessionModified(true);

    QString text;
    QWidget* parent = nullptr;
    bool onTop = false;
    bool transientForWindow = false;
    bool aboveHint = false;
    guitest::onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->informativeText();
        parent = box->parentWidget() ? box->parentWidget()->window() : nullptr;
        onTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
        if (onXServer()) {
            // What the window manager reads: the box belongs to the main window and stays above.
            XProperties x;
            const QVector<quint32> owner = x.values(quint32(box->winId()), XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
            transientForWindow = !owner.isEmpty() && owner.first() == quint32(window->winId());
            aboveHint = x.values(quint32(box->winId()), x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM)
                            .contains(x.atom("_NET_WM_STATE_ABOVE"));
        }
        guitest::screenshot(box, QStringLiteral("road_save_question"));
        box->button(QMessageBox::Cancel)->click();
    });
    menuEntry(window, QStringLiteral("File/New Session"))->trigger();
    EXPECT_EQ(text, QStringLiteral("Do you want to save your changes?"));
    EXPECT_EQ(parent, window);
    EXPECT_TRUE(onTop);
    if (onXServer()) {
        EXPECT_TRUE(transientForWindow);
        EXPECT_TRUE(aboveHint);
    }
    // Cancelled: the session and its window stay.
    EXPECT_EQ(onlyWindow(), window);
    EXPECT_TRUE(Session().sessionModified());
    stats->close();
    Session().setSessionModified(false);
}

// Every dialog and window of the menus and of the tools opens as a window of its main window, centred
// on it and in front of the tool windows that stay on top: here with the stacked plot open, the tool
// that once covered the laser-log combiner's file choice. On the X server the window system's hints
// (owner, above) and the stacking order are read back from the server.
TEST(RoadWindows, EveryDialogOfTheMenusOpensCentredOnItsMainWindowInFrontOfTheToolWindows)
{
    if (!QDir(exports()).exists()) GTEST_SKIP() << "no instrument exports";
    OstrelWindow* window = windowWithOneFile();
    ASSERT_NE(window, nullptr);
    const QList<QWidget*> beforeTool = QApplication::topLevelWidgets();
    menuEntry(window, QStringLiteral("Visualization/Stacked Plot"))->trigger();
    QWidget* tool = nullptr;
    ASSERT_TRUE(ostreltest::waitFor([&] { return (tool = newTopLevel(beforeTool, QStringLiteral("LayerplotWidget"))); }, 5000));
    ASSERT_TRUE(tool->windowFlags() & Qt::WindowStaysOnTopHint);
    ostreltest::processEvents();

    struct Entry
    {
        const char* what;   // a menu path, or "#objectName" of an action of the window
        const char* window; // the object name of the window it opens; empty for a modal dialog
    };
    const Entry entries[] = {
        {"#actionPreferences", "OstrelPreferences"},
        {"#actionRelease_Notes", "releaseNotesBrowser"},
        {"#actionAbout", "OstrelAboutWindow"},
        {"#actionPlugin_Manager", ""},
        {"#actionCreate_Plugin", ""},
        {"#actionImport_Plugin", ""},
        {"#actionOpen", ""},
        {"Tools/Laser Log Combiner", ""},
        {"Tools/Import ostrel 3 RM File", ""},
        {"Visualization/Agebridge/Settings", ""},
    };
    const auto check = [&](QWidget* dialog, const std::string& what) {
        SCOPED_TRACE(what + " " + dialog->metaObject()->className());
        ostreltest::processEvents();
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr, window);
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        // Centred on the main window, unless the screen's edge holds it back (the placement leaves room
        // there for the frame of the window system).
        const QRect area = dialog->screen()->availableGeometry();
        const QRect frame = dialog->frameGeometry();
        const QPoint centre = window->frameGeometry().center();
        const auto where = QStringLiteral("frame %1,%2 %3x%4, main window centre %5,%6")
                               .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                               .arg(centre.x()).arg(centre.y()).toStdString();
        EXPECT_TRUE(area.contains(frame.topLeft())) << where;
        if (frame.left() > area.left() + 16 && frame.right() < area.right() - 16) {
            EXPECT_LE(std::abs(frame.center().x() - centre.x()), 16) << where;
        }
        if (frame.top() > area.top() + 40 && frame.bottom() < area.bottom() - 16) {
            EXPECT_LE(std::abs(frame.center().y() - centre.y()), 40) << where;
        }
        if (onXServer()) {
            XProperties x;
            const quint32 id = quint32(dialog->winId());
            const QVector<quint32> owner = x.values(id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW);
            EXPECT_TRUE(!owner.isEmpty() && owner.first() == quint32(window->winId())) << "owned by its main window";
            EXPECT_TRUE(x.values(id, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM).contains(x.atom("_NET_WM_STATE_ABOVE")));
            // Without a window manager the windows are the root's children, bottom to top.
            const QVector<quint32> stack = x.children();
            const int dialogAt = stack.indexOf(id);
            const int toolAt = stack.indexOf(quint32(tool->winId()));
            if (dialogAt >= 0 && toolAt >= 0) {
                EXPECT_GT(dialogAt, toolAt) << "in front of the stacked plot";
            }
        }
    };
    for (const char* theme : {"light", "dark"}) {
        applyTheme(QString::fromLatin1(theme));
        for (const Entry& e : entries) {
            const QString what = QString::fromLatin1(e.what);
            SCOPED_TRACE(e.what);
            QAction* action = what.startsWith(QLatin1Char('#')) ? window->findChild<QAction*>(what.mid(1))
                                                                 : menuEntry(window, what);
            ASSERT_NE(action, nullptr);
            const QString shot = QStringLiteral("road_dialog_%1_%2_%3")
                                     .arg(what.section(QLatin1Char('/'), -1).remove(QLatin1Char('#')).toLower().replace(QLatin1Char(' '), QLatin1Char('_')),
                                          QString::fromLatin1(theme), onXServer() ? QStringLiteral("x11") : QStringLiteral("offscreen"));
            if (!*e.window) {
                bool seen = false;
                std::function<void(QWidget*)> answer = [&](QWidget* modal) {
                    seen = true;
                    check(modal, e.what);
                    guitest::screenshot(modal, shot);
                    QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
                };
                guitest::onNextModal(answer);
                action->trigger();
                EXPECT_TRUE(seen);
                ostreltest::processEvents();
                continue;
            }
            const QList<QWidget*> before = QApplication::topLevelWidgets();
            action->trigger();
            QWidget* opened = nullptr;
            ASSERT_TRUE(ostreltest::waitFor([&] {
                for (QWidget* w : window->findChildren<QWidget*>(QString::fromLatin1(e.window), Qt::FindDirectChildrenOnly))
                    if (w->isVisible() && w->isWindow()) opened = w;
                if (!opened) opened = newTopLevel(before, QString::fromLatin1(e.window));
                return opened != nullptr;
            }, 5000));
            ostreltest::processEvents();
            check(opened, e.what);
            guitest::screenshot(opened, shot);
            opened->close();
            ostreltest::processEvents();
        }
    }
    tool->close();
    applyTheme(QStringLiteral("dark"));
}

// The Python console of a main window: a command waiting in time.sleep(30) leaves the window
// painting, and Ctrl+C stops it within a second instead of after the 30 s.
TEST(RoadWindows, AConsoleCommandSleepingThirtySecondsStopsWithinASecondWhileTheWindowPaints)
{
    if (!QDir(exports()).exists()) GTEST_SKIP() << "no instrument exports";
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    OstrelWindow* window = windowWithOneFile();
    ASSERT_NE(window, nullptr);
    QAction* entry = menuEntry(window, QStringLiteral("Tools/Python Console"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("Scriptconsole"));
    ASSERT_NE(dock, nullptr);
    ASSERT_TRUE(ostreltest::waitFor([dock] { return dock->isVisible(); }, 5000));
    auto* console = qobject_cast<QPlainTextEdit*>(dock->widget());
    ASSERT_NE(console, nullptr);
    QApplication::setActiveWindow(window);
    console->setFocus();

    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    QWidget* page = window->pageArea();
    page->installEventFilter(&counter);
    int ticks = 0;
    int paintsWhileSleeping = -1;
    QElapsedTimer sinceStop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        page->update();
        if (++ticks != 25) return;
        paintsWhileSleeping = counter.paints;
        guitest::screenshot(window, onXServer() ? QStringLiteral("road_console_sleeping_x11") : QStringLiteral("road_console_sleeping"));
        sinceStop.start();
        QTest::keyClick(console, Qt::Key_C, Qt::ControlModifier);
    });
    QTest::keyClicks(console, QStringLiteral("import time"));
    QTest::keyClick(console, Qt::Key_Return);
    timer.start(20);
    QElapsedTimer clock;
    clock.start();
    QTest::keyClicks(console, QStringLiteral("time.sleep(30)"));
    QTest::keyClick(console, Qt::Key_Return);
    const qint64 afterStop = sinceStop.isValid() ? sinceStop.elapsed() : -1;
    timer.stop();
    page->removeEventFilter(&counter);
    ASSERT_GE(ticks, 25) << "the window's timers ran while the command slept";
    EXPECT_GE(paintsWhileSleeping, 5) << "the window painted while the command slept";
    EXPECT_GE(afterStop, 0);
    EXPECT_LT(afterStop, 1000);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(console->toPlainText().contains(QStringLiteral("ostrel.Interrupted"))) << console->toPlainText().toStdString();
    dock->close();
}

// Data › Sync on a laser log of the file: the synchronisation window opens over the main window it was
// asked from, on screen, as every tool window does, not where the window system puts a new window.
TEST(RoadWindows, TheSyncWindowOpensOverItsMainWindow)
{
    if (!QDir(exports()).exists()) GTEST_SKIP() << "no instrument exports";
    OstrelWindow* window = windowWithOneFile();
    ASSERT_NE(window, nullptr);
    // A stage log of two spots inside the file's run, on the same clock.
    const double start = Session().data()->indexTime()->front();
    const auto stamp = [](double seconds) {
        return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    };
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("STD-1_log.csv"));
    {
        QFile file(logPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QTextStream out(&file);
        out << "Timestamp, Sequence Number, SubPoint Number, Vertex Number, Comment, X(um), Y(um), Intended X(um), "
               "Intended Y(um), Scan Velocity (um/s), Laser State, Laser Rep. Rate (Hz), Spot Type, Spot Size (um), "
               "Spot Angle (deg), MFC1 (mL/min), MFC2 (mL/min), Cell Pressure (kPa), Z(um)\n";
        const QString tail = QStringLiteral(",10,Spot,35,0,0.8,0.1,101.3,5\n");
        int sequence = 1;
        for (const auto& [on, off] : {std::pair<double, double>{20.0, 50.0}, {90.0, 110.0}}) {
            out << stamp(start + on - 1.0) << ',' << sequence << ",0,1,Spot" << sequence << ",1000,2000,0,0,10,Off" << tail;
            out << stamp(start + on) << ',' << sequence << ",0,1,,1000,2000,0,0,10,On" << tail;
            out << stamp(start + off) << ',' << sequence << ",0,2,,1050,2000,0,0,10,On" << tail;
            out << stamp(start + off + 0.001) << ',' << sequence << ",0,2,,1050,2000,0,0,10,Off" << tail;
            ++sequence;
        }
    }
    ASSERT_TRUE(Session().data()->importLaserLog(logPath));
    window->showDataBrowser();
    ostreltest::processEvents();
    auto* logs = window->findChild<QTableView*>(QStringLiteral("logsView"));
    ASSERT_NE(logs, nullptr);
    ASSERT_TRUE(ostreltest::waitFor([logs] { return logs->model() && logs->model()->rowCount() == 1; }, 5000));
    logs->selectRow(0);
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    auto* sync = window->findChild<QToolButton*>(QStringLiteral("syncButton"));
    ASSERT_NE(sync, nullptr);
    sync->click();
    QWidget* opened = nullptr;
    ASSERT_TRUE(ostreltest::waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!before.contains(w) && w->isVisible() && qobject_cast<LaserSyncWindow*>(w)) opened = w;
        return opened != nullptr;
    }, 10000));
    ostreltest::processEvents();
    expectUsablePlace(opened, window);
    const QString platform = onXServer() ? QStringLiteral("x11") : QStringLiteral("offscreen");
    guitest::screenshot(opened, QStringLiteral("road_sync_window_%1").arg(platform));
    if (onXServer()) {
        // The whole screen: where the window stands against its main window.
        const QString path = ostreltest::screenshotDir() + QStringLiteral("/road_sync_window_screen_x11.png");
        QDir().mkpath(ostreltest::screenshotDir());
        opened->screen()->grabWindow(0).save(path);
    }
    opened->close();
    ostreltest::processEvents();
}

TEST(RoadWindows, TheTimeSeriesToolButtonsComeBackWhereTheyWere)
{
    if (!QDir(exports()).exists()) GTEST_SKIP() << "no instrument exports";
    OstrelWindow* window = windowWithOneFile();
    ASSERT_NE(window, nullptr);
    window->pageActions()[2]->trigger();
    ostreltest::processEvents();
    auto* page = window->findChild<TimeSeriesWidget*>();
    ASSERT_NE(page, nullptr);
    auto* plot = qobject_cast<OstrelCustomPlot*>(page->findChild<QCustomPlot*>(QStringLiteral("TSW Main Plot")));
    ASSERT_NE(plot, nullptr);
    // A channel on the right-hand axis: its labels take room at the right, and the buttons follow
    // the data area's right edge, short of the widget's.
    plot->yAxis2->setVisible(true);
    plot->yAxis2->setTickLabels(true);
    plot->yAxis2->setRange(0, 1.0e7);
    plot->replot();
    ostreltest::processEvents();
    const OstrelCustomPlot::Tool tools[] = {OstrelCustomPlot::XDrag, OstrelCustomPlot::XZoom, OstrelCustomPlot::YDrag,
                                            OstrelCustomPlot::YZoom, OstrelCustomPlot::ZoomRect};
    QMap<int, QRect> placed;
    for (OstrelCustomPlot::Tool t : tools)
        if (OverlayButton* b = plot->buttonForTool(t)) placed.insert(int(t), b->geometry());
    ASSERT_EQ(placed.size(), 5);
    // The rubber band hides the drag buttons and shows them again when it is switched off.
    plot->buttonForTool(OstrelCustomPlot::ZoomRect)->click();
    ostreltest::processEvents();
    EXPECT_FALSE(plot->buttonForTool(OstrelCustomPlot::XDrag)->isVisible());
    plot->buttonForTool(OstrelCustomPlot::ZoomRect)->click();
    ostreltest::processEvents();
    guitest::screenshot(window, onXServer() ? QStringLiteral("road_time_series_tools_x11") : QStringLiteral("road_time_series_tools"));
    QList<QRect> shown;
    for (OstrelCustomPlot::Tool t : tools) {
        OverlayButton* b = plot->buttonForTool(t);
        ASSERT_TRUE(b->isVisible()) << int(t);
        EXPECT_EQ(b->geometry(), placed.value(int(t))) << int(t);
        for (const QRect& other : shown) EXPECT_FALSE(b->geometry().intersects(other)) << int(t);
        shown << b->geometry();
    }
}

TEST(RoadProgram, EndsWhenItsMainWindowClosesWithAnyToolOpen)
{
    if (!QDir(exports()).exists()) GTEST_SKIP() << "no instrument exports";
    // Every tool that opens a window or a dock of its own (the others wait for a file choice first).
    const char* entries[] = {"Visualization/Kronvia/Live Concordia", "Visualization/Kronvia/Show source", "Visualization/Reelens", "Visualization/Stacked Plot",
                             "Visualization/Hover Stats", "Selections/Selections from criteria",
                             "Selections/K-Means Clustering", "Selections/Heatmap Selector", "Tools/Dwell Times",
                             "Tools/General Importer", "Tools/Python Console"};
    struct Run
    {
        const char* entry;
        std::unique_ptr<QTemporaryDir> home;
        std::unique_ptr<QProcess> process;
    };
    std::vector<Run> runs;
    for (const char* e : entries) {
        Run run{e, std::make_unique<QTemporaryDir>(), std::make_unique<QProcess>()};
        QProcessEnvironment env = guitest::privateEnvironment(run.home->path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run.process->setProcessEnvironment(env);
        runs.push_back(std::move(run));
    }
    // Four at a time: each child scans the plug-ins and imports a file.
    for (size_t first = 0; first < runs.size(); first += 4) {
        const size_t last = std::min(runs.size(), first + 4);
        for (size_t i = first; i < last; ++i)
            runs[i].process->start(QStringLiteral(OSTREL_ROAD_CHILD),
                                   {QString::fromLatin1(runs[i].entry), exports() + QStringLiteral("/STD-1.csv")});
        for (size_t i = first; i < last; ++i) {
            Run& run = runs[i];
            SCOPED_TRACE(run.entry);
            const bool ended = run.process->waitForFinished(90000);
            if (!ended) {
                run.process->kill();
                run.process->waitForFinished(5000);
            }
            const QString out = QString::fromUtf8(run.process->readAllStandardOutput());
            EXPECT_TRUE(ended) << "the process was still running with its main window closed\n" << out.toStdString();
            EXPECT_EQ(run.process->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(run.process->exitCode(), 0) << run.process->readAllStandardError().toStdString();
            // The tool was really open when the main window closed.
            EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("opened \\S")))) << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("ended"))) << out.toStdString();
        }
    }
}

TEST(RoadTemplate, ARunLeavesNothingToAskAboutAndThePagesShowWhatItDid)
{
    if (!QDir(exports()).exists()) GTEST_SKIP() << "no instrument exports";
    // The project's template of the Agilent day up to its reduction, reading the exports where they
    // are; and a second, small template to load after it.
    QFile source(ostreltest::sourceDir() + QStringLiteral("/tests/templates/data/agilent-csv2015.tpl"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QJsonObject day = QJsonDocument::fromJson(source.readAll()).object();
    QJsonArray steps;
    for (const QJsonValue& v : day.value(QStringLiteral("Actions")).toArray()) {
        QJsonObject step = v.toObject();
        if (step.value(QStringLiteral("Name")).toString() == QLatin1String("Import")) {
            QJsonObject settings = step.value(QStringLiteral("Settings")).toObject();
            settings.insert(QStringLiteral("Path"), exports());
            step.insert(QStringLiteral("Settings"), settings);
        }
        steps.append(step);
        if (step.value(QStringLiteral("Type")).toString() == QLatin1String("RunDRS")) break;
    }
    day.insert(QStringLiteral("Actions"), steps);
    const QString dayFile = ostreltest::homeDir() + QStringLiteral("/day.tpl");
    const QString otherFile = ostreltest::homeDir() + QStringLiteral("/other.tpl");
    for (const auto& [path, json] : {std::make_pair(dayFile, day),
                                     std::make_pair(otherFile, QJsonObject{{"Actions", QJsonArray{QJsonObject{
                                                                               {"Name", "Wait"}, {"Type", "Pause"},
                                                                               {"Settings", QJsonObject()}}}}})}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(json).toJson());
    }
    QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
    QSettings().setValue(QStringLiteral("firstAgilentLoad"), true);
    QSettings().remove(QStringLiteral("ostrelwarnings/Re-run data reduction scheme when calibration changed"));
    Plugins().findPlugins();
    Session().setSessionModified(false);
    ASSERT_TRUE(Session().newSession());
    ASSERT_TRUE(ostreltest::waitFor([] { return onlyWindow() != nullptr; }, 10000) || openNewMainWindow());
    OstrelWindow* window = onlyWindow();
    ASSERT_NE(window, nullptr);
    window->resize(1400, 900);
    window->show();

    // The page's questions are heard (none is expected).
    QStringList asked;
    PTDialogs::setAnswerer([&asked](const PTDialogRequest& r) {
        asked << r.label;
        return PTDialogAnswer();
    });
    window->showProcessingTemplates(dayFile);
    auto* page = window->findChild<TemplateWidget*>();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->processingTemplate()->n_actions(), steps.size());
    QSignalSpy finished(page->processingTemplate(), &ProcessingTemplate::finished);
    page->runTemplate();
    ASSERT_TRUE(ostreltest::waitFor([&] { return finished.count() > 0; }, 120000));
    ostreltest::processEvents();
    ASSERT_FALSE(Session().data()->timeSeriesList(TimeSeriesData::tsOutput).isEmpty()) << "the template reduced the day";
    // Only run, not changed: the page marks nothing.
    EXPECT_FALSE(page->isModified());
    EXPECT_FALSE(page->findChild<QLabel*>(QStringLiteral("modifiedLabel"))->isVisible());
    guitest::screenshot(window, QStringLiteral("road_template_run"));

    // The Results page right after the run: the data were just reduced, nothing to ask.
    QString question;
    guitest::onNextModal([&](QWidget* modal) {
        question = QString::fromLatin1(modal->metaObject()->className());
        if (auto* box = qobject_cast<QMessageBox*>(modal)) question += QStringLiteral(": ") + box->text();
        guitest::screenshot(modal, QStringLiteral("road_template_unexpected_question"));
        QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
    }, 2000);
    window->pageActions()[5]->trigger();
    ostreltest::waitFor([] { return false; }, 2500);
    EXPECT_TRUE(question.isEmpty()) << question.toStdString();
    guitest::screenshot(window, QStringLiteral("road_template_results"));

    // The scheme page shows the scheme that ran, with the settings it ran with.
    window->pageActions()[3]->trigger();
    ostreltest::processEvents();
    ASSERT_NE(Session().currentDRS(), nullptr);
    EXPECT_EQ(Session().currentDRS()->drsName(), QStringLiteral("Trace Elements Next"));
    auto* drs = window->findChild<DRSWidget*>();
    ASSERT_NE(drs, nullptr);
    EXPECT_NE(drs->currentSettingsWidget(), nullptr);
    guitest::screenshot(window, QStringLiteral("road_template_scheme_page"));

    // The Time Series page shows the selections the template made, without a group being picked.
    window->pageActions()[2]->trigger();
    ostreltest::processEvents();
    auto* series = window->findChild<TimeSeriesWidget*>();
    ASSERT_NE(series, nullptr);
    EXPECT_NE(Session().data()->activeSelectionGroup(), nullptr);
    QCustomPlot* plot = series->findChild<QCustomPlot*>(QStringLiteral("TSW Main Plot"));
    ASSERT_NE(plot, nullptr);
    ASSERT_NE(plot->layer(QStringLiteral("selections")), nullptr);
    EXPECT_GT(plot->layer(QStringLiteral("selections"))->children().size(), 0);
    guitest::screenshot(window, QStringLiteral("road_template_time_series"));

    // Another template is loaded without a question about the one that only ran.
    window->pageActions()[0]->trigger();
    page->loadTemplate(otherFile);
    EXPECT_EQ(page->processingTemplate()->n_actions(), 1);
    EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1Char('|')).toStdString();
    PTDialogs::setAnswerer({});
    Session().setSessionModified(false);
}

TEST(RoadThemes, AThemeChosenInThePreferencesRecoloursTheSideBarAtOnce)
{
    applyTheme(QStringLiteral("dark"));
    OstrelWindow window;
    window.resize(1000, 700);
    window.show();
    ostreltest::processEvents();
    OstrelPreferences preferences(nullptr);
    auto* themes = preferences.findChild<QComboBox*>(QStringLiteral("uiCSComboBox"));
    ASSERT_NE(themes, nullptr);
    auto* sideBar = window.findChild<QToolBar*>(QStringLiteral("Sidebar"));
    ASSERT_NE(sideBar, nullptr);
    // WCAG 2 contrast ratio of two colours (relative luminance of sRGB).
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const auto contrast = [&](const QColor& a, const QColor& b) {
        const double la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    // Messages at rest (new messages turn its icon blue until the page is opened).
    window.pageActions()[7]->trigger();
    window.pageActions()[1]->trigger();
    for (const char* theme : {"light.css", "altdark.css", "dark.css"}) {
        SCOPED_TRACE(theme);
        // As a user picks it from the list: the preferences apply it at once, without Save.
        ASSERT_GE(themes->findText(QString::fromLatin1(theme)), 0);
        themes->setCurrentText(QString::fromLatin1(theme));
        emit themes->textActivated(QString::fromLatin1(theme));
        ostreltest::processEvents();
        guitest::screenshot(&window, QStringLiteral("road_theme_live_%1").arg(QString::fromLatin1(theme).section('.', 0, 0)));
        for (int i = 0; i < 8; ++i) {
            QAction* page = window.pageActions().at(i);
            if (page->isChecked()) continue;
            QWidget* button = sideBar->widgetForAction(page);
            ASSERT_NE(button, nullptr);
            // The background behind the glyph, and the glyph as the icon draws it now.
            const QImage face = button->grab().toImage();
            const QColor background = face.pixelColor(2, 2);
            const QImage glyph = page->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
            QColor ink(0, 0, 0, 0);
            for (int y = 0; y < glyph.height(); ++y)
                for (int x = 0; x < glyph.width(); ++x)
                    if (glyph.pixelColor(x, y).alpha() > ink.alpha()) ink = glyph.pixelColor(x, y);
            ASSERT_GT(ink.alpha(), 0) << plain(page->text()).toStdString();
            // 3:1, the least contrast a graphical object needs to be seen (WCAG 2.1, 1.4.11).
            EXPECT_GE(contrast(ink, background), 3.0) << plain(page->text()).toStdString() << " " << ink.name().toStdString()
                                                      << " on " << background.name().toStdString();
        }
    }
}
