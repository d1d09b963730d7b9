#pragma once

#include "ostrelui_global.h"

#include <QEasingCurve>
#include <QParallelAnimationGroup>
#include <QPixmap>
#include <QPoint>
#include <QStackedWidget>
#include <QWidget>

class QScrollArea;
class QToolButton;
class QFrame;
class QGridLayout;

// Covers a widget (or its whole window) with a darkened snapshot of it, on which the caller lays
// a message or buttons. Follows the target's size while shown; a new child of the target hides it.
class OSTREL_UI_COMMON_EXPORT QLightBoxWidget : public QWidget
{
    Q_OBJECT
public:
    QLightBoxWidget(QWidget* parent, bool wholeWindow = false);

    bool eventFilter(QObject* watched, QEvent* event) override;
    QPixmap snapshot() const { return m_snapshot; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateSelf();

    QPixmap m_snapshot;
    bool m_busy = false;
};

// A collapsible section: a toggle button with an arrow over a content area that opens to its
// content's height and closes again with an animation.
class OSTREL_UI_COMMON_EXPORT SectionWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SectionWidget(QWidget* parent = nullptr, const QString& title = QString(), int animationDuration = 300);

    // Replaces (and deletes) the content layout and fixes the heights the animation runs between.
    void setContentLayout(QLayout* layout);
    void setTitle(const QString& title);
    // Used from the next setContentLayout on.
    void setAnimationDuration(int ms) { m_duration = ms; }

    QToolButton* toggleButton() const { return m_toggle; }
    QScrollArea* contentArea() const { return m_content; }

private:
    QToolButton* m_toggle;
    QFrame* m_line;
    QScrollArea* m_content;
    QGridLayout* m_layout;
    QParallelAnimationGroup m_animation;
    int m_duration;
};

// A stacked widget that changes pages by sliding the old page out and the new one in. A slide asked
// for while one runs is dropped.
class OSTREL_UI_COMMON_EXPORT SlidingStackedWidget : public QStackedWidget
{
    Q_OBJECT
public:
    enum Direction { EnterFromLeft, EnterFromRight, EnterFromBelow, EnterFromAbove, Automatic };
    Q_ENUM(Direction)

    explicit SlidingStackedWidget(QWidget* parent = nullptr);

    bool isSliding() const { return m_active; }

signals:
    void animationFinished();

public slots:
    void setSpeed(int speed) { m_speed = speed; }
    void setAnimation(QEasingCurve::Type animationType) { m_easing = animationType; }
    void setVerticalMode(bool vertical = true) { m_vertical = vertical; }
    void setWrap(bool wrap) { m_wrap = wrap; }
    void slideInNext();
    void slideInPrevious();
    // With no page, and for a widget that is no page of the stack, nothing happens.
    void slideInIndex(int index, Direction direction = Automatic);
    void slideInWidget(QWidget* widget, Direction direction = Automatic);

protected slots:
    void animationDoneSlot();

private:
    int m_speed = 500;
    QEasingCurve::Type m_easing = QEasingCurve::OutBack;
    bool m_vertical = false;
    bool m_wrap = false;
    int m_now = 0;
    int m_next = 0;
    QPoint m_pNow;
    bool m_active = false;
};
