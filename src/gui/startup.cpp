#include "startup.h"

#include "appinfo.h"
#include "batchinterruption.h"
#include "batchmodes.h"
#include "commandline.h"
#include "commonui/commonui.h"
#include "crashhandler.h"
#include "elements/periodictabledb.h"
#include "log/log.h"
#include "mainwindowfactory.h"
#include "ostrelapplication.h"
#include "ostrelwindow.h"
#include "plugins/libraryprobe.h"
#include "plugins/pluginmanager.h"
#include "ptpython.h"
#include "ptrunner.h"
#include "python/ostrelpygil.h"
#include "python/ostrelpyobject.h"
#include "python/ostrelpython.h"
#include "python/pythonscriptrun.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resourceupdate.h"
#include "sessionmanager.h"
#include "settingscatalogue.h"
#include "system/unattended.h"
#include "translator/translator.h"
#include "uifoundation.h"
#include "writers/outputfile.h"
#include "widgets/firstrundialog.h"
#include "widgets/welcomewidget.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeTo(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void writeOut(const QString& text)
{
    writeTo(stdout, text);
}

void writeErr(const QString& text)
{
    writeTo(stderr, text);
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// What ended the last evaluation that raised: the exit status a SystemExit asks for (0 or more),
// kStoppedByInterruption for the stop (ostrel.Interrupted, or Python's own KeyboardInterrupt), -1
// for any other error.
constexpr int kStoppedByInterruption = -2;
int systemExitCode()
{
    OstrelPyObject helper = OvPy().createUniqueModule();
    OvPy().evalStringInline(QStringLiteral("import sys\n"
                                           "def exit_code():\n"
                                           "    kind = getattr(sys, 'last_type', None)\n"
                                           "    if kind is not None and issubclass(kind, KeyboardInterrupt):\n"
                                           "        return -2\n"
                                           "    if kind is None or not issubclass(kind, SystemExit):\n"
                                           "        return -1\n"
                                           "    code = sys.last_value.code\n"
                                           "    if code is None:\n"
                                           "        return 0\n"
                                           "    return code if isinstance(code, int) and not isinstance(code, bool) else 1\n"),
                            helper, 257);
    bool ok = false;
    const int code = OvPy().call(QStringLiteral("exit_code"), helper).toInt(&ok);
    return ok ? code : -1;
}

int runPythonMode(const QString& code)
{
    QElapsedTimer timer;
    timer.start();
    if (code.isEmpty())
        return 0;
    {
        QSettings settings;
        settings.setValue(QStringLiteral("PythonEnabled"), true);
        settings.sync();
    }
    OstrelPython& python = OvPy();
    Plugins().findPlugins();
    CUI();
    // Standard output carries exactly what the script prints, so that a shell can capture it; its
    // errors and tracebacks go to standard error, and the banner and timing only with --verbose.
    QObject::connect(&python, &OstrelPython::pythonStdOut, &python, &writeOut, Qt::DirectConnection);
    QObject::connect(&python, &OstrelPython::pythonStdErr, &python, &writeErr, Qt::DirectConnection);
    const bool verbose = unattended::verbose();
    if (verbose)
        writeErr(QStringLiteral("# Code #\n") + code + QStringLiteral("\n\n# Output #\n"));
    // The bridge runs no code while Python is switched off in the settings, and says nothing of it:
    // code that would not run is a failure, never a success.
    if (!python.isEnabled()) {
        const QSettings settings;
        OvLog().errorWithOrigin(QStringLiteral("The code was not run: the setting \"PythonEnabled\" could not be kept in the "
                                               "run's settings %1 (%2).")
                                    .arg(settings.fileName(), settings.status() == QSettings::NoError
                                                                  ? QStringLiteral("it reads false")
                                                                  : QStringLiteral("the file could not be written")),
                                batchinterruption::kBatchOrigin, QDateTime::currentDateTime());
        batchinterruption::runEnded();
        return kFailureExitCode;
    }
    // An earlier SystemExit must not be taken for this code's.
    python.evalStringInline(QStringLiteral("import sys\nsys.last_type = None"), python.createUniqueModule(), 257);
    python.clearError();
    // The script's status is its own code's: an error that a Python importer it ran raised (and
    // reported) is not; a scheme's or QA/QC module's failed run raises in the code.
    bool started = false;
    bool ran = false;
    const int stopsBefore = OstrelPython::interruptionsRaised();
    {
        // A signal that came before the code starts stops the run at once. The check and the start of
        // the code share one holding of the interpreter lock, which the stop needs to interrupt the
        // code: a signal that comes after the check finds the code running and stops it there.
        const OstrelPyGil gil;
        if (!batchinterruption::received()) {
            started = true;
            ran = python.evalStringInline(code, python.mainModule(), 257);
        }
    }
    const int signalled = batchinterruption::runEnded();
    if (!started)
        return batchinterruption::finish(QStringLiteral("the script was not started."));
    // sys.exit(n) ends the program with status n.
    const int exitCode = ran ? 0 : systemExitCode();
    // A signal stopped the script when the stop was raised in it: the code after that point did not
    // run as written, whatever the script did with it (let it end the script, or caught it and went on
    // to its end, to sys.exit or to another error), and a retry must know. A script that ended in an
    // error after the signal is taken as stopped too (what it called may have been stopped under it).
    // Only a signal whose stop reached no code of a script that went to its end (it came as the last
    // statement returned, or after) came too late.
    if (signalled) {
        const bool stopRaised = OstrelPython::interruptionsRaised() > stopsBefore;
        if (stopRaised || exitCode < 0) {
            QString how = QStringLiteral("the script was stopped where its traceback says.");
            if (ran)
                how = QStringLiteral("the script caught the stop raised in it and went on to its end.");
            else if (exitCode >= 0)
                how = QStringLiteral("the script caught the stop raised in it and went on to sys.exit with the status %1.")
                          .arg(exitCode);
            else if (exitCode != kStoppedByInterruption && stopRaised)
                how = QStringLiteral("the script caught the stop raised in it and went on to another error, which its "
                                     "traceback shows.");
            else if (exitCode != kStoppedByInterruption)
                how = QStringLiteral("the script ended in an error after the signal came, which its traceback shows.");
            return batchinterruption::finish(how);
        }
        batchinterruption::tooLate(ran ? QStringLiteral("the script ran to its end.")
                                       : QStringLiteral("the script ended through sys.exit with the status %1.").arg(exitCode));
    }
    if (!ran) {
        if (exitCode >= 0)
            return exitCode;
        writeErr(QStringLiteral("There was a problem with your script.\n"));
        if (verbose)
            writeErr(QStringLiteral("Elapsed time (msec) was %1\n").arg(timer.elapsed()));
        return -1;
    }
    if (verbose)
        writeErr(QStringLiteral("\nDone!\n\nElapsed time (msec) was %1\n").arg(timer.elapsed()));
    return 0;
}

// The arguments without the window system's own options ("-platform offscreen", "--style=fusion"),
// which the application object takes out itself later: read before it exists, the program's options
// must not fail on them, or a batch run would not know it is one and write into the user's settings.
QStringList withoutWindowSystemOptions(const QStringList& arguments)
{
    static const QStringList withValue{
        QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"),   QStringLiteral("qwindowgeometry"),    QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"), QStringLiteral("display"),        QStringLiteral("geometry"),
        QStringLiteral("title"),    QStringLiteral("name"),               QStringLiteral("style"),
        QStringLiteral("stylesheet"), QStringLiteral("session")};
    static const QStringList flags{QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                                   QStringLiteral("dograb"),  QStringLiteral("sync"),        QStringLiteral("testability")};
    QStringList kept;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (i == 0 || !argument.startsWith(QLatin1Char('-')) || argument == QStringLiteral("--")) {
            kept << argument;
            continue;
        }
        QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
        const int equals = name.indexOf(QLatin1Char('='));
        const bool valueJoined = equals >= 0;
        if (valueJoined)
            name.truncate(equals);
        if (withValue.contains(name)) {
            if (!valueJoined)
                ++i;
            continue;
        }
        if (flags.contains(name) && !valueJoined)
            continue;
        kept << argument;
    }
    return kept;
}

// Where the copy of a batch run's settings may go, in the order tried: a folder in memory where the
// system offers one (the user's runtime folder, else /dev/shm), since every settings write syncs its
// file to disk, which for a copy that goes with the run is time lost; then the temporary folder.
QStringList runSettingsBases()
{
    QStringList bases;
    for (const QString& candidate : {qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/dev/shm")}) {
        const QFileInfo info(candidate);
        if (!candidate.isEmpty() && info.isDir())
            bases << info.absoluteFilePath();
    }
    bases << QDir::tempPath();
    bases.removeDuplicates();
    return bases;
}

// Reads a settings file whole: false with the system's reason in `why` when it cannot be read (a
// file without permission, a folder or a named pipe by that name); `absent` tells a file that is not
// there at all. A named pipe is never waited for.
bool readSettingsFile(const QString& path, QByteArray* bytes, QString* why, bool* absent)
{
    *absent = false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *absent = errno == ENOENT;
        *why = outputfile::systemReason(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *why = outputfile::systemReason(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        *why = S_ISDIR(st.st_mode) ? outputfile::systemReason(EISDIR)
                                   : QStringLiteral("it is not a regular file (a named pipe, a device or a socket)");
        return false;
    }
    bytes->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = outputfile::systemReason(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes->append(buffer, int(n));
    }
    ::close(fd);
    return true;
}

// Writes the bytes into a new file; empty when done, else the system's reason.
QString writeNewFile(const QString& to, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return outputfile::systemReason(errno);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return outputfile::systemReason(error);
        }
        done += n;
    }
    if (::close(fd) != 0)
        return outputfile::systemReason(errno);
    return QString();
}

// Whether the system's reason is a lack of room (a full file system, a quota used up).
bool isLackOfRoom(const QString& reason)
{
    return reason == outputfile::systemReason(ENOSPC) || reason == outputfile::systemReason(EDQUOT);
}

// A batch run works on a copy of the user's settings: the --settings values, recent files and last
// folders it writes hold for this run only, and runs at the same time never write the user's file.
// The user's files are read once, before any folder is tried: the program's own file must be read (the
// run would otherwise go on without its settings), another that cannot be read is left out with a
// warning. A folder that cannot take the copy with the values the run is given (a full one) is left
// for the next; when none can, the run does not start.
class RunOnlySettings
{
public:
    struct Failure
    {
        QString text;
        bool unreadable = false; // the program's own settings file could not be read
        bool lackOfRoom = false; // a folder refused the copy for want of room
    };

    // With `leaveOutUnreadable` (the desktop, whose settings are its own file), a file of the user's
    // that cannot be read is left out of the copy instead (leftOut() names it): the program starts
    // without the settings kept there, and keeps nothing it changes.
    explicit RunOnlySettings(bool leaveOutUnreadable = false)
        : m_leaveOutUnreadable(leaveOutUnreadable)
    {
    }

    // Where the settings store keeps the program's own settings of the user.
    static QFileInfo userFile()
    {
        return QFileInfo(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
                         QCoreApplication::organizationName() + QLatin1Char('/') + QCoreApplication::applicationName() +
                         QStringLiteral(".conf"));
    }

    // The files every settings object reads (the program's own and the organisation-wide one beside
    // its folder) that are there but cannot be read, each as "<file> could not be read: <reason>",
    // found without waiting: a settings object would wait for ever for a named pipe by such a name.
    static QStringList unreadableUserFiles()
    {
        const QFileInfo user = userFile();
        QStringList unreadable;
        for (const QString& path : {user.absoluteFilePath(), user.absolutePath() + QStringLiteral(".conf")}) {
            QByteArray bytes;
            QString why;
            bool absent = false;
            // A link that leads nowhere is a file the user keeps elsewhere, not a first start.
            if (!readSettingsFile(path, &bytes, &why, &absent) && (!absent || QFileInfo(path).isSymLink()))
                unreadable << QStringLiteral("%1 could not be read: %2").arg(path, why);
        }
        return unreadable;
    }

    // The user's files left out of the copy, as unreadableUserFiles() names them.
    QStringList leftOut() const { return m_leftOut; }

    // Makes the copy and writes the run's own values into it with `fill`; false, with what could not
    // be read or every folder tried and why it could not be used in `failure`, when the run cannot
    // start. The files left out are named on standard error.
    bool start(const std::function<void(QSettings&)>& fill, Failure* failure)
    {
        holdForTests();
        // The program's own file is read first, where the settings store keeps it: making a settings
        // object reads the file, and would wait for ever for a named pipe by that name.
        QFileInfo user = userFile();
        QList<QPair<QString, QByteArray>> copies; // the name below the run's folder and the bytes
        for (int reading = 0; reading < 2; ++reading) {
            copies.clear();
            m_leftOut.clear();
            QByteArray bytes;
            QString why;
            bool absent = false;
            if (readSettingsFile(user.absoluteFilePath(), &bytes, &why, &absent))
                copies.append({user.absoluteDir().dirName() + QLatin1Char('/') + user.fileName(), bytes});
            else if (!absent || QFileInfo(user.absoluteFilePath()).isSymLink()) {
                // A link that leads nowhere is a file the user keeps elsewhere, not a first start.
                const QString text = QStringLiteral("%1 could not be read: %2").arg(user.absoluteFilePath(), why);
                if (!m_leaveOutUnreadable) {
                    failure->text = text;
                    failure->unreadable = true;
                    return false;
                }
                m_leftOut << text;
            }
            // The organisation-wide file beside the folder is read by every settings object as the
            // program's own is (and waited for, were it a named pipe): it must be readable as well.
            const QString organisationWide = user.absolutePath() + QStringLiteral(".conf");
            QByteArray wide;
            if (!readSettingsFile(organisationWide, &wide, &why, &absent)
                && (!absent || QFileInfo(organisationWide).isSymLink())) {
                const QString text = QStringLiteral("%1 could not be read: %2").arg(organisationWide, why);
                if (!m_leaveOutUnreadable) {
                    failure->text = text;
                    failure->unreadable = true;
                    return false;
                }
                m_leftOut << text;
            }
            // No settings object may be made while a file it would read cannot be.
            if (!m_leftOut.isEmpty())
                break;
            // Read before the settings are pointed elsewhere; a store that names another file is read
            // again from there.
            const QFileInfo named(QSettings().fileName());
            if (named.absoluteFilePath() == user.absoluteFilePath())
                break;
            user = named;
        }
        const QDir userFolder = user.absoluteDir();
        const QString organisation = userFolder.dirName();
        // The other files of the folder and the organisation-wide one beside it.
        QList<QPair<QString, QString>> others;
        for (const QFileInfo& file : userFolder.entryInfoList({QStringLiteral("*.conf")},
                                                              QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot,
                                                              QDir::Name))
            if (file.fileName() != user.fileName())
                others.append({file.absoluteFilePath(), organisation + QLatin1Char('/') + file.fileName()});
        others.append({userFolder.absolutePath() + QStringLiteral(".conf"), organisation + QStringLiteral(".conf")});
        for (const auto& [from, name] : qAsConst(others)) {
            // A file left out is named already.
            const auto namesIt = [&from](const QString& left) { return left.startsWith(from + QLatin1Char(' ')); };
            if (std::any_of(m_leftOut.cbegin(), m_leftOut.cend(), namesIt))
                continue;
            QByteArray bytes;
            QString why;
            bool absent = false;
            if (readSettingsFile(from, &bytes, &why, &absent))
                copies.append({name, bytes});
            else if (!absent || QFileInfo(from).isSymLink())
                writeWarning(QStringLiteral("ostrel4: the settings file %1 could not be read: %2; the run goes on "
                                            "without it.\n")
                                 .arg(from, why));
        }

        QStringList refused;
        for (const QString& base : runSettingsBases()) {
            const QString why = tryIn(base, organisation, copies, fill);
            if (why.isEmpty())
                return true;
            refused << QStringLiteral("%1: %2").arg(base, why);
            failure->lackOfRoom = failure->lackOfRoom || isLackOfRoom(why);
            m_folder.reset();
        }
        batchinterruption::setRunFolder(QString());
        failure->text = refused.join(QStringLiteral("; "));
        return false;
    }

private:
    // Tests of a signal that comes while a run starts hold the run here, where it first reads the
    // user's settings: OSTREL_TEST_START_PIPE names a named pipe that is read to its end first. Unset,
    // as in every real run, this does nothing.
    static void holdForTests()
    {
        const QByteArray pipe = qgetenv("OSTREL_TEST_START_PIPE");
        if (pipe.isEmpty())
            return;
        const int fd = ::open(pipe.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        char buffer[256];
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        ::close(fd);
    }

    static void writeWarning(const QString& text)
    {
        const QByteArray bytes = text.toLocal8Bit();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    }

    // The copy in a new folder of `base`; empty when it holds the run's settings, else the reason.
    QString tryIn(const QString& base, const QString& organisation, const QList<QPair<QString, QByteArray>>& copies,
                  const std::function<void(QSettings&)>& fill)
    {
        // Made only here: --help and --version end the process through exit(), past every destructor,
        // so a folder made for them would be left behind.
        m_folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/ostrel4-run-XXXXXX"));
        if (!m_folder->isValid())
            return m_folder->errorString();
        batchinterruption::setRunFolder(m_folder->path());
        if (::mkdir(QFile::encodeName(m_folder->path() + QLatin1Char('/') + organisation).constData(), 0700) != 0)
            return outputfile::systemReason(errno);
        for (const auto& [name, bytes] : copies) {
            const QString why = writeNewFile(m_folder->path() + QLatin1Char('/') + name, bytes);
            if (!why.isEmpty())
                return why;
        }
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_folder->path());
        // The values are in the file only once it was written: a write the system refused leaves
        // them nowhere once this object is gone.
        QSettings settings;
        fill(settings);
        settings.sync();
        if (settings.status() == QSettings::NoError)
            return QString();
        const QString why = outputfile::roomRefusal(QFileInfo(settings.fileName()).absolutePath(),
                                                    QFileInfo(settings.fileName()).size() + 4096);
        return why.isEmpty() ? QStringLiteral("the settings file %1 could not be written").arg(settings.fileName()) : why;
    }

    bool m_leaveOutUnreadable = false;
    QStringList m_leftOut;
    std::unique_ptr<QTemporaryDir> m_folder;
};

// Developers' diagnostics stay off unless asked for (--verbose, or the standard QT_LOGGING_RULES,
// which takes precedence over these rules).
void applyConsoleRules(bool verbose)
{
    unattended::setVerbose(verbose);
    if (verbose) {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=true\nostrel.*.debug=true"));
        OvLog().setConsoleLogging(LogEntry::Info | LogEntry::Debug | LogEntry::Warning | LogEntry::Error |
                                  LogEntry::CriticalError);
    } else {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    }
}

// Shift (with Ctrl) at start: remove or reset the preferences. Returns true when the program must end.
bool preferencePrompts()
{
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    if (!(keys & Qt::ShiftModifier))
        return false;
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    if (keys & Qt::ControlModifier) {
        box.setText(QCoreApplication::translate("main", "Remove ALL saved preferences?"));
        box.setInformativeText(QCoreApplication::translate(
            "main", "Please note: you cannot undo this action and ostrel will close immediately."));
        if (box.exec() == QMessageBox::Yes) {
            QSettings().clear();
            return true;
        }
        return false;
    }
    box.setText(QCoreApplication::translate("main", "Reset all preferences?"));
    box.setInformativeText(QCoreApplication::translate(
        "main", "Are you sure you want to reset all preferences? You cannot undo this action."));
    if (box.exec() == QMessageBox::Yes)
        resetSettings();
    return false;
}

void installTranslation(QTranslator* translator)
{
    if (translator)
        QCoreApplication::installTranslator(translator);
}

WelcomeWidget* g_welcome = nullptr;

// Once a batch run is over, nothing reloads the reference materials: the watch on their folder (the
// manager's watcher, a child of it) is dropped at once. The system lets a watch go only after a pause
// of its own (up to 20 ms), and closing the watcher at exit waited for it; dropped here, the pause
// runs out beside the rest of the teardown.
void stopWatchingReferenceMaterials()
{
    ReferenceMaterialManager* rms = Session().RMs();
    QFileSystemWatcher* watcher =
        rms ? rms->findChild<QFileSystemWatcher*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!watcher)
        return;
    const QStringList watched = watcher->directories() + watcher->files();
    if (!watched.isEmpty())
        watcher->removePaths(watched);
}

// What a batch run does when it receives SIGINT or SIGTERM: the template under way stops its step and
// runs no further one; Python code, the hosted scripts' and the main script, is interrupted.
void stopBatchRun()
{
    ptrunner::interruptRun();
    PythonScriptRun::stopAll();
    if (!OstrelPython::isStarted())
        return;
    OstrelPython& python = OvPy();
    python.interruptPython(QStringLiteral("Interrupted by a signal."));
    // A script that waits on one of Python's locks (a pool's map, a queue, a thread's join) is woken
    // until the interruption has been raised in it, there or in its next step; the signal itself may
    // have come to another thread, or before the interruption was asked for. Not while a template
    // step runs: the step stops at its own checks, and its calls into the system are left alone.
    QString file;
    ptrunner::RunProgress progress;
    for (int i = 0; i < batchinterruption::kGraceSeconds * 20 && python.isEvaluating() &&
                    OstrelPython::mainInterruptionPending() && !ptrunner::runProgressNow(&file, &progress);
         ++i) {
        batchinterruption::wakeMainThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// How far the template run under way got, for a batch run that is ended at once.
QString templateRunNow()
{
    QString file;
    ptrunner::RunProgress progress;
    return ptrunner::runProgressNow(&file, &progress) ? ptrunner::stoppedRunText(file, progress) : QString();
}

} // namespace

bool firstRun()
{
    FirstRunDialog dialog;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QString language = dialog.language();
    const QString folder = dialog.path();
    if (language != QStringLiteral("English")) {
        OvTranslator().setTranslator(language);
        installTranslation(OvTranslator().currentTranslator());
    }
    QSettings settings;
    settings.setValue(QStringLiteral("Language"), language);
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        deployShippedResources(folder);
        // The session's materials come from the folder just filled.
        if (ReferenceMaterialManager* rms = Session().RMs())
            rms->changeRMFolder(settings.value(QStringLiteral("Paths/ReferenceMaterialPath")).toString());
        OvPy().addSysPath(QDir(folder).absolutePath() + QStringLiteral("/site-packages"));
    }
    settings.setValue(QStringLiteral("FirstRun"), false);
    return true;
}

void handleOpenFileRequest(const QString& path, WelcomeWidget* welcome)
{
    if (welcome)
        welcome->hide();
    if (!maybeSaveDialog())
        return;
    if (Plugins().uiPluginInstances().isEmpty())
        Plugins().findPlugins();
    if (!Session().newSession())
        return;
    // A session opened from the command line or a file manager is one the user opened: it joins the
    // recent sessions as one opened from the Session menu does.
    const QFileInfo file(path);
    if (file.isFile())
        CommonUI::updateRecentSession(file.absoluteFilePath());
    QMetaObject::invokeMethod(&Session(), "loadSession", Qt::QueuedConnection, Q_ARG(QString, path));
}

void startFromWelcome(WelcomeWidget* welcome)
{
    const int mode = int(welcome->startupMode());
    auto* window = new OstrelWindow();
    CUI().appendWindow(window);
    QObject::connect(window, &OstrelWindow::initProgress, welcome, [welcome](int p) {
        welcome->setProgressMessage(QCoreApplication::translate("main", "Initialising plugins..."));
        welcome->setProgress(p);
        QCoreApplication::processEvents();
    });
    const auto connection = QObject::connect(&Plugins(), &PluginManager::progress, welcome, [welcome](int p) {
        welcome->setProgressMessage(QCoreApplication::translate("main", "Finding plugins..."));
        welcome->setProgress(p);
        QCoreApplication::processEvents();
    });
    Plugins().findPlugins();
    QObject::disconnect(connection);
    window->refreshPlugins();
    welcome->hide();
    window->show();
    switch (mode) {
    case 1:
        window->showDataBrowser();
        QCoreApplication::processEvents();
        Session().loadSession(welcome->filePath());
        break;
    case 2:
        window->showProcessingTemplates(QString());
        break;
    case 3:
        window->showProcessingTemplates(welcome->templatePath());
        break;
    default:
        window->showDataBrowser();
        break;
    }
}

int ostrelMain(int argc, char** argv)
{
    // Without TZ, the C library looks at /etc/localtime again on every local-time conversion (about
    // 10 µs each: a third of a second for the selections of a 1,000-file session). Naming that same
    // file reads it once and keeps the zone the user has, for this process and its children.
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // The mode decides whether a display is needed: the batch modes run on "offscreen" when there is
    // none; the platform variable, when the user set it, is never changed.
    OstrelCommandLine early;
    const bool parsed = early.parse(withoutWindowSystemOptions(arguments));
    const OstrelCommandLine::Mode earlyMode = early.mode();
    const bool batch = !parsed || early.helpOrVersionAsked() || earlyMode != OstrelCommandLine::Mode::Graphical;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !hasDisplay()) {
        if (!batch) {
            std::fputs("ostrel4: no display is available (DISPLAY and WAYLAND_DISPLAY are not set); the "
                       "--python, --convert and --template modes run without one.\n",
                       stderr);
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    appinfo::setApplicationIdentity();
    // Settings given on the command line hold from the start, in every mode (in a batch run for that
    // run only): the session made with the application already reads them, its reference materials
    // from a folder given so among them.
    const bool settingsApplied = parsed && !early.helpOrVersionAsked() && early.settingsSet();
    // Batch runs ask nobody anything and leave the user's settings as they were. The desktop works on
    // the user's own settings, unless one of the files every settings object reads cannot be read.
    RunOnlySettings runSettings(!batch);
    QString unreadableSettings;
    if (batch && parsed && !early.helpOrVersionAsked()) {
        unattended::setUnattended(true);
        unattended::setTemplateCodeAllowed(early.templateCodeAllowed());
        // From here on a signal stops the run, and its ending at once leaves nothing of it behind.
        batchinterruption::install(&stopBatchRun, &templateRunNow);
        // The copy holds what the run is given (Python is allowed in every mode), or the run does not
        // start: without them it would run on other settings than asked, or not run its code at all.
        // The values are read once, whatever number of folders is tried: a part that is no pair is
        // named once.
        QStringList skipped;
        const QList<QPair<QString, QString>> values =
            settingsApplied ? parseSettingsPairs(early.settingsValue(), &skipped) : QList<QPair<QString, QString>>();
        reportSkippedSettings(skipped);
        RunOnlySettings::Failure failure;
        const bool started = runSettings.start(
            [&](QSettings& settings) {
                writeSettingsPairs(values, settings);
                settings.setValue(QStringLiteral("PythonEnabled"), true);
            },
            &failure);
        if (!started) {
            const QString text =
                failure.unreadable
                    ? QStringLiteral("ostrel4: the settings file %1. The run did not start: it would run without the "
                                     "settings kept there.\n")
                          .arg(failure.text)
                    : QStringLiteral("ostrel4: the run's copy of the settings could not be written in any folder, so the "
                                     "run did not start: %1. Give the run a folder %2 through TMPDIR (or XDG_RUNTIME_DIR).\n")
                          .arg(failure.text, failure.lackOfRoom ? QStringLiteral("with room") : QStringLiteral("it may write"));
            const QByteArray bytes = text.toLocal8Bit();
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
            return kFailureExitCode;
        }
    } else if (!batch && !RunOnlySettings::unreadableUserFiles().isEmpty()) {
        // The desktop would wait for ever, without a window or a word, for a named pipe in place of a
        // settings file. It starts without what it cannot read, on a copy of what it can (the defaults
        // in place of the rest), keeps nothing it changes, and says so here and in a box.
        QStringList skipped;
        const QList<QPair<QString, QString>> values =
            settingsApplied ? parseSettingsPairs(early.settingsValue(), &skipped) : QList<QPair<QString, QString>>();
        reportSkippedSettings(skipped);
        RunOnlySettings::Failure failure;
        const bool started =
            runSettings.start([&](QSettings& settings) { writeSettingsPairs(values, settings); }, &failure);
        const QStringList leftOut = runSettings.leftOut();
        QString text = QStringLiteral("The settings file %1.").arg(leftOut.join(QStringLiteral("; the settings file ")));
        if (!started) {
            text += QStringLiteral(" Nor could a copy of the others be written in any folder (%1), so ostrel4 does not "
                                   "start. Replace the file with a regular one, or remove it.")
                        .arg(failure.text);
            std::fputs(QStringLiteral("ostrel4: %1\n").arg(text).toLocal8Bit().constData(), stderr);
            return kFailureExitCode;
        }
        text += QStringLiteral(" ostrel4 starts without the settings kept there (the defaults stand in for them) and "
                               "keeps none of the settings changed while it runs. Replace the file with a regular one, "
                               "or remove it, and start ostrel4 again to keep them.");
        std::fputs(QStringLiteral("ostrel4: %1\n").arg(text).toLocal8Bit().constData(), stderr);
        unreadableSettings = text;
    } else if (settingsApplied) {
        applySettingsValue(early.settingsValue());
    }
    applyConsoleRules(parsed && early.verbose());

    // --help and --version print their text and end: no window system, session, log file or element
    // table is made for them. (--help-all lists the options of the graphical application too, so
    // it is answered below.)
    if (parsed && early.helpOrVersionAsked() && !early.parser().optionNames().contains(QStringLiteral("help-all"))) {
        QCoreApplication core(argc, argv);
        OstrelCommandLine commandLine;
        commandLine.parser().process(core);
        return 0;
    }

    OstrelApplication app(argc, argv);
    QElapsedTimer startTimer;
    startTimer.start();

    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    OvLog().debug(QStringLiteral("Starting ostrel ") + appinfo::versionText() + QStringLiteral(", git commit ") +
                      appinfo::revision(),
                  QDateTime::currentDateTime());

    OstrelCommandLine commandLine;
    // An unknown option or a missing value ends the run with the status of every failure.
    if (!commandLine.parse(app.arguments())) {
        const QByteArray text = QStringLiteral("ostrel4: %1\nTry \"ostrel4 --help\" for the options.\n")
                                    .arg(commandLine.parser().errorText())
                                    .toLocal8Bit();
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        return kFailureExitCode;
    }
    // --help and --version end the program here: nothing below is made for them.
    commandLine.parser().process(app);
    // The element table is read here, before anything that may first reach it from a worker thread.
    // A batch run cannot give its results without it; the desktop says why and goes on.
    if (!elementTableRead(PeriodicTable()) && batch)
        return kFailureExitCode;

    if (commandLine.pluginTypesSet()) {
        qDebug().noquote() << "Only enabling plugin types" << commandLine.pluginTypesValue();
        Plugins().enablePluginTypes(commandLine.pluginTypes());
    }
    // The children that try the plug-in libraries before the scan loads them start now, while this
    // is the process's only thread (the crash handler starts the next), and load them while the
    // reference materials and the rest of the start are read.
    const QStringList pluginKinds = commandLine.pluginTypes();
    OstrelPlugin::startEarlyScanProbe(commandLine.pluginTypesSet() ? &pluginKinds : nullptr);
    const QString target = commandLine.targetFile();
    const OstrelCommandLine::Mode mode = commandLine.mode();

    // Options of the window system ("-platform …") made the first reading fail: the settings come now,
    // and a reference-material folder among them is read at once.
    if (commandLine.settingsSet() && !settingsApplied) {
        applySettingsValue(commandLine.settingsValue());
        if (ReferenceMaterialManager* rms = Session().RMs();
            rms && commandLine.settingsValue().contains(QStringLiteral("Paths/ReferenceMaterialPath")))
            rms->changeRMFolder(ReferenceMaterialManager::referenceMaterialFolder());
    }
    // Every mode writes a crash report of a fault from here on, before any user code (a --python script,
    // a template's steps, the importers of a conversion, the plug-ins) runs.
    installCrashHandler(QString(), &finishCrashReport);

    // Scripts reach templates through the package "pt" in every mode.
    registerProcessingTemplatesWithPython();
    // A template that a script runs says a signal that came during its last step as a batch run does.
    if (mode != OstrelCommandLine::Mode::Graphical)
        ptrunner::setLateInterruptionReport(
            [](const QString& what) { batchinterruption::tooLate(what, QStringLiteral("the template")); });

    if (mode == OstrelCommandLine::Mode::Python) {
        offerCrashReports(false);
        const int code = runPythonMode(commandLine.pythonCode());
        batchinterruption::runEnded();
        return code;
    }

    const bool interactive = mode == OstrelCommandLine::Mode::Graphical;
    if (interactive) {
        if (preferencePrompts())
            return 0;
    } else if (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) {
        qDebug().noquote() << "Shift is held: the preference prompts are not shown in a batch run.";
    }

    offerCrashReports(interactive);

    CUI();
    QSettings settings;
    // Python is allowed; the interpreter itself starts when something first uses it.
    settings.setValue(QStringLiteral("PythonEnabled"), true);

    CUI().parseStyle(QStringLiteral(":/themes/") +
                         settings.value(QStringLiteral("Stylesheet"), QStringLiteral("dark.css")).toString(),
                     true);
    CUI().applyStyleToApp();
    installTranslation(OvTranslator().currentTranslator());

    if (settings.value(QStringLiteral("FirstRun"), true).toBool()) {
        if (!interactive) {
            qDebug().noquote() << "First run: the first-run dialog is left for the next graphical start.";
        } else if (!firstRun()) {
            return 0;
        }
    }

    checkResourceUpdates(interactive);

    if (mode == OstrelCommandLine::Mode::Template || mode == OstrelCommandLine::Mode::Convert) {
        const int code = mode == OstrelCommandLine::Mode::Template
                             ? runTemplateMode(target, commandLine.templateOverrides())
                             : runConversionMode(commandLine.convertSource(), target);
        // However the mode ended, it has said so: the grace time after a signal no longer cuts the end.
        batchinterruption::runEnded();
        stopWatchingReferenceMaterials();
        return code;
    }

    // The update framework's calls; without a feed address they do nothing.
    UpdateFramework updates;
    updates.setUp();

    std::unique_ptr<WelcomeWidget> welcome(new WelcomeWidget());
    g_welcome = welcome.get();
    QObject::connect(welcome.get(), &WelcomeWidget::finished, welcome.get(), [w = welcome.get()]() { startFromWelcome(w); });
    QObject::connect(
        &app, &OstrelApplication::openFileRequested, &app,
        [w = welcome.get()](const QString& path) { handleOpenFileRequest(path, w); }, Qt::DirectConnection);
    if (target.isEmpty())
        welcome->show();
    else
        emit app.openFileRequested(target);
    if (!unreadableSettings.isEmpty())
        QTimer::singleShot(0, &app, [unreadableSettings] {
            QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("main", "Settings not read"),
                            unreadableSettings, QMessageBox::Ok);
            box.setObjectName(QStringLiteral("UnreadableSettingsBox"));
            CommonUI::putInFront(&box);
            box.exec();
        });
    qDebug().noquote() << "ostrel startup took: " + QString::number(startTimer.elapsed()) + QStringLiteral(" ms");

    const int result = app.exec();
    updates.cleanUp();
    g_welcome = nullptr;
    welcome.reset();
    deleteWindowsLeftAtExit();
    return result;
}

void deleteWindowsLeftAtExit()
{
    // Windows still open when the event loop ended (a quit from the menu) go while the application
    // still exists: the session's data go at exit, and the pages' views of them would otherwise lay
    // themselves out after the application is gone.
    // A pop-up (an editor's completion list) is its owner's, which deletes it: deleted here first, it
    // would be deleted a second time by its owner, after the pointer to it had gone stale.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->parentWidget() && w->windowType() != Qt::Popup) windows.append(w);
    for (const QPointer<QWidget>& w : windows)
        delete w.data();
}

bool elementTableRead(const PeriodicTableDB& table)
{
    if (table.loadError().isEmpty())
        return true;
    OvLog().error(QCoreApplication::translate("startup", "%1. Without it no element concentration or oxide conversion "
                                                         "can be computed.")
                      .arg(table.loadError()));
    return false;
}
