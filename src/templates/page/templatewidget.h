#pragma once

#include "../ptglobal.h"

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

class DataManager;
class LogEntry;
class ProcessingTemplate;
class ProcessingTemplateListModel;
class PTListView;
class QFrame;
class QItemSelection;
class QLabel;
class QLightBoxWidget;
class QMenu;
class QSplitter;
class QToolButton;
class QVBoxLayout;

// The Templates page: the steps of one processing template on the left, the settings editor of the
// selected step on the right; new, load, save, run (abort, resume) and the step list's edits.
class OSTREL_PT_EXPORT TemplateWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TemplateWidget(QWidget* parent = nullptr);
    ~TemplateWidget() override;

    ProcessingTemplate* processingTemplate() const { return m_template; }
    ProcessingTemplateListModel* model() const { return m_model; }
    PTListView* listView() const { return m_listView; }
    QString path() const { return m_path; }
    bool isModified() const { return m_modified; }
    // The widget the editor area shows now (the place holder, a step's editor or the overlay's host).
    QWidget* activeEditor() const { return m_activeEditor; }
    QLightBoxWidget* overlay() const { return m_overlay; }
    QMenu* addMenu() const { return m_addMenu; }
    QMenu* recentMenu() const { return m_recentMenu; }
    // How the last run ended when it did not simply go to its end, above the step list: the step that
    // failed and why (red), what a stop asked for left (the step it stopped in, those not run), or the
    // steps that ended with warnings; its property "outcome" says which ("failure", "stop",
    // "warnings"). Hidden while a run is under way and after one that went to its end. A long text
    // shows its first lines and how many more there are (the log has them all).
    QLabel* runOutcomeLabel() const { return m_runOutcomeLabel; }

public slots:
    void setActiveAction(const QModelIndex& index, int deselectedRow = -1);
    void newTemplate();
    void loadTemplate(QString fileName = QString());
    void connectUpTemplate();
    void setTemplateNameLabel();
    // Both return false when the template was not written (cancelled or failed).
    bool saveTemplate();
    bool saveTemplateAs();
    void runTemplate();
    // False when the user asked to save and the save did not happen: the caller stops then.
    bool offerToSave();
    void newAction();
    void removeAction();
    void renameAction();
    void copyAction();
    void runAction(const QModelIndex& index, bool onlyOne = true);
    void setModified();
    void templateFinished();

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildForm();
    void retranslate();
    void buildAddMenu();
    void buildRecentMenu();
    void onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void showInEditorArea(QWidget* widget);
    void showOverlay();
    void clearModified();
    // Whether the template's list may change now: not while a run is under way.
    void setRunning(bool running);
    bool writeTo(const QString& path);
    int selectedRow() const;
    // A run starts: the outcome of the last one goes, and what its steps log is followed.
    void beginRun();
    // What the run's current step logs, which gives the reason of its failure.
    void followLogEntry(const LogEntry& entry);
    void stepFinished(int index);
    // The run ended: a failed step is told as an error (the log, so the Messages button and the
    // application's box for an error) and above the step list; an abort, and steps that ended with
    // warnings, only above the list.
    void reportRunEnd();
    // What the stop the user asked for left: the step it stopped in, the steps that ended and those
    // not run, of the steps this run was to run.
    QString stopText() const;
    enum class Outcome { Failure, Stop, Warnings };
    void showOutcome(const QString& text, Outcome outcome);

    DataManager* m_data = nullptr;
    ProcessingTemplate* m_template = nullptr;
    ProcessingTemplateListModel* m_model = nullptr;
    QString m_path;
    bool m_modified = false;
    bool m_running = false;
    int m_runningRow = -1;
    // The run under way: whether the user aborted it; what its current step logged; the step that
    // failed and why, and whether an error entry of the step already said so in those words.
    bool m_abortRequested = false;
    QStringList m_stepErrors;
    QStringList m_stepProblems;
    QString m_stepNote;
    QString m_failure;
    QString m_failedStep;
    QString m_failureReason;
    bool m_failureLogged = false;
    // The failed step logged an error of its own, which the desktop's box showed.
    bool m_failedStepLoggedError = false;
    // The steps of the run that ended with warnings, each as a batch run names it.
    QStringList m_stepWarnings;
    // The steps the run was to run: from the first, up to (not including) the end.
    int m_runFirst = 0;
    int m_runEnd = 0;
    QLightBoxWidget* m_overlay = nullptr;
    QPointer<QWidget> m_activeEditor;

    QFrame* m_buttonFrame = nullptr;
    QToolButton* m_newButton = nullptr;
    QToolButton* m_loadButton = nullptr;
    QToolButton* m_saveButton = nullptr;
    QToolButton* m_saveasButton = nullptr;
    QToolButton* m_runButton = nullptr;
    QSplitter* m_splitter = nullptr;
    QLabel* m_actionListLabel = nullptr;
    QFrame* m_actionButtonFrame = nullptr;
    QToolButton* m_addActionButton = nullptr;
    QToolButton* m_removeActionButton = nullptr;
    QToolButton* m_renameActionButton = nullptr;
    QToolButton* m_copyActionButton = nullptr;
    PTListView* m_listView = nullptr;
    QFrame* m_titleFrame = nullptr;
    QLabel* m_templateNameLabel = nullptr;
    QLabel* m_modifiedLabel = nullptr;
    QLabel* m_runOutcomeLabel = nullptr;
    QWidget* m_placeHolder = nullptr;
    QVBoxLayout* m_editorLayout = nullptr;
    QMenu* m_addMenu = nullptr;
    QMenu* m_recentMenu = nullptr;
};
