#pragma once

#include "ostrelui_global.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QLabel;
class OverlayButton;
struct Task;

// The ring of one task's overlay: a clockwise sweep from 12 o'clock by the percentage, with a hole
// coloured by the state.
class OSTREL_UI_COMMON_EXPORT TaskProgressWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
public:
    enum TaskState { Neutral = 0, Red = 1, Green = 2 };

    explicit TaskProgressWidget(QWidget* parent = nullptr);

    double progress() const { return m_progress; }
    // Both repaint at once; neither emits progressChanged.
    void setProgress(double percent);
    void setState(TaskState state);
    TaskState state() const { return m_state; }

signals:
    void progressChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_progress = 0.0;
    TaskState m_state = Neutral;
    double m_ringFraction = 0.8;
    double m_holeFraction = 0.7;
};

// One task's overlay at the bottom right of the main window's central area: the ring, the task's
// title in bold and its latest message, and a close button that hides it until the next update.
class OSTREL_UI_COMMON_EXPORT TaskWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TaskWidget(QWidget* parent = nullptr);

    void update(const Task* task);
    int index() const { return m_index; }
    QString title() const;
    QString message() const;
    TaskProgressWidget* ring() const { return m_ring; }
    OverlayButton* closeButton() const { return m_close; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void updatePosition();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_index = 0;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    TaskProgressWidget* m_ring = nullptr;
    OverlayButton* m_close = nullptr;
};

// Follows the session's task registry and keeps one overlay per running task over the area widget:
// created hidden (faded in unless the task says "task_not_animated"), shown while the task has a
// message or a progress, slid out of the area 5 s after the task is cleared.
class OSTREL_UI_COMMON_EXPORT OstrelProgressManager : public QObject
{
    Q_OBJECT
public:
    explicit OstrelProgressManager(QWidget* area);

    TaskWidget* widgetFor(QObject* obj) const { return m_widgets.value(obj); }
    int overlayCount() const { return int(m_widgets.size()); }

    // For tests: the wait before a cleared task's overlay slides out (5000 ms).
    void setClearDelay(int ms) { m_clearDelay = ms; }

public slots:
    void createNewTaskWidget(QObject* obj);
    void updateTask(QObject* obj);
    void clearTask(QObject* obj);

private:
    QPointer<QWidget> m_area;
    // Guarded: the area (and with it every overlay) may go first.
    QMap<QObject*, QPointer<TaskWidget>> m_widgets;
    int m_clearDelay = 5000;
};
