// The frame the UI tool plug-ins share: their description, the menu action the main window places
// (deleted again by the next uninstallation), the floating tool windows and following the session's
// data manager across resets.

#include "uitools/uitoolframe.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "plugins/uiplugin.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A plug-in reduced to its menu action. Triggering the action raises a counter instead of opening
// a window, so a test can tell how often the handler ran.
class MenuTool : public UIPlugin
{
public:
    UIElements createUIElements() override
    {
        // The handler captures this, so the tool has to outlive the last trigger of its actions.
        // The plug-in also keeps track of the action made here, which the installation test reads
        // back through installedObjects().
        return uitool::menuActionElements(this, QStringLiteral("Visualization"), QStringLiteral("Tool"), [this]() { ++opened; });
    }
    int opened = 0;
};

class Colour
{
    // The key lookups need a meta-object. Q_GADGET supplies a static one without making the class
    // a QObject, Q_ENUM enters the enumeration in it, and the moc output included at the end of
    // the file defines it.
    Q_GADGET
public:
    enum Shade { Light = 0, Dark = 1 };
    Q_ENUM(Shade)
};

void freshSession()
{
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_TRUE(Session().newSession());
    // What the reset leaves to the event loop, such as deleting a closed tool window, is done
    // before the caller checks anything.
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
    // These turn null when the actions are deleted, so they can still be tested once the plain
    // pointers in a and b no longer point to anything.
    QPointer<QAction> first = a.action, second = b.action;
    delete second.data();
    EXPECT_EQ(tool.installedObjects().size(), 1) << "an action deleted elsewhere leaves the list";
    // One of the two actions is already gone, so this has to delete the remaining one and must not
    // touch the other again.
    tool.uninstallUIHooks();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(tool.installedObjects().isEmpty());
}

TEST(UIToolFrame, ToolWindowsFloatOnTopAndMayCloseAtASessionReset)
{
    QPointer<QWidget> closing = new QWidget();
    QPointer<QWidget> staying = new QWidget();
    // The last argument decides whether a session reset closes the window: true for the first
    // window, false for the second.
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
    // A window with WA_DeleteOnClose is deleted through the event loop, not inside close(), so the
    // pointer turns null only after this.
    ostreltest::processEvents();
    EXPECT_TRUE(staying.isNull());
}

TEST(UIToolFrame, ToolWindowsOpenWhereTheyCanBeUsed)
{
    // The free area of the screen, less the room kept for a title bar (32 px) and borders (8 px),
    // which the window system adds around a window it has not framed yet.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // On a free area of 800 x 600 at (0, 0) this leaves 784 x 560 starting at (8, 32).
    const QRect room = area.adjusted(8, 32, -8, -8);
    QMainWindow main;
    main.setGeometry(area.left() + 40, area.top() + 60, 500, 380);
    main.show();
    CUI().appendWindow(&main);
    // Read after show() and from the frame, since the centred cases compare a tool's centre with
    // this point.
    const QPoint mainCentre = main.frameGeometry().center();

    struct Case
    {
        const char* what;
        QSize content;   // minimum size of the window's content (its size hint follows it)
        QSize preferred; // what the tool asks for
        QRect restored;  // a geometry of the user's; empty when there is none
        QSize size;      // expected size
        enum { Centred, AsRestored, FillsTheRoom } place;
    };
    // The expected size is the preferred one raised to the content's minimum and cut to the room:
    // 300 x 200 over a content of 360 x 260 gives 360 x 260, while 4000 x 3000 shrinks to the
    // room. A restored geometry wins over the preferred size.
    const Case cases[] = {
        {"the tool's size", {100, 80}, {300, 200}, {}, {300, 200}, Case::Centred},
        {"never below the content", {360, 260}, {300, 200}, {}, {360, 260}, Case::Centred},
        {"no size asked: the content's", {220, 150}, {}, {}, {220, 150}, Case::Centred},
        {"larger than the screen", {100, 80}, {4000, 3000}, {}, room.size(), Case::FillsTheRoom},
        {"the user's size and place", {100, 80}, {300, 200}, {area.left() + 200, area.top() + 150, 260, 170}, {260, 170},
         Case::AsRestored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* tool = new QWidget();
        auto* layout = new QVBoxLayout(tool);
        // Without margins the window's minimum size is exactly that of the label, so the sizes in
        // the table need no correction.
        layout->setContentsMargins(0, 0, 0, 0);
        auto* content = new QLabel(QStringLiteral("content"));
        content->setMinimumSize(c.content);
        layout->addWidget(content);
        if (!c.restored.isEmpty()) {
            tool->setGeometry(c.restored);
            uitool::markGeometryRestored(tool);
        }
        uitool::showToolWindow(tool, c.preferred);
        EXPECT_TRUE(tool->isVisible());
        EXPECT_EQ(tool->size(), c.size);
        EXPECT_TRUE(room.contains(tool->geometry()));
        // Centres are whole pixels and an even side has no middle pixel, so a small rounding
        // difference is allowed.
        if (c.place == Case::Centred) { EXPECT_LE((tool->geometry().center() - mainCentre).manhattanLength(), 2); }
        if (c.place == Case::AsRestored) { EXPECT_EQ(tool->geometry(), c.restored); }
        if (c.place == Case::FillsTheRoom) { EXPECT_EQ(tool->geometry(), room); }
        delete tool;
    }

    // A place of the user's that is off the screen now (another monitor, the top edge) is brought back,
    // with room for the title bar above it.
    for (const QRect& lost : {QRect(area.right() + 500, area.top() + 100, 200, 150), QRect(area.left(), area.top(), 200, 150)}) {
        // The first rectangle starts 500 px beyond the right edge; the second touches the top left
        // corner, leaving no room for the title bar and border. Both must move without changing
        // their 200 x 150 size.
        QWidget tool;
        tool.setGeometry(lost);
        uitool::markGeometryRestored(&tool);
        uitool::showToolWindow(&tool, QSize());
        EXPECT_EQ(tool.size(), lost.size());
        EXPECT_TRUE(room.contains(tool.geometry())) << tool.geometry().x() << "," << tool.geometry().y();
    }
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
    // Nothing was stored under this key, so the widget must keep the size it had.
    uitool::restoreGeometry(&untouched, "Tool/none");
    EXPECT_EQ(untouched.size(), QSize(77, 66));

    EXPECT_EQ(uitool::enumKey<Colour::Shade>(1), "Dark");
    // A number without an enumerator gives an empty key. In the other direction the failure value
    // is -1, because 0 is a valid result (Light), and the match is case sensitive.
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
            // With window as its context, the connection can be cut by disconnecting the data
            // manager from that object.
            QObject::connect(data, &DataManager::selectionGroupsChanged, &window, [&heard]() { ++heard; });
        },
        [&]() { ++detached; });
    // No events have run yet: the constructor itself has to attach to the current data manager.
    ASSERT_EQ(attached.size(), 1);
    EXPECT_EQ(attached.first(), Session().data());
    QPointer<DataManager> old = Session().data();
    // Called directly instead of through freshSession(), which would process events and so let the
    // old data manager go before it can be tested.
    ASSERT_TRUE(Session().newSession());
    EXPECT_EQ(detached, 1);
    ASSERT_EQ(attached.size(), 2);
    EXPECT_EQ(attached.last(), Session().data());
    EXPECT_EQ(follower->dataManager(), Session().data());
    // The old data manager still exists until the event loop turns: it must not reach the window.
    ASSERT_FALSE(old.isNull());
    emit old->selectionGroupsChanged();
    EXPECT_EQ(heard, 0);
    // The counterpart of the check above: it shows that the counter works and that the new data
    // manager is connected.
    emit Session().data()->selectionGroupsChanged();
    EXPECT_EQ(heard, 1);
    ostreltest::processEvents();
}

#include "uitoolframe_test.moc"
