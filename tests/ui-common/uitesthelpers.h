#pragma once

// Helpers shared by the tests of the user-interface library (header only; each test folder is its
// own program).

#include "testenv.h"
#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <memory>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "commonui/commonui.h"
#include <QtGlobal>

namespace uitest {

// Saves a picture of the widget as <name>.png in the run's screenshot folder (ostreltest::screenshotDir) and returns the path, so
// the developer can look at every page in its main states.
inline QString saveScreenshot(QWidget* widget, const QString& name)
{
    const QString dir = ostreltest::screenshotDir();
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

// Collects the debug output written while it lives.
class MessageCapture
{
public:
    MessageCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList messages() const
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }
    bool contains(const QString& text) const
    {
        for (const QString& m : messages())
            if (m.contains(text)) return true;
        return false;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_messages.clear();
    }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (MessageCapture* c = s_current) {
            QMutexLocker lock(&c->m_mutex);
            c->m_messages.append(message);
        }
    }
    static inline MessageCapture* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_messages;
};

// Parses and applies a shipped theme ("dark", "light", "altdark") so screenshots show the real look.
inline void applyTheme(const QString& name)
{
    CUI().parseStyle(QStringLiteral(":/themes/%1.css").arg(name));
    CUI().applyStyleToApp();
}

// Runs the action on the next modal widget that opens (a message box, file or input dialog), so a
// test can answer it. Polls the event loop; gives up after the time.
inline void onNextModal(std::function<void(QWidget*)> action, int timeoutMs = 5000)
{
    auto* timer = new QTimer;
    auto elapsed = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, elapsed, action, timeoutMs] {
        *elapsed += 10;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->isModal()) modal = w;
        }
        if (modal || *elapsed > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            if (modal) action(modal);
        }
    });
    timer->start(10);
}

} // namespace uitest
