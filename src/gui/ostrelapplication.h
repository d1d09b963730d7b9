#pragma once

#include "log/logentry.h"

#include <QApplication>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>

#include <QMessageBox>

// The program's application object: a session reset closes every main window and builds a fresh
// one, file-open requests of the system become openFileRequested, logged errors are shown in a box
// (one box at a time, and none for errors within 2 seconds of the last one shown), and an exception
// that escapes an event handler asks the user whether to quit, save or go on.
class OstrelApplication : public QApplication
{
    Q_OBJECT
public:
    OstrelApplication(int& argc, char** argv);
    ~OstrelApplication() override;

    bool event(QEvent* event) override;
    bool notify(QObject* receiver, QEvent* event) override;

    // The box currently showing a logged error (null when none is open).
    QMessageBox* errorBox() const { return m_errorBox; }
    QDateTime lastErrorShownTime() const { return lastErrorShownTime_; }

signals:
    void openFileRequested(QString filePath);

public slots:
    void showLoggedError(LogEntry entry);

private:
    void handleEscapedException(const QString& what);

    QString pendingErrorMessage;
    QDateTime lastErrorShownTime_;
    QDateTime pendingErrorTime;
    QPointer<QMessageBox> m_errorBox;
    // Errors logged during an import chain, waiting for its summary to say whether it names them.
    QList<LogEntry> m_errorsAwaitingSummary;
    // Those the summary did not name, to be shown once no box is open (the summary's own, say).
    QList<LogEntry> m_errorsAfterSummary;
    // Shows the first error the summary did not name in a box of its own, as soon as no box is open,
    // whatever the time since the summary's box; the others are in the log.
    void showErrorsAfterSummary();
};
