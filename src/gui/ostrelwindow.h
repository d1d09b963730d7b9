#pragma once

#include "plugins/uielements.h"

#include "log/logentry.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QPointer>
#include <QString>

class QAction;
class QActionGroup;
class QDockWidget;
class QMenu;
class QStackedWidget;
class QTimer;
class QToolBar;
class LogWidget;
class OstrelProgressManager;
class OstrelSideBar;
class UIPlugin;

// One main window of the program: the pages of the session behind a side bar of page buttons
// (Ctrl+1 … Ctrl+8), the menus, the session commands, the notes dock, the messages indicator and the
// places of the UI plug-ins.
class OstrelWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit OstrelWindow(QWidget* parent = nullptr);
    ~OstrelWindow() override;

    // Page buttons in side-bar order (Templates, Data, Time Series, DRS, QA/QC, Results, Export,
    // Messages).
    QList<QAction*> pageActions() const { return m_pageActions; }
    QStackedWidget* pageArea() const { return m_pages; }
    OstrelSideBar* sideBar() const { return m_sideBar; }
    int pulseValue() const { return m_pulseValue; }
    bool pulsing() const;
    QWidget* messagesButton() const;
    LogWidget* logPage() const { return m_log; }
    OstrelProgressManager* progressManager() const { return m_progress; }

public slots:
    void saveSession();
    void saveSessionAs();
    void openSession(QString sessionFilename = QString());
    void readSettings();
    void writeSettings();
    void showDataBrowser();
    void showProcessingTemplates(const QString& templatePath = QString());
    void quit();
    virtual void show();
    // Builds the menus, pages and docks of the UI plug-ins in every main window.
    void refreshPlugins();
    // The same from given plug-ins: `enabled` names the enabled UI plug-ins, `instances` the live ones.
    void rebuildPluginElements(const QStringList& enabled, const QMap<QString, UIPlugin*>& instances);
    // A plug-in page with its side-bar button; a second button of the same text is refused.
    void appendSidebarItem(UIElements elements);
    void updateTitle(const QString& name);
    void updateMessagesIndicator(LogEntry entry);
    void showReleaseNotes();
    // Stops the running work (the menu entry "Stop Running Work", Ctrl+.): Python code of the console,
    // the workspace, importers and schemes, the import chain, and the scheme run of this window's page.
    void stopRunningWork();

signals:
    void windowClosed();
    void initProgress(int percent);
    // Asked to interrupt the running Python evaluation (Ctrl+Period, "Stop Running Work").
    void interruptRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void newSessionTriggered();
    void openNewWindow();
    void pulseMessagesButton();
    void resetMessagesIndicator();
    void updateSessionFolderAction();
    void offerCalibrationRerun();

private:
    void placeMenuAction(UIElements elements);
    void placePluginDock(UIElements elements);
    QAction* addAction(QMenu* menu, const char* objectName, const QString& text, const QKeySequence& shortcut = {});
    void buildMenus();
    // The data page opens on its files and answers the time-series page's channel requests; time-range
    // requests bring the time-series page forward.
    void connectDataAndTimeSeriesPages();
    void buildRecentSessions();
    void showPage(int index, bool slide);

    QStackedWidget* m_pages = nullptr;
    OstrelSideBar* m_sideBar = nullptr;
    QActionGroup* m_pageGroup = nullptr;
    QList<QAction*> m_pageActions;
    QList<QWidget*> m_pageWidgets;
    QDockWidget* m_notes = nullptr;
    QTimer* m_pulseTimer = nullptr;
    int m_pulseValue = 44;
    bool m_rising = true;
    bool m_unseenError = false;
    QHash<QString, QPointer<QMenu>> m_menus;
    QAction* m_sessionFolder = nullptr;
    QMenu* m_recent = nullptr;
    LogWidget* m_log = nullptr;
    OstrelProgressManager* m_progress = nullptr;
};
