/*
 * Builds the Templates page and drives its template: the step list on the left, the editor of the
 * selected step on the right, and the buttons that edit, load, save and run. Selection changes go
 * through setActiveAction to showInEditorArea, which swaps the visible editor. A run starts in
 * runTemplate or runAction, which reset the record with beginRun and lock the page with setRunning
 * before runAsync. During it followLogEntry collects log entries and stepFinished turns them into
 * reasons; at the end reportRunEnd shows a stop, a failure or warnings, in that order of
 * precedence.
 */
#include "templatewidget.h"

#include "../editors/ptdialogs.h"
#include "../editors/ptwidgeteditors.h"
#include "../processingtemplate.h"
#include "../ptprompts.h"
#include "../ptrunner.h"
#include "../ptundo.h"
#include "processingtemplatelistmodel.h"
#include "ptactiondelegate.h"
#include "ptlistview.h"

#include "commonui/commonui.h"
#include "commonui/errorboxes.h"
#include "log/log.h"
#include "sessionmanager.h"
#include "widgets/animatedcontainers.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QSettings>
#include <QSplitter>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const char* kContext = "TemplateWidget";

// Looks a text up under one fixed context, so the literals passed here, also those kept in tables,
// are the translation keys. Changing a literal loses its translation.
QString tr2(const char* text)
{
    return QCoreApplication::translate(kContext, text);
}

QToolButton* toolButton(QWidget* parent, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// A label of wrapped lines as tall as they are at its width: in the page's layout a wrapped label
// would otherwise keep the height of its size hint, which is that of a narrow label.
class WrappedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QSize sizeHint() const override
    {
        QSize size = QLabel::sizeHint();
        // Before the first layout the width is 0 and the plain hint of QLabel has to do.
        if (width() > 0) size.setHeight(heightForWidth(width()));
        return size;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Only a new width changes the wrapping. Asking for a new layout after a mere change of
        // height would answer the layout's own adjustment with another request.
        if (event->oldSize().width() != width()) updateGeometry();
    }
};

// The stored value is the full path of the file loaded last, as loadTemplate writes it, and the
// home folder before any load.
QString lastTemplateFolder()
{
    return QSettings().value("paths/lastprocessingtemplatepath", QDir::home().absolutePath()).toString();
}
} // namespace

// The order matters: the editors are installed before any step is made here, the form exists
// before its widgets are used, and the view has its model before its selection model is connected.
TemplateWidget::TemplateWidget(QWidget* parent)
    : QWidget(parent)
{
    PTWidgetEditors::install();
    buildForm();
    m_data = Session().data();

    // These dynamic properties give style sheets something to select on beyond the widget class.
    m_buttonFrame->setProperty("ostrel_type", "PTHeaderFrame");
    m_actionButtonFrame->setProperty("ostrel_type", "PTActionButtonFrame");
    m_titleFrame->setProperty("ostrel_type", "PTTitleFrame");
    m_templateNameLabel->setProperty("ostrel_type", "PTTitleLabel");
    m_actionListLabel->setProperty("ostrel_type", "PTActionsLabel");
    for (QToolButton* b : {m_newButton, m_loadButton, m_saveButton, m_saveasButton, m_runButton})
        b->setProperty("ostrel_type", "PTTemplateButton");
    m_splitter->setProperty("ostrel_type", "PanelSplitter");

    // The overlay is a child of the placeholder, so it is hidden and shown along with it when
    // showInEditorArea swaps editors.
    m_overlay = new QLightBoxWidget(m_placeHolder);
    auto* overlayLayout = new QVBoxLayout(m_overlay);
    auto* prompt = new QLabel(m_overlay);
    prompt->setObjectName(QStringLiteral("overlayLabel"));
    prompt->setAlignment(Qt::AlignCenter);
    prompt->setTextFormat(Qt::RichText);
    prompt->setText(QStringLiteral("<span style=\"font-size:18pt; font-weight:600; color:white;\">%1</span>")
                        .arg(tr2("Add or select an action...")));
    prompt->setStyleSheet(QStringLiteral("QLabel{border-radius: 10;min-height: 35px;}"));
    overlayLayout->addWidget(prompt, 0, Qt::AlignCenter);
    m_overlay->show();
    // The placeholder counts as the active editor while no step is shown; the handler for removed
    // steps relies on that comparison.
    m_activeEditor = m_placeHolder;

    m_listView->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_splitter->setSizes({250, 1000});

    const struct {
        QToolButton* button;
        int code;
        Qt::ToolButtonStyle style;
    } icons[] = {{m_newButton, 0xF016, Qt::ToolButtonTextBesideIcon},       {m_loadButton, 0xF115, Qt::ToolButtonTextBesideIcon},
                 {m_saveButton, 0xF0C7, Qt::ToolButtonTextBesideIcon},      {m_saveasButton, 0xF0EA, Qt::ToolButtonTextBesideIcon},
                 {m_runButton, 0xF085, Qt::ToolButtonTextBesideIcon},       {m_addActionButton, 0xF067, Qt::ToolButtonTextBesideIcon},
                 {m_removeActionButton, 0xF068, Qt::ToolButtonTextBesideIcon}, {m_renameActionButton, 0xF044, Qt::ToolButtonIconOnly},
                 {m_copyActionButton, 0xF0C5, Qt::ToolButtonIconOnly}};
    for (const auto& i : icons) {
        i.button->setIcon(CUI().icon(i.code, QVariantMap()));
        i.button->setToolButtonStyle(i.style);
    }
    m_modifiedLabel->hide();
    m_modifiedLabel->setStyleSheet(QStringLiteral("QLabel { color: rgb(120, 120, 120); }"));

    m_template = new ProcessingTemplate(m_data);
    m_model = new ProcessingTemplateListModel(m_template, this);
    m_listView->setModel(m_model);
    // The view does not own its delegate. The template is its parent, so the delegate dies with
    // the template, and newTemplate has to set a fresh one.
    m_listView->setItemDelegate(new PTActionDelegate(m_template));
    m_listView->setTemplateWidgetRef(this);
    connectUpTemplate();
    // Entries logged on a pool thread (a threaded run) reach the page queued, in the order the run
    // logged them and before the template's own signals that follow them.
    connect(&OvLog(), &Log::newEntryAdded, this, &TemplateWidget::followLogEntry);

    connect(m_listView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // The comparison is exact: Shift together with another modifier does not start the step.
        if (QGuiApplication::keyboardModifiers() == Qt::ShiftModifier) runAction(index, true);
    });
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(m_listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TemplateWidget::onSelectionChanged);
    buildAddMenu();
    connect(m_renameActionButton, &QToolButton::clicked, this, &TemplateWidget::renameAction);
    connect(m_removeActionButton, &QToolButton::clicked, this, &TemplateWidget::removeAction);
    connect(m_copyActionButton, &QToolButton::clicked, this, &TemplateWidget::copyAction);
    connect(m_newButton, &QToolButton::clicked, this, &TemplateWidget::newTemplate);
    // The empty name makes loadTemplate ask for a file; the entries of the recent menu pass a path
    // instead.
    connect(m_loadButton, &QToolButton::clicked, this, [this] { loadTemplate(QString()); });
    connect(m_saveButton, &QToolButton::clicked, this, &TemplateWidget::saveTemplate);
    connect(m_saveasButton, &QToolButton::clicked, this, &TemplateWidget::saveTemplateAs);
    connect(m_runButton, &QToolButton::clicked, this, &TemplateWidget::runTemplate);
    // This replaces the name "runButton" given in buildForm, so a lookup or style rule has to use
    // "RunButton".
    m_runButton->setObjectName(QStringLiteral("RunButton"));
    buildRecentMenu();
}

TemplateWidget::~TemplateWidget()
{
    // The view lets go of the rows first, then the template is cut off from the page, so nothing
    // that it still emits can call into a page that is being torn down.
    m_listView->setModel(nullptr);
    m_template->disconnect(this);
    if (m_template->isRunning()) {
        // A run under way stops before its next step. An inline run is still on the stack below
        // this call, so its template goes once control is back in the event loop; the template
        // itself waits for a pool run when it is deleted.
        m_template->requestInterruption();
        m_template->deleteLater();
        return;
    }
    delete m_template;
}

// Creates the widgets and stacks them as button bar, outcome strip and splitter. The left pane
// holds the step list with its buttons and the title, the right pane the editor area. Texts come
// last through retranslate, which touches widgets from all these parts; icons, menus and
// connections are added by the constructor.
void TemplateWidget::buildForm()
{
    setObjectName(QStringLiteral("TemplateWidget"));
    resize(789, 673);
    setWindowTitle(QStringLiteral("Form"));
    auto* top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout_4"));
    top->setSpacing(0);
    top->setContentsMargins(0, 0, 0, 0);

    m_buttonFrame = new QFrame(this);
    m_buttonFrame->setObjectName(QStringLiteral("buttonFrame"));
    m_buttonFrame->setFixedHeight(56);
    m_buttonFrame->setFrameShape(QFrame::NoFrame);
    m_buttonFrame->setFrameShadow(QFrame::Raised);
    auto* buttons = new QHBoxLayout(m_buttonFrame);
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttons->setSpacing(4);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_newButton = toolButton(m_buttonFrame, "newButton");
    m_loadButton = toolButton(m_buttonFrame, "loadButton");
    m_saveButton = toolButton(m_buttonFrame, "saveButton");
    m_saveasButton = toolButton(m_buttonFrame, "saveasButton");
    m_runButton = toolButton(m_buttonFrame, "runButton");
    for (QToolButton* b : {m_newButton, m_loadButton, m_saveButton, m_saveasButton}) buttons->addWidget(b);
    // The expanding spacer pushes the Run button to the right edge, away from the file buttons.
    buttons->addSpacerItem(new QSpacerItem(345, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(m_runButton);
    top->addWidget(m_buttonFrame);

    // A run that did not go to its end says why here, above the step list, where the user looks after
    // Run; the text can be selected and copied.
    m_runOutcomeLabel = new WrappedLabel(this);
    m_runOutcomeLabel->setObjectName(QStringLiteral("runOutcomeLabel"));
    m_runOutcomeLabel->setTextFormat(Qt::PlainText);
    m_runOutcomeLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_runOutcomeLabel->setWordWrap(true);
    m_runOutcomeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_runOutcomeLabel->hide();
    top->addWidget(m_runOutcomeLabel);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->setHandleWidth(2);
    // Without this a pane could be dragged shut, and the list or the editor would vanish from the
    // page.
    m_splitter->setChildrenCollapsible(false);
    auto* left = new QWidget(m_splitter);
    left->setObjectName(QStringLiteral("layoutWidget"));
    auto* listLayout = new QVBoxLayout(left);
    listLayout->setObjectName(QStringLiteral("actionListLayout"));
    listLayout->setSpacing(0);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_actionListLabel = new QLabel(left);
    m_actionListLabel->setObjectName(QStringLiteral("actionListLabel"));
    listLayout->addWidget(m_actionListLabel);
    m_actionButtonFrame = new QFrame(left);
    m_actionButtonFrame->setObjectName(QStringLiteral("actionButtonFrame"));
    m_actionButtonFrame->setMinimumHeight(30);
    m_actionButtonFrame->setFrameShape(QFrame::NoFrame);
    m_actionButtonFrame->setFrameShadow(QFrame::Raised);
    auto* actionButtons = new QHBoxLayout(m_actionButtonFrame);
    actionButtons->setObjectName(QStringLiteral("horizontalLayout"));
    actionButtons->setSpacing(4);
    actionButtons->setContentsMargins(0, 0, 0, 0);
    m_addActionButton = toolButton(m_actionButtonFrame, "addActionButton");
    // A click opens the menu at once. The button has no click handler of its own; buildAddMenu
    // supplies the entries that do the work.
    m_addActionButton->setPopupMode(QToolButton::InstantPopup);
    m_addActionButton->setAutoRaise(false);
    m_addActionButton->setArrowType(Qt::NoArrow);
    m_removeActionButton = toolButton(m_actionButtonFrame, "removeActionButton");
    m_renameActionButton = toolButton(m_actionButtonFrame, "renameActionButton");
    m_copyActionButton = toolButton(m_actionButtonFrame, "copyActionButton");
    for (QToolButton* b : {m_addActionButton, m_removeActionButton, m_renameActionButton, m_copyActionButton})
        actionButtons->addWidget(b);
    actionButtons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    listLayout->addWidget(m_actionButtonFrame);
    m_listView = new PTListView(left);
    m_listView->setObjectName(QStringLiteral("listView"));
    m_listView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_listView->setAcceptDrops(true);
    m_listView->setDragEnabled(true);
    // Drags stay inside this list and only reorder it; the model carries out the move and refuses
    // it during a run.
    m_listView->setDragDropMode(QAbstractItemView::InternalMove);
    m_listView->setDefaultDropAction(Qt::MoveAction);
    m_listView->setAlternatingRowColors(false);
    // Code that reads the selection takes its first row only, which is enough as long as one row
    // at most can be selected.
    m_listView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listView->setSelectionRectVisible(true);
    listLayout->addWidget(m_listView);
    m_titleFrame = new QFrame(left);
    m_titleFrame->setObjectName(QStringLiteral("titleFrame"));
    m_titleFrame->setFrameShape(QFrame::NoFrame);
    m_titleFrame->setFrameShadow(QFrame::Raised);
    auto* title = new QVBoxLayout(m_titleFrame);
    title->setObjectName(QStringLiteral("verticalLayout_3"));
    title->setSpacing(0);
    title->setContentsMargins(0, 0, 0, 0);
    m_templateNameLabel = new QLabel(m_titleFrame);
    m_templateNameLabel->setObjectName(QStringLiteral("templateNameLabel"));
    m_modifiedLabel = new QLabel(m_titleFrame);
    m_modifiedLabel->setObjectName(QStringLiteral("modifiedLabel"));
    m_modifiedLabel->setAlignment(Qt::AlignCenter);
    title->addWidget(m_templateNameLabel);
    title->addWidget(m_modifiedLabel);
    listLayout->addWidget(m_titleFrame);

    auto* right = new QWidget(m_splitter);
    right->setObjectName(QStringLiteral("layoutWidget1"));
    // This layout is the editor area and holds a single widget at a time, at first the
    // placeholder. showInEditorArea relies on that when it takes item 0.
    m_editorLayout = new QVBoxLayout(right);
    m_editorLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_editorLayout->setContentsMargins(0, 0, 0, 0);
    m_placeHolder = new QWidget(right);
    m_placeHolder->setObjectName(QStringLiteral("placeHolder"));
    m_placeHolder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_editorLayout->addWidget(m_placeHolder);
    m_splitter->addWidget(left);
    m_splitter->addWidget(right);
    top->addWidget(m_splitter);
    retranslate();
}

// Sets the texts at start and again after each language change. The English literals in the table
// are the keys that tr2 looks up.
void TemplateWidget::retranslate()
{
    const struct {
        QWidget* w;
        const char* text;
        const char* tip;
    } texts[] = {
        {m_newButton, "New", "Create a new blank processing template"},
        {m_loadButton, "Load", "Load an existing processing template"},
        {m_saveButton, "Save", "Save the current processing template"},
        {m_saveasButton, "Save as...", "Save the current processing template to a new file"},
        {m_runButton, "Run", "Run the processing template from start to end"},
        {m_addActionButton, "Add  ", "Add a new action to the current template"},
        {m_removeActionButton, "Remove", "Remove the currently selected action"},
        {m_renameActionButton, "Rename", "Rename the currently selected action"},
        {m_copyActionButton, "Copy", "Copy the currently selected action"},
    };
    for (const auto& t : texts) {
        // The cast holds because each row of the table names a tool button; another kind of widget
        // must not be added here.
        static_cast<QToolButton*>(t.w)->setText(tr2(t.text));
        t.w->setToolTip(tr2(t.tip));
    }
    m_actionListLabel->setText(tr2("Actions"));
    m_templateNameLabel->setText(tr2("Unsaved"));
    m_modifiedLabel->setText(tr2("(modified)"));
}

void TemplateWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// Makes one entry for each step type, in the order of the type values since a QMap iterates by
// key. The type and the default name ride along as properties, from which newAction reads them
// through sender().
void TemplateWidget::buildAddMenu()
{
    m_addMenu = new QMenu(this);
    const QMap<PTAction::Type, QString> descriptions = PTAction::typeDescriptions();
    for (auto it = descriptions.constBegin(); it != descriptions.constEnd(); ++it) {
        QAction* entry = m_addMenu->addAction(it.value());
        entry->setProperty("Type", static_cast<int>(it.key()));
        entry->setProperty("Name", it.value());
        connect(entry, &QAction::triggered, this, &TemplateWidget::newAction);
    }
    m_addActionButton->setMenu(m_addMenu);
}

void TemplateWidget::buildRecentMenu()
{
    m_recentMenu = new QMenu(this);
    const QVariantMap recent = QSettings().value("recentTemplates").toMap();
    // The settings map a path to the time of its last use. The pairs put the time first, so they
    // can be sorted with the newest on top; equal times stay in path order because the sort is
    // stable.
    QList<QPair<QDateTime, QString>> byTime;
    for (auto it = recent.constBegin(); it != recent.constEnd(); ++it)
        byTime << qMakePair(it.value().toDateTime(), it.key());
    std::stable_sort(byTime.begin(), byTime.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& entry : byTime) {
        const QString path = entry.second;
        // A template that has been moved or deleted since gets no entry.
        if (!QFileInfo::exists(path)) continue;
        QAction* a = m_recentMenu->addAction(QFileInfo(path).baseName());
        a->setData(path);
        connect(a, &QAction::triggered, this, [this, path] { loadTemplate(path); });
    }
    m_loadButton->setMenu(m_recentMenu);
    // A plain click still asks for a file; holding the button down opens the recent templates.
    m_loadButton->setPopupMode(QToolButton::DelayedPopup);
}

// Ties the signals of the current template to the page. It runs once for each template object,
// from the constructor and newTemplate. loadTemplate reads into the same object and must not call
// it, or each signal would be handled twice.
void TemplateWidget::connectUpTemplate()
{
    ProcessingTemplate* t = m_template;
    connect(t, &ProcessingTemplate::changed, this, &TemplateWidget::setModified);
    connect(t, &ProcessingTemplate::paused, this, [this] {
        // This label is also the state: runTemplate compares the text with "Resume" to tell a
        // continued run from a new one. setRunning(false) opens the page for editing during the
        // pause.
        m_runButton->setText(tr2("Resume"));
        setRunning(false);
    });
    connect(t, &ProcessingTemplate::actionProgress, this, [this] {
        // The handler takes no row from the signal, so the page keeps track of the running row
        // itself and repaints that one.
        if (m_runningRow >= 0) m_model->updateAction(m_runningRow);
    });
    connect(t, &ProcessingTemplate::message, this, [this] {
        // What was collected so far is dropped at each message, so stepFinished judges a step only
        // by what was logged since the last one.
        m_stepErrors.clear();
        m_stepProblems.clear();
        m_stepNote.clear();
    });
    connect(t, &ProcessingTemplate::actionFinished, this, [this](int i) {
        m_model->updateAction(i);
        // The row moves on before the next step reports progress: after step 2 has finished,
        // progress repaints row 3.
        m_runningRow = i + 1;
        stepFinished(i);
    });
    // An undo or redo elsewhere may take out the step whose editor is shown.
    connect(t, &ProcessingTemplate::finishedRemovingAction, this, [this] {
        if (m_activeEditor == m_placeHolder) return;
        for (const auto& a : m_template->actions())
            if (a->settingsWidget() == m_activeEditor) return;
        const QModelIndex current = m_listView->currentIndex();
        if (current.isValid() && current.row() < m_template->n_actions())
            setActiveAction(current, -1);
        else
            showOverlay();
    });
    connect(t, &ProcessingTemplate::finished, this, [this] {
        // The lock is lifted before the report, so the error entry that reportRunEnd may log is
        // not collected as if a step had logged it.
        templateFinished();
        setRunning(false);
        reportRunEnd();
    });
}

// Empties the record of the previous run. Call it after the start and end index are set, since it
// reads them, and before runAsync, since a run on this thread may report steps before that call
// returns.
void TemplateWidget::beginRun()
{
    m_abortRequested = false;
    m_stepErrors.clear();
    m_stepProblems.clear();
    m_stepNote.clear();
    m_failure.clear();
    m_failedStep.clear();
    m_failureReason.clear();
    m_failureLogged = false;
    m_failedStepLoggedError = false;
    m_stepWarnings.clear();
    m_runFirst = m_template->startIndex();
    const int end = m_template->endIndex();
    // The end is exclusive, and a negative one means up to the last step. With 5 steps, -1 and 9
    // both give 5, while 3 covers rows up to 2.
    m_runEnd = end < 0 ? m_template->n_actions() : std::min(end, m_template->n_actions());
    m_runOutcomeLabel->hide();
}

// Sorts the entries logged during a run into what stepFinished needs: errors go into both lists,
// warnings only into the problems, and of the information entries just the latest is kept. Outside
// a run entries are ignored.
void TemplateWidget::followLogEntry(const LogEntry& entry)
{
    if (!m_running) return;
    const LogEntry::LogEntryType type = entry.type();
    if (type == LogEntry::Error || type == LogEntry::CriticalError) m_stepErrors << entry.message();
    if (type == LogEntry::Error || type == LogEntry::CriticalError || type == LogEntry::Warning)
        m_stepProblems << entry.message();
    else if (type == LogEntry::Info)
        m_stepNote = entry.message();
}

// Keeps the outcome of a step in words while its log entries are still at hand, because the next
// message clears them. Warnings add up over the run; a failure replaces the record of an earlier
// one.
void TemplateWidget::stepFinished(int index)
{
    const QSharedPointer<PTAction> a = m_template->action(index);
    if (!a) return;
    // The reasons in the words a batch run gives them.
    if (a->status() == PTAction::DoneWithWarnings) {
        // The step's own message wins. Without one, the errors and warnings logged during the step
        // stand in for it.
        const QString reason = a->statusMessage().isEmpty() ? m_stepProblems.join(QStringLiteral("; ")) : a->statusMessage();
        // Both values go in with a single arg call, so a step name that contains "%2" is not
        // itself filled in.
        m_stepWarnings << QStringLiteral("The step \"%1\" ended with warnings: %2").arg(a->name(), reason);
        return;
    }
    if (a->status() != PTAction::Failed) return;
    m_failedStep = a->name();
    m_failureReason = ptrunner::failureReason(a->statusMessage(), m_stepErrors, m_stepProblems, m_stepNote);
    m_failure = QStringLiteral("The step \"%1\" failed: %2").arg(a->name(), m_failureReason);
    // This compares whole texts: only an entry with exactly this wording counts as the failure
    // being logged already. Any other error of the step sets just the flag below.
    m_failureLogged = m_stepErrors.contains(m_failure);
    m_failedStepLoggedError = !m_stepErrors.isEmpty();
}

// Sorts the steps of the run's range by status and words what the stop left behind. With A done, B
// failed and C untouched, the text says the run stopped in B, adds the reason, lists C as not run
// and A as ended.
QString TemplateWidget::stopText() const
{
    QStringList ended;
    QString unfinished;
    QStringList notRun;
    // The second bound covers a list that has become shorter since beginRun fixed the range.
    for (int i = m_runFirst; i < m_runEnd && i < m_template->n_actions(); ++i) {
        const QSharedPointer<PTAction> a = m_template->action(i);
        const PTAction::Status status = a->status();
        if (status == PTAction::Done || status == PTAction::DoneWithWarnings)
            ended << a->name();
        else if (status == PTAction::Failed && unfinished.isEmpty())
            unfinished = a->name();
        else
            notRun << a->name();
    }
    const auto quoted = [](const QStringList& names) {
        QStringList list;
        for (const QString& n : names) list << QStringLiteral("\"%1\"").arg(n);
        return list.join(QStringLiteral(", "));
    };
    // One line each: where it stopped, why the step did not end, the steps not run, those that ended.
    QStringList lines;
    if (!unfinished.isEmpty()) {
        lines << tr2("The run was stopped at your request in the step \"%1\", which did not end.").arg(unfinished);
        // The recorded reason belongs to the step that failed last, so it is added only when the
        // names match.
        if (unfinished == m_failedStep && !m_failureReason.isEmpty()) lines << m_failureReason;
    } else if (!ended.isEmpty() && !notRun.isEmpty()) {
        // Some steps ended, others did not start and none was cut short: the stop took effect
        // between two steps.
        lines << tr2("The run was stopped at your request after the step \"%1\", which ran to its end.").arg(ended.last());
    } else if (ended.isEmpty()) {
        return tr2("The run was stopped at your request before its first step: no step ran.");
    } else {
        return tr2("The stop came as the run ended: every step ran to its end.");
    }
    if (!notRun.isEmpty()) lines << tr2("Not run: %1.").arg(quoted(notRun));
    if (!ended.isEmpty())
        lines << (ended.size() == 1 ? tr2("Ended before the stop: %1.").arg(quoted(ended))
                                    : tr2("Ended before the stop: %1 steps, %2 to %3.")
                                          .arg(ended.size())
                                          .arg(quoted({ended.first()}), quoted({ended.last()})));
    return lines.join(QLatin1Char('\n'));
}

// Fits a text of any length into the strip: split it into lines, shorten each, keep the first few
// and note how many are left. The tool tip gets its lines before that last cut.
void TemplateWidget::showOutcome(const QString& text, Outcome outcome)
{
    // A text of many lines (a failure that names every file an import left out) shows its first lines
    // and how many more the log holds; the strip never takes the page.
    constexpr int kShownLines = 4;
    constexpr int kLongestLine = 400;
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // A long line that lists items ("a (why); b (why); …") shows them one a line.
        if (line.size() > kLongestLine && line.contains(QStringLiteral("; ")))
            lines << line.split(QStringLiteral("; "));
        else
            lines << line;
    }
    for (QString& line : lines)
        if (line.size() > kLongestLine) line = line.left(kLongestLine - 1) + QChar(0x2026);
    const int total = int(lines.size());
    // The tool tip holds a few more of them.
    const QString tip = QStringList(lines.mid(0, 4 * kShownLines)).join(QLatin1Char('\n'));
    // The note takes the place of the last line. Four lines are shown whole; of ten, three are
    // shown and the note says 7 more.
    if (total > kShownLines) {
        lines = lines.mid(0, kShownLines - 1);
        lines << tr2("... and %1 more lines (the Messages page has them all).").arg(total - (kShownLines - 1));
    }
    // The outcome's number indexes this table and the one below, so both must keep the order of
    // the Outcome values.
    static const char* const styles[] = {
        "QLabel { color: white; background: rgb(175, 43, 59); padding: 6px; }",
        "QLabel { color: white; background: rgb(64, 86, 120); padding: 6px; }",
        "QLabel { color: black; background: rgb(236, 190, 64); padding: 6px; }",
    };
    static const char* const names[] = {"failure", "stop", "warnings"};
    m_runOutcomeLabel->setStyleSheet(QString::fromLatin1(styles[int(outcome)]));
    // The property names the kind of outcome, so it can be read without taking the style sheet
    // apart.
    m_runOutcomeLabel->setProperty("outcome", QString::fromLatin1(names[int(outcome)]));
    m_runOutcomeLabel->setText(lines.join(QLatin1Char('\n')));
    m_runOutcomeLabel->setToolTip(tip);
    m_runOutcomeLabel->show();
}

// Tells the end of a run once, by precedence: a stop hides failures and warnings, a failure hides
// warnings. A run that ends without any of them shows nothing, as beginRun has hidden the strip
// already.
void TemplateWidget::reportRunEnd()
{
    // A run the user stopped ended as asked: a step it stopped is no failure, and the page says what
    // the stop left.
    if (m_abortRequested) {
        showOutcome(stopText(), Outcome::Stop);
        return;
    }
    if (!m_failure.isEmpty()) {
        // One fault, one error entry: a step that logged its failure in these words is not told twice;
        // and one box: a step that logged an error of its own had the box for it, however long ago.
        if (!m_failureLogged) {
            const QString text =
                QStringLiteral("Sadly, the processing template has failed with the following message: %1").arg(m_failure);
            // The mark goes on before the entry is logged and carries the same text as the entry.
            if (m_failedStepLoggedError) errorboxes::markAsToldAgain(text);
            OvLog().errorWithOrigin(text, QString::fromLatin1(Q_FUNC_INFO));
        }
        showOutcome(m_failure, Outcome::Failure);
        return;
    }
    if (!m_stepWarnings.isEmpty())
        showOutcome(tr2("The run went to its end with warnings.") + QLatin1Char('\n') +
                        m_stepWarnings.join(QLatin1Char('\n')),
                    Outcome::Warnings);
}

int TemplateWidget::selectedRow() const
{
    const QModelIndexList rows = m_listView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TemplateWidget::onSelectionChanged(const QItemSelection&, const QItemSelection& deselected)
{
    // With single selection the first range holds the one row that was left, or there is none and
    // -1 says so.
    const int deselectedRow = deselected.isEmpty() ? -1 : deselected.first().top();
    const QModelIndexList selected = m_listView->selectionModel()->selectedIndexes();
    // An emptied selection leaves the editor as it is; the callers that clear the list show the
    // overlay themselves.
    if (!selected.isEmpty()) setActiveAction(selected.first(), deselectedRow);
}

// Swaps the widget of the editor area. The previous one is hidden and not deleted, because an
// editor is asked from its step again when that step is next selected.
void TemplateWidget::showInEditorArea(QWidget* widget)
{
    if (QLayoutItem* item = m_editorLayout->takeAt(0)) {
        if (item->widget()) item->widget()->hide();
        // A layout item that has been taken out belongs to the caller. Deleting it frees the item,
        // not the widget in it.
        delete item;
    }
    if (m_activeEditor) {
        m_editorLayout->removeWidget(m_activeEditor);
        // The active editor is hidden even if the layout did not hold it. When it is the widget to
        // be shown, the lines below bring it back.
        m_activeEditor->hide();
    }
    m_editorLayout->addWidget(widget);
    widget->show();
    m_activeEditor = widget;
}

void TemplateWidget::showOverlay()
{
    showInEditorArea(m_placeHolder);
    m_overlay->show();
    m_overlay->raise();
}

// Shows the editor of a step and makes its row the current one. deselectedRow is the step being
// left, or -1 when there is none to check.
void TemplateWidget::setActiveAction(const QModelIndex& index, int deselectedRow)
{
    if (!index.isValid() || index.row() >= m_template->n_actions()) {
        OvLog().errorWithOrigin(QStringLiteral("Bad index error"), QString::fromLatin1(Q_FUNC_INFO));
        return;
    }
    // The row left may be gone after a removal, hence the range test. The result is not used, so
    // leaving a step is not held up by it.
    if (deselectedRow >= 0 && deselectedRow < m_template->n_actions())
        m_template->action(deselectedRow)->settingsValid();
    QWidget* editor = m_template->action(index.row())->settingsWidget();
    if (!editor) {
        // A step without a widget editor (made before the editors were installed) shows the overlay.
        showOverlay();
    } else {
        showInEditorArea(editor);
    }
    // Coming from onSelectionChanged, the row is selected already, so this only moves the current
    // index and does not set off another selection change.
    m_listView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select);
}

// Replaces the template object itself, unlike loadTemplate, which refills the present one. It
// gives up when the user wants to save and the saving does not succeed.
void TemplateWidget::newTemplate()
{
    if (m_running) return;
    if (!offerToSave()) return;
    // The commands on the stack were made for the old template and its steps, so they must go
    // before it does.
    CUI().undoStack()->clear();
    m_path.clear();
    ProcessingTemplate* old = m_template;
    m_template = new ProcessingTemplate(m_data);
    // Model, delegate and connections move to the new template first; only then is the old one cut
    // off and left to the event loop to delete.
    m_model->setTemplate(m_template);
    m_listView->setItemDelegate(new PTActionDelegate(m_template));
    connectUpTemplate();
    old->disconnect(this);
    old->deleteLater();
    m_runOutcomeLabel->hide();
    showOverlay();
    setTemplateNameLabel();
}

// Reads a file into the present template object; an empty name asks the user for one, and a
// cancelled prompt changes nothing. The path, the label, the recent list and the modified mark are
// updated only after the read has succeeded.
void TemplateWidget::loadTemplate(QString fileName)
{
    if (m_running) {
        OvLog().warning(QStringLiteral("The processing template \"%1\" was not loaded: a template is running. Load it "
                                       "once the run has ended.")
                            .arg(fileName));
        return;
    }
    if (!offerToSave()) return;
    if (fileName.isEmpty()) {
        PTFileRequest r;
        r.kind = PTFileRequest::OpenFile;
        r.caption = QStringLiteral("Specify a file to open");
        r.folder = lastTemplateFolder();
        fileName = PTPrompts::ask(r).value(0);
        if (fileName.isEmpty()) return;
    }
    // The model lets go of the rows while the template replaces them, and takes them up again.
    m_listView->selectionModel()->clear();
    m_model->setTemplate(nullptr);
    try {
        m_template->read(fileName);
    } catch (const std::exception& e) {
        // The rows come back even after a failed read; otherwise the list would stay empty while
        // the template still exists.
        m_model->setTemplate(m_template);
        OvLog().errorWithOrigin(QStringLiteral("The processing template \"%1\" could not be loaded: %2")
                                    .arg(fileName, QString::fromUtf8(e.what())),
                                QString::fromLatin1(Q_FUNC_INFO));
        return;
    }
    // Commands of the previous content would put its steps into this one.
    CUI().undoStack()->clear();
    m_path = fileName;
    // A run of the previous steps that paused is not resumed by these.
    templateFinished();
    m_listView->setItemDelegate(new PTActionDelegate(m_template));
    m_model->setTemplate(m_template);
    setTemplateNameLabel();
    CommonUI::updateRecentTemplates(fileName);
    // This follows the read, so a change that the template reports while it is being filled does
    // not leave it marked as modified.
    clearModified();
    m_runOutcomeLabel->hide();
    QSettings().setValue("paths/lastprocessingtemplatepath", QFileInfo(fileName).absoluteFilePath());
    showOverlay();
}

// The title shows only for a path that exists on disk; a new template, whose path is empty, hides
// the whole frame.
void TemplateWidget::setTemplateNameLabel()
{
    if (!m_path.isEmpty() && QFileInfo::exists(m_path)) {
        QString name = QFileInfo(m_path).fileName();
        name.remove(QStringLiteral(".tpl"));
        m_templateNameLabel->setText(QStringLiteral("<b>Template:</b> %1").arg(name));
        m_templateNameLabel->setToolTip(m_path);
        m_titleFrame->show();
    } else {
        m_templateNameLabel->setText(QString());
        m_templateNameLabel->setToolTip(QString());
        m_titleFrame->hide();
    }
}

// Turns an exception from writing into a log entry and false. The callers leave the path and the
// modified mark alone in that case.
bool TemplateWidget::writeTo(const QString& path)
{
    try {
        m_template->write(path);
    } catch (const std::exception& e) {
        OvLog().errorWithOrigin(QStringLiteral("The processing template could not be saved to \"%1\": %2")
                                    .arg(path, QString::fromUtf8(e.what())),
                                QString::fromLatin1(Q_FUNC_INFO));
        return false;
    }
    return true;
}

// Writes to the known file, or goes on to saveTemplateAs when there is no path or the file has
// disappeared. The task registered with the session is cleared on both ways out.
bool TemplateWidget::saveTemplate()
{
    Session().registerTask(this);
    bool written = false;
    if (!m_path.isEmpty() && QFileInfo::exists(m_path)) {
        written = writeTo(m_path);
        if (written) CommonUI::updateRecentTemplates(m_path);
    } else {
        // The task ends before the file prompt opens, so it does not last for as long as the user
        // takes to choose.
        Session().clearTask(this);
        return saveTemplateAs();
    }
    Session().clearTask(this);
    if (written) clearModified();
    return written;
}

bool TemplateWidget::saveTemplateAs()
{
    PTFileRequest r;
    r.kind = PTFileRequest::SaveFile;
    r.caption = QStringLiteral("Specify a save file");
    r.folder = lastTemplateFolder();
    QString name = PTPrompts::ask(r).value(0);
    if (name.isEmpty()) return false;
    // The ending is added when it is missing: "plan" is written as "plan.tpl".
    if (!name.endsWith(QStringLiteral(".tpl"))) name += QStringLiteral(".tpl");
    if (!writeTo(name)) return false;
    // The page takes on the new path only after the write has succeeded, so a failed attempt keeps
    // the former file as the target of Save.
    m_path = name;
    clearModified();
    m_templateNameLabel->setText(QStringLiteral("<b>Template:</b> %1").arg(QFileInfo(name).baseName()));
    m_templateNameLabel->setToolTip(name);
    m_titleFrame->show();
    CommonUI::updateRecentTemplates(name);
    return true;
}

// True means the caller may go on: nothing was modified, the user declined, or the template was
// saved. False means that the user wanted to save, but cancelled the file prompt or the write
// failed.
bool TemplateWidget::offerToSave()
{
    if (!m_modified) return true;
    if (!PTDialogs::question(nullptr, QString(), QStringLiteral("Your template has been modified. Would you like to save it?")))
        return true;
    return saveTemplate();
}

void TemplateWidget::setModified()
{
    m_modified = true;
    m_modifiedLabel->show();
}

void TemplateWidget::clearModified()
{
    m_modified = false;
    m_modifiedLabel->hide();
}

// Locks or unlocks what would change the list during a run. The Run button stays enabled because
// it serves as the abort button then. The Delete key reaches removeAction without any button,
// which is why the editing slots test m_running as well.
void TemplateWidget::setRunning(bool running)
{
    m_running = running;
    for (QWidget* w : std::initializer_list<QWidget*>{m_newButton, m_loadButton, m_addActionButton,
                                                      m_removeActionButton, m_copyActionButton, m_renameActionButton})
        w->setEnabled(!running);
    m_listView->setDragEnabled(!running);
    m_listView->setAcceptDrops(!running);
    // The entry is found by its position; PTListView adds "Remove action" first.
    if (QAction* remove = m_listView->contextMenu()->actions().value(0)) remove->setEnabled(!running);
}

// One button with three uses: it starts a run, resumes a paused one, or asks a running one to
// stop.
void TemplateWidget::runTemplate()
{
    if (m_template->n_actions() == 0) {
        PTDialogs::information(nullptr, QString(), QStringLiteral("Please add actions to the template before trying to run it."));
        return;
    }
    // The label is read before anything changes it. A resumed run skips the question about saving.
    const bool resuming = m_runButton->text() == tr2("Resume");
    if (m_modified && !resuming) offerToSave();
    if (m_template->isRunning()) {
        // The flag makes reportRunEnd describe a stop and not a failure. The label goes back at
        // once, but the page stays locked until the template reports that it has finished or
        // paused.
        m_abortRequested = true;
        m_template->requestInterruption();
        templateFinished();
        return;
    }
    m_runButton->setText(tr2("Abort!"));
    // The label, the row, the record and the lock are all set before runAsync, because a run on
    // this thread can send its signals, even the last one, before the call returns.
    m_runningRow = m_template->startIndex();
    beginRun();
    setRunning(true);
    m_template->runAsync();
}

// Runs one step, or all from it to the end. If a run is under way it only offers to stop that one;
// the chosen step is not started afterwards.
void TemplateWidget::runAction(const QModelIndex& index, bool onlyOne)
{
    if (m_template->isRunning()) {
        if (!PTDialogs::question(this, QStringLiteral("Run action"),
                                 QStringLiteral("A processing template is already running.\n\nWould you like to interrupt it?")))
            return;
        m_abortRequested = true;
        m_template->requestInterruption();
        return;
    }
    if (!index.isValid() || index.row() >= m_template->n_actions()) return;
    m_template->setStartIndex(index.row());
    // The end is exclusive: for row 2 of 5, one step gives the range 2 to 3, and running from
    // there on gives 2 to 5.
    m_template->setEndIndex(onlyOne ? index.row() + 1 : m_template->n_actions());
    m_runButton->setText(tr2("Abort!"));
    m_runningRow = index.row();
    beginRun();
    setRunning(true);
    m_template->runAsync();
}

// Only the label changes here, which also drops the "Resume" state that runTemplate looks for. The
// lock is lifted separately by setRunning.
void TemplateWidget::templateFinished()
{
    m_runButton->setText(tr2("Run"));
}

void TemplateWidget::newAction()
{
    if (m_running) return;
    // The slot works only when a menu entry triggers it, since the type and the suggested name are
    // properties of that entry. A direct call has no such sender and returns.
    auto* entry = qobject_cast<QAction*>(sender());
    if (!entry) return;
    bool ok = false;
    const int type = entry->property("Type").toInt(&ok);
    const PTDialogAnswer answer = PTDialogs::getText(this, QStringLiteral("New action"), QStringLiteral("Action name:"),
                                                     entry->property("Name").toString());
    if (!answer.accepted || answer.text.isEmpty()) return;
    const QSharedPointer<PTAction> action = ProcessingTemplate::createAction(ok ? type : 0, answer.text);
    if (!action) {
        OvLog().debugWithOrigin(QStringLiteral("Something went wrong making a new action..."), QString::fromLatin1(Q_FUNC_INFO));
        return;
    }
    // Pushing a command on a QUndoStack carries it out at once, so the count below already
    // includes the new step, which is expected in the last row.
    CUI().undoStack()->push(new PTAddActionCommand(m_template, action));
    m_listView->setCurrentIndex(m_model->index(m_template->n_actions() - 1, 0));
}

void TemplateWidget::copyAction()
{
    if (m_running) return;
    const int row = selectedRow();
    if (row < 0 || row >= m_template->n_actions()) return;
    const QSharedPointer<PTAction> source = m_template->action(row);
    const PTDialogAnswer answer = PTDialogs::getText(this, QStringLiteral("New action name?"), QStringLiteral("Action name:"),
                                                     source->name() + QStringLiteral(" copy"));
    if (!answer.accepted || answer.text.isEmpty()) return;
    const QSharedPointer<PTAction> copy = ProcessingTemplate::createAction(source->type(), answer.text);
    if (!copy) return;
    // The copy is read from what the source writes: its own criteria, its scheme's current
    // settings, its module's state; nothing is shared with the source.
    QJsonObject json;
    source->write(json);
    // The written data holds the source's name, so the new name has to replace it before the read
    // or the copy would take the old one.
    json.insert("Name", answer.text);
    copy->read(json);
    // The template file is carried over on its own, besides what read takes from the data.
    copy->setTemplateFile(source->templateFile());
    m_template->appendAction(copy);
}

void TemplateWidget::renameAction()
{
    if (m_running) return;
    const int row = selectedRow();
    if (row < 0 || row >= m_template->n_actions()) return;
    const QSharedPointer<PTAction> action = m_template->action(row);
    const PTDialogAnswer answer =
        PTDialogs::getText(this, QStringLiteral("New action name?"), QStringLiteral("Action name:"), action->name());
    if (!answer.accepted || answer.text.isEmpty()) return;
    action->setName(answer.text);
}

// Takes out the selected step through the undo stack, which gets the step itself so that an undo
// can bring it back. The buttons, the context menu and the Delete key all end here.
void TemplateWidget::removeAction()
{
    if (m_running) return;
    const int row = selectedRow();
    if (row < 0 || row >= m_template->n_actions()) return;
    // The push removes the step at once, so the count, the current index and the editor handling
    // below already deal with the shorter list.
    CUI().undoStack()->push(new PTRemoveActionCommand(m_template, m_template->action(row)));
    if (m_template->n_actions() == 0) {
        showOverlay();
        return;
    }
    // The view has moved its current index to a remaining row by now, and the editor follows it.
    // No row is passed as left, since that step is gone.
    const QModelIndex current = m_listView->currentIndex();
    if (current.isValid())
        setActiveAction(current, -1);
    else
        showOverlay();
}
