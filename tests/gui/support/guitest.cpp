/*
 * Starts programs as child processes for the tests, drives and pictures widgets inside the test's
 * own process, and finds, reads and writes test files. Both ways of running a child wait with a
 * limit and kill what outlasts it, so a hung program costs a test time but does not block it for
 * good. Running as another user goes in two steps: a probe says whether it can work here, then the
 * start uses the same command line as the probe.
 */
#include "guitest.h"

#include "testenv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

#include <pwd.h>
#include <unistd.h>

namespace guitest {

// Starts from this process's environment and overrides parts of it, so PATH and the like stay. Two
// calls with the same `home` share whatever the first child left there.
QProcessEnvironment privateEnvironment(const QString& home)
{
    QDir().mkpath(home);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/.runtime"));
    QDir().mkpath(home + QStringLiteral("/.runtime"));
    // The XDG rules want the runtime folder open to its owner alone, and mkpath leaves the rights
    // to the umask.
    QFile::setPermissions(home + QStringLiteral("/.runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    // The copy would otherwise carry the desktop's display, or the platform the test main sets for
    // itself, into the child.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

ProgramRun runProgram(const QStringList& arguments, const QProcessEnvironment& environment, int timeoutMs)
{
    ProgramRun run;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(OSTREL4_PROGRAM), arguments);
    // A program that did not start keeps the defaults: exitCode -1000, finished and crashed both
    // false. One killed at the limit has finished false but crashed true, as a kill counts as
    // CrashExit.
    if (!process.waitForStarted(10000))
        return run;
    run.finished = process.waitForFinished(timeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

namespace {
// setpriv's own options must precede the program. It then becomes that program, so the exit status
// seen is the program's.
QStringList asNobody(const QString& program, const QStringList& arguments)
{
    return QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                       program} +
           arguments;
}
} // namespace

QString whyNobodyCannotRun(const QString& program)
{
    if (::geteuid() != 0) return QStringLiteral("only the super-user can run a program as another user");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) return QStringLiteral("there is no setpriv here");
    if (!::getpwnam("nobody")) return QStringLiteral("there is no user \"nobody\" here");
    QProcess probe;
    // The folder inherited from the test may be closed to "nobody"; the root folder is not
    // normally.
    probe.setWorkingDirectory(QStringLiteral("/"));
    probe.start(QStringLiteral("setpriv"), asNobody(program, {QStringLiteral("--version")}));
    if (!probe.waitForFinished(60000)) {
        probe.kill();
        probe.waitForFinished(5000);
        return QStringLiteral("%1 --version, run as \"nobody\", did not end within a minute").arg(program);
    }
    if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) return QString();
    const QString ending =
        probe.exitStatus() == QProcess::NormalExit ? QStringLiteral("status %1").arg(probe.exitCode()) : QStringLiteral("a crash");
    return QStringLiteral("the user \"nobody\" cannot run %1 (a folder on its way only its owner may enter?): its "
                          "--version ended with %2: %3")
        .arg(program, ending, QString::fromLocal8Bit(probe.readAllStandardError()).trimmed());
}

bool canUnshareMounts()
{
    // Probed once per process; later calls return the stored answer. `true` always ends with 0, so
    // another status comes from unshare.
    static const bool can = [] {
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")});
        if (!probe.waitForFinished(30000)) {
            probe.kill();
            probe.waitForFinished(5000);
            return false;
        }
        return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }();
    return can;
}

// Returns without waiting for the start; the working folder must be set on `process` beforehand.
void startAsNobody(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.start(QStringLiteral("setpriv"), asNobody(program, arguments));
}

QString screenshot(QWidget* widget, const QString& name)
{
    const QString folder = ostreltest::screenshotDir();
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

// Call this before opening the modal: it returns at once, and the timer fires inside the modal's
// own event loop. Whatever `action` captures by reference must live until it ran or the time is
// up.
void onNextModal(std::function<void(QWidget*)> action, int timeoutMs)
{
    auto* timer = new QTimer();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action, clock, timeoutMs]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            // Stopped before the action, which may run an event loop itself and would then be
            // called again.
            timer->stop();
            timer->deleteLater();
            action(modal);
        } else if (clock->elapsed() > timeoutMs) {
            // Giving up is silent, so a test must check for itself that its action ran.
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

QString outsideData()
{
    // Beside the source tree, or beside the folder of worktrees that holds it.
    const QString configured = qEnvironmentVariable("OSTREL_OUTSIDE_DATA");
    if (!configured.isEmpty())
        return configured;
    // With sources in /work/ostrel the first gives /work/shared/testdata/outside; with a worktree
    // in /work/trees/ostrel the second does.
    for (const char* relative : {"/../shared/testdata/outside", "/../../shared/testdata/outside"}) {
        const QString path = QDir::cleanPath(ostreltest::sourceDir() + QLatin1String(relative));
        if (QFileInfo(path).isDir())
            return path;
    }
    // Neither folder exists: the returned path only tells where the data was expected, so callers
    // must check it.
    return ostreltest::sourceDir() + QStringLiteral("/../shared/testdata/outside");
}

QString std1()
{
    return outsideData() + QStringLiteral("/agilent/csv-2015/STD-1.csv");
}

QString agilentSettings()
{
    return QStringLiteral("agilentDateFormat:MMM dd yyyy hh mm ss;;firstAgilentLoad:true");
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // `f` closes on return, so the path can go straight to a child process.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace guitest
