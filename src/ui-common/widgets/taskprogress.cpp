#include "widgets/taskprogress.h"

#include "commonui/commonui.h"
#include "sessionmanager.h"
#include "task.h"
#include "widgets/overlaybutton.h"

#include <QDebug>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr int kWidth = 300;
constexpr int kHeight = 50;
} // namespace

TaskProgressWidget::TaskProgressWidget(QWidget* parent) : QWidget(parent)
{
    setFixedSize(50, 50);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TaskProgressWidget::setProgress(double percent)
{
    m_progress = percent;
    repaint();
}

void TaskProgressWidget::setState(TaskState state)
{
    m_state = state;
    repaint();
}

void TaskProgressWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double m = r.width() * (1.0 - m_ringFraction) * 0.5;
    r.adjust(m, m, -m, -m);
    const double d = r.width();

    const QColor sweep(110, 190, 235);
    painter.setBrush(sweep);
    painter.setPen(sweep);
    // A NaN or infinite progress draws no sweep rather than an undefined span.
    const double span = std::isfinite(m_progress) ? std::trunc(-m_progress * 360.0 * 16.0 / 100.0) : 0.0;
    if (span != 0.0 && std::abs(span) < 1e9) painter.drawPie(r, 1440, int(span));

    QBrush hole;
    switch (m_state) {
    case Red: hole = QColor(200, 20, 20); break;
    case Green: hole = QColor(0, 200, 50); break;
    default: hole = palette().brush(palette().currentColorGroup(), QPalette::Window); break;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(hole);
    const double radius = d * m_holeFraction * 0.5;
    painter.drawEllipse(r.center(), radius, radius);
}

TaskWidget::TaskWidget(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_ring = new TaskProgressWidget(this);
    row->addWidget(m_ring);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    m_title = new QLabel(this);
    m_title->setStyleSheet(QStringLiteral("font: bold 14px;"));
    m_message = new QLabel(this);
    // Two lines of the message fit below the title in the overlay's 50 pixels (at the theme's own
    // size the second line of a common message such as "Finished loading agilent sample data" was cut).
    m_message->setStyleSheet(QStringLiteral("font: 12px;"));
    m_message->setWordWrap(true);
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    row->addLayout(texts);

    m_close = new OverlayButton(this, OverlayButton::TopRight, 5, 5);
    m_close->setIcon(CUI().icon(0xF00D));
    m_close->setFixedSize(15, 15);
    connect(m_close, &QToolButton::clicked, this, &QWidget::hide);

    if (parent) parent->installEventFilter(this);
}

QString TaskWidget::title() const
{
    return m_title->text();
}

QString TaskWidget::message() const
{
    return m_message->text();
}

void TaskWidget::update(const Task* task)
{
    if (!task) return;
    m_index = task->index;
    m_title->setText(task->title);
    m_message->setText(task->message);
    m_ring->setProgress(task->progress);
    m_ring->setState(TaskProgressWidget::Neutral);
    raise();
}

void TaskWidget::updatePosition()
{
    QWidget* parent = qobject_cast<QWidget*>(this->parent());
    if (!parent) {
        qDebug() << Q_FUNC_INFO << "Couldn't cast parent to QWidget..!?";
        return;
    }
    setGeometry(parent->width() - kWidth, parent->height() - (m_index + 1) * kHeight, kWidth, kHeight);
}

bool TaskWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) updatePosition();
    return QWidget::eventFilter(watched, event);
}

void TaskWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawRect(0, 0, width(), height());
    painter.end();
    QWidget::paintEvent(event);
}

void TaskWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_close->updatePosition(rect());
}

OstrelProgressManager::OstrelProgressManager(QWidget* area) : QObject(nullptr), m_area(area)
{
    SessionManager* session = &Session();
    connect(session, &SessionManager::taskRegistered, this, &OstrelProgressManager::createNewTaskWidget,
            Qt::QueuedConnection);
    connect(session, &SessionManager::taskChanged, this, &OstrelProgressManager::updateTask, Qt::QueuedConnection);
    connect(session, &SessionManager::taskCleared, this, &OstrelProgressManager::clearTask, Qt::QueuedConnection);
}

void OstrelProgressManager::createNewTaskWidget(QObject* obj)
{
    const Task* task = Session().task(obj);
    if (!task || !m_area) return;
    // A second registration of the same object keeps its one overlay.
    if (m_widgets.contains(obj)) return;
    auto* widget = new TaskWidget(m_area);
    widget->setObjectName(QStringLiteral("Task_") + task->title);
    widget->setProperty("Animating", true);
    widget->hide();
    m_widgets.insert(obj, widget);
    widget->update(task);
    widget->raise();
    const int n = int(m_widgets.size());
    widget->setGeometry(m_area->width() - kWidth, m_area->height() - n * kHeight, kWidth, kHeight);

    if (obj->property("task_not_animated").toBool()) {
        widget->setProperty("Animating", false);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.0);
    widget->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", widget);
    fade->setDuration(350);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QPointer<TaskWidget> guard(widget);
    connect(fade, &QPropertyAnimation::finished, widget, [fade, guard] {
        fade->deleteLater();
        if (guard) guard->setProperty("Animating", false);
    });
    fade->start();
}

void OstrelProgressManager::updateTask(QObject* obj)
{
    if (!obj) {
        qDebug() << "===>OstrelProgressMananger::updateTask() was called with a null object. Returning with nothing done";
        return;
    }
    TaskWidget* widget = m_widgets.value(obj).data();
    if (!widget) {
        qDebug() << "===>Update task was called for an object that was not in the map of task widgets";
        return;
    }
    const Task* task = Session().task(obj);
    if (!task) {
        qDebug() << "===>Update task was called for an object that was not in the session list of tasks";
        return;
    }
    // A NaN progress counts as not 0.
    widget->setVisible(!task->message.isEmpty() || !(task->progress == 0.0));
    widget->update(task);
}

void OstrelProgressManager::clearTask(QObject* obj)
{
    // The object may be gone by the time the timer fires: only its address is compared.
    QTimer::singleShot(m_clearDelay, this, [this, obj] {
        auto it = m_widgets.find(obj);
        if (it == m_widgets.end()) return;
        TaskWidget* widget = it.value().data();
        m_widgets.erase(it);
        if (!widget || !m_area) return;
        auto* slide = new QPropertyAnimation(widget, "geometry", widget);
        slide->setDuration(500);
        slide->setEndValue(QRect(widget->x(), m_area->height() + kHeight, kWidth, kHeight));
        connect(slide, &QPropertyAnimation::finished, widget, [widget] { widget->deleteLater(); });
        slide->start();
    });
}
