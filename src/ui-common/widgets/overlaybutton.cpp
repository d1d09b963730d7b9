#include "widgets/overlaybutton.h"

#include <QDebug>
#include <QEvent>

QPoint overlay::anchoredPosition(int anchor, const QRect& r, int w, int h, int x, int y)
{
    // The right and bottom anchors measure from the rectangle's width and height.
    switch (anchor) {
    case OverlayButton::TopLeft: return QPoint(r.left() + x, r.top() + y);
    case OverlayButton::TopRight: return QPoint(r.width() - x - w, y);
    case OverlayButton::BottomLeft: return QPoint(x, r.height() - y - h);
    case OverlayButton::BottomRight: return QPoint(r.width() - x - w, r.height() - y - h);
    case OverlayButton::Centre: return QPoint(r.width() / 2 - w / 2, r.height() / 2 - h / 2);
    default: return QPoint(x, y);
    }
}

namespace {

template <typename W>
void placeOverlay(W* self, int anchor, int x, int y, const QRect& parentRect, const char* function)
{
    QWidget* parent = qobject_cast<QWidget*>(self->parent());
    if (!parent) {
        qDebug() << function << "Couldn't cast parent to QWidget..!?";
        return;
    }
    const QRect r = parentRect.isEmpty() ? parent->rect() : parentRect;
    self->move(overlay::anchoredPosition(anchor, r, self->width(), self->height(), x, y));
}

} // namespace

OverlayButton::OverlayButton(QWidget* parent, OverlayAnchor anchor, int x, int y)
    : QToolButton(parent), m_anchor(anchor), m_x(x), m_y(y)
{
}

void OverlayButton::setPadding(int x, int y)
{
    m_x = x;
    m_y = y;
    updatePosition();
}

void OverlayButton::updatePosition(const QRect& parentRect)
{
    m_reference = parentRect;
    placeOverlay(this, m_anchor, m_x, m_y, parentRect, Q_FUNC_INFO);
}

void OverlayButton::placeAgain()
{
    placeOverlay(this, m_anchor, m_x, m_y, m_reference, Q_FUNC_INFO);
}

bool OverlayButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) placeAgain();
    return QToolButton::eventFilter(watched, event);
}

void OverlayButton::resizeEvent(QResizeEvent* event)
{
    QToolButton::resizeEvent(event);
    placeAgain();
}

void OverlayButton::showEvent(QShowEvent* event)
{
    QToolButton::showEvent(event);
    placeAgain();
}

OverlayWidget::OverlayWidget(QWidget* parent, OverlayAnchor anchor, int x, int y)
    : QWidget(parent), m_anchor(anchor), m_x(x), m_y(y)
{
}

void OverlayWidget::setPadding(int x, int y)
{
    m_x = x;
    m_y = y;
    updatePosition();
}

void OverlayWidget::updatePosition(const QRect& parentRect)
{
    placeOverlay(this, m_anchor, m_x, m_y, parentRect, Q_FUNC_INFO);
}

bool OverlayWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) updatePosition();
    return QWidget::eventFilter(watched, event);
}

void OverlayWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updatePosition();
}

void OverlayWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updatePosition();
}
