/*
 * Turns a drag and drop in the tree into a change of drawing order in the plot. The drag's entry
 * records the current node, and the drop moves that node's object within or between layers before
 * the base class handles the tree's own drop. The rearranged signal follows only when the plot
 * accepted the move; a refused drop leaves the tree as it was.
 */
#include "plotsettings/plotsettingstreewidget.h"
#include "plotsettings/layerorder.h"

#include <qcustomplot.h>

#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

const char* const PlotSettingsTreeWidget::mimeType = "application/x-plotsettingstreewidgetdata";

PlotSettingsTreeWidget::PlotSettingsTreeWidget(QWidget* parent) : QTreeWidget(parent) {}

QObject* PlotSettingsTreeWidget::nodeObject(const QTreeWidgetItem* node)
{
    if (!node) return nullptr;
    return node->data(0, ObjectRole).value<QObject*>();
}

void PlotSettingsTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    m_draggedItem = currentItem();
    event->accept();
}

bool PlotSettingsTreeWidget::moveObject(QTreeWidgetItem* dragged, QTreeWidgetItem* target, bool below)
{
    if (!dragged || !target) return false;
    auto* object = qobject_cast<QCPLayerable*>(nodeObject(dragged));
    if (!object) {
        qDebug() << "Drag item was not layerable?";
        return false;
    }
    QObject* targetObject = nodeObject(target);
    auto* targetLayerable = qobject_cast<QCPLayerable*>(targetObject);
    // A layerable target stands for the layer it is on; otherwise the target itself must be a
    // layer.
    QCPLayer* targetLayer = targetLayerable ? targetLayerable->layer() : qobject_cast<QCPLayer*>(targetObject);
    if (!object->layer() || !targetLayer) {
        qDebug() << "Could not determine drag or drop layer";
        return false;
    }
    // Must happen before the children are listed, so that the object is found among its new
    // siblings.
    if (object->layer() != targetLayer) object->setLayer(targetLayer);

    const QList<QCPLayerable*> children = targetLayer->children();
    const int from = int(children.indexOf(object));
    int to = targetLayerable ? int(children.indexOf(targetLayerable)) : int(children.size());
    if (below) ++to;
    // Taking the object out shifts later siblings down by one. With children A, B, C, dropping A
    // below C gives from 0 and to 3, corrected to 2; dropping C above A gives from 2 and to 0,
    // which needs no correction.
    if (from < to) --to;
    if (to < 0) {
        qDebug() << "Insert index < 0";
        return false;
    }
    moveLayerChild(targetLayer, from, to);
    return true;
}

void PlotSettingsTreeWidget::dropEvent(QDropEvent* event)
{
    QTreeWidgetItem* target = itemAt(event->pos());
    // Only the below-item indicator counts as below, so a drop right on an object places the
    // dragged one above it.
    if (!moveObject(m_draggedItem, target, dropIndicatorPosition() == QAbstractItemView::BelowItem)) {
        event->ignore();
        return;
    }
    QTreeWidget::dropEvent(event);
    emit itemsRearranged();
}

QStringList PlotSettingsTreeWidget::mimeTypes() const
{
    return QTreeWidget::mimeTypes() << QString::fromLatin1(mimeType);
}

QMimeData* PlotSettingsTreeWidget::mimeData(const QList<QTreeWidgetItem*> items) const
{
    QMimeData* data = QTreeWidget::mimeData(items);
    // The base class returns null when there is nothing to drag, hence the guard. Only the first
    // item's text is stored.
    if (data && !items.isEmpty()) data->setData(QString::fromLatin1(mimeType), items.first()->text(0).toLocal8Bit());
    return data;
}

bool PlotSettingsTreeWidget::dropMimeData(QTreeWidgetItem* parent, int index, const QMimeData* data,
                                          Qt::DropAction action)
{
    return QTreeWidget::dropMimeData(parent, index, data, action);
}

Qt::DropActions PlotSettingsTreeWidget::supportedDropActions() const
{
    return QTreeWidget::supportedDropActions();
}
