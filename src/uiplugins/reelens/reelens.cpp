#include "reelens.h"

#include "reelenswidget.h"

#include "uitools/uitoolframe.h"

Reelens::Reelens() : PluginInterface(uitool::toolMetaData(QStringLiteral("Reelens"), QStringLiteral("Reelens for ostrel 4."), QString()))
{
}

QObject* Reelens::create()
{
    return OstrelPlugin::newInstance<Reelens>();
}

UIElements Reelens::createUIElements()
{
    return uitool::menuActionElements(this, QStringLiteral("Visualization"), tr("Reelens"), []() {
        auto* window = new ReelensWidget();
        // Wide enough for the fourteen element ticks, high enough for decades of normalised values.
        uitool::showToolWindow(window, QSize(780, 560));
    });
}
