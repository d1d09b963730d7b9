#include "scriptbenchwidget.h"

#include "commonui/frontdialogs.h"
#include "pythonobjectmodel.h"
#include "scriptbenchpage.h"
#include "workspaceedit.h"

#include "commonui/commonui.h"
#include "python/ostrelpython.h"
#include "python/pythoneventpump.h"
#include "python/pythonscriptrun.h"
#include "writers/outputfile.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QMessageBox>
#include <QScrollBar>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCodec>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kGroup = QStringLiteral("Scriptbench/");
const QString kFilter = QStringLiteral("Python script (*.py)");
constexpr int kMaxRecents = 10;
// Output goes into the pane, and the window answers, at least this often while a script runs (ms).
constexpr int kFlushInterval = 100;

ScriptbenchWidget::FileChooser& fileChooser()
{
    static ScriptbenchWidget::FileChooser chooser = [](QWidget* parent, const QString& caption, const QString& folder,
                                                       const QString& filter, bool save) {
        return save ? frontdialogs::getSaveFileName(parent, caption, folder, filter)
                    : frontdialogs::getOpenFileName(parent, caption, folder, filter);
    };
    return chooser;
}

ScriptbenchWidget::CloseQuestion& closeQuestion()
{
    static ScriptbenchWidget::CloseQuestion question = [](QWidget* parent, const QString& title) {
        return int(frontdialogs::question(parent, ScriptbenchWidget::tr("Close script"),
                                         ScriptbenchWidget::tr("The script %1 has unsaved changes. Save them before closing?")
                                             .arg(title),
                                         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                         QMessageBox::Save));
    };
    return question;
}

QString stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QList<QVariantMap> recentEntries()
{
    QList<QVariantMap> entries;
    for (const QVariant& v : QSettings().value(kGroup + QStringLiteral("Recents")).toList())
        entries << v.toMap();
    std::stable_sort(entries.begin(), entries.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(QStringLiteral("DateTime")).toDateTime() > b.value(QStringLiteral("DateTime")).toDateTime();
    });
    return entries;
}

} // namespace

void ScriptbenchWidget::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

void ScriptbenchWidget::setCloseQuestion(CloseQuestion question)
{
    closeQuestion() = std::move(question);
}

ScriptbenchWidget::ScriptbenchWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ScriptbenchWidget"));
    setWindowTitle(tr("Form"));
    resize(1121, 827);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new QFrame;
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setProperty("ostrel_type", QStringLiteral("PTHeaderFrame"));
    auto* bar = new QHBoxLayout(m_frame);
    bar->setObjectName(QStringLiteral("horizontalLayout"));

    struct ToolButtonEntry
    {
        const char* name;
        QString text;
        QString tip;
        int glyph;
        bool textUnderIcon;
    };
    const QList<ToolButtonEntry> entries{
        {"newButton", tr("New"), QString(), 0xF016, true},
        {"openButton", tr("Open"), QString(), 0xF115, true},
        {"saveButton", tr("Save"), QString(), 0xF0C7, true},
        {"saveAsButton", tr("Save as..."), QString(), 0xF0EA, true},
        {"recentButton", tr("Recent"), QString(), 0xF017, true},
        {"clearOutputButton", tr("Clear Output"), tr("Clear console output"), 0xF12D, false},
        {"resetWorkspaceButton", tr("Reset Workspace"), tr("Reset Workspace"), 0xF0E2, false},
        {"stopButton", tr("Stop"), tr("Stop the running script"), 0xF04D, true},
        {"runButton", tr("Run"), tr("Execute the currently displayed script"), 0xF013, true},
    };
    for (const ToolButtonEntry& entry : entries) {
        auto* button = new QToolButton;
        button->setObjectName(QString::fromLatin1(entry.name));
        button->setText(entry.text);
        button->setToolTip(entry.tip);
        button->setIcon(CUI().icon(entry.glyph));
        button->setToolButtonStyle(entry.textUnderIcon ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
        button->setProperty("ostrel_type", QStringLiteral("PTTemplateButton"));
        bar->addWidget(button);
        if (button->objectName() == QLatin1String("recentButton"))
            bar->addStretch(1);
    }
    layout->addWidget(m_frame);
    m_tabWidget = new QTabWidget;
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    m_tabWidget->setTabsClosable(true);
    layout->addWidget(m_tabWidget);

    m_currentPage = newPage();
    connect(m_tabWidget, &QTabWidget::tabCloseRequested, this, [this](int i) { closeTab(i); });
    connect(m_tabWidget, &QTabWidget::tabBarClicked, this, [this](int i) {
        if (i >= 0)
            m_currentPage = m_pages.value(i, m_currentPage);
    });
    connect(m_tabWidget, &QTabWidget::currentChanged, this, [this](int) { setCurrentPageFromTab(); });
    connect(button("newButton"), &QToolButton::clicked, this, [this]() { newPage(); });
    connect(button("openButton"), &QToolButton::clicked, this, [this]() { open(); });
    connect(button("saveButton"), &QToolButton::clicked, this, [this]() { save(); });
    connect(button("saveAsButton"), &QToolButton::clicked, this, [this]() { saveAs(); });
    button("recentButton")->setPopupMode(QToolButton::InstantPopup);
    connect(button("clearOutputButton"), &QToolButton::clicked, this, [this]() {
        if (m_currentPage)
            m_currentPage->clearOutput();
    });
    connect(button("resetWorkspaceButton"), &QToolButton::clicked, this, [this]() {
        if (m_currentPage)
            m_currentPage->resetWorkspace();
    });
    connect(button("runButton"), &QToolButton::clicked, this, [this]() { runScript(); });
    connect(button("stopButton"), &QToolButton::clicked, this, [this]() { stopScript(); });
    button("stopButton")->setEnabled(false);
    updateRecentMenu();
    m_sinceFlush.start();
}

ScriptbenchWidget::~ScriptbenchWidget() = default;

QToolButton* ScriptbenchWidget::button(const QString& objectName) const
{
    return m_frame->findChild<QToolButton*>(objectName);
}

ScriptbenchPage* ScriptbenchWidget::newPage()
{
    auto* page = new ScriptbenchPage;
    m_tabWidget->addTab(page, tr("Unsaved"));
    m_pages.append(page);
    if (!m_currentPage)
        m_currentPage = page;
    return page;
}

void ScriptbenchWidget::setCurrentPageFromTab()
{
    const int i = m_tabWidget->currentIndex();
    if (i >= 0 && i < m_pages.size())
        m_currentPage = m_pages.at(i);
}

bool ScriptbenchWidget::closeTab(int index)
{
    if (m_running || index < 0 || index >= m_pages.size())
        return false;
    ScriptbenchPage* page = m_pages.at(index);
    if (page->isModified() && !page->code().isEmpty()) {
        const int answer = closeQuestion()(this, m_tabWidget->tabText(index));
        if (answer == QMessageBox::Cancel)
            return false;
        if (answer == QMessageBox::Save) {
            m_tabWidget->setCurrentIndex(index);
            m_currentPage = page;
            if (!save() || page->isModified())
                return false;
        }
    }
    m_pages.removeAt(index);
    m_tabWidget->removeTab(index);
    if (m_pages.isEmpty())
        newPage();
    m_currentPage = nullptr;
    setCurrentPageFromTab();
    if (!m_currentPage)
        m_currentPage = m_pages.first();
    delete page;
    return true;
}

void ScriptbenchWidget::setBusy(bool busy)
{
    m_running = busy;
    for (QToolButton* b : m_frame->findChildren<QToolButton*>())
        b->setEnabled(busy == (b->objectName() == QLatin1String("stopButton")));
    m_tabWidget->tabBar()->setEnabled(!busy);
}

void ScriptbenchWidget::runScript()
{
    ScriptbenchPage* page = m_currentPage;
    if (!page || m_running)
        return;
    const QString name = page->filePath().isEmpty() ? tr("Unsaved") : page->filePath();
    const QString opening = QStringLiteral("<hr><b>") + tr("Running: ") + QStringLiteral("</b>") + name.toHtmlEscaped() +
                            QStringLiteral("<br>") + tr("Evaluated at ") + stamp() + QStringLiteral("<br>");
    QElapsedTimer elapsed;
    elapsed.start();
    page->outputEdit()->append(opening);
    connectPythonMessages(page->outputEdit());
    setBusy(true);
    // The run answers events: the window (a session reset removes it) or the page may go meanwhile.
    QPointer<ScriptbenchWidget> self(this);
    const QString code = page->code();
    const OstrelPyObject module = page->module();
    {
        // Output goes into the pane, and the window answers (its Stop button above all), while the
        // script runs.
        PythonEventPump pump([self]() {
            if (self)
                self->appendToOutput(QString());
        }, kFlushInterval);
        OvPy().evalStringInline(code, module, 257);
    }
    if (!self)
        return;
    setBusy(false);
    disconnectPythonMessages(page->outputEdit());
    // The page may have been closed with the window while the run answered events: only what is left.
    if (!m_pages.contains(page))
        return;
    page->outputEdit()->append(tr("Finished at %1 -- %2 ms duration<hr>").arg(stamp()).arg(elapsed.elapsed()));
    page->outputEdit()->verticalScrollBar()->setValue(page->outputEdit()->verticalScrollBar()->maximum());
    page->model()->refresh();
}

void ScriptbenchWidget::stopScript()
{
    if (!m_running)
        return;
    OvPy().interruptPython(tr("Stopped by the user"));
    // The scripts of importers and schemes the script waits for stop with it.
    PythonScriptRun::stopRunsWaitedForHere();
}

void ScriptbenchWidget::connectPythonMessages(QTextEdit* outputEdit)
{
    m_runOutput = outputEdit;
    m_pending.clear();
    m_sinceFlush.restart();
    m_runConnections << connect(&OvPy(), &OstrelPython::pythonStdOut, this, &ScriptbenchWidget::appendToOutput)
                     << connect(&OvPy(), &OstrelPython::pythonStdErr, this, &ScriptbenchWidget::appendToOutput);
    auto* page = qobject_cast<ScriptbenchPage*>(m_currentPage);
    if (page)
        m_runConnections << connect(&OvPy(), &OstrelPython::pythonError, page, &ScriptbenchPage::highlightError);
}

void ScriptbenchWidget::disconnectPythonMessages(QTextEdit* outputEdit)
{
    flushOutput();
    for (const QMetaObject::Connection& c : qAsConst(m_runConnections))
        disconnect(c);
    m_runConnections.clear();
    if (m_runOutput == outputEdit)
        m_runOutput = nullptr;
}

void ScriptbenchWidget::appendToOutput(QString output)
{
    m_pending += output;
    if (m_sinceFlush.elapsed() >= kFlushInterval)
        flushOutput();
}

void ScriptbenchWidget::flushOutput()
{
    m_sinceFlush.restart();
    if (m_pending.isEmpty() || !m_runOutput)
        return;
    QTextCursor cursor = m_runOutput->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(m_pending);
    cursor.movePosition(QTextCursor::End);
    m_runOutput->setTextCursor(cursor);
    m_pending.clear();
}

void ScriptbenchWidget::open()
{
    const QString folder = QSettings().value(kGroup + QStringLiteral("lastOpenDirectory"), QDir::homePath()).toString();
    const QString path = fileChooser()(this, tr("Open Script"), folder, kFilter, false);
    if (!path.isEmpty())
        openFile(path);
}

bool ScriptbenchWidget::openFile(QString filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        frontdialogs::warning(this, tr("Open Script"),
                             tr("The script %1 could not be opened: %2").arg(filePath, file.errorString()));
        return false;
    }
    QByteArray bytes = file.readAll();
    file.close();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || nul >= 0) {
        // Saving such a page would change the file's bytes: it is not opened.
        frontdialogs::warning(this, tr("Open Script"),
                             tr("The file %1 is not a UTF-8 text file and was not opened.").arg(filePath));
        return false;
    }
    QSettings().setValue(kGroup + QStringLiteral("lastOpenDirectory"), QFileInfo(filePath).absolutePath());
    addRecentFile(filePath);
    ScriptbenchPage* page = m_currentPage;
    if (!page->code().isEmpty()) {
        page = newPage();
        m_tabWidget->setCurrentIndex(m_pages.indexOf(page));
        m_currentPage = page;
    }
    page->setCode(text);
    page->setFilePath(filePath);
    page->setModified(false);
    m_tabWidget->setTabText(m_pages.indexOf(page), QFileInfo(filePath).fileName());
    return true;
}

bool ScriptbenchWidget::writePage(ScriptbenchPage* page, const QString& filePath)
{
    SafeSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(page->code().toUtf8()) < 0 || !file.commit()) {
        frontdialogs::warning(this, tr("Save Script"),
                             tr("The script could not be saved to %1: %2").arg(filePath, file.errorString()));
        return false;
    }
    addRecentFile(filePath);
    QSettings().setValue(kGroup + QStringLiteral("lastSaveDirectory"), QFileInfo(filePath).absolutePath());
    page->setFilePath(QFileInfo(filePath).absoluteFilePath());
    page->setModified(false);
    m_tabWidget->setTabText(m_pages.indexOf(page), QFileInfo(filePath).fileName());
    return true;
}

bool ScriptbenchWidget::save()
{
    if (!m_currentPage)
        return false;
    if (m_currentPage->filePath().isEmpty())
        return saveAs();
    return writePage(m_currentPage, m_currentPage->filePath());
}

bool ScriptbenchWidget::saveAs()
{
    if (!m_currentPage)
        return false;
    const QString folder = QSettings().value(kGroup + QStringLiteral("lastSaveDirectory"), QDir::homePath()).toString();
    const QString path = fileChooser()(this, tr("Save Script"), folder, kFilter, true);
    if (path.isEmpty())
        return false;
    return writePage(m_currentPage, path);
}

void ScriptbenchWidget::addRecentFile(const QString& filePath)
{
    QList<QVariantMap> entries = recentEntries();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const QVariantMap& e) { return e.value(QStringLiteral("FilePath")).toString() == filePath; }),
                  entries.end());
    entries.prepend(QVariantMap{{QStringLiteral("DateTime"), QDateTime::currentDateTime()},
                                {QStringLiteral("FilePath"), filePath}});
    while (entries.size() > kMaxRecents)
        entries.removeLast();
    QVariantList stored;
    for (const QVariantMap& e : qAsConst(entries))
        stored << e;
    QSettings().setValue(kGroup + QStringLiteral("Recents"), stored);
    updateRecentMenu();
}

void ScriptbenchWidget::updateRecentMenu()
{
    QToolButton* recent = button(QStringLiteral("recentButton"));
    QMenu* previous = recent->menu();
    auto* menu = new QMenu(this);
    for (const QVariantMap& e : recentEntries()) {
        const QString path = e.value(QStringLiteral("FilePath")).toString();
        QAction* action = menu->addAction(QFileInfo(path).fileName());
        action->setToolTip(path);
        const QString absolute = QFileInfo(path).absoluteFilePath();
        connect(action, &QAction::triggered, this, [this, absolute]() {
            if (QFileInfo::exists(absolute))
                openFile(absolute);
        });
    }
    recent->setMenu(menu);
    if (previous)
        previous->deleteLater();
}
