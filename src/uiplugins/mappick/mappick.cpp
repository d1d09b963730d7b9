#include "mappick.h"

#include "mappickwidget.h"

#include "uitools/uitoolframe.h"

Mappick::Mappick()
    : PluginInterface(uitool::toolMetaData(
          QStringLiteral("Mappick"),
          QStringLiteral("Picks selections on a heat map of all channels around each sample.")))
{
}

QObject* Mappick::create()
{
    return OstrelPlugin::newInstance<Mappick>();
}

UIElements Mappick::createUIElements()
{
    return uitool::menuActionElements(this, QStringLiteral("Selections"), tr("Heatmap Selector"),
                                      [this]() { createMappick(); });
}

void Mappick::createMappick()
{
    auto* window = new MappickWidget(nullptr);
    uitool::makeToolWindow(window, tr("Heatmap Selector"), true);
    uitool::showToolWindow(window);
}
