#include "agebridge.h"

#include "agebridgetool.h"

#include "uitools/uitoolframe.h"

#include <QAction>
#include <QMenu>

Agebridge::Agebridge()
    : PluginInterface(uitool::toolMetaData(QStringLiteral("Agebridge"), QStringLiteral("Sends data to an Agebridge instance.")))
    , m_tool(new AgebridgeTool(this))
{
}

QObject* Agebridge::create()
{
    return OstrelPlugin::newInstance<Agebridge>();
}

UIElements Agebridge::createUIElements()
{
    auto* menu = new QMenu(tr("Agebridge"));
    menu->addAction(tr("Send data"), this, &Agebridge::sendData, QKeySequence());
    menu->addAction(tr("Settings"), this, &Agebridge::showSettings, QKeySequence());
    auto* action = new QAction(tr("Agebridge"), this);
    action->setMenu(menu);
    connect(action, &QObject::destroyed, menu, &QObject::deleteLater);
    appendObject(action);
    UIElements elements;
    elements.menuPath = QStringList{QStringLiteral("Visualization")};
    elements.action = action;
    return elements;
}

void Agebridge::sendData()
{
    m_tool->sendData();
}

void Agebridge::showSettings()
{
    m_tool->showSettings();
}
