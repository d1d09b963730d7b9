// An edit a user makes through the Python console or a script of the Python workspace is a change of
// the session, as an edit on the pages is: Session › New Session, Open Session and Quit ask before
// throwing it away, and Cancel keeps the edited values. Leaves screenshots road_edits_*.png.
#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "guitest.h"
#include "importer/abstractimporter.h"
#include "io/importfinish.h"
#include "mainwindowfactory.h"
#include "ostrelwindow.h"
#include "plugins/pluginmanager.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString kExport = QStringLiteral("/agilent/csv-2015/STD-1.csv");

OstrelWindow* onlyWindow()
{
    return CUI().windowCount() == 1 ? qobject_cast<OstrelWindow*>(CUI().window(0)) : nullptr;
}

QAction* entryOf(OstrelWindow* window, const QString& menu, const QString& text)
{
    auto* found = window->menuBar()->findChild<QMenu*>(menu);
    if (!found) return nullptr;
    for (QAction* a : found->actions())
        if (a->text().remove(QLatin1Char('&')) == text) return a;
    return nullptr;
}

// A new session holding one export of the Agilent day, in a shown main window, not modified.
OstrelWindow* windowWithOneFile()
{
    Session().setSessionModified(false);
    if (!Session().newSession()) return nullptr;
    if (!ostreltest::waitFor([] { return onlyWindow() != nullptr; }, 10000)) openNewMainWindow();
    QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
    std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
    if (!importer) return nullptr;
    importer->setFileName(guitest::outsideData() + kExport);
    if (!importer->correctFormat()) return nullptr;
    importer->importData();
    importfinish::finish(*Session().data());
    OstrelWindow* window = onlyWindow();
    if (!window) return nullptr;
    window->resize(1200, 800);
    window->show();
    ostreltest::processEvents();
    Session().setSessionModified(false);
    return window;
}

double firstMg24()
{
    return Session().data()->timeSeries(QStringLiteral("Mg24"))->data(0);
}

// Types each line into the console of the window and ends it with Enter.
void typeIntoConsole(OstrelWindow* window, const QStringList& lines)
{
    QAction* entry = entryOf(window, QStringLiteral("menuTools"), QStringLiteral("Python Console"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("Scriptconsole"));
    ASSERT_NE(dock, nullptr);
    ASSERT_TRUE(ostreltest::waitFor([dock] { return dock->isVisible(); }, 5000));
    auto* console = qobject_cast<QPlainTextEdit*>(dock->widget());
    ASSERT_NE(console, nullptr);
    QApplication::setActiveWindow(window);
    console->setFocus();
    for (const QString& line : lines) {
        QTest::keyClicks(console, line);
        QTest::keyClick(console, Qt::Key_Return);
    }
    ostreltest::processEvents();
    guitest::screenshot(window, QStringLiteral("road_edits_console"));
    EXPECT_FALSE(console->toPlainText().contains(QStringLiteral("Error"))) << console->toPlainText().toStdString();
}

// Runs the code as a script of the window's Python workspace.
void runInWorkspace(OstrelWindow* window, const QString& code)
{
    auto* bench = window->findChild<QWidget*>(QStringLiteral("ScriptbenchWidget"));
    ASSERT_NE(bench, nullptr);
    // The workspace's page in front, as its side-bar button puts it.
    for (int i = 0; i < window->pageArea()->count(); ++i) {
        QWidget* page = window->pageArea()->widget(i);
        if (page == bench || page->isAncestorOf(bench)) window->pageArea()->setCurrentIndex(i);
    }
    ostreltest::processEvents();
    EXPECT_TRUE(bench->isVisible());
    auto* editor = bench->findChild<QPlainTextEdit*>(QStringLiteral("codeEdit"));
    auto* run = bench->findChild<QToolButton*>(QStringLiteral("runButton"));
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(run, nullptr);
    editor->setPlainText(code);
    run->click();
    ostreltest::waitFor([run] { return run->isEnabled(); }, 30000);
    ostreltest::processEvents();
    guitest::screenshot(window, QStringLiteral("road_edits_workspace"));
}

} // namespace

TEST(RoadEdits, AConsoleOrScriptEditMakesNewSessionOpenAndQuitAsk)
{
    if (!QFileInfo::exists(guitest::outsideData() + kExport)) GTEST_SKIP() << "no instrument exports";
    Plugins().findPlugins();
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);

    struct Case
    {
        const char* name;
        std::function<void(OstrelWindow*)> edit;
    };
    const Case cases[] = {
        {"console",
         [](OstrelWindow* window) {
             typeIntoConsole(window, {QStringLiteral("import numpy as np"),
                                      QStringLiteral("ts = data.timeSeries('Mg24'); ts.setData(np.array(ts.data()) - "
                                                     "100.0); data.updateResults()")});
         }},
        {"workspace",
         [](OstrelWindow* window) {
             runInWorkspace(window, QStringLiteral("import numpy as np\n"
                                                   "ts = data.timeSeries('Mg24')\n"
                                                   "ts.setData(np.array(ts.data()) - 100.0)\n"
                                                   "data.updateResults()\n"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OstrelWindow* window = windowWithOneFile();
        ASSERT_NE(window, nullptr);
        const double before = firstMg24();
        c.edit(window);
        // The edit is in the session and marks it.
        EXPECT_DOUBLE_EQ(firstMg24(), before - 100.0);
        EXPECT_TRUE(Session().sessionModified());

        for (const char* command : {"New Session", "Open Session", "Quit"}) {
            SCOPED_TRACE(command);
            QAction* action = entryOf(window, QStringLiteral("menuFile"), QString::fromLatin1(command));
            ASSERT_NE(action, nullptr);
            QString asked;
            guitest::onNextModal([&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                ASSERT_NE(box, nullptr);
                asked = box->text();
                EXPECT_EQ(box->objectName(), QStringLiteral("MaybeSaveBox"));
                guitest::screenshot(box, QStringLiteral("road_edits_%1_%2")
                                             .arg(QString::fromLatin1(c.name),
                                                  QString::fromLatin1(command).remove(QLatin1Char(' ')).toLower()));
                box->button(QMessageBox::Cancel)->click();
            });
            action->trigger();
            ostreltest::processEvents();
            EXPECT_EQ(asked, QStringLiteral("This session has been modified."));
            // Cancelled: the same window and the edited values stay.
            EXPECT_EQ(onlyWindow(), window);
            EXPECT_DOUBLE_EQ(firstMg24(), before - 100.0);
        }
    }
    Session().setSessionModified(false);
}
