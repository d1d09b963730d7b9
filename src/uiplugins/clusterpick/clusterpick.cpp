#include "clusterpick.h"

#include "selectionkmwidget.h"

#include "uitools/uitoolframe.h"

Clusterpick::Clusterpick()
    : PluginInterface(uitool::toolMetaData(
          QStringLiteral("Clusterpick"),
          QStringLiteral("Sorts selections into groups by k-means clustering of their results.")))
{
}

QObject* Clusterpick::create()
{
    return OstrelPlugin::newInstance<Clusterpick>();
}

UIElements Clusterpick::createUIElements()
{
    return uitool::menuActionElements(this, QStringLiteral("Selections"), tr("K-Means Clustering"),
                                      [this]() { createClusterpick(); });
}

void Clusterpick::createClusterpick()
{
    auto* window = new SelectionKMWidget(nullptr);
    uitool::makeToolWindow(window, tr("K-Means Clustering"), true);
    uitool::showToolWindow(window);
}
