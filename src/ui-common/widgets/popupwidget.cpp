/*
 * Draws a speech bubble in a translucent pop-up window. The constructor lays out a spacer that
 * keeps room for the arrow, and setWidget adds the content next to it. pointTo then chooses the
 * side, orders the two, builds the outline, and places and shows the window. paintEvent only fills
 * the outline that pointTo left behind.
 */
#include "widgets/popupwidget.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QShortcut>

PopupWidget::PopupWidget(QWidget* parent, int width, int height, ArrowType arrowType)
    : QDialog(parent), m_width(width), m_height(height), m_arrowType(arrowType), m_spacer(new QWidget(this))
{
    QDialog::resize(width, height);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    // Leaves the pixels outside the outline see-through, so that the arrow stands out from the
    // body.
    setAttribute(Qt::WA_TranslucentBackground);
    m_spacer->setProperty("spacer", true);
    if (arrowType == VerticalArrow) {
        m_layout = new QVBoxLayout(this);
        // The spacer takes its height once, here, while pointTo reads arrowHeight at each call.
        // The two have to agree for the content to stay clear of the arrow.
        m_spacer->setFixedHeight(arrowHeight);
        m_spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        m_layout = new QHBoxLayout(this);
        m_spacer->setFixedWidth(arrowWidth);
        m_spacer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    m_layout->addWidget(m_spacer);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    auto* ret = new QShortcut(QKeySequence(Qt::Key_Return), this);
    ret->setContext(Qt::WindowShortcut);
    connect(ret, &QShortcut::activated, this, &QDialog::accept);
}

void PopupWidget::resize(const QSize& size)
{
    resize(size.width(), size.height());
}

// Hides QWidget::resize, which is not virtual. A call through a QWidget pointer bypasses this
// method and leaves m_width and m_height, from which pointTo places the window, as they were.
void PopupWidget::resize(int width, int height)
{
    m_width = width;
    m_height = height;
    QDialog::resize(width, height);
}

void PopupWidget::setDeleteOnDismissed(bool on)
{
    m_deleteOnDismissed = on;
    // Dropping the old connections first keeps repeated calls from stacking them; on the first
    // call there are none and this does nothing. deleteLater is used because the signals are
    // emitted from inside the dialog's own code.
    disconnect(m_acceptedDelete);
    disconnect(m_rejectedDelete);
    if (on) {
        m_acceptedDelete = connect(this, &QDialog::accepted, this, &QObject::deleteLater);
        m_rejectedDelete = connect(this, &QDialog::rejected, this, &QObject::deleteLater);
    }
}

void PopupWidget::setWidget(QWidget* widget)
{
    if (!widget) return;
    m_layout->addWidget(widget);
    m_content = widget;
}

void PopupWidget::pointTo(const QPoint& pos)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 0;
    m_outline = QPainterPath();
    QPoint windowPos(pos);
    if (m_arrowType == VerticalArrow) {
        // Takes both widgets out of the layout without deleting them, so that they can go back in
        // the order the arrow's side requires.
        m_layout->removeWidget(m_spacer);
        if (m_content) m_layout->removeWidget(m_content);
        const QRectF r(rect());
        const double halfW = width() / 2.0;
        const double a = arrowWidth, b = arrowHeight;
        // QRect's right and bottom are one less than left + width; the outline follows them.
        const double left = rect().left(), top = rect().top(), right = rect().right(), bottom = rect().bottom();
        Q_UNUSED(r);
        if (pos.y() > screenHeight / 2) {
            // For a 400 by 300 pop-up and the point (500, 800) on a screen 1080 high, 800 is over
            // 540, so the window goes to (300, 500). The tip is drawn at (199, 299) in the window,
            // just above the point.
            windowPos = QPoint(pos.x() - m_width / 2, pos.y() - m_height);
            m_outline.moveTo(left, top);
            m_outline.lineTo(right, top);
            m_outline.lineTo(right, bottom - b);
            m_outline.lineTo(right - halfW + a / 2, bottom - b);
            m_outline.lineTo(right - halfW, bottom);
            m_outline.lineTo(right - halfW - a / 2, bottom - b);
            m_outline.lineTo(left, bottom - b);
            m_outline.lineTo(left, top);
            if (m_content) m_layout->addWidget(m_content);
            m_layout->addWidget(m_spacer);
        } else {
            // For the point (500, 200) the same pop-up goes to (300, 200) with its tip at (200,
            // 0), exactly on the point; the body starts 30 pixels lower.
            windowPos = QPoint(pos.x() - m_width / 2, pos.y());
            m_outline.moveTo(left, top + b);
            m_outline.lineTo(left + halfW - a / 2, top + b);
            m_outline.lineTo(left + halfW, top);
            m_outline.lineTo(left + halfW + a / 2, top + b);
            m_outline.lineTo(right, top + b);
            m_outline.lineTo(right, bottom);
            m_outline.lineTo(left, bottom);
            m_outline.lineTo(left, top + b);
            m_layout->addWidget(m_spacer);
            if (m_content) m_layout->addWidget(m_content);
        }
    }
    move(windowPos);
    show();
    // The position was worked out from this size, so it is applied again once the window is shown.
    QDialog::resize(m_width, m_height);
}

void PopupWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(m_outline, palette().brush(palette().currentColorGroup(), QPalette::Window));
}
