#include "scriptbench.h"

#include "scriptbenchwidget.h"

#include "commonui/commonui.h"
#include "uitools/uitoolframe.h"

#include <QAction>

Scriptbench::Scriptbench()
    : PluginInterface(uitool::toolMetaData(QStringLiteral("Python Workspace"),
                                           QStringLiteral("Experimental Python workspace for interacting with ostrel data")))
{
}

QObject* Scriptbench::create()
{
    return OstrelPlugin::newInstance<Scriptbench>();
}

UIElements Scriptbench::createUIElements()
{
    auto* action = new QAction(CUI().icon(0xF121), tr("Python\nWorkspace"));
    auto* widget = new ScriptbenchWidget(nullptr);
    appendObject(action);
    appendObject(widget);
    UIElements elements;
    elements.action = action;
    elements.widget = widget;
    return elements;
}
