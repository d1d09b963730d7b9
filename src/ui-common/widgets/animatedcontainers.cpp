/*
 * Three widgets that change what they show by covering, unfolding or sliding. The light box
 * watches its parent through an event filter and paints a snapshot that it takes when shown or
 * when the parent resizes. The section runs one animation group forwards to open and backwards to
 * close, between heights that setContentLayout() has to set first. The stacked widget leads its
 * slide requests into slideInWidget(), which holds m_active until animationDoneSlot() has made the
 * new page current.
 */
#include "widgets/animatedcontainers.h"

#include <QChildEvent>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QToolButton>

QLightBoxWidget::QLightBoxWidget(QWidget* parent, bool wholeWindow)
    : QWidget(wholeWindow && parent ? parent->window() : parent)
{
    // The overlay learns of resizes and new children through this filter; with wholeWindow the
    // parent is the window, so the window is watched.
    if (parentWidget()) parentWidget()->installEventFilter(this);
    hide();
}

void QLightBoxWidget::updateSelf()
{
    QWidget* target = parentWidget();
    // show() below leads to showEvent() and back here, and m_busy ends that loop.
    if (m_busy || !target) return;
    m_busy = true;
    // Hidden while grabbing, or the snapshot would contain the overlay and darken with each
    // update.
    hide();
    resize(target->size());
    m_snapshot = target->grab(QRect(QPoint(0, 0), target->size()));
    show();
    m_busy = false;
}

void QLightBoxWidget::showEvent(QShowEvent* event)
{
    updateSelf();
    QWidget::showEvent(event);
}

void QLightBoxWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), m_snapshot);
    // Alpha 220 of 255 makes the black about 86 percent opaque. The rectangle reaches one pixel
    // beyond each edge, so its outline falls outside the widget.
    painter.setBrush(QColor(0, 0, 0, 220));
    painter.drawRect(-1, -1, width() + 2, height() + 2);
    painter.end();
    QWidget::paintEvent(event);
}

bool QLightBoxWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent()) {
        if (event->type() == QEvent::ChildAdded) {
            auto* added = static_cast<QChildEvent*>(event)->child();
            // Setting the parent again below also raises ChildAdded, for the overlay itself; the
            // first test stops that from repeating.
            if (added != this && added->isWidgetType()) {
                // Re-parenting puts the overlay above the new child (and, as Qt does, hides it).
                QWidget* target = parentWidget();
                setParent(nullptr);
                setParent(target);
            }
        } else if (event->type() == QEvent::Resize && isVisible()) {
            updateSelf();
        }
    }
    return QWidget::eventFilter(watched, event);
}

SectionWidget::SectionWidget(QWidget* parent, const QString& title, int animationDuration)
    : QWidget(parent), m_toggle(new QToolButton(this)), m_line(new QFrame(this)), m_content(new QScrollArea(this)),
      m_layout(new QGridLayout(this)), m_duration(animationDuration)
{
    m_toggle->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    m_toggle->setText(title);
    m_toggle->setCheckable(true);
    m_toggle->setChecked(false);

    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);
    m_line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    m_content->setStyleSheet(QStringLiteral("QScrollArea { border: none; }"));
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_content->setMinimumHeight(0);
    m_content->setMaximumHeight(0);

    // The order matters: setContentLayout() reaches these by index, 0 and 1 for the section's own
    // height limits and 2 for the content's.
    m_animation.addAnimation(new QPropertyAnimation(this, "minimumHeight"));
    m_animation.addAnimation(new QPropertyAnimation(this, "maximumHeight"));
    m_animation.addAnimation(new QPropertyAnimation(m_content, "maximumHeight"));

    m_layout->setVerticalSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_toggle, 0, 0, 1, 1, Qt::AlignLeft);
    m_layout->addWidget(m_line, 0, 2, 1, 1);
    m_layout->addWidget(m_content, 1, 0, 1, 3);

    connect(m_toggle, &QToolButton::clicked, this, [this](bool checked) {
        m_toggle->setArrowType(checked ? Qt::DownArrow : Qt::RightArrow);
        m_animation.setDirection(checked ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        m_animation.start();
    });
}

void SectionWidget::setTitle(const QString& title)
{
    m_toggle->setText(title);
}

void SectionWidget::setContentLayout(QLayout* layout)
{
    if (!layout) return;
    // A widget refuses a second layout while it has one, so the old one must go first.
    delete m_content->layout();
    m_content->setLayout(layout);
    // What remains is the height without content. With a hint of 30, a closed content area
    // (maximum 0) and a layout of 120, the section moves between 30 and 150.
    const int collapsed = sizeHint().height() - m_content->maximumHeight();
    const int content = layout->sizeHint().height();
    for (int i = 0; i < 2; ++i) {
        auto* a = static_cast<QPropertyAnimation*>(m_animation.animationAt(i));
        a->setDuration(m_duration);
        a->setStartValue(collapsed);
        a->setEndValue(collapsed + content);
    }
    auto* last = static_cast<QPropertyAnimation*>(m_animation.animationAt(2));
    last->setDuration(m_duration);
    last->setStartValue(0);
    last->setEndValue(content);
}

SlidingStackedWidget::SlidingStackedWidget(QWidget* parent) : QStackedWidget(parent)
{
}

void SlidingStackedWidget::slideInNext()
{
    const int now = currentIndex();
    // With wrapping on, the index after the last page is count(), which slideInIndex() folds back
    // to 0.
    if (m_wrap || now < count() - 1) slideInIndex(now + 1, Automatic);
}

void SlidingStackedWidget::slideInPrevious()
{
    const int now = currentIndex();
    if (m_wrap || now > 0) slideInIndex(now - 1, Automatic);
}

void SlidingStackedWidget::slideInIndex(int index, Direction direction)
{
    const int n = count();
    if (n == 0) return; // no page to slide to (and no modulus of zero)
    if (index > n - 1) {
        direction = m_vertical ? EnterFromBelow : EnterFromRight;
        index = index % n;
    } else if (index < 0) {
        direction = m_vertical ? EnterFromAbove : EnterFromLeft;
        // The remainder of a negative number is negative in C++, hence the added n: with 3 pages,
        // -1 becomes 2. The direction is overridden so that a wrap still appears to move on the
        // same way.
        index = ((index % n) + n) % n;
    }
    slideInWidget(widget(index), direction);
}

void SlidingStackedWidget::slideInWidget(QWidget* next, Direction direction)
{
    if (m_active) return;
    const int nextIndex = next ? indexOf(next) : -1;
    if (nextIndex < 0) return; // not one of the pages
    m_active = true;
    const int now = currentIndex();
    if (now == nextIndex) {
        m_active = false;
        return;
    }
    Direction hint = now < nextIndex ? (m_vertical ? EnterFromBelow : EnterFromRight)
                                     : (m_vertical ? EnterFromAbove : EnterFromLeft);
    if (direction == Automatic) direction = hint;

    const int w = frameRect().width();
    const int h = frameRect().height();
    next->setGeometry(0, 0, w, h);
    // The old page moves by (dx, -dy) and the new one starts its animation at (-dx, dy). With a
    // width of 400, EnterFromRight gives dx = -400: the new page travels from x 400 to 0, the old
    // one from 0 to -400.
    int dx = 0, dy = 0;
    switch (direction) {
    case EnterFromLeft: dx = w; break;
    case EnterFromRight: dx = -w; break;
    case EnterFromBelow: dy = h; break;
    case EnterFromAbove: dy = -h; break;
    default: break;
    }
    QWidget* current = widget(now);
    const QPoint pNext = next->pos();
    const QPoint pNow = current ? current->pos() : QPoint();
    // Kept because the slide leaves the old page displaced; animationDoneSlot() moves it back.
    m_pNow = pNow;
    next->move(pNext.x() - dx, pNext.y() - dy);
    next->show();
    next->raise();

    auto* group = new QParallelAnimationGroup(this);
    if (current) {
        auto* out = new QPropertyAnimation(current, "pos");
        out->setDuration(m_speed);
        out->setEasingCurve(m_easing);
        out->setStartValue(pNow);
        out->setEndValue(QPoint(pNow.x() + dx, pNow.y() - dy));
        group->addAnimation(out);
    }
    auto* in = new QPropertyAnimation(next, "pos");
    in->setDuration(m_speed);
    in->setEasingCurve(m_easing);
    in->setStartValue(QPoint(pNext.x() - dx, pNext.y() + dy));
    in->setEndValue(pNext);
    group->addAnimation(in);
    connect(group, &QParallelAnimationGroup::finished, this, &SlidingStackedWidget::animationDoneSlot);
    // Both indices have to be set before the group starts, as animationDoneSlot() reads them.
    m_next = nextIndex;
    m_now = now;
    // The group is released once it has run.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void SlidingStackedWidget::animationDoneSlot()
{
    setCurrentIndex(m_next);
    if (QWidget* old = widget(m_now)) {
        old->hide();
        old->move(m_pNow);
    }
    // Cleared before the signal, so a listener can start the next slide from it.
    m_active = false;
    emit animationFinished();
}
