#include "dwellspans.h"

#include "dwellspanswidget.h"

#include "uitools/uitoolframe.h"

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
    return uitool::menuActionElements(this, QStringLiteral("Tools"), tr("Dwell Times"),
                                      [this]() { createDwellspans(); });
}

void Dwellspans::createDwellspans()
{
    DwellspansWidget::open();
}
