// The plot state: the whole look and content of a plot as one map, and applying such a map.

#include "plotting/ostrelcustomplot.h"

QVariantMap OstrelCustomPlot::toVariantMap(IOFeatures features) const
{
    Q_UNUSED(features)
    return QVariantMap();
}

void OstrelCustomPlot::restoreFromMap(const QVariantMap& map)
{
    Q_UNUSED(map)
    replot();
}
