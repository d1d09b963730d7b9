// An edit a user makes through the Python console or a script of the Python workspace is a change of
// the session, as an edit on the pages is: Session › New Session, Open Session and Quit ask before
// throwing it away, and Cancel keeps the edited values. Leaves screenshots road_edits_*.png.
#include "roadsession.h"

#include "records/timeseriesdata.h"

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

using roadsession::entryOf;
using roadsession::onlyWindow;
using roadsession::windowWithOneFile;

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
    if (!QFileInfo::exists(guitest::outsideData() + roadsession::kExport)) GTEST_SKIP() << "no instrument exports";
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

        roadsession::expectEveryCommandAsks(window, QStringLiteral("road_edits_%1").arg(QString::fromLatin1(c.name)),
                                            [before] { EXPECT_DOUBLE_EQ(firstMg24(), before - 100.0); });
    }
    Session().setSessionModified(false);
}
