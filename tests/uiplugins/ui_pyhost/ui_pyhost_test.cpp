// Python UI plug-ins: fixture scripts in a temporary UI plug-in folder, found by the plug-in manager,
// hosted by the shipped host and installed as a main window would install them.

#include "uitooltest.h"

#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "python/ostrelpython.h"

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>

using namespace uitooltest;

namespace {

const char* const kHeader = "#/ Type: UI\n#/ Name: %1\n#/ Description: A fixture tool\n#/ Authors: Tests\n"
                            "#/ References:\n#/ Version: 1.0\n#/ Contact:\n";

class PythonUITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        QSettings().setValue("PythonEnabled", true);
        QSettings().setValue("Paths/UIPluginsPath", dir.path());
    }
    void TearDown() override
    {
        for (UIPlugin* plugin : Plugins().uiPluginInstances())
            plugin->uninstallUIHooks();
    }
    // Writes the script under the tool's name and scans the plug-in folder; the host instance.
    UIPlugin* tool(const QString& name, const QString& body)
    {
        QFile f(dir.filePath(name + ".py"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString::fromLatin1(kHeader).arg(name).toUtf8() + body.toUtf8());
        f.close();
        Plugins().enablePluginTypes({"UI"});
        Plugins().findPlugins();
        Plugins().initializeUIPlugins();
        return Plugins().uiPluginInstances().value(name);
    }
    QTemporaryDir dir;
};

const char* const kMenuTool = R"(
from PySide2.QtWidgets import QAction
import gc
installs = 0
triggered = []

def createUIElements():
    global installs
    installs += 1
    action = QAction("Fixture Tool")
    action.triggered.connect(lambda: action.setText("triggered %d" % installs))
    ui.setMenuName(["Tools"])
    ui.setAction(action)
)";

} // namespace

TEST_F(PythonUITest, AScriptAddsAToolsEntryThatSurvivesCollectionAndReinstallation)
{
    UIPlugin* plugin = tool("Fixture Tool", kMenuTool);
    ASSERT_TRUE(plugin);
    EXPECT_EQ(Plugins().uiMetaData().value("Fixture Tool").description, "A fixture tool");
    EXPECT_EQ(plugin->metaObject()->className(), QByteArray("PythonUI"));
    UIElements elements = plugin->createUIElements();
    ASSERT_TRUE(elements.action);
    EXPECT_EQ(elements.menuPath, QStringList{"Tools"});
    QPointer<QAction> action = elements.action;
    OvPy().evalStringInline("import gc\ngc.collect()\n", OvPy().mainModule());
    ASSERT_FALSE(action.isNull()) << "Python gave the action up to the host";
    EXPECT_EQ(action->text(), "Fixture Tool");
    action->trigger();
    EXPECT_EQ(action->text(), "triggered 1") << "the script's own slot runs";

    // A re-installation deletes the old entry and makes a new one from the script run again.
    plugin->uninstallUIHooks();
    EXPECT_TRUE(action.isNull());
    elements = plugin->createUIElements();
    ASSERT_TRUE(elements.action);
    QPointer<QAction> second = elements.action;
    OvPy().evalStringInline("import gc\ngc.collect()\n", OvPy().mainModule());
    ASSERT_FALSE(second.isNull());
    second->trigger();
    EXPECT_EQ(second->text(), "triggered 1") << "the top level ran again";
    EXPECT_EQ(plugin->installedObjects(), QList<QObject*>{second.data()});
}

TEST_F(PythonUITest, AnEarlierPythonErrorDoesNotRefuseAGoodScript)
{
    UIPlugin* plugin = tool("Fixture Tool", kMenuTool);
    ASSERT_TRUE(plugin);
    OvPy().evalString("1/0"); // a console typo
    ASSERT_TRUE(OvPy().hasError());
    const UIElements elements = plugin->createUIElements();
    EXPECT_TRUE(elements.action);
}

TEST_F(PythonUITest, ADockIsInstalledWithItsOwnToggleAction)
{
    UIPlugin* plugin = tool("Dock Tool", R"(
from PySide2.QtWidgets import QAction, QDockWidget, QLabel
def createUIElements():
    dock = QDockWidget("Fixture Dock")
    dock.setWidget(QLabel("inside"))
    ui.setAction(QAction("not installed"))
    ui.setDock(dock)
)");
    ASSERT_TRUE(plugin);
    const UIElements elements = plugin->createUIElements();
    ASSERT_TRUE(elements.dock);
    EXPECT_EQ(elements.dock->windowTitle(), "Fixture Dock");
    EXPECT_EQ(elements.action, elements.dock->toggleViewAction());
    EXPECT_EQ(plugin->installedObjects().size(), 2);
}

TEST_F(PythonUITest, BrokenOrEmptyScriptsInstallNothing)
{
    struct Case
    {
        const char* name;
        const char* body;
    };
    const Case cases[] = {
        {"No Function", "x = 1\n"},
        {"Syntax Error", "def createUIElements(:\n"},
        {"Raises", "raise RuntimeError('at top level')\n"},
        {"Wrong Type", "def createUIElements():\n    ui.setAction('not an action')\n"},
    };
    for (const Case& c : cases) {
        UIPlugin* plugin = tool(c.name, c.body);
        ASSERT_TRUE(plugin) << c.name;
        const UIElements elements = plugin->createUIElements();
        EXPECT_FALSE(elements.action || elements.widget || elements.dock) << c.name;
        EXPECT_TRUE(plugin->installedObjects().isEmpty()) << c.name;
    }
}

TEST_F(PythonUITest, TheTopLevelRunsAgainAtEveryInstallation)
{
    UIPlugin* plugin = tool("Counter Tool", R"(
from PySide2.QtWidgets import QAction
counter = 0
def createUIElements():
    global counter
    counter += 1
    ui.setAction(QAction("count %d" % counter))
)");
    ASSERT_TRUE(plugin);
    for (int i = 0; i < 2; ++i) {
        plugin->uninstallUIHooks();
        const UIElements elements = plugin->createUIElements();
        ASSERT_TRUE(elements.action);
        EXPECT_EQ(elements.action->text(), "count 1");
        EXPECT_TRUE(elements.menuPath.isEmpty());
    }
}

TEST_F(PythonUITest, ScriptsFromTheShippedTemplateNameTheirMenuInTheAction)
{
    UIPlugin* plugin = tool("Template Tool", R"(
from PySide2.QtWidgets import QAction
def createUIElements():
    action = QAction("Say hello")
    action.setProperty("ostrel_menu", "Tools")
    widget.setAction(action)
)");
    ASSERT_TRUE(plugin);
    const UIElements elements = plugin->createUIElements();
    ASSERT_TRUE(elements.action);
    EXPECT_EQ(elements.menuPath, QStringList{"Tools"});
}
