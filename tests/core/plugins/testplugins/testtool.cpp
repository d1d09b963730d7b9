// A UI plug-in with a menu entry and a page; it keeps a marker group in the session file.
#include "hdf5/h5group.h"
#include "plugins/plugininterface.h"
#include "plugins/uiplugin.h"

#include <QAction>
#include <QWidget>

// Supplies a menu action with a blank widget, and marks a session file with a group that it leaves
// empty. Storing creates the group and restoring only looks for it, so no state of the tool itself
// passes through the file.
class TestTool : public UIPlugin, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    TestTool()
        : PluginInterface(OstrelPlugin::PluginMetaData(
              OstrelPlugin::UI, QStringLiteral("TestTool"), QStringLiteral("A test tool"),
              QStringLiteral("1.0"), QStringLiteral("Test Author"), QString(), QStringLiteral("None"),
              QString(), QString(), true, false, true))
    {
    }

    QObject* create() override { return OstrelPlugin::newInstance<TestTool>(); }

    UIElements createUIElements() override
    {
        UIElements elements;
        elements.menuPath = QStringList{QStringLiteral("Tools")};
        elements.action = new QAction(QStringLiteral("Test tool"));
        elements.widget = new QWidget;
        // Both objects are made without a Qt parent, so no parent will delete them; they go to
        // appendObject() as well as to the caller.
        appendObject(elements.action);
        appendObject(elements.widget);
        return elements;
    }

    bool storeState(H5Group& group) const override
    {
        group.createGroup(QStringLiteral("TestToolState"));
        return true;
    }

    bool restoreState(const H5Group& group) override
    {
        // The name must match the one in storeState(). A session stored without this group gives
        // false.
        return group.hasGroup(QStringLiteral("TestToolState"));
    }
};

#include "testtool.moc"
