/*
 * Checks how a UIPlugin keeps track of the objects appended to it and how plug-in state passes
 * through an HDF5 group. The list cases append objects to a PlainTool, destroy them from outside
 * or through uninstallUIHooks(), and use QPointers to see which ones survive. The state cases work
 * on a fresh file in a temporary directory, once with PlainTool's inherited behaviour and once
 * with an instance obtained from PluginManager.
 */
#include "hdf5/h5group.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "testenv.h"

#include <H5Cpp.h>

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A UI plug-in that installs whatever the test gives it and keeps no state.
class PlainTool : public UIPlugin
{
public:
    UIElements createUIElements() override { return {}; }
};

} // namespace

TEST(UIPluginTest, AnObjectDeletedElsewhereLeavesTheListAndIsNotTouchedAgain)
{
    PlainTool tool;
    QPointer<QObject> kept(new QObject);
    auto* deletedElsewhere = new QObject;
    tool.appendObject(kept);
    tool.appendObject(deletedElsewhere);
    delete deletedElsewhere;
    // The raw pointer must have left the list by now, otherwise uninstallUIHooks() would delete it
    // a second time.
    EXPECT_EQ(tool.installedObjects(), QList<QObject*>{kept.data()});
    tool.uninstallUIHooks();
    EXPECT_FALSE(kept);
    EXPECT_TRUE(tool.installedObjects().isEmpty());
}

TEST(UIPluginTest, AnObjectAppendedTwiceLeavesEntirelyWhenDestroyed)
{
    PlainTool tool;
    auto* object = new QObject;
    tool.appendObject(object);
    tool.appendObject(object);
    // Duplicates are kept: one object fills two entries, and its single destruction must clear
    // both.
    EXPECT_EQ(tool.installedObjects().size(), 2);
    delete object;
    EXPECT_TRUE(tool.installedObjects().isEmpty());
}

TEST(UIPluginTest, AnObjectAppendedTwiceIsDeletedOnce)
{
    PlainTool tool;
    QPointer<QObject> object(new QObject);
    tool.appendObject(object);
    tool.appendObject(object);
    tool.uninstallUIHooks();
    EXPECT_FALSE(object);
    EXPECT_TRUE(tool.installedObjects().isEmpty());
}

TEST(UIPluginTest, AParentAfterItsChildDeletesBothOnce)
{
    PlainTool tool;
    QPointer<QObject> parent(new QObject);
    QPointer<QObject> child(new QObject(parent));
    int destroyed = 0;
    // A null QPointer shows only that the child is gone; the counter shows that its destruction
    // was announced exactly once.
    QObject::connect(child, &QObject::destroyed, [&destroyed]() { ++destroyed; });
    tool.appendObject(child);
    tool.appendObject(parent);
    // The parent is deleted first (last appended); its child goes with it and must not be deleted
    // a second time.
    tool.uninstallUIHooks();
    EXPECT_FALSE(parent);
    EXPECT_FALSE(child);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(tool.installedObjects().isEmpty());
}

TEST(UIPluginTest, DestroyingThePluginDeletesNoInstalledObject)
{
    QPointer<QObject> object(new QObject);
    {
        PlainTool tool;
        tool.appendObject(object);
    }
    ASSERT_TRUE(object);
    delete object.data();
}

class UIPluginStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = std::make_unique<H5::H5File>(QDir(m_dir.path()).filePath("state.h5").toStdString(),
                                              H5F_ACC_TRUNC);
    }

    // Declared before m_file: members are destroyed in reverse order, so the file is closed before
    // its directory is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<H5::H5File> m_file;
};

TEST_F(UIPluginStateTest, APluginThatOverridesNothingStoresAndRestoresNothing)
{
    PlainTool tool;
    H5Group root(m_file->openGroup("/"));
    EXPECT_FALSE(tool.storeState(root));
    EXPECT_FALSE(tool.restoreState(root));
}

TEST_F(UIPluginStateTest, ThePluginsGroupReceivesItsState)
{
    PluginManager manager;
    manager.findPlugins();
    UIPlugin* tool = manager.uiPluginInstances().value("TestTool");
    ASSERT_TRUE(tool);
    H5Group root(m_file->openGroup("/"));
    H5Group own = root.createGroup("TestTool");
    EXPECT_EQ(own.path(), QStringLiteral("/TestTool"));
    // Nothing has been stored in this group yet, so the first restore reports false. After
    // storeState() the group, reopened by name, must report true.
    EXPECT_FALSE(tool->restoreState(own));
    EXPECT_TRUE(tool->storeState(own));
    EXPECT_TRUE(tool->restoreState(root.group("TestTool")));
    EXPECT_THROW(root.group("Missing"), std::runtime_error);
    qDeleteAll(manager.uiPluginInstances());
}
