/*
 * Shows the stored pen as a horizontal sample line, inset six pixels at both ends and painted over
 * the ordinary button face; setting another pen repaints it immediately.
 */
#include "plotting/penbutton.h"

#include <QPainter>

PenButton::PenButton(QWidget* parent)
    : QToolButton(parent)
{
}

PenButton::PenButton(const QPen& pen, QWidget* parent)
    : QToolButton(parent)
    , m_pen(pen)
{
    setText(QString());
}

void PenButton::setPen(const QPen& pen)
{
    m_pen = pen;
    repaint();
}

void PenButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setPen(m_pen);
    const QRect r = rect();
    const int y = r.center().y();
    painter.drawLine(QPoint(r.left() + 6, y), QPoint(r.right() - 6, y));
}
