#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <functional>

class QFrame;
class QTabWidget;
class QTextEdit;
class QToolButton;
class ScriptbenchPage;

// The Python workspace: a tool bar over a tab widget of workspace pages. The tool bar runs the
// current page's script in the page's module (a timed report, the script's output streamed into the
// page's output pane, the failing line marked), stops a run, clears the output, resets the page's
// namespace, and opens and saves scripts (UTF-8 "*.py"), with the ten most recent in a menu.
class ScriptbenchWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ScriptbenchWidget(QWidget* parent = nullptr);
    ~ScriptbenchWidget() override;

    // The file questions (open: save false), replaceable by tests; an empty answer is a cancel.
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                                              const QString& filter, bool save)>;
    static void setFileChooser(FileChooser chooser);
    // The question before a modified page is closed: QMessageBox::Save, Discard or Cancel.
    using CloseQuestion = std::function<int(QWidget* parent, const QString& title)>;
    static void setCloseQuestion(CloseQuestion question);

    ScriptbenchPage* currentPage() const { return m_currentPage; }
    QList<ScriptbenchPage*> pages() const { return m_pages; }
    QTabWidget* tabWidget() const { return m_tabWidget; }
    QToolButton* button(const QString& objectName) const;
    bool isRunning() const { return m_running; }

    ScriptbenchPage* newPage();
    void runScript();
    // Asks the running script to stop (it ends with an ostrel.Interrupted).
    void stopScript();
    // True when the page was written; a failure is reported and changes nothing.
    bool save();
    bool saveAs();
    void open();
    // Closes tab i, asking first when its text is modified; false when the user kept it.
    bool closeTab(int index);
    void addRecentFile(const QString& filePath);
    void updateRecentMenu();

public slots:
    void connectPythonMessages(QTextEdit* outputEdit);
    void disconnectPythonMessages(QTextEdit* outputEdit);
    // False (with a message) when the file cannot be read or is not UTF-8 text.
    bool openFile(QString filePath);
    void appendToOutput(QString output);

private:
    void setCurrentPageFromTab();
    void flushOutput();
    bool writePage(ScriptbenchPage* page, const QString& filePath);
    void setBusy(bool busy);

    QFrame* m_frame = nullptr;
    QTabWidget* m_tabWidget = nullptr;
    ScriptbenchPage* m_currentPage = nullptr;
    QList<ScriptbenchPage*> m_pages;
    // The output pane of the run in progress, the text waiting to go there, and when it last went.
    QPointer<QTextEdit> m_runOutput;
    QString m_pending;
    QElapsedTimer m_sinceFlush;
    bool m_running = false;
    QList<QMetaObject::Connection> m_runConnections;
};
