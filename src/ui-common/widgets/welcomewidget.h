#pragma once

#include "ostrelui_global.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

// The start page: a new session, a recent or another session file, a new processing template, or
// a recent or another template file. finished() says the choice is recorded; the page stays on
// screen while the shell loads the plug-ins and shows their progress on its bar.
class OSTREL_UI_COMMON_EXPORT WelcomeWidget : public QWidget
{
    Q_OBJECT
public:
    enum StartupMode { NewSession = 0, OpenSession = 1, NewTemplate = 2, OpenTemplate = 3 };

    explicit WelcomeWidget(QWidget* parent = nullptr);

    StartupMode startupMode() const { return m_mode; }
    QString filePath() const { return m_sessionPath; }
    QString templatePath() const { return m_templatePath; }
    void setProgress(int percent);
    // The bar reads the message, a space and the percentage.
    void setProgressMessage(const QString& message);

    QListWidget* sessionsView() const { return m_sessionsView; }
    QListWidget* templatesView() const { return m_templatesView; }
    QProgressBar* progressBar() const { return m_progressBar; }

signals:
    void finished();

public slots:
    void newSession();
    void newTemplate();
    void openSession();
    void openTemplate();
    void pickSession();
    void pickTemplate();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QListWidget* m_sessionsView = nullptr;
    QListWidget* m_templatesView = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QString m_sessionPath;
    QString m_templatePath;
    StartupMode m_mode = NewSession;
};
