#include "timeseries/lasersyncitem.h"

SampleSyncItem::SampleSyncItem(QCustomPlot* plot)
    : QCPItemLine(plot)
{
}

void SampleSyncItem::draw(QCPPainter* painter)
{
    QCPItemLine::draw(painter);
    const QCPVector2D from(start->pixelPosition());
    const QCPVector2D to(end->pixelPosition());
    if ((to - from).lengthSquared() == 0.0) return;
    // The point of the arrow shows where the sample's own alignment places it.
    const QCPLineEnding spike(QCPLineEnding::esSpikeArrow, 8, 10);
    painter->setPen(mainPen());
    painter->setBrush(Qt::NoBrush);
    spike.draw(painter, to, to - from);
}
