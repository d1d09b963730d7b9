#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// What the program needs of the shared user-interface library, in one place: where the library has
// the element, these call it; where it has not yet, a plain stand-in does the job.

// Records a session path as the newest recent session (the 15 newest are kept).
void updateRecentSession(const QString& path);
QStringList recentSessions();

// Asks to save a changed session: true when it may be replaced (saved, discarded or unchanged).
bool maybeSaveDialog();

// Saves the session to `fileName` and calls `onSuccess` once the file was written without failure.
void saveSessionThen(const QString& fileName, std::function<void()> onSuccess);

// Theme: the style sheet ":/themes/<name>" applied to the whole application.
void applyTheme(const QString& name);

// The first-run dialog: false when cancelled; otherwise the chosen language and user folder.
bool runFirstRunDialog(QString* language, QString* folder);

// The welcome page: the start choice (0 new session, 1 open session, 2 new template, 3 open
// template), the chosen files, and its progress display.
class WelcomePage : public QWidget
{
    Q_OBJECT
public:
    explicit WelcomePage(QWidget* parent = nullptr);
    virtual int startupMode() const = 0;
    virtual QString filePath() const = 0;
    virtual QString templatePath() const = 0;
    virtual void setProgressMessage(const QString& message) = 0;
    virtual void setProgress(int percent) = 0;
signals:
    void finished();
};
WelcomePage* createWelcomePage();
