#pragma once

#include "ostrelcore_global.h"
#include "python/pythonbindings.h"

#include <QObject>
#include <QString>

// Long-running script work shown in the session's task list: made with a title, it registers itself as
// a task; each progress or message update reaches the task list and lets the event loop run once, so
// that an inline script keeps the interface alive (and can be interrupted). Its end clears the task.
class OSTREL_CORE_EXPORT ProgressIndicator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)

public:
    explicit ProgressIndicator(const QString& title);

    int progress() const { return m_progress; }
    void setProgress(int progress);
    QString message() const { return m_message; }
    void setMessage(const QString& message);

signals:
    void progressChanged(int progress);
    void messageChanged(QString message);
    void finished();

private:
    int m_progress = 0;
    QString m_message;
};

// The Python class ProgressIndicator(title), for the library that offers it to scripts (in its package
// "ui"); Python owns the indicators it makes.
OSTREL_CORE_EXPORT OstrelPythonBinder progressIndicatorBinder();
