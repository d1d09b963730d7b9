#include "widgets/overlaymessage.h"

#include "commonui/commonui.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyleOption>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {
int iconCode(OverlayMessage::MessageType type)
{
    switch (type) {
    case OverlayMessage::Info: return 0xF05A;
    case OverlayMessage::Question: return 0xF059;
    default: return 0xF071;
    }
}
} // namespace

OverlayMessage::OverlayMessage(QWidget* parent, MessageType type, QString text, int timeoutSeconds,
                               float widthFraction, int height, int bottomMargin)
    : QFrame(parent), m_widthFraction(widthFraction), m_height(height), m_bottomMargin(bottomMargin), m_type(type),
      m_timeout(timeoutSeconds)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const int parentWidth = parent ? parent->width() : 0;
    setFixedSize(int(parentWidth * widthFraction), height);

    m_layout = new QHBoxLayout(this);
    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(CUI().icon(iconCode(type)).pixmap(25, 25));
    m_layout->addWidget(iconLabel);
    m_textLabel = new QLabel(text, this);
    m_layout->addWidget(m_textLabel);
    auto* filler = new QWidget(this);
    filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_layout->addWidget(filler);
    m_closeButton = new QPushButton(this);
    m_closeButton->setIcon(CUI().icon(0xF00D));
    m_closeButton->setStyleSheet(QStringLiteral("QPushButton { border: none; } QPushButton:focus { border: 1px; }"));
    m_layout->addWidget(m_closeButton);

    setProperty("ostrel_type", QStringLiteral("OverlayMessage"));
    installEventFilter(this);
    if (parent) parent->installEventFilter(this);

    connect(m_closeButton, &QPushButton::clicked, this, [this] {
        hide();
        deleteLater();
    });
    if (timeoutSeconds > 0) QTimer::singleShot(timeoutSeconds * 1000, m_closeButton, &QPushButton::click);
}

QString OverlayMessage::message() const
{
    return m_textLabel->text();
}

bool OverlayMessage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this || watched == parent()) {
        const QEvent::Type t = event->type();
        if (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show) updatePosition();
    }
    return QFrame::eventFilter(watched, event);
}

void OverlayMessage::updatePosition()
{
    QWidget* parent = parentWidget();
    // Placing resizes the banner, whose own resize comes back here and centres it at its new width;
    // the depth bound only guards against a parent that keeps resizing in answer.
    if (!parent || m_placing > 3) return;
    ++m_placing;
    const QRect p = parent->rect();
    const int left = int(p.width() * 0.5 - width() * 0.5);
    const int top = p.height() - m_bottomMargin - height();
    // Its share of the parent's width, or more where its text and buttons need it (up to the parent's
    // width less a small margin each side), so that a long message shows whole where there is room.
    const int needed = std::min(m_layout ? m_layout->sizeHint().width() : 0, p.width() - 8);
    const int w = std::max(int(p.width() * m_widthFraction), needed);
    setFixedSize(w, m_height);
    setGeometry(left, top, w, m_height);
    raise();
    --m_placing;
}

void OverlayMessage::setMessage(const QString& text)
{
    m_textLabel->setText(text);
}

void OverlayMessage::setCloseButtonVisible(bool visible)
{
    m_closeButton->setVisible(visible);
}

void OverlayMessage::addButton(QWidget* button)
{
    if (!button) return;
    m_layout->insertWidget(m_layout->indexOf(m_closeButton), button);
}

void OverlayMessage::showBriefly(int howLongInSeconds)
{
    if (isVisible()) return;
    show();
    QTimer::singleShot(howLongInSeconds * 1000, this, &QWidget::hide);
}

void OverlayMessage::paintEvent(QPaintEvent*)
{
    // No frame line of its own: the background comes from the theme's rules, which a QFrame
    // subclass only draws through the style's panel primitive.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void OverlayMessage::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    updatePosition();
}

void OverlayMessage::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    updatePosition();
}
