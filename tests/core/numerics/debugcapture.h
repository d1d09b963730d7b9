/*
 * Routes Qt's process-wide message handler into one static list that all instances share.
 * Construction empties the list and destruction puts the previous handler back and resets the
 * filter rules, so a second capture inside the life of a first would wipe what the first had
 * collected.
 */
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the numerics' debug messages while it lives (the category is off by default).
class DebugCapture
{
public:
    DebugCapture()
    {
        messages().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("ostrel.numerics.debug=true"));
        m_previous = qInstallMessageHandler(&DebugCapture::handler);
    }
    ~DebugCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    QStringList all() const { return messages(); }
    int count(const QString& part) const
    {
        int n = 0;
        for (const QString& m : messages())
            if (m.contains(part))
                ++n;
        return n;
    }

private:
    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }
    static void handler(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // Selects by category and not by severity. Other messages are dropped, not passed on to
        // m_previous.
        if (context.category && QByteArray(context.category) == "ostrel.numerics")
            messages().append(message);
    }

    QtMessageHandler m_previous = nullptr;
};
