// The Python and utility tools in the application: found in the plug-in folder (and a Python UI
// script in the UI plug-in folder), installed into a main window: their entries in the Tools menu, the
// console's dock and the workspace's page.

#include "guitest.h"
#include "uitooltest.h"

#include "commonui/commonui.h"
#include "ostrelwindow.h"
#include "plugins/pluginmanager.h"

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>

using namespace uitooltest;

namespace {

OstrelWindow* onlyWindow()
{
    for (int i = 0; i < CUI().windowCount(); ++i)
        if (auto* w = qobject_cast<OstrelWindow*>(CUI().window(i)))
            return w;
    return nullptr;
}

QStringList toolsEntries(OstrelWindow* window)
{
    QStringList texts;
    if (auto* menu = window->menuBar()->findChild<QMenu*>(QStringLiteral("menuTools")))
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && !a->objectName().startsWith(QLatin1String("actionPlaceholder")))
                texts << a->text();
    return texts;
}

} // namespace

TEST(PythonToolsHarness, TheToolsReachAMainWindow)
{
    QTemporaryDir scripts;
    QSettings().setValue("PythonEnabled", true);
    QSettings().setValue("Paths/UIPluginsPath", scripts.path());
    QFile script(scripts.filePath("fixture.py"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#/ Type: UI\n#/ Name: Fixture Python Tool\n#/ Description: A fixture\n#/ Authors: Tests\n"
                 "#/ References:\n#/ Version: 1.0\n#/ Contact:\n"
                 "from PySide2.QtWidgets import QAction\n"
                 "def createUIElements():\n"
                 "    ui.setMenuName(['Tools'])\n"
                 "    ui.setAction(QAction('Fixture Python Tool'))\n");
    script.close();
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    freshSession();
    ASSERT_TRUE(ostreltest::waitFor([] { return onlyWindow() != nullptr; }, 5000));
    OstrelWindow* window = onlyWindow();
    const QStringList entries = toolsEntries(window);
    for (const char* text : {"Dwell Times", "Laser Log Combiner", "Python Console", "Import ostrel 3 RM File",
                             "Fixture Python Tool"})
        EXPECT_TRUE(entries.contains(text)) << text << " in " << entries.join(" | ").toStdString();
    QDockWidget* dock = window->findChild<QDockWidget*>("Scriptconsole");
    ASSERT_TRUE(dock);
    EXPECT_TRUE(dock->widget() && dock->widget()->objectName() == "NicePyConsole");
    EXPECT_TRUE(window->findChild<QWidget*>("ScriptbenchWidget")) << "the workspace is a side-bar page";
    // The question after an import of channels without dwell times opens the tool through this action.
    QAction* dwell = window->findChild<QAction*>("Dwell Times");
    ASSERT_TRUE(dwell);
    EXPECT_EQ(dwell->text(), "Dwell Times");
}
