/*
 * Hands the painting of each row to the step found in the row's display value, and falls back to
 * the standard item painting when there is none.
 */
#include "ptactiondelegate.h"

#include "../ptaction.h"

#include <QDebug>

PTActionDelegate::PTActionDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void PTActionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSharedPointer<PTAction> action = index.data(Qt::DisplayRole).value<QSharedPointer<PTAction>>();
    if (!action) {
        qDebug() << "Couldn't cast to PTAction";
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    action->paint(painter, option, option.palette);
}

QSize PTActionDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // The cast drops the fraction: a hint of 17 pixels gives 35.7, so 35.
    s.setHeight(static_cast<int>(s.height() * 2.1));
    return s;
}
