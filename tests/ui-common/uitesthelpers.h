#pragma once

// Helpers shared by the tests of the user-interface library (header only; each test folder is its
// own program).

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtGlobal>

namespace uitest {

// Saves a picture of the widget as <build>/bin/screenshots/<name>.png and returns the path, so
// the developer can look at every page in its main states.
inline QString saveScreenshot(QWidget* widget, const QString& name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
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

} // namespace uitest
