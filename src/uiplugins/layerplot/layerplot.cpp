#include "layerplot.h"

#include "layerplotwidget.h"

#include "uitools/uitoolframe.h"

Layerplot::Layerplot()
    : PluginInterface(uitool::toolMetaData(QStringLiteral("Stacked Plot"),
                                           QStringLiteral("Shows a stacked plot in a hovering window")))
{
}

QObject* Layerplot::create()
{
    return OstrelPlugin::newInstance<Layerplot>();
}

UIElements Layerplot::createUIElements()
{
    return uitool::menuActionElements(this, QStringLiteral("Visualization"), tr("Stacked Plot"),
                                      [this]() { createLayerplot(); });
}

void Layerplot::createLayerplot()
{
    auto* window = new LayerplotWidget(nullptr);
    uitool::showToolWindow(window);
}
