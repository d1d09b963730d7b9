// The frame the UI tool plug-ins share: their description, the menu action the main window places
// (deleted again by the next uninstallation), the floating tool windows and following the session's
// data manager across resets.

#include "uitools/uitoolframe.h"

#include "datamanager/datamanager.h"
#include "plugins/uiplugin.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QAction>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class MenuTool : public UIPlugin
{
public:
    UIElements createUIElements() override
    {
        return uitool::menuActionElements(this, QStringLiteral("Visualization"), QStringLiteral("Tool"), [this]() { ++opened; });
    }
    int opened = 0;
};

class Colour : public QObject
{
    Q_OBJECT
public:
    enum Shade { Light = 0, Dark = 1 };
    Q_ENUM(Shade)
};

void freshSession()
{
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
}

} // namespace

TEST(UIToolFrame, DescriptionOfAToolPlugin)
{
    const OstrelPlugin::PluginMetaData md = uitool::toolMetaData("Tool", "Does things.");
    EXPECT_EQ(md.type, OstrelPlugin::UI);
    EXPECT_EQ(md.name, "Tool");
    EXPECT_EQ(md.description, "Does things.");
    EXPECT_EQ(md.version, "1.0");
    EXPECT_EQ(md.references, "None");
    EXPECT_TRUE(md.libraryPath.isEmpty() && md.scriptPath.isEmpty());
    EXPECT_TRUE(md.valid);
    EXPECT_FALSE(md.disabled);
    EXPECT_TRUE(md.spareFlag);
}

TEST(UIToolFrame, EveryInstallationGetsItsOwnActionAndTheNextUninstallDeletesIt)
{
    MenuTool tool;
    const UIElements a = tool.createUIElements();
    const UIElements b = tool.createUIElements();
    EXPECT_EQ(a.menuPath, QStringList{"Visualization"});
    EXPECT_TRUE(a.hasAction() && !a.hasWidget() && !a.hasDock());
    EXPECT_NE(a.action, b.action);
    EXPECT_EQ(a.action->parent(), nullptr) << "the main window adopts it";
    a.action->trigger();
    b.action->trigger();
    EXPECT_EQ(tool.opened, 2);
    QPointer<QAction> first = a.action, second = b.action;
    delete second.data();
    EXPECT_EQ(tool.installedObjects().size(), 1) << "an action deleted elsewhere leaves the list";
    tool.uninstallUIHooks();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(tool.installedObjects().isEmpty());
}

TEST(UIToolFrame, ToolWindowsFloatOnTopAndMayCloseAtASessionReset)
{
    QPointer<QWidget> closing = new QWidget();
    QPointer<QWidget> staying = new QWidget();
    uitool::makeToolWindow(closing, "Closing", true);
    uitool::makeToolWindow(staying, "Staying", false);
    EXPECT_EQ(closing->windowTitle(), "Closing");
    EXPECT_TRUE(closing->windowFlags() & Qt::Tool);
    EXPECT_TRUE(closing->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(closing->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(closing->testAttribute(Qt::WA_DeleteOnClose));
    closing->show();
    staying->show();
    freshSession();
    EXPECT_TRUE(closing.isNull());
    ASSERT_FALSE(staying.isNull());
    EXPECT_TRUE(staying->isVisible());
    staying->close();
    ostreltest::processEvents();
    EXPECT_TRUE(staying.isNull());
}

TEST(UIToolFrame, GeometryAndEnumerationKeysInTheSettings)
{
    QWidget w;
    w.setGeometry(40, 50, 321, 123);
    uitool::storeGeometry(&w, "Tool/geometry");
    QWidget restored;
    uitool::restoreGeometry(&restored, "Tool/geometry");
    EXPECT_EQ(restored.size(), QSize(321, 123));
    QWidget untouched;
    untouched.resize(77, 66);
    uitool::restoreGeometry(&untouched, "Tool/none");
    EXPECT_EQ(untouched.size(), QSize(77, 66));

    EXPECT_EQ(uitool::enumKey<Colour::Shade>(1), "Dark");
    EXPECT_EQ(uitool::enumKey<Colour::Shade>(7), "");
    EXPECT_EQ(uitool::enumValue<Colour::Shade>("Light"), 0);
    EXPECT_EQ(uitool::enumValue<Colour::Shade>("light"), -1);
}

TEST(UIToolFrame, FollowerMovesToTheNewDataManagerAndCutsTheOld)
{
    freshSession();
    QObject window;
    QList<DataManager*> attached;
    int detached = 0;
    int heard = 0;
    auto* follower = new uitool::SessionFollower(
        &window,
        [&](DataManager* data) {
            attached << data;
            QObject::connect(data, &DataManager::selectionGroupsChanged, &window, [&heard]() { ++heard; });
        },
        [&]() { ++detached; });
    ASSERT_EQ(attached.size(), 1);
    EXPECT_EQ(attached.first(), Session().data());
    QPointer<DataManager> old = Session().data();
    ASSERT_TRUE(Session().newSession());
    EXPECT_EQ(detached, 1);
    ASSERT_EQ(attached.size(), 2);
    EXPECT_EQ(attached.last(), Session().data());
    EXPECT_EQ(follower->dataManager(), Session().data());
    // The old data manager still exists until the event loop turns: it must not reach the window.
    ASSERT_FALSE(old.isNull());
    emit old->selectionGroupsChanged();
    EXPECT_EQ(heard, 0);
    emit Session().data()->selectionGroupsChanged();
    EXPECT_EQ(heard, 1);
    ostreltest::processEvents();
}

#include "uitoolframe_test.moc"
