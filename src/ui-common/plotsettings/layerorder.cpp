#include "plotsettings/layerorder.h"

void setLayerChildOrder(QCPLayer* layer, const QList<QCPLayerable*>& order)
{
    if (!layer) return;
    const QList<QCPLayerable*> current = layer->children();
    if (current.size() != order.size()) return;
    int first = 0;
    while (first < order.size() && current.at(first) == order.at(first)) ++first;
    // Each setLayer sends the child to the end of the list, so going through the rest of the new
    // order leaves the list in that order behind the untouched prefix.
    for (int i = first; i < order.size(); ++i) order.at(i)->setLayer(layer);
}

void moveLayerChild(QCPLayer* layer, int from, int to)
{
    if (!layer) return;
    QList<QCPLayerable*> order = layer->children();
    if (from < 0 || from >= order.size()) return;
    QCPLayerable* moved = order.takeAt(from);
    order.insert(qBound(0, to, int(order.size())), moved);
    setLayerChildOrder(layer, order);
}
