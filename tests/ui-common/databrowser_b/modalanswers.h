#pragma once

// Answers the next modal widget of one kind: polls the event loop until a visible modal widget of
// that kind is open (another kind, or one that is closing, is passed over), runs the action on it
// once, then stops; gives up after the time.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace modalanswers {

template <typename T> void answerNext(std::function<void(T*)> action, int timeoutMs = 5000)
{
    auto* timer = new QTimer;
    auto elapsed = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, elapsed, action, timeoutMs] {
        *elapsed += 10;
        T* found = nullptr;
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) found = w;
        if (!found)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* t = qobject_cast<T*>(w); t && t->isVisible() && t->isModal()) found = t;
        if (found || *elapsed > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            if (found) action(found);
        }
    });
    timer->start(10);
}

} // namespace modalanswers
