#pragma once

#include "ostrelui_global.h"

#include <QList>
#include <QMetaObject>
#include <QModelIndex>
#include <QPointer>
#include <QWidget>

#include <atomic>

class DRSListModel;
class DataReductionScheme;
class QAction;
class QFrame;
class QLabel;
class QLightBoxWidget;
class QMenu;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTableView;
class QToolButton;

// The scheme page: the list of data reduction schemes, the chosen scheme's description and settings
// panel, named presets of scheme settings, and "Crunch Data!". The chosen scheme is the session's
// current scheme; the page keeps the session's per-scheme settings in step with it.
//
// Runs never overlap: while a run goes on (on this thread or on the pool) Crunch only asks the
// running scheme to stop, and no scheme starts a new run before the running one's finished(). A
// replaced scheme is deleted once its run has ended.
class OSTREL_UI_COMMON_EXPORT DRSWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DRSWidget(QWidget* parent = nullptr);
    ~DRSWidget() override;

    // Whether a run started from this page has not announced its end yet.
    bool isRunning() const { return m_running.load(); }
    QWidget* currentSettingsWidget() const { return m_settingsWidget; }

signals:
    void progress(double percent);
    void message(QString message);
    void task(QString name);

public slots:
    void selectDRS(const QModelIndex& index);
    void selectDRSByName(const QString& name);
    void runDRS();
    // Asks the run started from this page to stop (the Abort button, the window's Stop entry); true
    // when a run was going. The log says that the stop was asked for, and how the run ended.
    bool abortRun();
    void newPythonDRS();
    void importPythonDRS();
    void editPythonDRS();
    void updateSettingsWidgetFromStoredValues();

    // Presets: asks for a name and stores the settings of every scheme under it; loads a stored one.
    void savePreset();
    void loadPreset(const QString& name);
    void managePresets();

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildForm();
    void retranslate();
    void rebuildPresetsMenu();
    void connectScheme(DataReductionScheme* scheme);
    void installSettingsWidget(bool deleteNow);
    void updateCrunchButton();
    // Back to the page without a scheme, before a session reset deletes the scheme.
    void forgetScheme();
    // Ends the page's run of a scheme that is about to go when no pool work of it is going on.
    void releaseIdleRun(DataReductionScheme* scheme);
    // The scheme's live settings, with the properties it keeps on channels and selections for the
    // trace-element schemes.
    static QVariantMap presetEntry(DataReductionScheme* scheme);
    // The scheme whose output channels the session holds, else the first scheme with stored settings.
    static QString schemeOfOutputs();

    DRSListModel* m_model = nullptr;
    QLightBoxWidget* m_lightBox = nullptr;
    QLabel* m_lightBoxLabel = nullptr;
    QPointer<QWidget> m_settingsWidget;
    std::atomic<bool> m_running{false};
    // The scheme whose run is going on (compared only, never dereferenced off this thread).
    std::atomic<QObject*> m_runningScheme{nullptr};
    bool m_interruptSent = false;
    QList<QMetaObject::Connection> m_schemeConnections;

    QSplitter* m_splitter = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_newButton = nullptr;
    QToolButton* m_importButton = nullptr;
    QToolButton* m_editButton = nullptr;
    QToolButton* m_optionsButton = nullptr;
    QToolButton* m_presetsButton = nullptr;
    QTableView* m_table = nullptr;
    QFrame* m_metadataFrame = nullptr;
    QLabel* m_metadataLabel = nullptr;
    QFrame* m_crunchFrame = nullptr;
    QPushButton* m_crunchButton = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_settingsArea = nullptr;
    QMenu* m_optionsMenu = nullptr;
    QMenu* m_presetsMenu = nullptr;
    QAction* m_checkSelections = nullptr;
    QAction* m_clearChannels = nullptr;
    QAction* m_savePreset = nullptr;
    QAction* m_managePresets = nullptr;
};
