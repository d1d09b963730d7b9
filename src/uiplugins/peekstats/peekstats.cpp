#include "peekstats.h"

#include "peekstatswidget.h"

#include "uitools/uitoolframe.h"

Peekstats::Peekstats()
    : PluginInterface(uitool::toolMetaData(QStringLiteral("Hover Stats"),
                                           QStringLiteral("Shows summary stats in a hovering window.")))
{
}

QObject* Peekstats::create()
{
    return OstrelPlugin::newInstance<Peekstats>();
}

UIElements Peekstats::createUIElements()
{
    return uitool::menuActionElements(this, QStringLiteral("Visualization"), tr("Hover Stats"),
                                      [this]() { createPeekstats(); });
}

void Peekstats::createPeekstats()
{
    auto* window = new PeekstatsWidget(nullptr);
    uitool::makeToolWindow(window, tr("Hover Stats"), true);
    // Room for the five rows of statistics and a strip plot of a group's selections below them.
    uitool::showToolWindow(window, QSize(380, 520));
}
