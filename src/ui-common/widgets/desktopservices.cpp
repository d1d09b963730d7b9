#include "widgets/desktopservices.h"

#include "commonui/commonui.h"
#include "log/log.h"
#include "system/unattended.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace {

// How long the desktop's opener is given to say whether it showed the address. An opener that hands
// the address to a running program ends at once; one still running after this runs the program itself.
constexpr int kOpenerWaitMs = 3000;

desktop::UrlOpener& opener()
{
    static desktop::UrlOpener o;
    return o;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("desktop", text);
}

void setReason(QString* reason, const QString& text)
{
    if (reason) *reason = text;
}

// xdg-open's exit statuses in words.
QString openerFailure(int status)
{
    switch (status) {
    case 1:
        return tr("the desktop's opener did not understand the request");
    case 2:
        return tr("the desktop's opener found no such file");
    case 3:
        return tr("no program on this computer opens it");
    case 4:
        return tr("the program that opens it failed");
    default:
        return tr("the desktop's opener ended with status %1").arg(status);
    }
}

// The address as the user would open it by hand: a local file's path, else the address itself.
QString shownAddress(const QUrl& url)
{
    return url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
}

bool openWithDesktop(const QUrl& url, QString* reason)
{
    // The offscreen and minimal platforms (tests, batch runs) have no screen for a program to show
    // anything on.
    const QString platform = QGuiApplication::platformName();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || platform == QLatin1String("offscreen") ||
        platform == QLatin1String("minimal")) {
        setReason(reason, tr("there is no display to show it on"));
        return false;
    }
    return desktop::openWithProgram(QStandardPaths::findExecutable(QStringLiteral("xdg-open")), url, reason);
}

} // namespace

bool desktop::openWithProgram(const QString& program, const QUrl& url, QString* reason)
{
    if (program.isEmpty()) {
        setReason(reason, tr("no program on this computer opens pages and folders (xdg-open is not installed)"));
        return false;
    }
    // Not a child of anything: a program still running after the wait stays open after this program ends.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    // The opener's own words reach the program's standard error, as the desktop's would.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted(kOpenerWaitMs)) {
        setReason(reason, tr("%1 could not be started (%2)").arg(program, process->errorString()));
        delete process;
        return false;
    }
    if (process->state() == QProcess::Running) {
        // The window goes on painting meanwhile; clicks wait.
        QEventLoop wait;
        QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &wait, &QEventLoop::quit);
        QTimer::singleShot(kOpenerWaitMs, &wait, &QEventLoop::quit);
        if (process->state() == QProcess::Running) wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (process->state() != QProcess::NotRunning) {
        // Still running: it shows the address itself. It goes when it ends.
        QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                         &QObject::deleteLater);
        return true;
    }
    const bool crashed = process->exitStatus() == QProcess::CrashExit;
    const int status = process->exitCode();
    delete process;
    if (crashed) {
        setReason(reason, tr("the desktop's opener crashed"));
        return false;
    }
    if (status != 0) {
        setReason(reason, openerFailure(status));
        return false;
    }
    return true;
}

bool desktop::openUrl(const QUrl& url, QString* reason)
{
    if (opener()) {
        const bool shown = opener()(url);
        if (!shown) setReason(reason, tr("no program on this computer opens it"));
        return shown;
    }
    return openWithDesktop(url, reason);
}

bool desktop::showUrl(const QUrl& url, QWidget* concerned)
{
    QString reason;
    if (openUrl(url, &reason)) return true;
    const QString address = shownAddress(url);
    const bool folder = url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir();
    const QString text = (folder ? tr("The folder could not be opened: %1.") : tr("The page could not be shown: %1."))
                             .arg(reason);
    OvLog().warning(tr("%1 Open it by hand: %2").arg(text, address));
    if (unattended::isUnattended()) return false;
    QMessageBox box;
    box.setObjectName(QStringLiteral("NotShownBox"));
    CommonUI::putInFront(&box, concerned);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(folder ? tr("Open the folder by hand") : tr("Open the page by hand"));
    box.setTextFormat(Qt::PlainText);
    // The path is text to select and copy into a file manager or a browser.
    box.setText(tr("%1\n\nOpen it by hand:\n%2").arg(text, address));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return false;
}

void desktop::setUrlOpener(UrlOpener o)
{
    opener() = std::move(o);
}
