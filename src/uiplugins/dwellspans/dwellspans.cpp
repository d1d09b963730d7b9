#include "dwellspans.h"

#include "dwellspanswidget.h"

#include "uitools/uitoolframe.h"

#include <QAction>

Dwellspans::Dwellspans()
    : PluginInterface(uitool::toolMetaData(QStringLiteral("Dwell Times"),
                                           QStringLiteral("Check and set dwell times associated with input channels.")))
{
}

QObject* Dwellspans::create()
{
    return OstrelPlugin::newInstance<Dwellspans>();
}

UIElements Dwellspans::createUIElements()
{
    UIElements elements = uitool::menuActionElements(this, QStringLiteral("Tools"), tr("Dwell Times"),
                                                     [this]() { createDwellspans(); });
    // The import chain's question about missing dwell times finds the tool by this name.
    elements.action->setObjectName(QStringLiteral("Dwell Times"));
    return elements;
}

void Dwellspans::createDwellspans()
{
    DwellspansWidget::open();
}
