#include "ostrelapplication.h"

#include "commonui/commonui.h"
#include "commonui/errorboxes.h"
#include "commonui/frontdialogs.h"
#include "commonui/importchain.h"
#include "log/log.h"
#include "mainwindowfactory.h"
#include "plugins/pluginmanager.h"
#include "sessionmanager.h"
#include "system/unattended.h"
#include "uifoundation.h"

#include <QAbstractButton>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QMessageBox>
#include <QSettings>
#include <QSpacerItem>
#include <QTextEdit>

#include <utility>

OstrelApplication::OstrelApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    qRegisterMetaType<LogEntry>("LogEntry");

    connect(&Session(), &SessionManager::beginSessionReset, this, [this]() {
        setQuitOnLastWindowClosed(false);
        closeAllMainWindows();
        Plugins().initializeUIPlugins();
    });
    connect(
        &Session(), &SessionManager::endSessionReset, this,
        [this]() {
            // A batch run (a script's data.resetSession()) shows no window: one made here would be
            // drawn during the run's event processing and torn down after the application.
            if (unattended::isUnattended()) return;
            openNewMainWindow();
            setQuitOnLastWindowClosed(true);
        },
        Qt::QueuedConnection);
    connect(&OvLog(), &Log::newEntryAdded, this, &OstrelApplication::showLoggedError, Qt::QueuedConnection);
}

OstrelApplication::~OstrelApplication() = default;

bool OstrelApplication::event(QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        const QString file = static_cast<QFileOpenEvent*>(event)->file();
        qDebug().noquote() << "OstrelApplication::event: file-open request for" << file;
        emit openFileRequested(file);
        return true;
    }
    return QApplication::event(event);
}

bool OstrelApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        handleEscapedException(QString::fromLatin1(e.what()));
    }
    return true;
}

void OstrelApplication::handleEscapedException(const QString& what)
{
    // Nobody can answer in a batch run: the error is logged (and so on standard error) and the run
    // goes on, as with "Ignore".
    if (unattended::isUnattended()) {
        OvLog().error(tr("Ignored uncaught exception: %1").arg(what));
        return;
    }
    QMessageBox box;
    CommonUI::putInFront(&box);
    box.setObjectName(QStringLiteral("uncaughtExceptionBox"));
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(tr("Oh no!"));
    box.setText(tr("A potentially unrecoverable error has occurred."));
    box.setInformativeText(tr("How would you like to proceed?"));
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.setStandardButtons(QMessageBox::Discard | QMessageBox::Save | QMessageBox::Ignore);
    box.button(QMessageBox::Discard)->setText(tr("Quit"));
    box.button(QMessageBox::Save)->setText(tr("Save"));
    box.button(QMessageBox::Ignore)->setText(tr("Ignore"));
    box.setDefaultButton(QMessageBox::Save);
    box.setDetailedText(what);
    for (QTextEdit* details : box.findChildren<QTextEdit*>()) {
        details->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        details->setLineWrapMode(QTextEdit::NoWrap);
    }

    const int answer = box.exec();
    if (answer == QMessageBox::Save) {
        OvLog().warning(tr("Ignored uncaught exception: %1").arg(what));
        QSettings settings;
        const QString start =
            settings.value(QStringLiteral("paths/lastopensessionpath"), QDir::home().absolutePath()).toString();
        QString fileName = frontdialogs::getSaveFileName(nullptr, tr("Specify a save file"), start);
        if (fileName.isEmpty())
            return;
        if (!fileName.endsWith(QStringLiteral(".ov4")))
            fileName += QStringLiteral(".ov4");
        settings.setValue(QStringLiteral("paths/lastopensessionpath"), QFileInfo(fileName).absolutePath());
        // The name is recorded and reported only once the file was written.
        saveSessionThen(fileName, [fileName]() {
            CommonUI::updateRecentSession(fileName);
            OvLog().information(tr("Saved experiment as %1").arg(fileName));
        });
    } else if (answer == QMessageBox::Ignore) {
        OvLog().warning(tr("Ignored uncaught exception: %1").arg(what));
    } else {
        OvLog().error(tr("Quitting due to error: %1").arg(what));
        QCoreApplication::quit();
    }
}

void OstrelApplication::showLoggedError(LogEntry entry)
{
    // Once the chain's summary is logged (this entry or an earlier one), the errors held back for it that
    // it does not name get a box of their own, after the summary's box when it opens one.
    if (!m_errorsAwaitingSummary.isEmpty() && !importchain::awaitsSummary(m_errorsAwaitingSummary.first())) {
        const QList<LogEntry> held = std::exchange(m_errorsAwaitingSummary, {});
        for (const LogEntry& error : held)
            if (!importchain::shownInSummary(error)) m_errorsAfterSummary.append(error);
        if (!m_errorsAfterSummary.isEmpty())
            QMetaObject::invokeMethod(this, &OstrelApplication::showErrorsAfterSummary, Qt::QueuedConnection);
    }
    if (entry.type() != LogEntry::Error)
        return;
    // A batch run opens no box: the log has already echoed the error on standard error.
    if (unattended::isUnattended())
        return;
    // The same fault told again: the box of its first error stands for it.
    if (errorboxes::toldAgain(entry))
        return;
    const QDateTime time = entry.time();
    if (!time.isValid())
        return;
    // An error logged while an import chain runs waits for its summary; the errors of files that the
    // summary names as not imported are shown in its box, all alike.
    if (importchain::awaitsSummary(entry)) {
        m_errorsAwaitingSummary.append(entry);
        return;
    }
    if (importchain::shownInSummary(entry))
        return;
    // One box at a time: entries that arrive while it is open are in the log and on the messages page.
    if (m_errorBox)
        return;
    if (lastErrorShownTime_.isValid() && lastErrorShownTime_.secsTo(time) <= 2)
        return;
    pendingErrorMessage = entry.message();
    pendingErrorTime = time;
    lastErrorShownTime_ = time;

    QMessageBox box;
    CommonUI::putInFront(&box);
    box.setObjectName(QStringLiteral("loggedErrorBox"));
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(tr("An error occurred"));
    box.setTextFormat(Qt::RichText);
    // A message of many lines (an import's summary naming the files it left out) is shown line by line,
    // as far as a box of a usable height holds them; the log keeps them all.
    constexpr int kShownLines = 10;
    QStringList lines = pendingErrorMessage.split(QLatin1Char('\n'));
    if (lines.size() > kShownLines) {
        const int more = int(lines.size()) - (kShownLines - 1);
        lines = lines.mid(0, kShownLines - 1);
        // Never fewer than two: a single line more would have been shown in place of this one.
        lines << tr("... and %1 more lines in your session messages.").arg(more);
    }
    for (QString& line : lines)
        line = line.toHtmlEscaped();
    box.setText(QStringLiteral("<b>") + tr("The following error was logged:") + QStringLiteral("</b><p>") +
                lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>"));
    box.setInformativeText(tr("More information may be available in your session messages."));
    box.setStandardButtons(QMessageBox::Ok);
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    if (lines.size() > 1) {
        // Wide enough that each line wraps little (after the last setter, which lays the box out anew).
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
            grid->addItem(new QSpacerItem(640, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                          grid->columnCount());
    }
    m_errorBox = &box;
    box.exec();
    m_errorBox = nullptr;
    pendingErrorTime = QDateTime();
    pendingErrorMessage.clear();
    if (!m_errorsAfterSummary.isEmpty())
        QMetaObject::invokeMethod(this, &OstrelApplication::showErrorsAfterSummary, Qt::QueuedConnection);
}

void OstrelApplication::showErrorsAfterSummary()
{
    // Called again when the open box closes.
    if (m_errorBox || m_errorsAfterSummary.isEmpty())
        return;
    const LogEntry first = m_errorsAfterSummary.takeFirst();
    m_errorsAfterSummary.clear();
    // The summary's box was the last one: this error, logged before it, is not one of a flood.
    lastErrorShownTime_ = QDateTime();
    showLoggedError(first);
}
