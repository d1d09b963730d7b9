#include "scriptconsole.h"

#include "nicepyconsole.h"

#include "python/ostrelpython.h"
#include "uitools/uitoolframe.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>

Scriptconsole::Scriptconsole()
    : PluginInterface(uitool::toolMetaData(QStringLiteral("Python Console"),
                                           QStringLiteral("Experimental Python console for interacting with ostrel data")))
{
}

QObject* Scriptconsole::create()
{
    return OstrelPlugin::newInstance<Scriptconsole>();
}

UIElements Scriptconsole::createUIElements()
{
    auto* dock = new QDockWidget(tr("Python Console"));
    dock->setObjectName(QStringLiteral("Scriptconsole"));
    QAction* action = dock->toggleViewAction();
    action->setParent(nullptr);
    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    appendObject(action);
    appendObject(dock);

    OvPy().addSysPath(QStringLiteral(":/lib"));
    auto* console = new NicePyConsole(dock, OvPy().mainModule());
    console->setObjectName(QStringLiteral("NicePyConsole"));
    dock->setWidget(console);
    connect(action, &QAction::triggered, console, [console](bool checked) {
        if (checked)
            console->setFocus();
    });
    console->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(console, &QWidget::customContextMenuRequested, console, [console](const QPoint& pos) {
        QMenu* menu = console->createContextMenu();
        menu->exec(console->mapToGlobal(pos));
        delete menu;
    });

    UIElements elements;
    elements.menuPath = QStringList{QStringLiteral("Tools")};
    elements.action = action;
    elements.dock = dock;
    return elements;
}
