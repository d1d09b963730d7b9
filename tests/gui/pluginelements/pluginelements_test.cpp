// UI plug-in elements in the main windows: menu paths, pages with side-bar buttons, docks and their
// remembered areas, progress, order, and several windows, on fake plug-ins.
#include "commonui/commonui.h"
#include "guitest.h"
#include "log/log.h"
#include "ostrelwindow.h"
#include "plugins/uiplugin.h"
#include "widgets/ostrelbars.h"

#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Hands out a fresh element set on every call: an action alone, a page or a dock.
class FakeTool : public UIPlugin
{
public:
    enum Kind { Action, Page, Dock, Nothing };
    FakeTool(QString name, Kind kind, QStringList path = {})
        : m_name(std::move(name))
        , m_kind(kind)
        , m_path(std::move(path))
    {
    }
    UIElements createUIElements() override
    {
        ++calls;
        UIElements e;
        if (m_kind == Nothing)
            return e;
        e.menuPath = m_path;
        e.action = new QAction(m_name);
        e.action->setObjectName(QStringLiteral("action") + m_name);
        appendObject(e.action);
        if (m_kind == Page) {
            e.widget = new QLabel(m_name);
            e.widget->setObjectName(QStringLiteral("page") + m_name);
            appendObject(e.widget);
        } else if (m_kind == Dock) {
            e.dock = new QDockWidget(m_name);
            e.dock->setObjectName(QStringLiteral("dock") + m_name);
            appendObject(e.dock);
        }
        return e;
    }
    int calls = 0;

private:
    QString m_name;
    Kind m_kind;
    QStringList m_path;
};

struct Windows
{
    explicit Windows(int count)
    {
        for (int i = 0; i < count; ++i) {
            windows.push_back(std::make_unique<OstrelWindow>());
            CUI().appendWindow(windows.back().get());
        }
    }
    ~Windows() { CUI().removeAllWindows(); }
    OstrelWindow* operator[](int i) const { return windows[size_t(i)].get(); }
    std::vector<std::unique_ptr<OstrelWindow>> windows;
};

QMap<QString, UIPlugin*> instanceMap(const std::vector<std::unique_ptr<FakeTool>>& tools, const QStringList& names)
{
    QMap<QString, UIPlugin*> map;
    for (int i = 0; i < names.size(); ++i)
        map.insert(names[i], tools[size_t(i)].get());
    return map;
}

QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    if (menu)
        for (QAction* a : menu->actions())
            texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return texts;
}

QStringList topMenus(OstrelWindow* window)
{
    QStringList texts;
    for (QAction* a : window->menuBar()->actions())
        texts << a->text();
    return texts;
}

} // namespace

TEST(PluginElements, NoPluginsAddNothing)
{
    Windows windows(1);
    const QStringList before = menuTexts(windows[0]->menuBar()->findChild<QMenu*>(QStringLiteral("menuTools")));
    QSignalSpy progress(windows[0], &OstrelWindow::initProgress);
    windows[0]->rebuildPluginElements({}, {});
    EXPECT_EQ(progress.count(), 0);
    EXPECT_EQ(menuTexts(windows[0]->menuBar()->findChild<QMenu*>(QStringLiteral("menuTools"))), before);
}

TEST(PluginElements, ProgressOrderAndMenuPaths)
{
    Windows windows(2);
    std::vector<std::unique_ptr<FakeTool>> tools;
    tools.push_back(std::make_unique<FakeTool>(QStringLiteral("beta"), FakeTool::Action, QStringList{"Visualization"}));
    tools.push_back(std::make_unique<FakeTool>(QStringLiteral("Alpha"), FakeTool::Action, QStringList{"Visualization"}));
    tools.push_back(std::make_unique<FakeTool>(QStringLiteral("gamma"), FakeTool::Action, QStringList{"Tools", "Python"}));
    tools.push_back(std::make_unique<FakeTool>(QStringLiteral("delta"), FakeTool::Action, QStringList{"Tools", "Python"}));
    tools.push_back(std::make_unique<FakeTool>(QStringLiteral("eps"), FakeTool::Action, QStringList{"Tools", "Plugins"}));
    tools.push_back(std::make_unique<FakeTool>(QStringLiteral("zeta"), FakeTool::Action, QStringList{"Analysis"}));
    const QStringList names = {"beta", "Alpha", "gamma", "delta", "eps", "zeta"};
    const auto instances = instanceMap(tools, names);
    QSignalSpy progress(windows[0], &OstrelWindow::initProgress);
    for (int round = 0; round < 2; ++round) {
        windows[0]->rebuildPluginElements(names, instances);
        for (int w = 0; w < 2; ++w) {
            QMenuBar* bar = windows[w]->menuBar();
            EXPECT_EQ(menuTexts(bar->findChild<QMenu*>(QStringLiteral("menuVisualization"))),
                      (QStringList{"Alpha", "beta"}))
                << "placeholder removed, sorted ignoring case; round " << round;
            EXPECT_EQ(menuTexts(bar->findChild<QMenu*>(QStringLiteral("menuPython"))), (QStringList{"delta", "gamma"}));
            EXPECT_EQ(bar->findChildren<QMenu*>(QStringLiteral("menuPython")).size(), 1);
            QMenu* tools = bar->findChild<QMenu*>(QStringLiteral("menuTools"));
            ASSERT_NE(tools, nullptr);
            QStringList submenus;
            for (QAction* a : tools->actions())
                if (a->menu())
                    submenus << a->text();
            EXPECT_EQ(submenus, (QStringList{"&Plugins", "Python", "Plugins"})) << "a new Plugins beside the form's &Plugins";
            for (QAction* a : tools->actions()) {
                if (a->text() == QLatin1String("Plugins")) {
                    EXPECT_EQ(menuTexts(a->menu()), (QStringList{"eps"}));
                }
            }
            const QStringList top = topMenus(windows[w]);
            ASSERT_GE(top.size(), 2);
            EXPECT_EQ(top[top.size() - 2], QStringLiteral("Analysis"));
            EXPECT_EQ(top.last(), QStringLiteral("He&lp"));
            EXPECT_EQ(top.count(QStringLiteral("Analysis")), 1);
        }
    }
    QList<int> values;
    for (const auto& call : progress)
        values << call.at(0).toInt();
    EXPECT_EQ(values.mid(0, 6), (QList<int>{16, 33, 50, 66, 83, 100})) << "100·k/6 by integer division";
    for (const auto& tool : tools)
        EXPECT_EQ(tool->calls, 4) << "asked once per window and refresh";
    guitest::screenshot(windows[0], QStringLiteral("main_window_plugin_menus"));
}

TEST(PluginElements, ThreePluginsReportThirds)
{
    Windows windows(1);
    std::vector<std::unique_ptr<FakeTool>> tools;
    for (const char* name : {"a", "b", "c"})
        tools.push_back(std::make_unique<FakeTool>(QString::fromLatin1(name), FakeTool::Nothing));
    QSignalSpy progress(windows[0], &OstrelWindow::initProgress);
    windows[0]->rebuildPluginElements({"a", "b", "c"}, instanceMap(tools, {"a", "b", "c"}));
    QList<int> values;
    for (const auto& call : progress)
        values << call.at(0).toInt();
    EXPECT_EQ(values, (QList<int>{33, 66, 100}));
}

TEST(PluginElements, PagesJoinTheSideBarOnceAndDocksRememberTheirArea)
{
    QSettings().remove(QStringLiteral("OstrelWindow/DockAreas"));
    Windows windows(1);
    OstrelWindow* window = windows[0];
    window->resize(1000, 700);
    window->show();
    std::vector<std::unique_ptr<FakeTool>> tools;
    tools.push_back(std::make_unique<FakeTool>(QStringLiteral("Imaging"), FakeTool::Page));
    tools.push_back(std::make_unique<FakeTool>(QStringLiteral("Spots"), FakeTool::Dock, QStringList{"Tools"}));
    const QStringList names = {"Imaging", "Spots"};
    window->rebuildPluginElements(names, instanceMap(tools, names));
    window->rebuildPluginElements(names, instanceMap(tools, names));
    const QList<QAction*> bar = window->sideBar()->actions();
    int imaging = -1;
    for (int i = 0; i < bar.size(); ++i)
        if (bar[i]->text() == QLatin1String("Imaging"))
            imaging = i;
    ASSERT_GE(imaging, 0);
    EXPECT_EQ(bar[imaging + 2], window->pageActions()[7]) << "above the spacer and Messages";
    EXPECT_TRUE(bar[imaging - 1]->isSeparator()) << "right under the separator below Export";
    int pages = 0;
    for (int i = 0; i < window->pageArea()->count(); ++i)
        pages += window->pageArea()->widget(i)->objectName() == QLatin1String("pageImaging");
    EXPECT_EQ(pages, 1) << "the previous refresh's page was deleted";
    bar[imaging]->trigger();
    EXPECT_EQ(window->pageArea()->currentWidget()->objectName(), QStringLiteral("pageImaging"));
    // The Messages page stays last; the plug-in page sits just before it.
    EXPECT_EQ(window->pageArea()->indexOf(window->pageArea()->currentWidget()), window->pageArea()->count() - 2);

    // A second button of the same text is refused with a debug entry.
    FakeTool again(QStringLiteral("Imaging"), FakeTool::Page);
    window->appendSidebarItem(again.createUIElements());
    bool logged = false;
    for (const auto& entry : OvLog().entries())
        logged |= entry->message() == QLatin1String("Tried to add a sidebar item more than once: Imaging");
    EXPECT_TRUE(logged);
    again.uninstallUIHooks();

    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("dockSpots"));
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isHidden()) << "never moved: stays hidden";
    QApplication::processEvents();
    guitest::screenshot(window, QStringLiteral("main_window_plugin_page"));
    // Once moved, the area is remembered and the dock comes back shown there.
    window->removeDockWidget(dock);
    window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    dock->show();
    EXPECT_EQ(QSettings().value(QStringLiteral("OstrelWindow/DockAreas")).toMap().value(QStringLiteral("dockSpots")).toInt(),
              int(Qt::LeftDockWidgetArea));
    window->rebuildPluginElements(names, instanceMap(tools, names));
    dock = window->findChild<QDockWidget*>(QStringLiteral("dockSpots"));
    ASSERT_NE(dock, nullptr);
    EXPECT_FALSE(dock->isHidden());
    EXPECT_EQ(window->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
    QSettings().remove(QStringLiteral("OstrelWindow/DockAreas"));
}
